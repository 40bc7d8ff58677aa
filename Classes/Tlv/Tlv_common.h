#pragma once
// The base of everything that can produce a script item.
class Tlv_common {
public:
    // A new tracked buffer holding the item (header and value), owned by the caller.
    virtual char* getTlvData() { return nullptr; }
    virtual int getTlvDatalen() { return 0; }
    virtual void run() {}

protected:
    ~Tlv_common() = default;
};
