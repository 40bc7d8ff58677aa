#pragma once
// Names of resources that arrive from outside (markup, server records): images, fonts,
// animations, heads. Such a name may only pick a file below the resource folders; it may
// never climb out of them, name an absolute path or smuggle in bytes a file system or a
// format string would read differently.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class ResourceName {
public:
    // Longest accepted name, in bytes; every path built from one fits kMaxPathLength.
    static constexpr size_t kMaxLength = 128;
    static constexpr size_t kMaxPathLength = 256;

    // A relative name: not empty, at most kMaxLength bytes, no leading "/", no "\",
    // no ".." component, no NUL or other control byte (below 0x20, or 0x7F).
    static bool isAcceptable(std::string_view name);

    // Whether one of the "/"-separated parts of the name is "..".
    static bool hasParentComponent(std::string_view name);

    // The path made by `format` (one "%s") from an acceptable name, built within
    // kMaxPathLength bytes; none for a refused name or a path that would not fit.
    static std::optional<std::string> path(const char* format, std::string_view name);
};
