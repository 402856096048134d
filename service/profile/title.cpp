/*
 * Guesses a document's title from an uploaded file. extract_title sniffs the first bytes and the
 * file name to pick a route: PDFs go through the pdfinfo and pdftotext programs run as child
 * processes, .docx files are read as ZIP archives by a small reader built on zlib, and text,
 * Markdown and LaTeX files are scanned in memory. Each route returns its first usable candidate,
 * and every candidate passes through clip, which collapses whitespace and caps the length. Files
 * outside these routes are reported as unsupported.
 */
#include "profile/title.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "util/util.h"

extern char** environ;

namespace quorix::profile {

namespace {

constexpr std::size_t kMaxTitle = 300;
constexpr std::size_t kMaxMember = 32 * 1024 * 1024;

// Runs of spaces, tabs and line breaks become one space and none are kept at either end. A result
// over kMaxTitle bytes is cut, then trailing continuation bytes and the lead byte before them are
// dropped, so the cut never leaves a partial UTF-8 sequence.
std::string clip(std::string s) {
  s = util::trim(s);
  std::string out;
  bool space = false;
  for (char c : s) {
    bool ws = c == ' ' || c == '\t' || c == '\n' || c == '\r';
    if (ws) {
      space = true;
      continue;
    }
    if (space && !out.empty()) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  if (out.size() > kMaxTitle) {
    out.resize(kMaxTitle);
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    if (!out.empty() && (static_cast<unsigned char>(out.back()) & 0x80)) out.pop_back();
  }
  return out;
}

/// Runs a program and returns its standard output; nullopt when it fails or runs too long.
std::optional<std::string> run_capture(const std::vector<std::string>& argv, std::chrono::seconds limit) {
  // The pipe is close-on-exec, so only the dup2 copy on the child's stdout survives the spawn, and
  // stderr goes to /dev/null; the parent closes its write end at once so read sees end-of-file
  // when the child exits.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return std::nullopt;
  }
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + limit;
  bool timed_out = false;
  char buf[8192];
  for (;;) {
    // Each poll waits only for the time left before one shared deadline, so a child that keeps
    // writing slowly is still cut off after limit.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      timed_out = true;
      break;
    }
    pollfd p{fds[0], POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      timed_out = r == 0;
      break;
    }
    ssize_t n = read(fds[0], buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Output past about 4 MiB is still read but dropped, so the child never blocks on a full pipe.
    if (out.size() < 4 * 1024 * 1024) out.append(buf, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  // A timed-out child is killed and then reaped like any other; only a normal exit with status 0
  // yields the output.
  if (timed_out) kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

std::optional<std::string> title_from_pdf(const std::filesystem::path& path) {
  // Prefers the Title: field of the document info; when it is missing or blank, falls back to page
  // one's text, taking the first line of at least three words, else the first non-empty line.
  if (auto info = run_capture({"pdfinfo", "-enc", "UTF-8", path.string()}, std::chrono::seconds(10))) {
    std::istringstream lines(*info);
    std::string line;
    while (std::getline(lines, line)) {
      if (line.rfind("Title:", 0) == 0) {
        auto t = clip(line.substr(6));
        if (!t.empty()) return t;
      }
    }
  }
  if (auto text = run_capture({"pdftotext", "-l", "1", "-enc", "UTF-8", path.string(), "-"}, std::chrono::seconds(10))) {
    // The first line with a few words: page headers and lone numbers come before titles.
    std::istringstream lines(*text);
    std::string line, fallback;
    while (std::getline(lines, line)) {
      auto t = clip(line);
      if (t.empty()) continue;
      if (fallback.empty()) fallback = t;
      if (util::count_words(t) >= 3) return t;
    }
    if (!fallback.empty()) return fallback;
  }
  return std::nullopt;
}

// Little-endian reads as ZIP stores its integers; no bounds check happens here.
std::uint32_t le32(std::string_view s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}
std::uint16_t le16(std::string_view s, std::size_t at) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8);
}

// Decodes the five predefined XML entities; an unknown one such as &#233; is copied as written,
// and an & with no ; within eight characters stays a literal &.
std::string xml_unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '&') {
      out.push_back(s[i]);
      continue;
    }
    auto semi = s.find(';', i);
    if (semi == std::string_view::npos || semi - i > 8) {
      out.push_back('&');
      continue;
    }
    auto ent = s.substr(i + 1, semi - i - 1);
    if (ent == "amp") out.push_back('&');
    else if (ent == "lt") out.push_back('<');
    else if (ent == "gt") out.push_back('>');
    else if (ent == "quot") out.push_back('"');
    else if (ent == "apos") out.push_back('\'');
    else out.append(s.substr(i, semi - i + 1));
    i = semi;
  }
  return out;
}

