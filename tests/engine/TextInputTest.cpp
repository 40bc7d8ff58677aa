// Text field insertion and deletion rules, the one-field attachment and keyboard notices.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "eng/Director.h"
#include "eng/Headless.h"
#include "eng/IMEDispatcher.h"
#include "eng/Renderer.h"
#include "eng/Scene.h"
#include "eng/TextField.h"
#include "eng/TextFieldDelegate.h"

using namespace eng;

namespace {
// Records every offer; refuses what the test asks it to.
struct RecordingDelegate : TextFieldDelegate {
    // Each list keeps its own order, but nothing records how entries of one list fall relative to
    // another. The texts are stored as offered, so a refused offer shows up here too.
    std::vector<std::string> inserts, deletes, events;
    // The handlers return these flags unchanged, so a true result means refusal and the default
    // delegate accepts everything.
    bool refuseText = false, refuseNewline = false, refuseDelete = false;
    bool refuseAttach = false, refuseDetach = false;
    int inputLimit = -1;  // characters; -1 = none
    // Both hooks run after the offer is recorded and before the answer is returned, so a test can
    // change or remove the field in the middle of the call.
    std::function<void(TextField*)> onNewline, onDelete;

    bool onAttach(TextField*) override { events.push_back("attach"); return refuseAttach; }
    bool onDetach(TextField*) override { events.push_back("detach"); return refuseDetach; }
    // The line feed is decided before the limit and refuseText are looked at, so a full or
    // refusing field can still be ended with a newline.
    bool onInsertText(TextField* f, const char* text, size_t len) override {
        std::string run(text, len);
        inserts.push_back(run);
        if (run == "\n") {
            if (onNewline) onNewline(f);
            return refuseNewline;
        }
        // The count is taken before the run goes in. With a limit of 2 an empty field counts 0, so
        // a pasted "123" passes whole, while a third single character meets 2 >= 2 and is refused.
        // The sign test comes first so that -1 is not cast to a huge unsigned number.
        if (inputLimit >= 0 && f->getCharCount() >= static_cast<size_t>(inputLimit)) return true;
        return refuseText;
    }
    bool onDeleteBackward(TextField* f, const char* text, size_t len) override {
        deletes.emplace_back(text, len);
        if (onDelete) onDelete(f);
        return refuseDelete;
    }
};

// A field that holds the keyboard input from construction on. Members are destroyed in reverse
// order, so the delegate has to stay declared before the field that points at it.
struct Field {
    RecordingDelegate delegate;
    RefPtr<TextField> field{TextField::create("<点此输入>", "FZHei-B01S", 20, Size(200, 40))};
    // The initial text goes in before the delegate is set, so it cannot appear among the recorded
    // offers. Attaching does reach the delegate, and the events are cleared afterwards so that a
    // test sees just what it causes itself.
    explicit Field(const std::string& initial = "") {
        field->setString(initial);
        field->setDelegate(&delegate);
        field->attachWithIME();
        delegate.events.clear();
    }
    // The field may outlive this object while an autorelease pool still holds a reference, so its
    // pointer to the dying delegate is cut here.
    ~Field() { field->setDelegate(nullptr); }
};
} // namespace

// expectText is what stays in the field, expectOffers what the delegate was shown. The two differ
// when an offer is refused, and for the line feed, which is offered but not stored.
struct InsertCase {
    const char* name;
    const char* initial;
    std::vector<std::string> runs;  // typed one after another
    bool refuseText, refuseNewline;
    int inputLimit;
    const char* expectText;
    std::vector<std::string> expectOffers;
    bool expectAttached;
};

