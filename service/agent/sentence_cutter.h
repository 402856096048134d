#pragma once
// Cuts a streamed reply into spoken sentences. Text arrives in arbitrary pieces; a sentence is
// released once its end is certain (terminal punctuation followed by white space, or a blank
// line), with Markdown markup and citation tokens removed so it reads aloud cleanly.

#include <string>
#include <string_view>
#include <vector>

namespace quorix::agent {

class SentenceCutter {
public:
    /// Adds a piece of reply text; returns the sentences completed by it, in order.
    std::vector<std::string> push(std::string_view piece);
    /// Releases whatever is left at the end of the turn.
    std::vector<std::string> flush();

private:
    std::vector<std::string> cut(bool at_end);

    std::string m_pending;
    std::size_t m_scanned = 0;  // bytes of m_pending already known to hold no sentence end
};

/// Removes Markdown markup and citation tokens and collapses white space.
std::string speakable(std::string_view text);

}  // namespace quorix::agent