/// Text of the first element named `tag` (with or without attributes).
std::optional<std::string> element_text(std::string_view xml, std::string_view tag) {
  // "<tag" matches only when followed by > or a space, so "<w:t" does not match "<w:tab".
  // Self-closing elements are skipped, and the text runs to the first closing tag of that name.
  std::string open = "<" + std::string(tag);
  std::size_t pos = 0;
  while ((pos = xml.find(open, pos)) != std::string_view::npos) {
    auto after = pos + open.size();
    if (after < xml.size() && (xml[after] == '>' || xml[after] == ' ')) {
      auto gt = xml.find('>', after);
      if (gt == std::string_view::npos) return std::nullopt;
      if (xml[gt - 1] == '/') {
        pos = gt;
        continue;
      }
      auto close = xml.find("</" + std::string(tag) + ">", gt);
      if (close == std::string_view::npos) return std::nullopt;
      return xml_unescape(xml.substr(gt + 1, close - gt - 1));
    }
    pos = after;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> zip_member(std::string_view zip, std::string_view member, std::size_t max_size) {
  if (zip.size() < 22) return std::nullopt;
  // End of central directory: within the last 64 KiB + 22 bytes.
  std::size_t eocd = std::string_view::npos;
  // The end record takes the last 22 bytes plus a comment of up to 65535 bytes, hence 65557; the
  // scan walks backward so the record nearest the end wins.
  std::size_t lowest = zip.size() > 65557 ? zip.size() - 65557 : 0;
  for (std::size_t i = zip.size() - 22 + 1; i-- > lowest;) {
    if (le32(zip, i) == 0x06054b50) {
      eocd = i;
      break;
    }
  }
  if (eocd == std::string_view::npos) return std::nullopt;
  std::size_t entries = le16(zip, eocd + 10);
  std::size_t cd = le32(zip, eocd + 16);
  // Entries are 46 fixed bytes followed by name, extra field and comment; the count and start
  // offset come from bytes 10 and 16 of the end record, and an entry running past the buffer ends
  // the search.
  for (std::size_t e = 0; e < entries; ++e) {
    if (cd + 46 > zip.size() || le32(zip, cd) != 0x02014b50) return std::nullopt;
    std::uint16_t method = le16(zip, cd + 10);
    std::uint32_t csize = le32(zip, cd + 20);
    std::uint32_t usize = le32(zip, cd + 24);
    std::size_t name_len = le16(zip, cd + 28), extra_len = le16(zip, cd + 30), comment_len = le16(zip, cd + 32);
    std::size_t local = le32(zip, cd + 42);
    if (cd + 46 + name_len > zip.size()) return std::nullopt;
    auto name = zip.substr(cd + 46, name_len);
    cd += 46 + name_len + extra_len + comment_len;
    if (name != member) continue;
    // The declared size is checked against max_size before any allocation. Data begins after the
    // 30-byte local header and that header's own name and extra lengths, which may differ from the
    // central entry.
    if (usize > max_size || local + 30 > zip.size() || le32(zip, local) != 0x04034b50) return std::nullopt;
    std::size_t data = local + 30 + le16(zip, local + 26) + le16(zip, local + 28);
    if (data > zip.size() || csize > zip.size() - data) return std::nullopt;
    auto raw = zip.substr(data, csize);
    if (method == 0) return std::string(raw);
    if (method != 8) return std::nullopt;
    // Method 8 is raw deflate, hence the negative window bits; the buffer holds exactly usize
    // bytes and inflate must reach stream end within it, so data inflating past its declared size
    // fails.
    std::string out(usize, '\0');
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return std::nullopt;
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.data()));
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    int rc = inflate(&z, Z_FINISH);
    std::size_t produced = out.size() - z.avail_out;
    inflateEnd(&z);
    if (rc != Z_STREAM_END) return std::nullopt;
    out.resize(produced);
    return out;
  }
  return std::nullopt;
}

