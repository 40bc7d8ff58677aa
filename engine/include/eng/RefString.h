/*
 * Lets text be shared through Ref's counting: every holder sees the effect of setString, which can
 * also invalidate a pointer obtained earlier from getCString.
 */
#pragma once
// A reference-counted string.
#include <string>

#include "eng/Ref.h"

namespace eng {

class RefString : public Ref {
public:
    static RefString* create(std::string s);
    explicit RefString(std::string s) : s_(std::move(s)) {}
    const std::string& getString() const { return s_; }
    const char* getCString() const { return s_.c_str(); }
    size_t length() const { return s_.size(); }
    void setString(std::string s) { s_ = std::move(s); }
    bool isEqual(const RefString& o) const { return s_ == o.s_; }

private:
    std::string s_;
};

} // namespace eng
