// Recording with the windowed voice device under SDL's own drivers: the disk driver captures
// from a raw input file (a 440 Hz tone, 8 kHz mono signed 16-bit little-endian, 0.5 s), the
// dummy driver captures silence. SDL_DISKAUDIODELAY sets the disk driver's wait per buffer
// of 256 samples, so that a clip reaches the cap in about a second.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "SdlVoiceDevice.h"
#include "support/TempDir.h"

namespace {
const std::string kTone = VELMORA_FIXTURES "/voice/tone-8k-mono-s16le.raw";

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t le(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= uint32_t{static_cast<uint8_t>(s[at + i])} << (8 * i);
    return v;
}

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The samples of a clip after checking its header field by field: PCM, 8000 Hz, mono, 16 bit,
// and sizes that agree with the file.
std::string samplesOfWav(const std::string& clip) {
    std::string samples;
    [&] {
        ASSERT_GE(clip.size(), 44u) << "a WAV header and samples";
        EXPECT_EQ(clip.substr(0, 4), "RIFF");
        EXPECT_EQ(le(clip, 4, 4), clip.size() - 8);
        EXPECT_EQ(clip.substr(8, 8), "WAVEfmt ");
        EXPECT_EQ(le(clip, 16, 4), 16u);
        EXPECT_EQ(le(clip, 20, 2), 1u) << "PCM";
        EXPECT_EQ(le(clip, 22, 2), 1u) << "mono";
        EXPECT_EQ(le(clip, 24, 4), 8000u) << "sample rate";
        EXPECT_EQ(le(clip, 28, 4), 16000u) << "bytes per second";
        EXPECT_EQ(le(clip, 32, 2), 2u) << "block align";
        EXPECT_EQ(le(clip, 34, 2), 16u) << "bits per sample";
        EXPECT_EQ(clip.substr(36, 4), "data");
        EXPECT_EQ(le(clip, 40, 4), clip.size() - 44);
        samples = clip.substr(44);
    }();
    return samples;
}

// The tone from its start, then silence where the input file has ended.
void expectToneThenSilence(const std::string& samples) {
    const std::string tone = readAll(kTone);
    ASSERT_EQ(tone.size(), 8000u);
    const size_t head = std::min(samples.size(), tone.size());
    EXPECT_TRUE(samples.compare(0, head, tone, 0, head) == 0) << "the input's samples, in order, from its start";
    EXPECT_EQ(samples.find_first_not_of('\0', head), std::string::npos) << "silence after the input's end";
}

class SdlVoiceCapture : public ::testing::Test {
protected:
    // SDL picks its driver when the audio starts; the disk driver reads its files and its
    // wait when a device opens.
    void startAudio(const char* driver, const std::string& input = kTone) {
        SDL_setenv("SDL_AUDIODRIVER", driver, 1);
        SDL_setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);  // the mixer's output
        SDL_setenv("SDL_DISKAUDIOFILEIN", input.c_str(), 1);
        ::unsetenv("SDL_DISKAUDIODELAY");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(Mix_OpenAudio(22050, MIX_DEFAULT_FORMAT, 2, 512), 0) << Mix_GetError();
        audio = true;
        device = host::SdlVoiceDevice::create(nullptr);
        ASSERT_NE(device, nullptr);
    }
    static void captureWait(int ms) { SDL_setenv("SDL_DISKAUDIODELAY", std::to_string(ms).c_str(), 1); }

    void TearDown() override {
        device.reset();
        if (audio) Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        ::unsetenv("SDL_DISKAUDIODELAY");
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    }

    std::string record(const std::string& path, int ms) {
        EXPECT_TRUE(device->startRecording(path));
        sleepMs(ms);
        device->stopRecording();
        return readAll(path);
    }

    testsupport::TempDir dir;
    bool audio = false;
    std::unique_ptr<host::SdlVoiceDevice> device;
};
} // namespace

TEST_F(SdlVoiceCapture, TheDefaultCaptureDeviceIsRecordedIntoAWavClip) {
    startAudio("disk");
    const std::string samples = samplesOfWav(record(dir.file("sendRecord"), 200));
    // About 200 ms at 16,000 bytes a second, in whole buffers of 512 bytes; well inside the
    // half second of input.
    EXPECT_GE(samples.size(), 512u);
    EXPECT_LT(samples.size(), 8000u);
    EXPECT_EQ(samples.size() % 2, 0u) << "whole samples";
    expectToneThenSilence(samples);
    EXPECT_NE(samples.find_first_not_of('\0'), std::string::npos) << "the tone, not silence";
}