std::optional<std::string> title_from_docx(std::string_view bytes) {
  // Uses the non-empty dc:title of the core properties first; otherwise the first body paragraph
  // whose joined text survives clip.
  if (auto core = zip_member(bytes, "docProps/core.xml", 1024 * 1024)) {
    if (auto t = element_text(*core, "dc:title")) {
      auto title = clip(*t);
      if (!title.empty()) return title;
    }
  }
  auto doc = zip_member(bytes, "word/document.xml", kMaxMember);
  if (!doc) return std::nullopt;
  // First paragraph with text: concatenate its <w:t> runs.
  std::string_view xml(*doc);
  std::size_t pos = 0;
  while ((pos = xml.find("<w:p", pos)) != std::string_view::npos) {
    auto after = pos + 4;
    // Requires > or a space after "<w:p" so elements such as <w:pPr> are not taken as paragraphs.
    if (after >= xml.size() || (xml[after] != '>' && xml[after] != ' ')) {
      pos = after;
      continue;
    }
    auto end = xml.find("</w:p>", after);
    if (end == std::string_view::npos) break;
    auto para = xml.substr(after, end - after);
    std::string text;
    std::size_t t = 0;
    // Each pass searches from just past the previous </w:t>, so runs are joined in document order.
    while (auto run = element_text(para.substr(t), "w:t")) {
      text += *run;
      auto next = para.find("</w:t>", t);
      if (next == std::string_view::npos) break;
      t = next + 6;
    }
    auto title = clip(text);
    if (!title.empty()) return title;
    pos = end;
  }
  return std::nullopt;
}

std::optional<std::string> title_from_text(std::string_view text) {
  // A LaTeX \title{...} wins, read to its matching brace; braces of inner groups stay in the text.
  auto tex = text.find("\\title{");
  if (tex != std::string_view::npos) {
    std::size_t depth = 1, i = tex + 7;
    std::string out;
    for (; i < text.size() && depth > 0; ++i) {
      if (text[i] == '{') ++depth;
      else if (text[i] == '}' && --depth == 0) break;
      out.push_back(text[i]);
    }
    auto t = clip(out);
    if (!t.empty()) return t;
  }
  std::size_t start = 0;
  std::string first;
  // Otherwise a Markdown "# " heading anywhere wins, and failing that the first non-blank line not
  // starting with %.
  while (start < text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    auto line = util::trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty()) continue;
    if (line.rfind("# ", 0) == 0) return clip(line.substr(2));
    if (first.empty() && line.front() != '%') first = line;
  }
  if (first.empty()) return std::nullopt;
  return clip(first);
}

TitleResult extract_title(const std::filesystem::path& path, const std::string& name) {
  TitleResult out;
  std::string head;
  {
    std::ifstream in(path, std::ios::binary);
    char buf[8] = {};
    in.read(buf, sizeof buf);
    head.assign(buf, static_cast<std::size_t>(in.gcount()));
  }
  auto lower = util::lower(name);
  auto ends_with = [&](const char* ext) {
    std::string e(ext);
    return lower.size() >= e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
  };
  std::optional<std::string> title;
  if (head.rfind("%PDF", 0) == 0) {
    title = title_from_pdf(path);
  } else if (head.rfind("PK", 0) == 0 && ends_with(".docx")) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    title = title_from_docx(ss.str());
  } else if (ends_with(".txt") || ends_with(".md") || ends_with(".tex") || ends_with(".markdown")) {
    std::ifstream in(path, std::ios::binary);
    std::string text(1024 * 1024, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    title = title_from_text(text);
  } else {
    out.status = TitleStatus::unsupported;
    return out;
  }
  // A route that finds nothing returns out unchanged, with the status TitleResult starts with.
  if (!title || title->empty()) return out;
  out.status = TitleStatus::found;
  out.title = *title;
  return out;
}

}  // namespace quorix::profile
