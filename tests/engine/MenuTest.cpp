/*
 * Sends synthetic touches into a menu and compares what its items report with the expected order.
 * MenuFixture builds the scene, the items write press, release and activation marks into its
 * shared journal, and a listener lower down notes the touches the menu lets through. Each gesture
 * in the table runs on a fresh fixture, and the Director is reset before the next one. The
 * remaining tests cover a menu removed by its own callback, the defaults of an empty menu, and how
 * a sprite item switches and shares its state images.
 */
#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "eng/Director.h"
#include "eng/EventDispatcher.h"
#include "eng/Headless.h"
#include "eng/Menu.h"
#include "eng/MenuItemSprite.h"
#include "eng/Scene.h"
#include "eng/Touch.h"

using namespace eng;

namespace {

using Strings = std::vector<std::string>;

// An item that journals its press, release and activation.
class JournalItem : public MenuItem {
public:
    // The callback copies the name but keeps a reference to the journal, so the journal has to
    // outlive the item. The item comes back autoreleased: a parent must take it before the pool
    // drains.
    static JournalItem* create(const std::string& name, Strings& journal) {
        auto* item = new JournalItem(journal);
        item->initWithCallback([&journal, name](Ref*) { journal.push_back(name + "!"); });
        item->setName(name);
        item->setContentSize(Size(50, 50));
        item->autorelease();
        return item;
    }
    // The base class acts first, so the mark is written after the item has changed state.
    void selected() override {
        MenuItem::selected();
        journal_.push_back(getName() + "+");
    }
    void unselected() override {
        MenuItem::unselected();
        journal_.push_back(getName() + "-");
    }

private:
    explicit JournalItem(Strings& j) : journal_(j) {}
    Strings& journal_;
};

struct MenuFixture {
    Strings journal;
    Scene* scene = nullptr;
    Menu* menu = nullptr;
    JournalItem* a = nullptr;
    JournalItem* b = nullptr;
    bool lowerGotTouch = false;

    MenuFixture() {
        scene = Scene::create();
        Director::getInstance()->runWithScene(scene);
        // Under the menu: a listener that claims everything.
        Node* floor = Node::create();
        auto* l = TouchListener::create();
        // The assignment is also the return value: it notes the touch and claims it in one step.
        l->onTouchBegan = [this](Touch*) { return lowerGotTouch = true; };
        Director::getInstance()->getEventDispatcher()->addListenerWithSceneGraphPriority(l, floor);
        // The floor goes in before the menu and with the same z, so the menu lies above it and is
        // offered a touch first.
        scene->addChild(floor);
        a = JournalItem::create("A", journal);
        a->setPosition(100, 100);  // anchor (0.5, 0.5): 75..125
        b = JournalItem::create("B", journal);
        b->setPosition(300, 100);
        menu = Menu::create({a, b});
        scene->addChild(menu);
    }
};

// The first two are the centres of the items. kOff misses both, since they reach only from 75 to
// 125 in y.
constexpr Vec2 kOnA{100, 100}, kOnB{300, 100}, kOff{200, 300};

} // namespace

