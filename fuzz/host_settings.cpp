// The desktop host's settings file read back whatever is in it: every setting comes out
// bounded and printable or empty, and nothing is left behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "DesktopHost.h"
#include "FuzzSupport.h"
#include "eng/FileUtils.h"

namespace {
void check(const std::string& value) {
    if (value.size() > host::DesktopHost::kMaxSettingLength) std::abort();
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7F) std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce();
    static const bool ready = [] {
        // The file is what is read: the variables that take precedence are not set.
        unsetenv("VELMORA_IMEI");
        unsetenv("VELMORA_IMSI");
        unsetenv("VELMORA_APK_PATH");
        return true;
    }();
    (void)ready;
    const std::string dir = eng::FileUtils::getInstance()->getWritablePath();
    {
        std::ofstream out(dir + host::DesktopHost::kSettingsFile, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    host::DesktopHost* h = host::DesktopHost::getInstance();
    check(h->getImei());
    check(h->getImsi());
    std::string apk = h->getApkPath();
    if (apk.size() > host::DesktopHost::kMaxSettingLength + dir.size() + 16) std::abort();
    fuzzsupport::endInput();
    return 0;
}
