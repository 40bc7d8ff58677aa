/*
 * Puts the build's placeholder folder on the engine's file search path when VELMORA_PLACEHOLDERS
 * is defined.
 */
#include "support/EnterGameBody.h"

#include "eng/FileUtils.h"

namespace support {

bool useGeneratedResources() {
#ifdef VELMORA_PLACEHOLDERS
    eng::FileUtils::getInstance()->addSearchPath(VELMORA_PLACEHOLDERS, true);
    return true;
#else
    return false;
#endif
}

} // namespace support