TEST(MenuTouches, PressMoveReleaseRules) {
    struct Case {
        const char* what;
        // A plain function pointer: the gestures capture nothing and reach the scene through the
        // fixture they are given.
        void (*gesture)(MenuFixture&);
        Strings journal;
        bool lowerGotTouch;
    };
    const Case cases[] = {
        {"a tap activates the item after releasing it", [](MenuFixture&) { headless::tap(kOnA); },
         {"A+", "A-", "A!"}, false},
        {"dragging off and releasing there only releases",
         [](MenuFixture&) { headless::drag(kOnA, kOff); }, {"A+", "A-"}, false},
        {"dragging off and back on activates",
         [](MenuFixture&) {
             // Traced: the press gives A+, leaving gives A-, coming back gives A+, and the release
             // gives A- followed by A!.
             headless::touchBegan(0, kOnA);
             headless::touchMoved(0, kOff);
             headless::touchMoved(0, kOnA);
             headless::touchEnded(0, kOnA);
         },
         {"A+", "A-", "A+", "A-", "A!"}, false},
        {"moving onto another item selects it and releasing there activates it",
         [](MenuFixture&) { headless::drag(kOnA, kOnB, 1); }, {"A+", "A-", "B+", "B-", "B!"}, false},
        {"a cancelled touch only releases",
         [](MenuFixture&) {
             headless::touchBegan(0, kOnA);
             headless::touchCancelled(0, kOnA);
         },
         {"A+", "A-"}, false},
        {"a touch on no item is not claimed and goes on down", [](MenuFixture&) { headless::tap(kOff); }, {},
         true},
        {"a disabled item is not hit",
         [](MenuFixture& f) {
             // A refused press is not swallowed: the journal stays empty and the floor gets the
             // touch.
             f.a->setEnabled(false);
             headless::tap(kOnA);
         },
         {}, true},
        {"an invisible item is not hit",
         [](MenuFixture& f) {
             f.a->setVisible(false);
             headless::tap(kOnA);
         },
         {}, true},
        {"a menu under an invisible ancestor takes nothing",
         [](MenuFixture& f) {
             // This reference keeps the menu alive between its two parents; it is given back once
             // the holder owns the menu.
             f.menu->retain();
             f.menu->removeFromParentAndCleanup(false);
             Node* holder = Node::create();
             holder->setVisible(false);
             holder->addChild(f.menu);
             f.menu->release();
             // The menu itself stays visible here, so the hit test has to look at its ancestors
             // too.
             f.scene->addChild(holder);
             headless::tap(kOnA);
         },
         {}, true},
        {"the item is hit in its own space: a scaled item is larger",
         [](MenuFixture& f) {
             f.a->setScale(2);  // 50..150
             // Outside the unscaled item, which ends at 125, but inside the doubled one, which
             // ends at 150.
             headless::tap({145, 145});
         },
         {"A+", "A-", "A!"}, false},
        {"a second finger is refused while one is tracked",
         [](MenuFixture&) {
             headless::touchBegan(0, kOnA);
             // Finger 1 lands on B while finger 0 still holds A. The floor gets it, B stays
             // silent, and the release of finger 0 still activates A.
             headless::tap(kOnB, 1);
             headless::touchEnded(0, kOnA);
         },
         {"A+", "A-", "A!"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MenuFixture f;
        c.gesture(f);
        EXPECT_EQ(f.journal, c.journal);
        EXPECT_EQ(f.lowerGotTouch, c.lowerGotTouch);
        // Done while f is still in scope, because the listener and the items hold references into
        // it.
        Director::getInstance()->reset();
    }
}

TEST(MenuTouches, ActivationMayRemoveTheMenuAndGetsTheItemAsSender) {
    MenuFixture f;
    headless::step();  // menu and items are owned by the tree alone from now on
    Ref* sender = nullptr;
    std::string senderName;
    // Replaces the journaling callback. The name is copied inside the call, as the item is gone by
    // the time it is checked.
    f.b->setCallback([&](Ref* s) {
        sender = s;
        senderName = static_cast<Node*>(s)->getName();
        f.menu->removeFromParent();  // destroys menu and items once the dispatch lets go
    });
    headless::tap(kOnB);
    EXPECT_EQ(senderName, "B");
    // The item has been destroyed by now, so the pointer is compared and not followed.
    EXPECT_NE(sender, nullptr);
    // What remains is the floor node.
    EXPECT_EQ(f.scene->getChildrenCount(), 1u);
    EXPECT_EQ(Ref::liveByClass().count(typeid(JournalItem).name()), 0u);
    EXPECT_EQ(Ref::liveByClass().count(typeid(Menu).name()), 0u);
}

TEST(MenuLayout, KeepsItsPositionFillsTheScreenAndCascades) {
    Menu* m = Menu::create();
    EXPECT_EQ(m->getPosition(), Vec2(0, 0));
    EXPECT_EQ(m->getContentSize(), Director::getInstance()->getVisibleSize());
    EXPECT_TRUE(m->isIgnoreAnchorPointForPosition());
    EXPECT_TRUE(m->isCascadeOpacityEnabled());
    EXPECT_TRUE(m->isCascadeColorEnabled());
}

TEST(MenuItemSprite, ShowsTheImageOfItsStateAndTakesTheNormalImagesSize) {
    Node* normal = Node::create();
    normal->setContentSize(Size(80, 30));
    Node* pressed = Node::create();
    Node* off = Node::create();
    auto* item = MenuItemSprite::create(normal, pressed, off);
    EXPECT_EQ(item->getContentSize(), Size(80, 30));
    EXPECT_EQ(normal->getParent(), item);
    // In the order normal, pressed, disabled; one entry at a time should be true.
    auto shown = [&] { return std::vector<bool>{normal->isVisible(), pressed->isVisible(), off->isVisible()}; };
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
    item->selected();
    EXPECT_EQ(shown(), (std::vector<bool>{false, true, false}));
    item->unselected();
    item->setEnabled(false);
    EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));

    // Replacing the normal image drops the old one and takes the new size.
    Node* bigger = Node::create();
    bigger->setContentSize(Size(120, 40));
    // Keeps the old image alive so that its parent can be asked for after the item has let go of
    // it.
    normal->retain();
    item->setNormalImage(bigger);
    EXPECT_EQ(normal->getParent(), nullptr);
    EXPECT_EQ(item->getContentSize(), Size(120, 40));
    normal->release();

    // Colour and opacity reach the images through the cascade.
    item->setColor(Color3B(255, 0, 0));
    item->setOpacity(128);
    EXPECT_EQ(bigger->getDisplayedColor(), Color3B(255, 0, 0));
    EXPECT_EQ(bigger->getDisplayedOpacity(), 128);
}

TEST(MenuItemSprite, OneImageMayServeSeveralStates) {
    Node* image = Node::create();
    image->setContentSize(Size(10, 10));
    auto* item = MenuItemSprite::create(image, image, image);
    // An image used for three states is added as a child once, not three times.
    EXPECT_EQ(item->getChildrenCount(), 1u);
    item->selected();
    // Hiding the normal image on selection would hide this one too, so the shown state has to win.
    EXPECT_TRUE(image->isVisible());
    Node* other = Node::create();
    item->setSelectedImage(other);
    EXPECT_EQ(image->getParent(), item) << "still the normal and disabled image";
    EXPECT_FALSE(other->isVisible() == image->isVisible());
    // The old image now serves the disabled state alone, so clearing that state removes it. The
    // one child left is the new image, in two roles.
    item->setNormalImage(other);
    item->setDisabledImage(nullptr);
    EXPECT_EQ(image->getParent(), nullptr);
    EXPECT_EQ(item->getChildrenCount(), 1u);
}
