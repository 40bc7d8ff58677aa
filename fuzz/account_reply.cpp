// The 0x0507 account reply: arbitrary bodies, and well-framed bodies of arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "Net/velmora_account.h"
#include "Scene/MainSceneLayer.h"
#include "eng/Director.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::setUpOnce();
    if (size < 1) return 0;
    eng::Director::getInstance()->runWithScene(MainSceneLayer::scene());
    const std::string body = fuzzsupport::lengthPrefixedBody(data, size);
    // An exact copy on the heap, so that any read past the body is caught.
    std::string copy(body);
    account_receive_1(copy.data(), static_cast<long>(copy.size()));
    eng::Director::getInstance()->step(0);
    fuzzsupport::endInput();
    return 0;
}
