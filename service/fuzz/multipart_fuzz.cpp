// libFuzzer target: the multipart parser fed one body in arbitrary pieces must never crash,
// and a body it accepts must give the same parts whatever the chunking.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "http/multipart.h"

namespace {

// Every callback is recorded into one string so that two parses can be compared byte for byte;
// part headers appear as [name|filename or -|type] and each part's end as <end>.
class Collect : public quorix::http::PartHandler {
 public:
  bool part_begin(const quorix::http::PartHeaders& h) override {
    out += "[" + h.name + "|" + (h.filename ? *h.filename : "-") + "|" + h.content_type + "]";
    return true;
  }
  bool part_data(std::string_view bytes) override {
    out.append(bytes);
    // Returning false once the record reaches 1 MiB makes the parser abort, which bounds memory
    // per input.
    return out.size() < (1 << 20);
  }
  bool part_end() override {
    out += "<end>";
    return true;
  }
  std::string out;
};

std::pair<quorix::http::MultipartParser::Status, std::string> parse(std::string_view body, std::size_t step) {
  Collect c;
  quorix::http::MultipartParser p("fuzzB", c);
  auto status = quorix::http::MultipartParser::Status::ok;
  for (std::size_t i = 0; i < body.size() && status == quorix::http::MultipartParser::Status::ok; i += step)
    status = p.feed(body.substr(i, step));
  if (status == quorix::http::MultipartParser::Status::ok) status = p.finish();
  return {status, c.out};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first input byte picks a chunk size from 1 to 17; the remaining bytes are the body.
  std::size_t step = 1 + data[0] % 17;
  std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  // A step larger than the body feeds it in a single call, giving the reference result.
  auto whole = parse(body, body.size() + 1);
  auto pieces = parse(body, step);
  // Only a whole-body parse that succeeds must be matched; inputs rejected whole may fail
  // differently when chunked.
  if (whole.first == quorix::http::MultipartParser::Status::ok &&
      (pieces.first != whole.first || pieces.second != whole.second))
    __builtin_trap();
  // The results are ignored; these calls only have to run on arbitrary text.
  quorix::http::multipart_boundary(body);
  quorix::http::PartHeaders h;
  quorix::http::parse_content_disposition(body, h);
  return 0;
}
