#pragma once
// Concatenates the items of several actions into one script, in the order they were added.
#include <initializer_list>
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

    // The script of these actions in order, for a window built on the client: a tracked
    // buffer owned by the caller and its length; null and 0 when it cannot be built.
    static char* pack(std::initializer_list<Tlv_common*> actions, int* len);

private:
    std::vector<Tlv_common*> tlvs;
};
