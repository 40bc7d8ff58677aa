#pragma once
// What every fuzz target of the client shares: a quiet log, a private writable path, and
// the check that an input left no tracked allocation behind.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Tlv/Tlv.h"
#include "Util/velmora_mem.h"
#include "eng/Director.h"
#include "eng/FileUtils.h"
#include "eng/Log.h"
#include "eng/Scene.h"

namespace fuzzsupport {

// A new directory, removed with its contents when the process ends.
inline std::string makeTempDir() {
    struct Dirs {
        std::vector<std::string> paths;
        ~Dirs() {
            std::error_code ec;
            for (const auto& p : paths) std::filesystem::remove_all(p, ec);
        }
    };
    static Dirs dirs;
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return {};
    dirs.paths.push_back(pattern);
    return pattern;
}

// Once per process: no log output, settings in a directory of our own.
inline void setUpOnce() {
    static bool done = [] {
        eng::setLogSink([](std::string_view) {});
        static std::string dir = makeTempDir();
        if (dir.empty()) std::abort();
        eng::FileUtils::getInstance()->setWritablePath(dir + "/");
        return true;
    }();
    (void)done;
}

// For targets that put panels on screen: setUpOnce, the test fixtures' pictures and fonts
// on the search path (without fonts no text run is placed, and a link without nodes cannot
// be touched), then a new scene running and the interpreter's state emptied.
inline eng::Scene* startScene() {
    setUpOnce();
    static bool paths = [] {
        eng::FileUtils::getInstance()->setSearchPaths({VELMORA_FIXTURES "/tlv/", VELMORA_FIXTURES "/gui/"});
        return true;
    }();
    (void)paths;
    eng::Scene* scene = eng::Scene::create();
    eng::Director::getInstance()->runWithScene(scene);
    init_svrctrl();
    return scene;
}

// A body of a 16-bit length and a text from an input: with the first byte odd, the rest
// of the input as it stands (any length field); even, the rest as the text under a length
// that fits it.
inline std::string lengthPrefixedBody(const uint8_t* data, size_t size) {
    if (size < 1) return {};
    if (data[0] & 1) return std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    size_t n = size - 1 > 0xFFFF ? 0xFFFF : size - 1;
    std::string body;
    body.push_back(static_cast<char>(n >> 8));
    body.push_back(static_cast<char>(n));
    body.append(reinterpret_cast<const char*>(data + 1), n);
    return body;
}

// Resets the engine (scenes, connection) and aborts when a tracked allocation survived.
inline void endInput() {
    eng::Director::getInstance()->reset();
    std::vector<std::string> lines;
    eng::setLogSink([&lines](std::string_view l) { lines.emplace_back(l); });
    velmora_showMemLeak();
    eng::setLogSink([](std::string_view) {});
    if (lines.size() != 2) std::abort();
}

}  // namespace fuzzsupport
