/*
 * Checks how voice_for picks a voice: by language tag first, ignoring case and region as FR and
 * de-DE show, otherwise by the text's script, with en as the fallback. Also checks that synthesize
 * returns a WAV whose header sizes match its bytes and whose length grows with the text.
 */
#include "speech/speech.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace quorix::speech {
namespace {

// Copies four bytes instead of casting the pointer, which avoids an unaligned read; the value
// comes back in host byte order.
std::uint32_t u32(const std::string& s, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, s.data() + at, 4);
    return v;
}

TEST(Speech, ChoosesTheVoiceByLanguageThenScript) {
    struct Case {
        const char* language;
        const char* text;
        const char* voice;
    } cases[] = {
        {"en", "hello", "en"},        {"zh", "hello", "cmn"},          {"de-DE", "Hallo", "de"},
        {"", "\xE4\xBD\xA0\xE5\xA5\xBD", "cmn"}, {"xx", "plain words", "en"}, {"FR", "bonjour", "fr"},
    };
    for (const auto& c : cases) EXPECT_EQ(voice_for(c.language, c.text), c.voice) << c.language << " " << c.text;
}

TEST(Speech, WritesAWellFormedWavWhoseLengthFollowsTheText) {
    auto short_clip = synthesize("Yes.", "en");
    auto long_clip = synthesize("The annealed samples show a markedly higher crystallinity than the untreated ones.", "en");
    for (const auto* clip : {&short_clip, &long_clip}) {
        ASSERT_TRUE(clip->error.empty()) << clip->error;
        ASSERT_GT(clip->wav.size(), 44u);
        EXPECT_EQ(clip->wav.substr(0, 4), "RIFF");
        EXPECT_EQ(clip->wav.substr(8, 8), "WAVEfmt ");
        // The RIFF size at offset 4 leaves out the first 8 bytes, the sample rate sits at 24, and
        // the data size at 40 covers everything after byte 44. So the samples start right after a
        // 44-byte header.
        EXPECT_EQ(u32(clip->wav, 4), clip->wav.size() - 8);
        EXPECT_EQ(u32(clip->wav, 24), static_cast<std::uint32_t>(clip->sample_rate));
        EXPECT_EQ(u32(clip->wav, 40), clip->wav.size() - 44);
    }
    EXPECT_GT(long_clip.wav.size(), 3 * short_clip.wav.size());
    auto fast = synthesize("The annealed samples show a markedly higher crystallinity than the untreated ones.", "en", 2.0);
    EXPECT_LT(fast.wav.size(), long_clip.wav.size());
}

}  // namespace
}  // namespace quorix::speech