// One typed run can lead to two offers: "cd\n" is offered as "cd" and then as "\n". Each part gets
// its own answer, so refusing the head does not save the field from being detached by an accepted
// line feed.
TEST(TextFieldInsertion, FollowsTheLineFeedAndRefusalRules) {
    const InsertCase cases[] = {
        {"plain run is offered and appended", "", {"abc"}, false, false, -1, "abc", {"abc"}, true},
        {"line feed ends the run and detaches", "ab", {"cd\n"}, false, false, -1, "abcd", {"cd", "\n"}, false},
        {"a lone line feed is offered and never appended", "ab", {"\n"}, false, false, -1, "ab", {"\n"}, false},
        {"text after the first line feed is dropped", "", {"cd\nef\n"}, false, false, -1, "cd", {"cd", "\n"}, false},
        {"refused head is not appended, line feed still offered", "ab", {"cd\n"}, true, false, -1, "ab",
         {"cd", "\n"}, false},
        {"refused line feed keeps the field attached", "ab", {"cd\n"}, false, true, -1, "abcd", {"cd", "\n"}, true},
        {"empty run offers nothing", "ab", {""}, false, false, -1, "ab", {}, true},
        {"limit 2 typed one by one keeps two", "", {"1", "2", "3"}, false, false, 2, "12", {"1", "2", "3"}, true},
        {"limit 2 pasted run below the limit is taken whole", "", {"123"}, false, false, 2, "123", {"123"}, true},
        {"limit counts code points, not bytes", "", {"表", "情", "包"}, false, false, 2, "表情", {"表", "情", "包"},
         true},
        {"limit 0 refuses everything but the newline", "", {"a", "\n"}, false, false, 0, "", {"a", "\n"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Field f(c.initial);
        f.delegate.refuseText = c.refuseText;
        f.delegate.refuseNewline = c.refuseNewline;
        // The limit is set after the initial text, so it applies to typed runs alone. In the code
        // point case the first character takes three bytes; counted in bytes it would already
        // exceed 2 and block the second one.
        f.delegate.inputLimit = c.inputLimit;
        // Typing goes through the dispatcher, not the field, so the text arrives only if the field
        // is really attached.
        for (const auto& run : c.runs) IMEDispatcher::getInstance()->type(run);
        EXPECT_EQ(f.field->getString(), c.expectText);
        EXPECT_EQ(f.delegate.inserts, c.expectOffers);
        EXPECT_EQ(f.field->isAttachedWithIME(), c.expectAttached);
        // Cases share the director and dispatcher singletons, so they are reset before the next
        // case. f is still in scope here and its RefPtr keeps the field alive until after the
        // reset.
        Director::getInstance()->reset();
    }
}

// Covers a handler that drops the last reference to the field while the field is still working
// through the typed run.
TEST(TextFieldInsertion, FieldReleasedByItsDelegateOnNewlineSurvivesTheCall) {
    Scene* s = Scene::create();
    Director::getInstance()->runWithScene(s);
    RecordingDelegate d;
    TextField* f = TextField::create();
    f->setDelegate(&d);
    s->addChild(f);
    headless::step();  // now owned by the scene alone
    f->attachWithIME();
    // refuseNewline stays false, so after the field has been removed the line feed is also
    // accepted and the code goes on to the detaching step with a field that nobody else owns.
    d.onNewline = [](TextField* tf) { tf->removeFromParent(); };
    IMEDispatcher::getInstance()->type("ok\n");
    // f may point to a destroyed object by now, so the checks go through the dispatcher and the
    // delegate on the stack.
    EXPECT_EQ(IMEDispatcher::getInstance()->getAttachedField(), nullptr);
    EXPECT_EQ(d.inserts, (std::vector<std::string>{"ok", "\n"}));
}

// presses is handed over as one count in a single call, yet each press is expected to make its own
// offer while there is text.
struct DeleteCase {
    const char* name;
    std::string initial;
    int presses;
    bool refuse;
    std::string expectText;
    std::vector<std::string> expectOffers;
};

// With "表a" and five presses the offers are "a" and "表"; the remaining three presses find an empty
// field and offer nothing. A refusal leaves the text as it was, so two refused presses on "ab"
// offer the same "b" twice. Bytes that do not form a complete sequence are offered singly, which
// lets a broken tail be removed as well.
TEST(TextFieldDeletion, OffersTheLastUtf8CharacterThenRemovesIt) {
    const DeleteCase cases[] = {
        {"ascii", "ab", 1, false, "a", {"b"}},
        {"three-byte character goes whole", "a表", 1, false, "a", {"表"}},
        {"four-byte character goes whole", "x😀", 1, false, "x", {"😀"}},
        {"more presses than characters stop at empty", "表a", 5, false, "", {"a", "表"}},
        {"empty field offers nothing", "", 2, false, "", {}},
        {"refused deletion keeps the text", "ab", 2, true, "ab", {"b", "b"}},
        {"truncated sequence goes byte by byte", "a\xE8\xA1", 2, false, "a", {"\xA1", "\xE8"}},
        {"stray continuation bytes go one at a time", "\x80\x80", 2, false, "", {"\x80", "\x80"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Field f(c.initial);
        f.delegate.refuseDelete = c.refuse;
        IMEDispatcher::getInstance()->deleteBackward(c.presses);
        EXPECT_EQ(f.field->getString(), c.expectText);
        EXPECT_EQ(f.delegate.deletes, c.expectOffers);
        Director::getInstance()->reset();
    }
}

// The handler may change the text between the offer and the removal. The removal must then not be
// applied to the new text, even though the delegate accepted it.
TEST(TextFieldDeletion, DelegateThatClearsTheTextIsNotDeletedFromTwice) {
    // A box that empties itself when the whole text goes, then lets the deletion proceed.
    Field f("表");
    // size() counts bytes, and the single character here takes 3, so the condition holds and the
    // text is already empty when the handler returns.
    f.delegate.onDelete = [](TextField* tf) {
        if (tf->getString().size() == 3) tf->setString("");
    };
    IMEDispatcher::getInstance()->deleteBackward();
    EXPECT_EQ(f.field->getString(), "");
    // Constructing g takes the input away from f, so the next deletion goes to g although f is
    // still in scope.
    Field g("abc");
    g.delegate.onDelete = [](TextField* tf) { tf->setString("xy"); };
    IMEDispatcher::getInstance()->deleteBackward();
    // Removing one more character after the handler would leave "x"; the replacement text has to
    // stand whole.
    EXPECT_EQ(g.field->getString(), "xy");
}

// The placeholder is something the field draws, not text it holds: it shows up in the draw records
// while getString() stays empty.
TEST(TextFieldText, CountsCodePointsAndNeverReturnsThePlaceholder) {
    // The last two strings mix lengths: "a😀b" is 1 + 4 + 1 = 6 bytes but 3 code points, and
    // "#表12#" is 7 bytes but 5.
    const std::pair<std::string, size_t> counts[] = {{"", 0}, {"abc", 3}, {"表情", 2}, {"a😀b", 3}, {"#表12#", 5}};
    for (const auto& [s, n] : counts) EXPECT_EQ(TextField::codePointCount(s), n) << s;

    Scene* s = Scene::create();
    Director::getInstance()->runWithScene(s);
    TextField* f = TextField::create("<点此输入>", "FZHei-B01S", 20, Size(200, 40));
    f->setPlaceholderColor(Color4B(128, 128, 128, 255));
    f->setPosition(10, 20);
    s->addChild(f);
    EXPECT_EQ(f->getString(), "");
    // The size is the one passed to create(), not one measured from the placeholder.
    EXPECT_EQ(f->getContentSize(), Size(200, 40));

    // Copies the text records out of the renderer, so the result of one step can still be read
    // after the next. Other kinds of record are left out because the field need not be the only
    // thing drawn.
    auto textRecords = [] {
        std::vector<DrawRecord> out;
        for (const auto& r : Director::getInstance()->getRenderer().records())
            if (r.kind == DrawRecord::Kind::Text) out.push_back(r);
        return out;
    };
    headless::step();
    auto shown = textRecords();
    // An assertion that ends the test, since the lines below index the first element.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].what, "<点此输入>");
    EXPECT_EQ(shown[0].color, Color4B(128, 128, 128, 255));
    // The rectangle begins at the node's position (10, 20) itself, with no shift by half the size.
    EXPECT_EQ(shown[0].worldRect, Rect(10, 20, 200, 40));

    f->attachWithIME();
    IMEDispatcher::getInstance()->type("hi");
    headless::step();
    shown = textRecords();
    // Still a single text record: the typed text takes the place of the placeholder and is not
    // drawn beside it.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].what, "hi");
    EXPECT_EQ(f->getString(), "hi");
}

TEST(TextFieldDraw, DelegateMayRefuseDrawing) {
    struct NoDraw : TextFieldDelegate {
        // As with the other delegate answers, true means refusal.
        bool onDraw(TextField*) override { return true; }
    } d;
    Scene* s = Scene::create();
    Director::getInstance()->runWithScene(s);
    TextField* f = TextField::create("p", "FZHei-B01S", 20, Size(10, 10));
    f->setDelegate(&d);
    s->addChild(f);
    headless::step();
    // Compares the node of each record, so a record of another kind made by the field would fail
    // the test too.
    for (const auto& r : Director::getInstance()->getRenderer().records()) EXPECT_NE(r.node, f);
}

// Attaching a second field detaches the first, and each delegate hears about its own side of the
// change.
TEST(IMEAttachment, OneFieldAtATime) {
    Field a, b;  // b attached last
    EXPECT_EQ(IMEDispatcher::getInstance()->getAttachedField(), b.field.get());
    EXPECT_FALSE(a.field->isAttachedWithIME());
    // Losing the input to b left a "detach" in this list; without clearing it the check for a lone
    // "attach" below would fail.
    a.delegate.events.clear();

    a.field->attachWithIME();
    EXPECT_EQ(b.delegate.events, (std::vector<std::string>{"detach"}));
    EXPECT_EQ(a.delegate.events, (std::vector<std::string>{"attach"}));
    IMEDispatcher::getInstance()->type("x");
    EXPECT_EQ(a.field->getString(), "x");
    EXPECT_EQ(b.field->getString(), "");
}

// Attaching needs the consent of both sides: the new field's delegate and the one of the field
// that now has the input. Either refusal leaves the dispatcher as it was.
TEST(IMEAttachment, RefusalsKeepTheCurrentField) {
    Field a;
    RecordingDelegate refusing;
    refusing.refuseAttach = true;
    RefPtr<TextField> b(TextField::create());
    b->setDelegate(&refusing);
    EXPECT_FALSE(b->attachWithIME());
    EXPECT_EQ(IMEDispatcher::getInstance()->getAttachedField(), a.field.get());

    a.delegate.refuseDetach = true;
    // c has no delegate of its own, so the failure can come only from the attached field a.
    RefPtr<TextField> c(TextField::create());
    EXPECT_FALSE(c->attachWithIME()) << "the first field refused to let go";
    EXPECT_EQ(IMEDispatcher::getInstance()->getAttachedField(), a.field.get());
    // The same refusal also holds when the field is asked to detach directly, not just when
    // another wants its place.
    EXPECT_FALSE(a.field->detachWithIME());
    EXPECT_TRUE(a.field->isAttachedWithIME());
}

TEST(IMEAttachment, DestroyedFieldIsForgottenAndTypingGoesNowhere) {
    {
        Field a;
        // Proves that a field was attached in the first place; otherwise the null check below
        // could pass without testing anything.
        ASSERT_NE(IMEDispatcher::getInstance()->getAttachedField(), nullptr);
    }
    // The pool can still hold a reference after the block ends. Draining it destroys the field,
    // and only then must the dispatcher have let go of it.
    AutoreleasePool::instance().drain();
    EXPECT_EQ(IMEDispatcher::getInstance()->getAttachedField(), nullptr);
    // With no field attached both calls must simply return; there is no result to compare.
    IMEDispatcher::getInstance()->type("lost");
    IMEDispatcher::getInstance()->deleteBackward(3);
}

namespace {
// Constructing a listener is enough to register it and destroying it takes it off the list; the
// tests make no other call for this. The log vector belongs to the test and has to outlive the
// listener.
struct NoticeLog : IMEKeyboardListener {
    std::string name;
    std::vector<std::string>* out;
    std::function<void()> onWillShow;
    // Updated by the two "will" notices alone, so after a full show or hide it holds the end
    // rectangle of that movement.
    Rect lastEnd;
    NoticeLog(std::string n, std::vector<std::string>* o) : name(std::move(n)), out(o) {}
    void keyboardWillShow(const KeyboardInfo& i) override {
        out->push_back(name + " willShow");
        lastEnd = i.end;
        // The hook runs after this listener's own entry is written, so whatever it changes comes
        // later in the log.
        if (onWillShow) onWillShow();
    }
    void keyboardDidShow(const KeyboardInfo&) override { out->push_back(name + " didShow"); }
    void keyboardWillHide(const KeyboardInfo& i) override {
        out->push_back(name + " willHide");
        lastEnd = i.end;
    }
    void keyboardDidHide(const KeyboardInfo&) override { out->push_back(name + " didHide"); }
};
} // namespace

// One keyboard call yields both phases, and every listener gets the "will" notice before the first
// one gets "did".
TEST(KeyboardNotices, GoToEveryListenerInRegistrationOrder) {
    std::vector<std::string> got;
    NoticeLog a("a", &got), b("b", &got), c("c", &got);
    const Rect kb(0, 0, 960, 300);
    IMEDispatcher::getInstance()->keyboardWillShow(kb);
    EXPECT_EQ(got, (std::vector<std::string>{"a willShow", "b willShow", "c willShow", "a didShow", "b didShow",
                                             "c didShow"}));
    EXPECT_EQ(c.lastEnd, kb);
    EXPECT_TRUE(IMEDispatcher::getInstance()->isKeyboardShown());

    got.clear();
    IMEDispatcher::getInstance()->keyboardWillHide();
    EXPECT_EQ(got, (std::vector<std::string>{"a willHide", "b willHide", "c willHide", "a didHide", "b didHide",
                                             "c didHide"}));
    // The top of kb is at 300. The end rectangle of a hide must have its top below that, without
    // the test fixing an exact place.
    EXPECT_LT(a.lastEnd.maxY(), kb.maxY()) << "the keyboard leaves the screen";
    EXPECT_FALSE(IMEDispatcher::getInstance()->isKeyboardShown());
}

// Listeners may be destroyed or created from inside a handler. One destroyed before its turn is
// skipped, and one created waits for the next notice, so the walk must neither touch freed entries
// nor pick up new ones.
TEST(KeyboardNotices, ListenersComingAndGoingDuringANotice) {
    std::vector<std::string> got;
    NoticeLog a("a", &got);
    auto b = std::make_unique<NoticeLog>("b", &got);
    auto c = std::make_unique<NoticeLog>("c", &got);
    std::unique_ptr<NoticeLog> late;
    a.onWillShow = [&] {
        c.reset();  // destroyed before its turn: never called
        if (!late) late = std::make_unique<NoticeLog>("late", &got);
    };
    // Sends a single notice, unlike keyboardWillShow(), so the state between "will" and "did" can
    // be checked.
    IMEDispatcher::getInstance()->notifyKeyboard(IMEDispatcher::Notice::WillShow, {});
    EXPECT_EQ(got, (std::vector<std::string>{"a willShow", "b willShow"})) << "late waits for the next notice";
    got.clear();
    IMEDispatcher::getInstance()->notifyKeyboard(IMEDispatcher::Notice::DidShow, {});
    EXPECT_EQ(got, (std::vector<std::string>{"a didShow", "b didShow", "late didShow"}));
    // a, b and late remain; c was destroyed in the hook and no longer counts.
    EXPECT_EQ(IMEDispatcher::getInstance()->listenerCount(), 3u);
    b.reset();
    late.reset();
    EXPECT_EQ(IMEDispatcher::getInstance()->listenerCount(), 1u);
}
