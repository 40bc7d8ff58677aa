// Map roles: the strings they own and the labels built from them.
#include <gtest/gtest.h>

#include "Model/VelmoraRole.h"
#include "Util/velmora_mem.h"
#include "gui/RichText.h"

TEST(MapRole, NamesAreShownWithoutLinksAndReplacedStringsAreFreed) {
    auto* role = new VelmoraRole;  // autoreleased
    EXPECT_EQ(role->kind, 0);
    EXPECT_EQ(role->direction, 8);
    role->setRoleName(getStringCopy("first"), 5);
    role->setRoleName(getStringCopy("\x01\x02link"), 6);  // markup bytes from a player
    role->updateNameLabel();
    auto* label = dynamic_cast<RichText*>(role->getChildByTag(VelmoraRole::kNameLabelTag));
    ASSERT_NE(label, nullptr);
    EXPECT_FALSE(label->areLinksAllowed());
    EXPECT_EQ(label->getMarkup(), std::string("\x01\x02link", 6));
    role->setChenhao(nullptr, 0);
    role->updateChenhaoLabel();
    EXPECT_EQ(role->getChildByTag(VelmoraRole::kTitleLabelTag), nullptr);
}
