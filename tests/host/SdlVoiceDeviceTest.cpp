// The windowed voice device under SDL's dummy audio driver: a small WAV clip plays and its
// end is reported once; a clip the mixer cannot decode is refused; a stopped clip is not
// reported.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_mixer.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "SdlVoiceDevice.h"
#include "support/TempDir.h"

namespace {
// A mono 16-bit PCM WAV of the given length of silence.
std::string wav(int sampleRate, int milliseconds) {
    // The product is formed before the division, so short lengths are not rounded away: 8000 Hz
    // for 60 ms is 480000 / 1000 = 480 samples, or 960 data bytes at two bytes each.
    const uint32_t samples = static_cast<uint32_t>(sampleRate) * static_cast<uint32_t>(milliseconds) / 1000;
    const uint32_t data = samples * 2;
    std::string s;
    // Bytes are appended lowest first, because RIFF numbers are little-endian whatever the byte
    // order of the machine.
    auto u32 = [&s](uint32_t v) { for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i)); };
    auto u16 = [&s](uint16_t v) { for (int i = 0; i < 2; ++i) s += static_cast<char>(v >> (8 * i)); };
    s += "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for the form name, 24 for the format chunk
    // and 8 for the data chunk's header make 36. A 60 ms clip gives 996.
    u32(36 + data);
    s += "WAVEfmt ";
    u32(16);
    u16(1);  // PCM
    u16(1);  // mono
    u32(static_cast<uint32_t>(sampleRate));
    u32(static_cast<uint32_t>(sampleRate) * 2);
    u16(2);
    u16(16);
    s += "data";
    u32(data);
    s += std::string(data, '\0');
    return s;
}

void write(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Polls every 5 ms, so 3000 allows up to 600 sleeps. The condition is tested once more after the
// loop, so one that comes true during the last sleep still counts.
bool waitFor(const std::function<bool()>& done, int ms) {
    for (int i = 0; i < ms / 5 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

class SdlVoiceDevice : public ::testing::Test {
protected:
    void SetUp() override {
        // The driver has to be chosen before the audio subsystem starts; the 1 overrides a value
        // already in the environment.
        SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_AUDIO), 0) << SDL_GetError();
        ASSERT_EQ(Mix_OpenAudio(22050, MIX_DEFAULT_FORMAT, 2, 512), 0) << Mix_GetError();
        device = host::SdlVoiceDevice::create([this] { ++ended; });
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        // The device goes first, while the mixer it plays through is still open; the rest is
        // undone in the reverse order of SetUp.
        device.reset();
        Mix_CloseAudio();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    testsupport::TempDir dir;
    // Atomic, so that the count may be raised on another thread while the test polls it.
    std::atomic<int> ended{0};
    std::unique_ptr<host::SdlVoiceDevice> device;
};
} // namespace

TEST_F(SdlVoiceDevice, AClipPlaysToItsEndAndReportsItOnce) {
    const std::string clip = dir.file("receiveRecord2");
    write(clip, wav(8000, 60));
    ASSERT_TRUE(device->startPlaying(clip, 80));
    EXPECT_TRUE(device->isPlaying());
    ASSERT_TRUE(waitFor([this] { return ended.load() == 1; }, 3000)) << "the end of the clip is reported";
    EXPECT_FALSE(device->isPlaying());
    // The pause is longer than the 60 ms clip, so a late second report would be counted before the
    // check.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ended.load(), 1) << "once";
    // The next clip plays again on the same channel.
    ASSERT_TRUE(device->startPlaying(clip, 80));
    ASSERT_TRUE(waitFor([this] { return ended.load() == 2; }, 3000));
}

TEST_F(SdlVoiceDevice, AClipTheMixerCannotDecodeIsRefused) {
    std::mt19937 random(7);
    std::string noise(4096, '\0');
    // The fixed seed gives the same noise on every run, so the outcome does not vary.
    for (char& c : noise) c = static_cast<char>(random());
    const std::string clip = dir.file("receiveRecord2");
    write(clip, noise);
    EXPECT_FALSE(device->startPlaying(clip, 80));
    EXPECT_FALSE(device->startPlaying(dir.file("missing"), 80));
    EXPECT_FALSE(device->isPlaying());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ended.load(), 0);
}

TEST_F(SdlVoiceDevice, AStoppedOrReplacedClipIsNotReported) {
    const std::string longClip = dir.file("long.wav");
    // At five seconds the clip cannot reach its own end within the 200 ms pause below, so any
    // report counted would come from the replacement or the stop.
    write(longClip, wav(8000, 5000));
    ASSERT_TRUE(device->startPlaying(longClip, 50));
    ASSERT_TRUE(device->startPlaying(longClip, 50));  // replaces the first
    device->stopPlaying();
    EXPECT_FALSE(device->isPlaying());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(ended.load(), 0);
}

TEST_F(SdlVoiceDevice, OneDeviceAtATime) {
    // The fixture already holds a device from SetUp, so this second request must give null.
    EXPECT_EQ(host::SdlVoiceDevice::create(nullptr), nullptr);
}
