// Edit boxes: typing within the length limit, the masked password display, a tap that
// starts input, the delegate's notices and the box's looks.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "support/SceneFixtures.h"
#include "eng/EditBox.h"
#include "eng/EditBoxDelegate.h"
#include "eng/EventDispatcher.h"
#include "eng/Headless.h"
#include "eng/IMEDispatcher.h"
#include "eng/Label.h"
#include "eng/Scale9Sprite.h"
#include "eng/TextField.h"
#include "eng/TextureCache.h"

using namespace eng;

namespace {
// Writes every delegate call into one list, so a test can compare the kinds of notices and their
// order in a single check. A change is stored with the text after the edit, which makes emptying
// the box show up as "changed " with a trailing space.
struct Notices : EditBoxDelegate {
    std::vector<std::string> seen;
    std::function<void(EditBox*)> onReturn;
    void editBoxEditingDidBegin(EditBox*) override { seen.push_back("began"); }
    void editBoxEditingDidEnd(EditBox*) override { seen.push_back("ended"); }
    void editBoxTextChanged(EditBox*, const std::string& text) override { seen.push_back("changed " + text); }
    void editBoxReturn(EditBox* box) override {
        // Logged before the hook runs, because the hook may remove and destroy the box; nothing
        // here touches the box afterwards.
        seen.push_back("return");
        if (onReturn) onReturn(box);
    }
};

// A 200 x 32 box centred at (480, 270) in a running scene, on a 60 x 30 picture.
class EditBoxes : public ::testing::Test {
public:
    // The picture has to be registered before the sprite asks for it by name. The tap test also
    // calls this by hand after a reset, so it must rebuild the scene and the box completely and
    // not rely on earlier state.
    void SetUp() override {
        TextureCache::getInstance()->registerImage("login_edit.png", 60, 30);
        scene = fixtures::runScene();
        box = EditBox::create(Size(200, 32), Scale9Sprite::create("login_edit.png"));
        ASSERT_NE(box, nullptr);
        box->setPosition(480, 270);
        box->setDelegate(&notices);
        scene->addChild(box);
    }
    void TearDown() override {
        // The box can outlive the fixture's notices member, so the pointer to it is cleared first.
        // Tests that destroy the box set it to null, which skips this step.
        if (box) box->setDelegate(nullptr);
    }
    Scene* scene = nullptr;
    // Not owned: the scene keeps the box alive. A test that removes it for good must null this
    // pointer before TearDown reads it.
    EditBox* box = nullptr;
    Notices notices;
};
} // namespace

// ---- typing and the length limit ------------------------------------------------------------

struct LimitCase {
    const char* name;
    int limit;
    std::string prefill;
    std::vector<std::string> runs;  // typed one after another; "<" is one delete press
    std::string expected;
};

