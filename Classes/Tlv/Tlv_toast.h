#pragma once
// The toast: a short notice near the top of the screen that goes away by itself.
class Tlv_toast {
public:
    // A null text shows nothing.
    static void show(const char* text);
};
