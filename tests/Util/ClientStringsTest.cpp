#include <gtest/gtest.h>

#include <string>

#include "Util/ResMgr.h"
#include "eng/FileUtils.h"
#include "eng/RefString.h"

#ifdef VELMORA_PLACEHOLDERS
// The string table the client ships (written by scripts/placeholders) has a text for every
// key that the shop, gang and friend panels ask for.
TEST(StringTable, ClientsOwnFileHasEveryKeyThePanelsUse) {
    eng::FileUtils::getInstance()->setSearchPaths({VELMORA_PLACEHOLDERS});
    ResMgr::destroyInstance();
    struct Case {
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"buy", "购买"},         {"join", "加入"},          {"creategang", "创建帮派"}, {"exitgang", "退出帮派"},
        {"editnotice", "编辑\n公告"}, {"requestlist", "申请列表"}, {"gangskill", "帮派技能"}, {"gangmember", "帮派成员"},
        {"myfriend", "我的好友"}, {"latest", "最近联系"},     {"blacklist", "黑名单"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        eng::RefString* s = ResMgr::getInstance()->getString(c.key);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->getString(), c.text);
    }
    ResMgr::destroyInstance();
}
#endif
