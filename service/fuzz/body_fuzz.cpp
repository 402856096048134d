// libFuzzer target: the JSON request-body reader must refuse or accept any bytes without
// crashing, and what it accepts must be an object that can be written back out.
#include <cstddef>
#include <cstdint>
#include <string>

#include "http/body.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto value = quorix::http::read_json_object(body, error);
  if (value) {
    if (!value->is_object()) __builtin_trap();
    auto text = value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string again_error;
    if (!quorix::http::read_json_object(text, again_error)) __builtin_trap();
  } else if (error.empty()) {
    __builtin_trap();
  }
  return 0;
}