// What SDL's dummy driver gives a recording (it opens a capture device and hands out
// silence): a clip of silence, not a refusal.
TEST_F(SdlVoiceCapture, TheDummyDriverRecordsSilence) {
    startAudio("dummy");
    const std::string samples = samplesOfWav(record(dir.file("receiveRecord"), 200));
    EXPECT_GE(samples.size(), 512u);
    EXPECT_EQ(samples.find_first_not_of('\0'), std::string::npos);
}

TEST_F(SdlVoiceCapture, AClipStopsGrowingAtTheClipCap) {
    startAudio("disk");
    captureWait(1);  // about 500 bytes a millisecond: past the cap in about a second
    const std::string clip = record(dir.file("sendRecord"), 3000);
    ASSERT_EQ(clip.size(), 500000u) << "the largest clip the chat sends";
    const std::string samples = samplesOfWav(clip);
    EXPECT_EQ(samples.size(), 499956u);
    expectToneThenSilence(samples);
}

TEST_F(SdlVoiceCapture, AStartThatCannotRecordIsRefused) {
    struct Case {
        const char* name;
        std::string path;
        std::string input;  // the capture device's input file
    };
    const Case cases[] = {
        {"a path in a missing directory", dir.file("missing/sendRecord"), kTone},
        {"a path that is a directory", dir.path(), kTone},
        {"a capture device that fails to open", dir.file("sendRecord"), dir.file("no-input.raw")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startAudio("disk", c.input);
        EXPECT_FALSE(device->startRecording(c.path));
        device->stopRecording();
        std::error_code ec;
        EXPECT_FALSE(std::filesystem::is_regular_file(c.path, ec) && std::filesystem::file_size(c.path, ec) > 0)
            << "no clip is written";
        // Nothing is left half open: the next start with a good path and input records.
        SDL_setenv("SDL_DISKAUDIOFILEIN", kTone.c_str(), 1);
        expectToneThenSilence(samplesOfWav(record(dir.file("next"), 100)));
        TearDown();
        audio = false;
    }
}

TEST_F(SdlVoiceCapture, OnlyARecordingStops) {
    startAudio("disk");
    const std::string path = dir.file("sendRecord");
    device->stopRecording();
    EXPECT_FALSE(std::filesystem::exists(path)) << "a stop without a recording writes nothing";

    const std::string first = record(path, 150);
    ASSERT_GT(first.size(), 44u);
    device->stopRecording();
    EXPECT_EQ(readAll(path), first) << "a second stop leaves the clip as the first wrote it";
    std::filesystem::remove(path);
    device->stopRecording();
    EXPECT_FALSE(std::filesystem::exists(path)) << "nor writes it again once it is gone";
}

TEST_F(SdlVoiceCapture, AStartWhileRecordingFinishesTheFirstClip) {
    startAudio("disk");
    ASSERT_TRUE(device->startRecording(dir.file("first")));
    sleepMs(150);
    const std::string second = record(dir.file("second"), 150);
    const std::string firstSamples = samplesOfWav(readAll(dir.file("first")));
    EXPECT_GE(firstSamples.size(), 512u);
    expectToneThenSilence(firstSamples);
    expectToneThenSilence(samplesOfWav(second));
}

TEST_F(SdlVoiceCapture, AStopBeforeTheFirstSamplesLeavesTheFileEmpty) {
    startAudio("disk");
    const std::string path = dir.file("sendRecord");
    std::ofstream(path, std::ios::binary) << "a clip from before";
    captureWait(500);  // the first buffer comes half a second after the start
    ASSERT_TRUE(device->startRecording(path));
    device->stopRecording();
    EXPECT_EQ(readAll(path), "") << "neither the old clip nor a header without samples";
}

// Under AddressSanitizer: the capture callback must not outlive the device.
TEST_F(SdlVoiceCapture, ADeviceDestroyedWhileRecordingStopsTheCaptureAndWritesNothing) {
    startAudio("disk");
    captureWait(1);  // the callback runs about every millisecond
    const std::string path = dir.file("sendRecord");
    ASSERT_TRUE(device->startRecording(path));
    sleepMs(50);
    device.reset();
    sleepMs(50);  // a callback left running would write into the freed device here
    EXPECT_EQ(readAll(path), "");
    device = host::SdlVoiceDevice::create(nullptr);
    ASSERT_NE(device, nullptr);
    expectToneThenSilence(samplesOfWav(record(dir.file("again"), 100)));
}