// All rows share one box, so each sets the limit and the text anew before typing. The limit acts
// on typed input only: "server name" stays whole under a limit of 2 when it comes from setText,
// yet an "x" typed after it is refused.
TEST_F(EditBoxes, TypingHonoursTheLengthLimitInCharacters) {
    const std::vector<LimitCase> cases = {
        {"no limit", -1, "", {"abc", "defghijk"}, "abcdefghijk"},
        {"a password of six", 6, "", {"1234", "5", "6", "7"}, "123456"},
        {"a pasted run is cut to what fits", 6, "", {"12", "34567890"}, "123456"},
        {"Chinese characters count one each", 3, "", {"输入", "名字"}, "输入名"},
        {"a cut never splits a character", 2, "a", {"名字"}, "a名"},
        {"deleting makes room again", 3, "", {"abc", "<", "<", "xyz"}, "axy"},
        {"limit 0 takes nothing", 0, "", {"a"}, ""},
        {"a longer prefill is kept and takes no more", 2, "server name", {"x"}, "server name"},
        {"a prefill at the limit can be shortened", 2, "ab", {"<", "c"}, "ac"},
        {"text after a line feed is dropped", -1, "", {"cd\nxy"}, "cd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        box->setMaxLength(c.limit);
        box->setText(c.prefill);
        ASSERT_TRUE(box->attachWithIME());
        for (const auto& run : c.runs) {
            // In the row "deleting makes room again", "abc" loses two characters and leaves "a".
            // The run "xyz" then meets two free places and is cut to "xy", giving "axy".
            if (run == "<") IMEDispatcher::getInstance()->deleteBackward();
            else IMEDispatcher::getInstance()->type(run);
        }
        EXPECT_EQ(box->getText(), c.expected);
        // Ends input so that the attach of the next row starts from a detached box.
        box->detachWithIME();
    }
}

TEST_F(EditBoxes, ChangedIsToldForTypingAndDeletingButNotForSetText) {
    box->setText("ab");
    EXPECT_TRUE(notices.seen.empty());
    box->attachWithIME();
    IMEDispatcher::getInstance()->type("c");
    // Deleting two characters in one call still reports each step, "changed ab" and then "changed
    // a".
    IMEDispatcher::getInstance()->deleteBackward(2);
    IMEDispatcher::getInstance()->deleteBackward();  // empties it
    IMEDispatcher::getInstance()->deleteBackward();  // nothing left: no notice
    // With the box already empty, a limit of 0 refuses the next character, so the text does not
    // change and no notice is due.
    box->setMaxLength(0);
    IMEDispatcher::getInstance()->type("x");  // nothing fits: no notice
    EXPECT_EQ(notices.seen, (std::vector<std::string>{"began", "changed abc", "changed ab", "changed a", "changed "}));
}

// ---- display -------------------------------------------------------------------------------

TEST_F(EditBoxes, PasswordShowsOneMaskPerCharacterAndGivesThePlainText) {
    box->setInputFlag(EditBox::InputFlag::Password);
    box->setText("pw");
    box->attachWithIME();
    // Two characters from setText and two typed ones make four masks. The first typed character
    // takes several bytes in UTF-8, so a mask per byte would show too many.
    IMEDispatcher::getInstance()->type("密1");
    EXPECT_EQ(box->getText(), "pw密1");
    std::string four = std::string(EditBox::kMask) + EditBox::kMask + EditBox::kMask + EditBox::kMask;
    EXPECT_EQ(box->getLabel()->getString(), four);
    headless::step();
    // Looks at what was really drawn, not only at the label's string: the masks must be among the
    // draw records and the plain text must not.
    EXPECT_NE(fixtures::recorder().findByText(four), nullptr);
    EXPECT_EQ(fixtures::recorder().findByText("pw密1"), nullptr);

    // Changing the flag rewrites the label at once, without a new setText or a frame in between.
    box->setInputFlag(EditBox::InputFlag::Plain);
    EXPECT_EQ(box->getLabel()->getString(), "pw密1");
}

TEST_F(EditBoxes, PlaceholderIsShownInItsColourWhileEmptyAndNeverReturned) {
    box->setPlaceHolder("输入账号");
    box->setPlaceholderFontColor(Color3B(127, 127, 127));
    box->setFontColor(Color3B(255, 255, 255));
    EXPECT_EQ(box->getText(), "");
    // The label shows the placeholder while getText stays empty, so the string on display must not
    // be taken for the box's value. The colours were set after the placeholder and still reach the
    // label.
    EXPECT_EQ(box->getLabel()->getString(), "输入账号");
    EXPECT_EQ(box->getLabel()->getColor(), Color3B(127, 127, 127));
    box->setText("me");
    EXPECT_EQ(box->getLabel()->getString(), "me");
    EXPECT_EQ(box->getLabel()->getColor(), Color3B(255, 255, 255));
    box->setInputFlag(EditBox::InputFlag::Password);
    box->setText("");
    EXPECT_EQ(box->getLabel()->getString(), "输入账号");  // the placeholder is not masked
}

TEST_F(EditBoxes, BackgroundFillsTheBoxAndOpacityReachesEverythingDrawn) {
    // With the anchor at the left middle, x = 480 is the box's left edge and y = 270 its middle,
    // which the expected rectangles below rely on.
    box->setAnchorPoint(Vec2(0, 0.5f));
    box->setFontSize(20);
    box->setOpacity(188);
    box->setText("abc");
    headless::step();
    auto& rec = fixtures::recorder();
    const DrawRecord* text = rec.findByText("abc");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->color.a, 188);
    // Size 20 in the headless metrics: 3 x 10 wide, 25 high, centred on the box's middle.
    EXPECT_EQ(text->worldRect, Rect(480 + EditBox::kTextInset, 270 - 12.5f, 30, 25));
    auto patches = rec.recordsOfNode(box->getBackground());
    ASSERT_FALSE(patches.empty());
    // The background may be drawn as several patches, so their rectangles are joined before
    // comparing. The union must be the whole box: left 480, bottom 270 - 16 = 254, size 200 x 32.
    Rect all = patches.front()->worldRect;
    for (const DrawRecord* p : patches) {
        EXPECT_EQ(p->color.a, 188);
        all = all.unionWith(p->worldRect);
    }
    EXPECT_EQ(all, Rect(480, 254, 200, 32));

    // A later resize has to reach both the background and the text field, or the picture and the
    // text area would no longer match the box.
    box->setContentSize(Size(150, 30));
    EXPECT_EQ(box->getBackground()->getContentSize(), Size(150, 30));
    EXPECT_EQ(box->getTextField()->getDimensions(), Size(150, 30));
}

