// The social and item panels: which one is the open one, and the records they own.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Net/velmora_gang.h"
#include "Net/velmora_roleinfo.h"
#include "Scene/ChatLayer.h"
#include "Scene/ChatPanel.h"
#include "Scene/FriendInfoLayer.h"
#include "Scene/FriendLayer.h"
#include "Scene/GangLayer.h"
#include "Scene/GangListLayer.h"
#include "Scene/MsgLayer.h"
#include "Scene/PackageGridInfoLayer.h"
#include "Scene/PackageLayer.h"
#include "Scene/StoreLayer.h"
#include "Util/velmora_mem.h"
#include "eng/Headless.h"
#include "eng/Ref.h"
#include "support/SceneFixtures.h"

namespace {
// Builds the protocol records that the social and item panels show, then checks two things about
// those panels: which one its class reports as open, and what happens to the record it holds. Two
// opposite rules are covered. In the classes of kPanels the first live panel keeps the place,
// while PackageLayer and FriendLayer hand it to the newest and close the one before. The helpers
// allocate each record and string separately, because a panel takes the record over and frees it.
// They also rely on zeroed allocations, since gangPage(0) never sets the array pointer that a test
// expects to be null.
template <class T>
T* tracked() {
    return static_cast<T*>(VELMORA_MALLOC(sizeof(T)));
}

// Each count has to match the length of the array beside it, here 2 members, 1 skill and 1 entry.
// Only the second member gets a text, so the record also holds a member whose strings are left as
// allocated.
Velmora_Protocal_15_2* gang(const char* notice) {
    auto* r = tracked<Velmora_Protocal_15_2>();
    r->gangName = getStringCopy("name");
    r->pubinfo = getStringCopy(notice);
    r->master = getStringCopy("master");
    r->memberCount = 2;
    r->members = static_cast<Velmora_GangMember*>(VELMORA_MALLOC(2 * sizeof(Velmora_GangMember)));
    r->members[1].text2 = getStringCopy("member");
    r->skillCount = 1;
    r->skills = tracked<Velmora_GangSkill>();
    r->skills[0].text3 = getStringCopy("skill");
    r->entryCount = 1;
    r->entries = tracked<Velmora_GangEntry>();
    r->entries[0].text = getStringCopy("entry");
    return r;
}

// A count of zero or less allocates no array, which gives the empty page. With 3, the array holds
// three items, each with its own copy of "msg", so no string is shared between items.
Velmora_Protocal_15_12* gangPage(int8_t count) {
    auto* r = tracked<Velmora_Protocal_15_12>();
    r->count = count;
    if (count > 0) {
        r->gangs = static_cast<Velmora_GangListItem*>(VELMORA_MALLOC(count * sizeof(Velmora_GangListItem)));
        for (int i = 0; i < count; ++i) r->gangs[i].message = getStringCopy("msg");
    }
    return r;
}

// The mood is the one field the caller chooses, so a test can tell from it which record the panel
// holds.
Velmora_Protocal_6_13* details(const char* mood) {
    auto* r = tracked<Velmora_Protocal_6_13>();
    r->level = getStringCopy("10");
    r->mood = getStringCopy(mood);
    r->itemCount = 1;
    r->items = tracked<Velmora_ScriptItem>();
    r->items[0].script = getStringCopy("script");
    return r;
}

// Adds nothing to its base. Constructing it is enough for PackageGridInfoLayer::getInstance() to
// report it, as the first test checks without any further call.
struct OpenPopup : PackageGridInfoLayer {};

// One single-instance class: how to make one, and what it reports as the open one.
struct Panel {
    const char* name;
    // Both functions return the base node pointer, so panels of unrelated classes can be compared
    // in one loop.
    std::function<eng::Node*()> make;
    std::function<eng::Node*()> open;
};

// The rows that show a record build a fresh one inside the lambda. Two panels made from the same
// row therefore never own the same record.
const Panel kPanels[] = {
    {"shop", [] { return StoreLayer::create(); }, [] { return StoreLayer::getInstance(); }},
    {"own gang", [] { return GangLayer::create(gang("n")); }, [] { return GangLayer::getInstance(); }},
    {"gang list", [] { return GangListLayer::create(gangPage(1)); }, [] { return GangListLayer::getInstance(); }},
    {"player details", [] { return FriendInfoLayer::create(details("m")); },
     [] { return FriendInfoLayer::getInstance(); }},
    {"private messages", [] { return MsgLayer::create(5, 0, "x"); }, [] { return MsgLayer::getInstance(); }},
    {"chat window", [] { return ChatLayer::create(); }, [] { return ChatLayer::getInstance(); }},
    {"item popup", [] { return new OpenPopup; }, [] { return PackageGridInfoLayer::getInstance(); }},
};
} // namespace

