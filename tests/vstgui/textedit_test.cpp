/*
 * Drives text boxes in an offscreen window with presses and keys, and checks the text they end up
 * with and what their listener hears. A press opens a platform field holding the box's text, fully
 * selected. Typing changes only that field; the box takes the text over when Return, Enter, a
 * press elsewhere or the closing of the frame ends the edit, and Escape drops it. The listener
 * copies the control's state at each call, so the tests can check the order of the calls as well
 * as what was true when they came.
 */
#include "test_views.h"

#include <gtest/gtest.h>

using namespace VSTGUI;
using namespace vstgui_test;

namespace {

// The text and the open state are copies from the moment of the call, since the control may change
// right afterwards.
struct Call {
    std::string what;
    int32_t tag;
    std::string text;
    bool fieldOpen;
};

// Records the listener calls with the control's text and whether its field was open.
class RecordingListener : public IControlListener
{
public:
    void valueChanged(CControl* control) override
    {
        // Recorded before the hook runs, so the entry keeps the text as it was reported even if
        // the hook rewrites it.
        record("valueChanged", control);
        // An empty std::function throws when called, and most of the tests set no hook.
        if (onValueChanged)
            onValueChanged(static_cast<CTextEdit*>(control));
    }
    void controlBeginEdit(CControl* control) override { record("begin", control); }
    void controlEndEdit(CControl* control) override { record("end", control); }

    size_t count(const std::string& what) const
    {
        size_t n = 0;
        // The comparison adds one for a match and nothing otherwise.
        for (auto& c : calls)
            n += c.what == what;
        return n;
    }

    std::vector<Call> calls;
    std::function<void(CTextEdit*)> onValueChanged;

private:
    void record(const char* what, CControl* control)
    {
        // For a control that is no text edit this is null, and the entry gets an empty text and a
        // closed field.
        auto* edit = dynamic_cast<CTextEdit*>(control);
        calls.push_back(
            {what, control->getTag(), edit ? edit->getText().getString() : "", edit && edit->getPlatformTextEdit()});
    }
};

struct TextEditFixture : ::testing::Test {
    TextEditFixture() : f(CRect(0, 0, 300, 100))
    {
        // The tests rely on these places: 60, 30 lies in this box, 200, 30 in the other one, and
        // 10, 90 in neither.
        box = new CTextEdit(CRect(53, 20, 167, 49), &listener, 2, "18.0");
        other = new CTextEdit(CRect(180, 20, 290, 49), &listener, 3, "0.5");
        f.frame->addView(box);
        f.frame->addView(other);
        w = &f.open();
    }

    // Declared before the frame and so destroyed after it, because the boxes in the frame keep a
    // pointer to it.
    RecordingListener listener;
    OffscreenFrame f;
    CTextEdit* box;
    CTextEdit* other;
    OffscreenWindow* w;
};

} // namespace

