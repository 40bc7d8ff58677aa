/*
 * Checks a voice device that needs no sound hardware: a playback lasts as long as the clip's size
 * implies, and a recording becomes a file of silence as long as the time it ran. A playback that
 * runs out calls a handler from another thread, so EndReports collects the reports under a mutex
 * and lets a test wait for them. Clips are sized for the duration wanted, at 1600 bytes a second.
 * The device also keeps its calls in order, which the playback tests compare.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "HeadlessVoiceDevice.h"
#include "eng/Log.h"
#include "support/TempDir.h"

namespace {

using host::HeadlessVoiceDevice;
using Clock = std::chrono::steady_clock;

// Counts the ends a device reports, and from which thread.
struct EndReports {
    // Guards the fields below. Tests read thread and at without it, but only after waitFor has
    // returned and when no further end is due.
    std::mutex mutex;
    std::condition_variable cv;
    int count = 0;
    std::thread::id thread;
    Clock::time_point at;

    // The handler captures this, so the reports must outlive the device. They do: the fixture owns
    // them, while each device is local to a test body.
    std::function<void()> handler() {
        return [this] {
            std::lock_guard<std::mutex> lock(mutex);
            ++count;
            thread = std::this_thread::get_id();
            at = Clock::now();
            cv.notify_all();
        };
    }
    // Counts from the start of the test, so an end that came earlier satisfies it at once. The
    // time limit makes a lost end fail the test instead of hanging it.
    bool waitFor(int n) {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::seconds(10), [&] { return count >= n; });
    }
    int seen() {
        std::lock_guard<std::mutex> lock(mutex);
        return count;
    }
};

class HeadlessVoice : public ::testing::Test {
protected:
    // Only the size matters for a playback, since it sets the length: 160 bytes last 100 ms.
    std::string clip(const char* name, size_t bytes) {
        std::string path = dir.file(name);
        std::ofstream(path, std::ios::binary) << std::string(bytes, '\x7f');
        return path;
    }
    testsupport::TempDir dir;
    EndReports ends;
};

TEST_F(HeadlessVoice, APlaybackReportsItsEndAfterTheClipsLengthFromItsOwnThread) {
    HeadlessVoiceDevice device(ends.handler());
    std::string path = clip("receiveRecord2", 160);  // 100 ms at 1600 bytes a second
    EXPECT_EQ(device.clipLength(160), std::chrono::milliseconds(100));

    // Taken before the start, so the measured span cannot come out shorter than the playback.
    // There is no upper bound, because a busy machine may deliver the end late.
    Clock::time_point start = Clock::now();
    ASSERT_TRUE(device.startPlaying(path, 80));
    EXPECT_TRUE(device.isPlaying());
    ASSERT_TRUE(ends.waitFor(1));
    EXPECT_GE(ends.at - start, std::chrono::milliseconds(100));
    EXPECT_NE(ends.thread, std::this_thread::get_id());
    // Asked right after the report, so the device has to clear its playing state before it calls
    // the handler.
    EXPECT_FALSE(device.isPlaying());
    EXPECT_EQ(device.calls(), (std::vector<HeadlessVoiceDevice::Call>{{"startPlaying", path, 80}}));
}

TEST_F(HeadlessVoice, AStoppedOrReplacedPlaybackReportsNoEnd) {
    HeadlessVoiceDevice device(ends.handler());
    // 96,000 bytes last a minute, far longer than the test, while the 16 bytes of the short clip
    // last 10 ms.
    std::string longClip = clip("long", 1600 * 60);
    std::string shortClip = clip("short", 16);

    ASSERT_TRUE(device.startPlaying(longClip, 80));
    device.stopPlaying();
    EXPECT_FALSE(device.isPlaying());

    ASSERT_TRUE(device.startPlaying(longClip, 80));
    ASSERT_TRUE(device.startPlaying(shortClip, 40));  // replaces the long one
    ASSERT_TRUE(ends.waitFor(1));
    // A stop after the natural end is still recorded as a call but must not report a second end.
    device.stopPlaying();
    EXPECT_EQ(ends.seen(), 1) << "only the short clip may report its end";
    EXPECT_EQ(device.calls(), (std::vector<HeadlessVoiceDevice::Call>{{"startPlaying", longClip, 80},
                                                                       {"stopPlaying", "", 0},
                                                                       {"startPlaying", longClip, 80},
                                                                       {"startPlaying", shortClip, 40},
                                                                       {"stopPlaying", "", 0}}));
}

// The inner block runs the destructor before the check. It must cancel the one-minute clip without
// calling the handler.
TEST_F(HeadlessVoice, DestroyingTheDevicePlayingReportsNoEnd) {
    {
        HeadlessVoiceDevice device(ends.handler());
        ASSERT_TRUE(device.startPlaying(clip("long", 1600 * 60), 80));
    }
    EXPECT_EQ(ends.seen(), 0);
}

TEST_F(HeadlessVoice, AClipThatCannotBeReadDoesNotStart) {
    HeadlessVoiceDevice device(ends.handler());
    eng::LogCapture logs;
    EXPECT_FALSE(device.startPlaying(dir.file("missing"), 80));
    EXPECT_FALSE(device.startPlaying(dir.path(), 80));  // a directory
    EXPECT_FALSE(device.isPlaying());
    EXPECT_EQ(logs.count("voice: cannot play"), 2u);
    device.stopPlaying();
    EXPECT_EQ(ends.seen(), 0);
}

TEST_F(HeadlessVoice, ARecordingIsSilenceOfTheRecordedLength) {
    HeadlessVoiceDevice device(ends.handler());
    std::string path = clip("sendRecord", 5);  // an old clip is replaced
    ASSERT_TRUE(device.startRecording(path));
    EXPECT_TRUE(device.isRecording());
    // The old five bytes are gone as soon as recording starts, not only when it stops.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    device.stopRecording();
    EXPECT_FALSE(device.isRecording());
    // 50 ms at 1600 bytes a second is 80 bytes. A sleep may overrun, so the upper limit is the
    // recording cap and not a tight figure.
    uintmax_t size = std::filesystem::file_size(path);
    EXPECT_GE(size, 80u);  // at least 50 ms at 1600 bytes a second
    EXPECT_LE(size, uintmax_t{HeadlessVoiceDevice::kBytesPerSecond} * HeadlessVoiceDevice::kMaxRecordingSeconds);

    device.stopRecording();  // not recording: nothing changes
    EXPECT_EQ(std::filesystem::file_size(path), size);
}

TEST_F(HeadlessVoice, ARecordingThatCannotBeWrittenDoesNotStart) {
    HeadlessVoiceDevice device(ends.handler());
    eng::LogCapture logs;
    // The parent directories do not exist, and the device does not create them.
    EXPECT_FALSE(device.startRecording(dir.file("no/such/dir/sendRecord")));
    EXPECT_FALSE(device.isRecording());
    EXPECT_TRUE(logs.contains("voice: cannot record into"));
}

}  // namespace
