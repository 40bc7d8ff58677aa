/*
 * Turns a name from outside into a resource path, or into nothing when the name breaks the rules
 * or the path is too long.
 */
#include "Util/ResourceName.h"

#include <cstdio>

bool ResourceName::isAcceptable(std::string_view name) {
    if (name.empty() || name.size() > kMaxLength || name.front() == '/') return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '\\') return false;
    return !hasParentComponent(name);
}

bool ResourceName::hasParentComponent(std::string_view name) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        // Only a whole part counts: "a/../b" is caught, "a..b" passes.
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

std::optional<std::string> ResourceName::path(const char* format, std::string_view name) {
    if (!isAcceptable(name)) return std::nullopt;
    std::string n(name);  // NUL-free, checked above
    char buf[kMaxPathLength];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    int written = std::snprintf(buf, sizeof buf, format, n.c_str());
#pragma GCC diagnostic pop
    // snprintf returns the length it needed, so 256 already means the terminator did not fit. A
    // cut path could name another file, hence none.
    if (written < 0 || static_cast<size_t>(written) >= sizeof buf) return std::nullopt;
    return std::string(buf, static_cast<size_t>(written));
}