TEST(PanelInstance, TheFirstLivePanelIsTheOpenOneUntilItGoes) {
    for (const Panel& p : kPanels) {
        // Has to hold before anything is made, or a panel left open by an earlier test would be
        // taken for this row's first.
        EXPECT_EQ(p.open(), nullptr) << p.name;
        eng::RefPtr<eng::Node> first(p.make());
        EXPECT_EQ(p.open(), first.get()) << p.name;
        {
            // Both panels are alive here. The second loses its reference at the end of this block,
            // and the step after it lets it go while the first is still held.
            eng::RefPtr<eng::Node> second(p.make());
            EXPECT_EQ(p.open(), first.get()) << p.name << ": a second panel does not take the place";
            eng::headless::step();
        }
        eng::headless::step();
        EXPECT_EQ(p.open(), first.get()) << p.name << ": the second one going leaves the first";
        first.reset();
        eng::headless::step();
        // Once the first has gone the place is empty. The second panel must not have been
        // remembered as a successor.
        EXPECT_EQ(p.open(), nullptr) << p.name;
    }
}

TEST(PanelInstance, CreatingAnInventoryClosesTheOpenOneAndKeepsItsUse) {
    eng::Scene* s = fixtures::runScene();
    struct Case {
        PackageLayer::PackageType type;
    } cases[] = {{PackageLayer::PACKAGE_BAG}, {PackageLayer::PACKAGE_DEPOSIT}, {PackageLayer::PACKAGE_FEED_PET}};
    // Null on the first pass, when there is no earlier panel whose closing could be checked.
    PackageLayer* previous = nullptr;
    for (const Case& c : cases) {
        PackageLayer* panel = PackageLayer::create(c.type);
        EXPECT_EQ(panel->getType(), c.type);
        EXPECT_EQ(PackageLayer::getInstance(), panel);
        if (previous) {
            // Read before any frame is stepped, because this is a raw pointer to a panel that has
            // just been closed.
            EXPECT_EQ(previous->getParent(), nullptr) << "the open panel was closed";
        }
        s->addChild(panel);
        previous = panel;
    }
    eng::headless::step();
    // Three panels were created and the first two were closed by their successors, so one child
    // remains.
    EXPECT_EQ(s->getChildrenCount(), 1u);
    // After the loop this is the PACKAGE_FEED_PET panel. The pair must come back unchanged,
    // including the negative second value.
    previous->setFeedPetId(11, -2);
    EXPECT_EQ(previous->getFeedPetA(), 11);
    EXPECT_EQ(previous->getFeedPetB(), -2);
}

TEST(PanelInstance, CreatingAFriendsPanelClosesTheOpenOneEvenOneOnNoParent) {
    eng::Scene* s = fixtures::runScene();
    FriendLayer* first = FriendLayer::create();
    s->addChild(first);
    // Held by the test and never added to the scene, so replacing it cannot depend on its having a
    // parent.
    eng::RefPtr<FriendLayer> loose(FriendLayer::create());
    EXPECT_EQ(FriendLayer::getInstance(), loose.get());
    EXPECT_EQ(first->getParent(), nullptr) << "the open panel was closed";
    FriendLayer* third = FriendLayer::create();
    EXPECT_EQ(FriendLayer::getInstance(), third) << "one on no parent is replaced as well";
    // The replaced panel is released after its successor took the place. If going cleared the open
    // pointer without checking whose it was, third would be lost here.
    loose.reset();
    EXPECT_EQ(FriendLayer::getInstance(), third) << "the replaced one going leaves the new one";
    eng::headless::step();
    // The first panel was closed and the other two were never added, so the scene ends with no
    // children.
    EXPECT_EQ(s->getChildrenCount(), 0u);
}

