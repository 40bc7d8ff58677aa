package com.tessil.velmora;

/**
 * The host's side of the bridge as the tests play it: each method answers from a
 * static field the test sets and records its call in static fields the test reads
 * back through JNI.
 */
public final class Utils {
    public static String imei = "";
    public static String imsi = "";
    public static String sdPath = "";
    public static String apkPath = "";
    /** What the two starts answer. */
    public static boolean startAnswer = true;
    /** When set, the next call throws instead of answering. */
    public static boolean failNextCall = false;
    /** When set, a started playback ends at once on a thread of the host. */
    public static boolean endPlaybackOnItsThread = false;

    public static int calls = 0;
    public static String lastMethod = "";
    public static String lastPath = null;
    public static int lastVolume = -1;

    private Utils() {}

    /** Back to the state of a fresh host, between tests. */
    public static synchronized void clear() {
        imei = imsi = sdPath = apkPath = "";
        startAnswer = true;
        failNextCall = false;
        endPlaybackOnItsThread = false;
        calls = 0;
        lastMethod = "";
        lastPath = null;
        lastVolume = -1;
    }

    private static synchronized void record(String method, String path) {
        calls++;
        lastMethod = method;
        lastPath = path;
        if (failNextCall) {
            failNextCall = false;
            throw new IllegalStateException("host failure in " + method);
        }
    }

    public static String getImei() { record("getImei", null); return imei; }

    public static String getImsi() { record("getImsi", null); return imsi; }

    public static String getSDPath() { record("getSDPath", null); return sdPath; }

    public static String getApkPath() { record("getApkPath", null); return apkPath; }

    public static void createDirectory(String path) { record("createDirectory", path); }

    public static boolean startRecording(String path) { record("startRecording", path); return startAnswer; }

    public static void stopRecording() { record("stopRecording", null); }

    public static boolean startPlayingRecord(String path, int volume) {
        record("startPlayingRecord", path);
        synchronized (Utils.class) {
            lastVolume = volume;
        }
        if (endPlaybackOnItsThread) {
            Thread player = new Thread(Utils::deleteRecord, "voice-player");
            player.start();
            try {
                player.join();
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
            }
        }
        return startAnswer;
    }

    public static void stopPlayingRecord() { record("stopPlayingRecord", null); }

    public static void setupApk(String path) { record("setupApk", path); }

    /** The library's: called when a playback has ended. */
    public static native void deleteRecord();

    public static int liveThreads() { return Thread.activeCount(); }
}
