#include "agent/sentence_cutter.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <regex>

namespace quorix::agent {

namespace {

// Words after which a full stop does not end a sentence.
constexpr std::array<std::string_view, 16> k_abbreviations = {
    "e.g.", "i.e.", "et al.", "etc.", "vs.", "fig.", "figs.", "eq.", "eqs.", "ref.", "refs.",
    "dr.", "mr.", "ms.", "no.", "approx."};

bool ends_with_abbreviation(std::string_view text) {
    std::string lower;
    auto start = text.size() > 8 ? text.size() - 8 : 0;
    for (char c : text.substr(start)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto abbr : k_abbreviations) {
        if (lower.size() >= abbr.size() && lower.ends_with(abbr)) {
            auto before = lower.size() - abbr.size();
            if (before == 0 || !std::isalpha(static_cast<unsigned char>(lower[before - 1]))) return true;
        }
    }
    // A single capital letter and a full stop ("J. Smith") is an initial.
    if (text.size() >= 2 && std::isupper(static_cast<unsigned char>(text[text.size() - 2])) &&
        (text.size() == 2 || !std::isalpha(static_cast<unsigned char>(text[text.size() - 3]))))
        return true;
    return false;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string speakable(std::string_view text) {
    static const std::regex citation(R"(\[{1,2}ref:[A-Za-z0-9_-]+\]{1,2})");
    static const std::regex link(R"(\[([^\]]*)\]\([^)]*\))");
    static const std::regex line_marks(R"((^|\n)\s*(#{1,6}\s+|[-*+]\s+|>\s*|\d+\.\s+))");
    std::string s(text);
    s = std::regex_replace(s, citation, "");
    s = std::regex_replace(s, link, "$1");
    s = std::regex_replace(s, line_marks, "$1");
    std::string out;
    bool space = false;
    for (char c : s) {
        if (c == '*' || c == '`' || c == '_' || c == '#') continue;
        if (is_space(c)) {
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        out += c;
    }
    // Drop a space left before punctuation by a removed token ("shown [[ref:a]]." -> "shown.").
    std::string cleaned;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (out[i] == ' ' && i + 1 < out.size() && std::string_view(".,;:!?").find(out[i + 1]) != std::string_view::npos)
            continue;
        cleaned += out[i];
    }
    return cleaned;
}

std::vector<std::string> SentenceCutter::push(std::string_view piece) {
    m_pending.append(piece);
    return cut(false);
}

std::vector<std::string> SentenceCutter::flush() { return cut(true); }

std::vector<std::string> SentenceCutter::cut(bool at_end) {
    std::vector<std::string> out;
    auto emit = [&](std::string_view raw) {
        auto text = speakable(raw);
        if (std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isalnum(c) || c >= 0x80; }))
            out.push_back(std::move(text));
    };
    std::size_t start = 0;
    // Resume where the last call stopped, so a long passage without a sentence end is scanned once.
    // Step back three bytes: a blank line or a full-width mark may need the bytes that just arrived.
    std::size_t i = m_scanned > 3 ? m_scanned - 3 : 0;
    while (i < m_pending.size()) {
        char c = m_pending[i];
        // A blank line ends a paragraph and therefore a sentence.
        if (c == '\n' && i + 1 < m_pending.size() && m_pending[i + 1] == '\n') {
            emit(std::string_view(m_pending).substr(start, i - start));
            i += 2;
            start = i;
            continue;
        }
        bool terminal = c == '.' || c == '!' || c == '?';
        std::size_t width = 1;
        // Full-width terminal punctuation (U+3002, U+FF01, U+FF1F) needs no following space.
        if (static_cast<unsigned char>(c) == 0xE3 && m_pending.compare(i, 3, "\xE3\x80\x82") == 0) {
            emit(std::string_view(m_pending).substr(start, i + 3 - start));
            i += 3;
            start = i;
            continue;
        }
        if (static_cast<unsigned char>(c) == 0xEF &&
            (m_pending.compare(i, 3, "\xEF\xBC\x81") == 0 || m_pending.compare(i, 3, "\xEF\xBC\x9F") == 0)) {
            emit(std::string_view(m_pending).substr(start, i + 3 - start));
            i += 3;
            start = i;
            continue;
        }
        if (!terminal) {
            ++i;
            continue;
        }
        // Take a run of terminal marks and closing quotes or brackets ("...", "?!", ".)").
        std::size_t end = i + width;
        while (end < m_pending.size() && std::string_view(".!?\"')]").find(m_pending[end]) != std::string_view::npos) ++end;
        if (end >= m_pending.size()) break;  // cannot know yet whether the sentence ends here
        if (!is_space(m_pending[end])) {
            i = end;
            continue;
        }
        if (c == '.' && end == i + 1 && ends_with_abbreviation(std::string_view(m_pending).substr(start, i + 1 - start))) {
            i = end;
            continue;
        }
        emit(std::string_view(m_pending).substr(start, end - start));
        i = end;
        start = end;
    }
    if (at_end) {
        emit(std::string_view(m_pending).substr(start));
        m_pending.clear();
        m_scanned = 0;
    } else {
        m_scanned = i > start ? i - start : 0;
        m_pending.erase(0, start);
    }
    return out;
}

}  // namespace quorix::agent
