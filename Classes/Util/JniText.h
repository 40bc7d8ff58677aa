#pragma once
// The text conversions of the host bridge: Java strings are UTF-16, the client's are UTF-8.
// Kept apart from the bridge so they can be checked without a VM.
#include <string>
#include <string_view>

namespace jnitext {

// UTF-8 to UTF-16 for NewString: the VM's own UTF-8 form differs for characters outside
// the basic plane and for NUL. Each byte of a malformed sequence becomes U+FFFD.
std::u16string toUtf16(std::string_view in);

// UTF-16 from the VM to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(std::u16string_view in);

} // namespace jnitext
