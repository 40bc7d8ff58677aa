#pragma once
// Concatenates the items of several actions into one script, in the order they were added.
#include <vector>

class Tlv_common;

class TlvPacker {
public:
    TlvPacker() = default;
    TlvPacker(const TlvPacker&) = delete;
    TlvPacker& operator=(const TlvPacker&) = delete;
    ~TlvPacker();

    // The packer owns the entry from then on. A plain action is deleted when the packer
    // lets it go; a reference-counted one (a window builder, Tlv_exitGame) is retained here
    // and released then. Null is ignored.
    void addTlv(Tlv_common* tlv);

    // A zeroed tracked buffer of getTlvDatalen() bytes, owned by the caller; null when the
    // packer is empty or the buffer cannot be allocated.
    char* getTlvData();
    int getTlvDatalen();

    void deleteAllTlv();

private:
    std::vector<Tlv_common*> tlvs;
};
