// Tlv_Node::create on arbitrary node items: no read past the item, no leak, and the tree
// released whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Tlv/Tlv_Node.h"
#include "Util/velmora_mem.h"
#include "eng/Log.h"
#include "eng/Ref.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    eng::LogCapture quiet;
    // A copy of exactly the item, so that any read past it is caught.
    auto* item = static_cast<char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(item, data, size);
    if (Tlv_NodeInfo_T* info = Tlv_Node::getTlvNodeInfo(item, static_cast<long>(size))) {
        eng::RefPtr<Tlv_Node> node(Tlv_Node::create(info));
        eng::AutoreleasePool::instance().drain();
        if (node) {
            node->getChildById(1);
            node->updateTlvAttrs(info->data, info->length);
        }
    }
    std::free(item);
    quiet.clear();
    velmora_showMemLeak();
    if (quiet.lines().size() != 2) std::abort();
    return 0;
}