TEST(PanelInstance, AnInventoryCreatedWhileAnotherWasNeverAddedStillBecomesTheOpenOne) {
    // The reference keeps the closed panel alive past the next creation, so its end comes after
    // the new one is already the open one.
    eng::RefPtr<PackageLayer> loose(PackageLayer::create(PackageLayer::PACKAGE_BAG));
    PackageLayer* next = PackageLayer::create(PackageLayer::PACKAGE_USE_IN_PK);
    EXPECT_EQ(PackageLayer::getInstance(), next);
    loose.reset();
    EXPECT_EQ(PackageLayer::getInstance(), next) << "the closed panel going leaves the new one";
    eng::headless::step();
}

TEST(PanelInstance, TheItemPopupClosesOnlyWhenOneIsOpen) {
    // No popup has been made in this test yet, so this call must simply return.
    PackageGridInfoLayer::close();
    eng::Scene* s = fixtures::runScene();
    s->addChild(new OpenPopup);
    eng::headless::step();
    PackageGridInfoLayer::close();
    // Checked without stepping a frame: close() has to take the popup out of the scene at once,
    // not on the next frame.
    EXPECT_EQ(s->getChildrenCount(), 0u);
    EXPECT_EQ(PackageGridInfoLayer::getInstance(), nullptr);
}

TEST(PanelRecords, APanelFreesTheRecordItShowsWhenGivenAnotherAndWhenItGoes) {
    {
        eng::RefPtr<GangLayer> own(GangLayer::create(gang("old")));
        Velmora_Protocal_15_2* next = gang("new");
        own->updateData(next);
        EXPECT_EQ(own->getRecord(), next);
        EXPECT_STREQ(own->getPubinfo(), "new");
        // The same pointer again must not count as a replacement. Freeing the old record first
        // would leave the panel reading freed memory.
        own->updateData(next);
        EXPECT_STREQ(own->getPubinfo(), "new") << "the shown record given again is kept";
    }
    {
        eng::RefPtr<GangListLayer> list(GangListLayer::create(gangPage(3)));
        // Goes from three items to none and then to two, so the page with a null array is both
        // shown and replaced.
        list->updateData(gangPage(0));
        EXPECT_EQ(list->getRecord()->gangs, nullptr);
        list->updateData(gangPage(2));
    }
    {
        eng::RefPtr<FriendInfoLayer> info(FriendInfoLayer::create(details("old")));
        info->updateData(details("new"));
        EXPECT_STREQ(info->getRecord()->mood, "new");
        // Null is a valid argument: the panel lets go of its record and holds none.
        info->updateData(nullptr);
        EXPECT_EQ(info->getRecord(), nullptr);
    }
    eng::headless::step();
}

TEST(PanelRecords, EmptyStoresLeaveTheViewsEmpty) {
    // A null name and, further down, an empty one both give no banner, while a single character is
    // enough for one.
    eng::RefPtr<MsgLayer> msg(MsgLayer::create(5, 1, nullptr));
    EXPECT_FALSE(msg->hasNameBanner());
    EXPECT_EQ(msg->getContactRoleId(), 5);
    msg->updateData();
    // With no messages the text is a null pointer rather than an empty string, so callers have to
    // test for it before reading.
    EXPECT_EQ(msg->getShownText(), nullptr);
    EXPECT_EQ(msg->getShownLength(), 0);
    EXPECT_FALSE(MsgLayer::create(6, 0, "")->hasNameBanner());
    EXPECT_TRUE(MsgLayer::create(7, 0, "友")->hasNameBanner());

    eng::RefPtr<ChatLayer> chat(ChatLayer::create());
    EXPECT_EQ(chat->getChannel(), ChatLayer::kAllChannels);
    chat->updateData();
    EXPECT_EQ(chat->getShownLength(), 0);
    ChatPanel::refresh();  // no strip: nothing
    eng::RefPtr<ChatPanel> strip(ChatPanel::create());
    ChatPanel::refresh();
    EXPECT_EQ(strip->getShownText(), nullptr);
    // No friends panel is created in this test, so these two notifications have nothing to update
    // and must return quietly.
    FriendLayer::friendDeleted();
    FriendLayer::friendToBlacklist();
    eng::headless::step();
}
