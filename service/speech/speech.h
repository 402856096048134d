#pragma once
// Speech synthesis of one sentence into a WAV clip (16-bit mono PCM) with espeak-ng.

#include <string>
#include <string_view>

namespace quorix::speech {

inline constexpr std::size_t k_max_text_bytes = 4000;

struct Clip {
    std::string wav;       // the whole file; empty on failure
    std::string error;     // set on failure
    int sample_rate = 0;
};

/// The espeak-ng voice for a paper language code ("en", "zh", "de-DE", ...), or for the text's
/// script when the code is empty or unknown.
std::string voice_for(std::string_view language, std::string_view text);

/// Synthesises `text` (UTF-8) with `voice`; `speed` scales the normal rate (1 = normal).
/// Thread-safe: calls are serialised, since the engine keeps global state.
Clip synthesize(std::string_view text, const std::string& voice, double speed = 1.0);

}  // namespace quorix::speech
