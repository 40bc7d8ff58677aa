#pragma once
// A tracked copy of a script a window owns, taken before the script runs: the script may
// close the window, which frees the original.
class TlvScriptCopy {
public:
    TlvScriptCopy(const char* script, int len);
    ~TlvScriptCopy();
    TlvScriptCopy(const TlvScriptCopy&) = delete;
    TlvScriptCopy& operator=(const TlvScriptCopy&) = delete;

    bool empty() const { return copy_ == nullptr; }
    // Runs the copy with start_svrctrl; an empty one only when `always` (which then still
    // closes the wait box, as every script does).
    void run(bool always = false) const;

private:
    char* copy_ = nullptr;
    int len_ = 0;
};
