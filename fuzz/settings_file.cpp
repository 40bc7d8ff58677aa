// The stored settings file read back at start-up, whatever is in it: the store opens
// (empty when the file is no settings file), reads and writes keys, and nothing is left.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "eng/FileUtils.h"
#include "eng/UserDefault.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce();
    const std::string dir = eng::FileUtils::getInstance()->getWritablePath();
    {
        std::ofstream out(dir + eng::UserDefault::kFileName, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    std::remove((dir + eng::UserDefault::kFileName + ".bad").c_str());
    eng::UserDefault::reopen();
    eng::UserDefault* s = eng::UserDefault::getInstance();
    (void)s->getStringForKey("account");
    (void)s->getIntegerForKey("serverId", -1);
    s->setStringForKey("account", "fuzz");
    eng::UserDefault::reopen();
    fuzzsupport::endInput();
    return 0;
}