TEST(EditBox, WorksWithoutABackgroundAndKeepsItsSettings) {
    Scene* scene = fixtures::runScene();
    // This picture was not registered, so the box ends up without a background, but creation still
    // succeeds.
    EditBox* box = EditBox::create(Size(150, 30), Scale9Sprite::create("gui/missing.png"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getBackground(), nullptr);
    EXPECT_EQ(box->getFontSize(), EditBox::kDefaultFontSize);
    EXPECT_EQ(box->getMaxLength(), -1);
    // Pins the numeric value of Done, so reordering the enum fails here.
    EXPECT_EQ(static_cast<int>(EditBox::KeyboardReturnType::Done), 1);
    box->setReturnType(EditBox::KeyboardReturnType::Done);
    box->setInputMode(EditBox::InputMode::SingleLine);
    EXPECT_EQ(box->getReturnType(), EditBox::KeyboardReturnType::Done);
    EXPECT_EQ(box->getInputMode(), EditBox::InputMode::SingleLine);
    scene->addChild(box);
    box->setPosition(100, 100);
    // The tap starts input although no background exists, so touch handling must not depend on
    // one.
    headless::tap(Vec2(100, 100));
    EXPECT_TRUE(box->isEditing());
}

// ---- starting and ending input --------------------------------------------------------------

struct TapCase {
    const char* name;
    std::function<void(EditBox*)> arrange;
    Vec2 from, to;
    bool claimed;  // swallowed: the listener below is not asked
    bool starts;
};

TEST_F(EditBoxes, ATapOnTheVisibleBoxStartsInputAndIsSwallowed) {
    const std::vector<TapCase> cases = {
        {"tap inside", [](EditBox*) {}, Vec2(400, 270), Vec2(400, 270), true, true},
        {"tap on the edge", [](EditBox*) {}, Vec2(380, 254), Vec2(380, 254), true, true},
        {"tap outside", [](EditBox*) {}, Vec2(370, 270), Vec2(370, 270), false, false},
        {"released outside", [](EditBox*) {}, Vec2(400, 270), Vec2(400, 300), true, false},
        {"hidden box", [](EditBox* b) { b->setVisible(false); }, Vec2(400, 270), Vec2(400, 270), false, false},
        {"hidden parent",
         [](EditBox* b) {
             Node* holder = Node::create();
             b->getParent()->addChild(holder);
             // Removal drops the parent's reference, so an extra one keeps the box alive until the
             // holder has taken it. Passing false skips the cleanup, and the box itself stays
             // visible, so only the hidden parent can stop the tap.
             b->retain();
             b->removeFromParentAndCleanup(false);
             holder->addChild(b);
             b->release();
             holder->setVisible(false);
         },
         Vec2(400, 270), Vec2(400, 270), false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases.front()) {  // a fresh engine and box for every case
            // Cleared before the reset so that tearing down the old scene cannot report to
            // notices. The old box pointer is not used after the reset; SetUp replaces it.
            box->setDelegate(nullptr);
            notices.seen.clear();
            Director::getInstance()->reset();
            SetUp();
        }
        auto* below = TouchListener::create();
        int belowAsked = 0;
        below->onTouchBegan = [&](Touch*) { ++belowAsked; return true; };
        // Bound to the scene, which lies beneath the box, so this listener is asked only when the
        // box has not swallowed the touch.
        Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(below, scene);
        c.arrange(box);
        headless::touchBegan(0, c.from);
        headless::touchEnded(0, c.to);
        EXPECT_EQ(box->isEditing(), c.starts);
        // The box's own editing state and the dispatcher's attached field must agree in every
        // case.
        EXPECT_EQ(IMEDispatcher::getInstance()->getAttachedField() == box->getTextField(), c.starts);
        EXPECT_EQ(belowAsked, c.claimed ? 0 : 1);
        EXPECT_EQ(notices.seen, c.starts ? std::vector<std::string>{"began"} : std::vector<std::string>{});
    }
}

TEST_F(EditBoxes, ReturnKeyEndsInputThenReportsReturn) {
    headless::tap(Vec2(480, 270));
    // The line feed acts as the return key: it ends input and is not stored, so the change notice
    // says "ab". The box is already out of editing when "return" is reported.
    IMEDispatcher::getInstance()->type("ab\n");
    EXPECT_FALSE(box->isEditing());
    EXPECT_EQ(box->getText(), "ab");
    EXPECT_EQ(notices.seen, (std::vector<std::string>{"began", "changed ab", "ended", "return"}));
}

TEST_F(EditBoxes, InputEndsWhenAnotherFieldAttachesOrTheBoxLeavesTheStage) {
    // This box has no delegate, so every notice in the list comes from the fixture's box.
    EditBox* other = EditBox::create(Size(100, 30), nullptr);
    scene->addChild(other);
    box->attachWithIME();
    other->attachWithIME();
    EXPECT_TRUE(other->isEditing());
    EXPECT_EQ(notices.seen, (std::vector<std::string>{"began", "ended"}));

    box->attachWithIME();
    // Drops the "began" of the second attach, leaving only what the removal itself causes.
    notices.seen.clear();
    box->removeFromParent();
    box = nullptr;
    EXPECT_EQ(notices.seen, (std::vector<std::string>{"ended"}));
    EXPECT_EQ(IMEDispatcher::getInstance()->getAttachedField(), nullptr);
    IMEDispatcher::getInstance()->type("x");  // goes nowhere
}

TEST_F(EditBoxes, DelegateMayRemoveTheBoxOnReturn) {
    headless::stepFrames(1);  // the box now belongs to its parent alone
    // The hook removes the box while the box's own return handling is still on the call stack, so
    // the code that called it must survive the loss of the last outside reference.
    notices.onReturn = [](EditBox* b) { b->removeFromParent(); };
    box->attachWithIME();
    IMEDispatcher::getInstance()->type("name\n");
    EXPECT_EQ(notices.seen, (std::vector<std::string>{"began", "changed name", "ended", "return"}));
    EXPECT_EQ(scene->getChildrenCount(), 0u);
    // The class has no live objects left right after typing, without stepping another frame, so
    // the removal leaves no leaked reference behind.
    EXPECT_EQ(Ref::liveByClass().count(typeid(EditBox).name()), 0u);
    box = nullptr;
}
