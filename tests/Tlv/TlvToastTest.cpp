// The toast: replaced at once, gone after 3 s, never in the way of touches.
#include <gtest/gtest.h>

#include "Tlv/Tlv_toast.h"
#include "TlvTestSupport.h"
#include "eng/Headless.h"

using namespace tlvtest;

namespace {

class Toast : public ScriptTest {};

TEST_F(Toast, ANewToastReplacesTheOldAndOnlyItsThreeSecondsCount) {
    Tlv_toast::show("one");
    eng::headless::advance(2.0f);
    Tlv_toast* first = Tlv_toast::current();
    Tlv_toast::show("two");
    EXPECT_NE(Tlv_toast::current(), first);
    EXPECT_EQ(scene->getChildrenCount(), 1u);
    eng::headless::advance(2.0f);
    EXPECT_NE(Tlv_toast::current(), nullptr);
    eng::headless::advance(1.1f);
    EXPECT_EQ(Tlv_toast::current(), nullptr);
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(Toast, NullTextShowsNothingAndControlBytesAreHarmless) {
    Tlv_toast::show(nullptr);
    EXPECT_EQ(Tlv_toast::current(), nullptr);
    Tlv_toast::show("a\x01\x02\x1f" "b");  // would be markup codes if passed through
    EXPECT_NE(Tlv_toast::current(), nullptr);
    eng::headless::advance(3.2f);
    EXPECT_EQ(Tlv_toast::current(), nullptr);
}

} // namespace