TEST_F(TextEditFixture, ClickOpensTheFieldWithTheTextSelected)
{
    EXPECT_EQ(box->getPlatformTextEdit(), nullptr);
    EXPECT_TRUE(w->mouseDown(CPoint(60, 30)));
    w->mouseUp(CPoint(60, 30));
    ASSERT_NE(box->getPlatformTextEdit(), nullptr);
    EXPECT_EQ(f.frame->getFocusView(), box);
    EXPECT_STREQ(box->getPlatformTextEdit()->getText().data(), "18.0");
    EXPECT_TRUE(box->getPlatformTextEdit()->hasSelection());
    // Opening the field is silent; even the begin call waits until a changed text is committed.
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(TextEditFixture, ReturnCommitsTypedTextAndTellsTheListenerOnce)
{
    w->mouseDown(CPoint(60, 30));
    // The text is selected when the field opens, so the first character typed replaces 18.0. The
    // spaces are there to show that nothing is trimmed.
    w->typeText(" 12.5 ");
    EXPECT_STREQ(box->getPlatformTextEdit()->getText().data(), " 12.5 ");
    EXPECT_STREQ(box->getText().data(), "18.0");
    EXPECT_TRUE(w->keyDown(VirtualKey::Return));

    EXPECT_EQ(box->getPlatformTextEdit(), nullptr);
    EXPECT_EQ(f.frame->getFocusView(), nullptr);
    EXPECT_TRUE(box->bWasReturnPressed);
    EXPECT_STREQ(box->getText().data(), " 12.5 ");
    // An ASSERT, because the lines below index these three entries.
    ASSERT_EQ(listener.calls.size(), 3u);
    EXPECT_EQ(listener.calls[0].what, "begin");
    EXPECT_EQ(listener.calls[1].what, "valueChanged");
    EXPECT_EQ(listener.calls[1].tag, 2);
    EXPECT_EQ(listener.calls[1].text, " 12.5 ");
    // The field is closed by the time the listener hears of the text.
    EXPECT_FALSE(listener.calls[1].fieldOpen);
    EXPECT_EQ(listener.calls[2].what, "end");
}

TEST_F(TextEditFixture, EscapeRestoresTheTextWithoutTellingTheListener)
{
    w->mouseDown(CPoint(60, 30));
    w->typeText("999");
    EXPECT_TRUE(w->keyDown(VirtualKey::Escape));
    EXPECT_EQ(box->getPlatformTextEdit(), nullptr);
    EXPECT_FALSE(box->bWasReturnPressed);
    EXPECT_STREQ(box->getText().data(), "18.0");
    // Not even a begin and end pair is sent for an abandoned edit.
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(TextEditFixture, ClickingElsewhereCommitsLikeReturn)
{
    w->mouseDown(CPoint(60, 30));
    w->typeText("7");
    w->mouseDown(CPoint(10, 90));
    EXPECT_EQ(box->getPlatformTextEdit(), nullptr);
    EXPECT_STREQ(box->getText().data(), "7");
    EXPECT_EQ(listener.count("valueChanged"), 1u);

    // A click into another box commits nothing new and opens that box.
    w->mouseDown(CPoint(60, 30));
    // The first box was opened again but still holds 7, so leaving it has nothing to report and
    // the count stays at one.
    w->mouseDown(CPoint(200, 30));
    EXPECT_EQ(listener.count("valueChanged"), 1u);
    EXPECT_NE(other->getPlatformTextEdit(), nullptr);
    EXPECT_EQ(f.frame->getFocusView(), other);
}

TEST_F(TextEditFixture, ClickInsideTheOpenFieldKeepsTyping)
{
    w->mouseDown(CPoint(60, 30));
    w->typeText("4");
    // If this press closed and reopened the field, the 4 would be selected again and the 2 would
    // replace it.
    EXPECT_TRUE(w->mouseDown(CPoint(100, 35)));
    ASSERT_NE(box->getPlatformTextEdit(), nullptr);
    w->typeText("2");
    w->keyDown(VirtualKey::Return);
    EXPECT_STREQ(box->getText().data(), "42");
}

TEST_F(TextEditFixture, UnchangedTextIsNotReported)
{
    w->mouseDown(CPoint(60, 30));
    // The selection is really typed over, so what counts is the resulting text and not whether
    // keys were pressed.
    w->typeText("18.0");
    w->keyDown(VirtualKey::Return);
    EXPECT_TRUE(listener.calls.empty());
}

TEST_F(TextEditFixture, EditingKeysWorkOnTheTypedText)
{
    w->mouseDown(CPoint(60, 30));
    w->keyDown(VirtualKey::End); // drops the selection, caret at the end
    w->keyDown(VirtualKey::Back); // "18."
    w->keyDown(VirtualKey::Home);
    w->keyDown(VirtualKey::Delete); // "8."
    w->typeText("-"); // "-8."
    // The caret stands after the minus sign; two steps take it past the 8 and the point to the
    // end.
    w->keyDown(VirtualKey::Right);
    w->keyDown(VirtualKey::Right);
    w->typeText("5"); // "-8.5"
    // Moves the caret before the 5, so an x typed by mistake would give "-8.x5".
    w->keyDown(VirtualKey::Left);
    w->keyDown(U'x', modifiers({ModifierKey::Control})); // a shortcut, not typed
    w->keyDown(VirtualKey::Enter);
    EXPECT_STREQ(box->getText().data(), "-8.5");
}

TEST_F(TextEditFixture, ListenerCanRewriteTheTextWhenRejectingIt)
{
    // Setting the text from inside the callback must not report a second change, which the count
    // of one below verifies.
    listener.onValueChanged = [](CTextEdit* edit) {
        if (edit->getText() != "1.0")
            edit->setText("18.0");
    };
    w->mouseDown(CPoint(60, 30));
    w->typeText("12.5x");
    w->keyDown(VirtualKey::Return);
    EXPECT_STREQ(box->getText().data(), "18.0");
    EXPECT_EQ(listener.count("valueChanged"), 1u);
}

TEST_F(TextEditFixture, SetTextWhileTypingReplacesTheTypedText)
{
    w->mouseDown(CPoint(60, 30));
    w->typeText("3");
    box->setText("2.8");
    EXPECT_STREQ(box->getPlatformTextEdit()->getText().data(), "2.8");
}

TEST_F(TextEditFixture, NonAsciiTextSurvivesTyping)
{
    w->mouseDown(CPoint(60, 30));
    w->typeText("µs ✓");
    // Takes away one whole character, although the check mark is three bytes in UTF-8; removing a
    // single byte would leave a broken text.
    w->keyDown(VirtualKey::Back);
    w->keyDown(VirtualKey::Return);
    EXPECT_STREQ(box->getText().data(), "µs ");
}

TEST_F(TextEditFixture, ClosingTheFrameWhileTypingCommitsOnce)
{
    w->mouseDown(CPoint(60, 30));
    w->typeText("3");
    f.close();
    EXPECT_EQ(listener.count("valueChanged"), 1u);
    // Entry 0 is the begin call, so the value change is entry 1.
    EXPECT_EQ(listener.calls[1].text, "3");
}

TEST(TextEditDrawing, TheOpenFieldShowsTheTypedText)
{
    OffscreenFrame f(CRect(0, 0, 200, 60));
    auto* box = new CTextEdit(CRect(10, 10, 190, 50), nullptr, 0, "");
    box->setFontColor(kWhiteCColor);
    box->setBackColor(kBlackCColor);
    // With the frame and background both black, only the text and the caret can leave ink.
    box->setFrameColor(kBlackCColor);
    f.frame->addView(box);
    auto& w = f.open();
    w.render();
    EXPECT_TRUE(inkBounds(w, CRect(11, 11, 189, 49)).isEmpty());

    w.mouseDown(CPoint(20, 20));
    w.typeText("HHHHHHHH");
    w.render();
    w.writePNG(artefactPath("textedit-typing.png"));
    // Eight capitals at size 12 advance about 69 pixels in Arial, so the lower bound of 57.6 below
    // leaves room for the side bearings.
    CRect ink = inkBounds(w, CRect(11, 11, 189, 49));
    ASSERT_FALSE(ink.isEmpty());
    // Eight capitals, centred, plus the caret after them.
    EXPECT_GT(ink.getWidth(), 8 * 12 * 0.6);
    // The box's centre is x 100. The caret adds ink on the right side only, which the tolerance
    // takes up.
    EXPECT_NEAR((ink.left + ink.right) / 2., 100., 3.);
}
