/*
 * Synthesises speech with espeak-ng into an in-memory WAV clip. The engine is started lazily by
 * the first synthesize call, under a global mutex. That mutex also guards the sink pointer, to
 * which the sample callback appends raw 16-bit samples. wav_of then wraps the samples in a 44-byte
 * RIFF header. voice_for maps a language tag to an espeak voice name; when the tag is not in its
 * list, it falls back on a byte scan of the text.
 */
#include "speech/speech.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace quorix::speech {

namespace {

// Serialises every synthesize call, since the engine state, g_sample_rate and g_sink are shared.
std::mutex g_engine_mutex;
int g_sample_rate = 0;  // 0 until the engine started; <0 when it failed
// Points at the buffer of the synthesize call in progress. It is null outside a call, so stray
// samples are dropped.
std::string* g_sink = nullptr;

// espeak calls this during synthesis with each chunk of samples; returning 0 lets synthesis
// continue.
int on_samples(short* samples, int count, espeak_EVENT*) {
    if (samples && count > 0 && g_sink)
        g_sink->append(reinterpret_cast<const char*>(samples), static_cast<std::size_t>(count) * sizeof(short));
    return 0;
}

// Writes little-endian, as RIFF needs: put_u32(16) appends the bytes 10 00 00 00.
void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}
void put_u16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xff);
    out += static_cast<char>(v >> 8);
}

// RIFF size is 36 + data bytes, that is the 44-byte header minus the 8 bytes of "RIFF" and the
// size itself. The fmt chunk is 16 bytes: format 1, one channel, byte rate = rate × 2, block align
// 2, 16 bits. At 22050 Hz the byte rate is 44100.
std::string wav_of(const std::string& pcm, int rate) {
    std::string out;
    out.reserve(44 + pcm.size());
    out += "RIFF";
    put_u32(out, static_cast<std::uint32_t>(36 + pcm.size()));
    out += "WAVEfmt ";
    put_u32(out, 16);
    put_u16(out, 1);  // PCM
    put_u16(out, 1);  // mono
    put_u32(out, static_cast<std::uint32_t>(rate));
    put_u32(out, static_cast<std::uint32_t>(rate * 2));
    put_u16(out, 2);
    put_u16(out, 16);
    out += "data";
    put_u32(out, static_cast<std::uint32_t>(pcm.size()));
    out += pcm;
    return out;
}

bool has_cjk(std::string_view text) {
    // Lead bytes 0xE3..0xE9 cover U+3000..U+9FFF (CJK punctuation, kana, ideographs).
    return std::any_of(text.begin(), text.end(), [](char c) {
        auto b = static_cast<unsigned char>(c);
        return b >= 0xE3 && b <= 0xE9;
    });
}

}  // namespace

// Only the primary subtag is used, lowercased: "de-DE" and "DE_at" both give "de". An empty or
// unlisted code falls back to "cmn" when the text holds a byte in the scanned range, and to "en"
// otherwise.
std::string voice_for(std::string_view language, std::string_view text) {
    std::string code;
    for (char c : language) {
        if (c == '_' || c == '-') break;
        code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (code == "zh" || code == "cmn") return "cmn";
    static const char* known[] = {"en", "de", "fr", "es", "it", "pt", "nl", "ru", "ja", "ko", "sv", "pl", "tr"};
    for (const char* k : known)
        if (code == k) return k;
    return has_cjk(text) ? "cmn" : "en";
}

Clip synthesize(std::string_view text, const std::string& voice, double speed) {
    Clip clip;
    std::lock_guard lock(g_engine_mutex);
    if (g_sample_rate == 0) {
        // Synchronous output delivers samples through the callback instead of playing them; 200 is
        // the buffer length in milliseconds. A non-positive result is stored as -1, so later calls
        // fail at once without retrying.
        g_sample_rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 200, nullptr, 0);
        if (g_sample_rate <= 0) {
            g_sample_rate = -1;
        } else {
            espeak_SetSynthCallback(on_samples);
            std::atexit([] { espeak_Terminate(); });  // releases the engine's voices and buffers
        }
    }
    if (g_sample_rate < 0) {
        clip.error = "The speech engine could not start";
        return clip;
    }
    // Falls back to English when the requested voice cannot be set; an error is returned only when
    // both fail.
    if (espeak_SetVoiceByName(voice.c_str()) != EE_OK && espeak_SetVoiceByName("en") != EE_OK) {
        clip.error = "No voice for " + voice;
        return clip;
    }
    // Speed is clamped to 0.5–2.5 before it scales the normal rate, and the product is clamped
    // again to the engine limits. So speed 3 acts like 2.5.
    int rate = static_cast<int>(espeakRATE_NORMAL * std::clamp(speed, 0.5, 2.5));
    espeak_SetParameter(espeakRATE, std::clamp(rate, espeakRATE_MINIMUM, espeakRATE_MAXIMUM), 0);
    std::string pcm;
    // The sink is set only around espeak_Synth, which in synchronous mode returns after its
    // callbacks have run. It is cleared before the lock is released.
    g_sink = &pcm;
    std::string input(text);
    // The size passed counts the terminating NUL of the copied string.
    auto rc = espeak_Synth(input.c_str(), input.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    g_sink = nullptr;
    // Empty output also counts as failure, so a header-only WAV is never returned.
    if (rc != EE_OK || pcm.empty()) {
        clip.error = "Speech synthesis failed";
        return clip;
    }
    clip.sample_rate = g_sample_rate;
    clip.wav = wav_of(pcm, g_sample_rate);
    return clip;
}

}  // namespace quorix::speech
