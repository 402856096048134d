/*
 * Drives MultipartParser through a recording PartHandler to check part splitting, header parsing,
 * detection of malformed bodies and aborts requested by the handler. It also tests the helpers
 * that read the boundary and Content-Disposition. Per part, the parser calls part_begin with the
 * parsed headers, then part_data with body bytes, then part_end. Recorder keeps every part so each
 * test can compare the whole result after feed and finish.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http/multipart.h"

namespace quorix::http {
namespace {

struct Recorded {
  std::string name;
  std::optional<std::string> filename;
  std::string content_type;
  std::string data;
};

// Each part_begin appends a new Recorded, so part_data always writes into the current last part.
class Recorder : public PartHandler {
 public:
  bool part_begin(const PartHeaders& h) override {
    parts.push_back({h.name, h.filename, h.content_type, ""});
    return true;
  }
  bool part_data(std::string_view bytes) override {
    parts.back().data.append(bytes);
    // Once a part's data grows past limit bytes, returning false asks the parser to stop; a limit
    // of 0 means no cap.
    return !(limit && parts.back().data.size() > limit);
  }
  bool part_end() override { return true; }
  std::vector<Recorded> parts;
  std::size_t limit = 0;
};

// The parser must skip the preamble and the epilogue. The file part holds a near-miss delimiter
// line and its own trailing CRLF, and both belong to the data. Only the CRLF directly before the
// real delimiter is stripped.
const std::string kBody =
    "preamble to ignore\r\n"
    "--b0undary\r\n"
    "Content-Disposition: form-data; name=\"paperId\"\r\n"
    "\r\n"
    "p123\r\n"
    "--b0undary\r\n"
    "Content-Disposition: form-data; name=\"file\"; filename=\"a b#c/d.bin\"\r\n"
    "Content-Type: application/octet-stream\r\n"
    "\r\n"
    "line1\r\n--b0undar\r\n"
    "\r\n--b0undary--\r\n"
    "epilogue";

// Feeding the same body in pieces of every size must give the same parts.
TEST(MultipartParser, SplitsPartsWhateverTheChunking) {
  // Steps of 1 to 13 bytes split delimiters and CRLFs across feed calls, while 4096 exceeds the
  // body, so it arrives in one call.
  for (std::size_t step : {1u, 2u, 3u, 7u, 13u, 64u, 4096u}) {
    Recorder rec;
    MultipartParser parser("b0undary", rec);
    for (std::size_t i = 0; i < kBody.size(); i += step)
      ASSERT_EQ(parser.feed(std::string_view(kBody).substr(i, step)), MultipartParser::Status::ok) << step;
    // finish reports whether the input ended properly, as the malformed cases below rely on.
    ASSERT_EQ(parser.finish(), MultipartParser::Status::ok) << step;
    ASSERT_EQ(rec.parts.size(), 2u) << step;
    EXPECT_EQ(rec.parts[0].name, "paperId");
    EXPECT_FALSE(rec.parts[0].filename.has_value());
    EXPECT_EQ(rec.parts[0].data, "p123");
    EXPECT_EQ(rec.parts[1].name, "file");
    EXPECT_EQ(rec.parts[1].filename, "a b#c/d.bin");
    EXPECT_EQ(rec.parts[1].content_type, "application/octet-stream");
    EXPECT_EQ(rec.parts[1].data, "line1\r\n--b0undar\r\n");
  }
}

TEST(MultipartParser, RefusesMalformedBodies) {
  struct Case {
    const char* what;
    std::string body;
  } cases[] = {
      {"no closing delimiter", "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nxyz"},
      {"no delimiter at all", "just text"},
      {"part without disposition", "--B\r\nContent-Type: text/plain\r\n\r\nx\r\n--B--"},
      {"disposition without a name", "--B\r\nContent-Disposition: form-data; filename=\"f\"\r\n\r\nx\r\n--B--"},
      {"not form-data", "--B\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nx\r\n--B--"},
      {"unterminated quote", "--B\r\nContent-Disposition: form-data; name=\"a\r\n\r\nx\r\n--B--"},
      {"junk after a delimiter", "--B\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx\r\n--Bjunk\r\n"},
      {"header line without colon", "--B\r\nContent-Disposition: form-data; name=\"a\"\r\nbogus\r\n\r\nx\r\n--B--"},
  };
  for (auto& c : cases) {
    Recorder rec;
    MultipartParser parser("B", rec);
    auto status = parser.feed(c.body);
    // Some faults show only once input ends, such as a missing closing delimiter, so finish is
    // consulted whenever feed alone accepted the bytes.
    if (status == MultipartParser::Status::ok) status = parser.finish();
    EXPECT_EQ(status, MultipartParser::Status::malformed) << c.what;
  }
}

TEST(MultipartParser, StopsWhenTheHandlerRefuses) {
  Recorder rec;
  rec.limit = 4;
  MultipartParser parser("B", rec);
  // The 100-byte file exceeds limit 4, so part_data returns false and the parser must report
  // aborted.
  std::string body = "--B\r\nContent-Disposition: form-data; name=\"f\"; filename=\"x\"\r\n\r\n" + std::string(100, 'z') + "\r\n--B--";
  EXPECT_EQ(parser.feed(body), MultipartParser::Status::aborted);
  // Once aborted, the parser stays aborted: later feed and finish calls return aborted instead of
  // parsing further.
  EXPECT_EQ(parser.feed("more"), MultipartParser::Status::aborted);
  EXPECT_EQ(parser.finish(), MultipartParser::Status::aborted);
}

TEST(MultipartParser, ReadsEmptyPartsAndEmptyFiles) {
  Recorder rec;
  MultipartParser parser("B", rec);
  // The empty part has only the CRLF that precedes the next delimiter, so its data is empty.
  // filename="" must be kept as an empty string, not treated as no filename.
  std::string body =
      "--B\r\nContent-Disposition: form-data; name=\"empty\"\r\n\r\n\r\n"
      "--B\r\nContent-Disposition: form-data; name=\"file\"; filename=\"\"\r\n\r\n\r\n--B--";
  ASSERT_EQ(parser.feed(body), MultipartParser::Status::ok);
  ASSERT_EQ(parser.finish(), MultipartParser::Status::ok);
  ASSERT_EQ(rec.parts.size(), 2u);
  EXPECT_EQ(rec.parts[0].data, "");
  EXPECT_EQ(rec.parts[1].filename, "");
  EXPECT_EQ(rec.parts[1].data, "");
}

TEST(MultipartBoundary, ReadsTheBoundaryParameter) {
  struct Case {
    const char* type;
    std::optional<std::string> boundary;
  } cases[] = {
      {"multipart/form-data; boundary=abc", "abc"},
      {"Multipart/Form-Data;boundary=\"a b;c\"", "a b;c"},
      {"multipart/form-data; charset=utf-8; boundary=----WebKitFormBoundaryXyZ", "----WebKitFormBoundaryXyZ"},
      {"multipart/form-data", std::nullopt},
      {"multipart/form-data; boundary=", std::nullopt},
      {"application/json; boundary=abc", std::nullopt},
      {"multipart/mixed; boundary=abc", std::nullopt},
  };
  // The media type is compared without case and must be multipart/form-data. A quoted boundary
  // keeps its spaces and semicolons, and an empty value counts as absent.
  for (auto& c : cases) EXPECT_EQ(multipart_boundary(c.type), c.boundary) << c.type;
}

TEST(ContentDisposition, PrefersTheExtendedFileName) {
  PartHeaders h;
  // When both filename and filename* are present, the extended form wins and its percent escapes
  // are decoded, for example %2F into a slash.
  ASSERT_TRUE(parse_content_disposition("form-data; name=\"file\"; filename=\"plain.txt\"; filename*=UTF-8''%C3%BCber%2Fall.txt", h));
  EXPECT_EQ(h.name, "file");
  EXPECT_EQ(h.filename, "\xC3\xBC" "ber/all.txt");
  PartHeaders escaped;
  ASSERT_TRUE(parse_content_disposition(R"(form-data; name="f"; filename="say \"hi\".txt")", escaped));
  EXPECT_EQ(escaped.filename, "say \"hi\".txt");
}

}  // namespace
}  // namespace quorix::http
