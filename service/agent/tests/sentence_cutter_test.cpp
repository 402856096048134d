/*
 * Checks that SentenceCutter turns streamed text into spoken sentences the same way however the
 * text is split. push returns the sentences a piece completes and holds the rest, and flush
 * returns what is left. Markdown marks and citation tags are stripped, and decimals, abbreviations
 * and initials do not end a sentence. A blank line ends a heading or a list item, and text that is
 * only punctuation yields nothing.
 */
#include "agent/sentence_cutter.h"

#include <gtest/gtest.h>

namespace quorix::agent {
namespace {

std::vector<std::string> cut_all(const std::string& text, std::size_t step) {
    SentenceCutter cutter;
    std::vector<std::string> out;
    // Pieces are cut by bytes, so a step of 1 or 2 splits multibyte UTF-8 characters across
    // pushes.
    for (std::size_t i = 0; i < text.size(); i += step) {
        auto s = cutter.push(std::string_view(text).substr(i, step));
        out.insert(out.end(), s.begin(), s.end());
    }
    auto rest = cutter.flush();
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

TEST(SentenceCutter, CutsAtSentenceEndsWhateverThePieces) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> sentences;
    } cases[] = {
        {"plain sentences", "I drafted the introduction. It cites two papers! Shall I go on?",
         {"I drafted the introduction.", "It cites two papers!", "Shall I go on?"}},
        {"decimals and abbreviations do not cut", "The gap fell by 3.5 eV, e.g. in TiO2 et al. reported it. Next.",
         {"The gap fell by 3.5 eV, e.g. in TiO2 et al. reported it.", "Next."}},
        {"initials do not cut", "As J. Smith showed. Done.", {"As J. Smith showed.", "Done."}},
        {"markdown and citations are removed", "**Added** the `Methods` section [[ref:ab_1]]. See [the table](#t).",
         {"Added the Methods section.", "See the table."}},
        {"a blank line ends a heading", "## Results\n\nThe yield rose", {"Results", "The yield rose"}},
        {"list items", "- first item\n\n- second item", {"first item", "second item"}},
        {"closing quotes stay with the sentence", "He said \"done.\" Then left.", {"He said \"done.\"", "Then left."}},
        {"full-width marks", "\xE5\xA5\xBD\xE3\x80\x82\xE5\x86\x8D\xE8\xA7\x81\xEF\xBC\x81",
         {"\xE5\xA5\xBD\xE3\x80\x82", "\xE5\x86\x8D\xE8\xA7\x81\xEF\xBC\x81"}},
        {"punctuation only is not spoken", "... \n\n---", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every text must cut the same way at 1, 2, 5 or 1000 bytes per push; a step of 1000
        // delivers each case whole.
        for (std::size_t step : {1, 2, 5, 1000}) EXPECT_EQ(cut_all(c.text, step), c.sentences) << "step " << step;
    }
}

TEST(SentenceCutter, HoldsAnUnfinishedSentenceUntilItEnds) {
    SentenceCutter cutter;
    EXPECT_TRUE(cutter.push("The result is 4.").empty());  // "4." could still become "4.5"
    auto s = cutter.push("5 percent. More");
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0], "The result is 4.5 percent.");
    // flush hands out the unfinished tail and clears it, so a second flush is empty.
    EXPECT_EQ(cutter.flush(), std::vector<std::string>{"More"});
    EXPECT_TRUE(cutter.flush().empty());
}

}  // namespace
}  // namespace quorix::agent
