#pragma once
// The message box: a text with one button "确定" that closes it.
class Tlv_msgbox {
public:
    // A null or empty text shows nothing.
    static void show(const char* text);
};
