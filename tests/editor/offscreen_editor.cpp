/*
 * An editor view is opened without a screen, its edits are recorded, and its drawing is checked
 * tick by tick. OffscreenView carries the state between calls: opening fills it, and its window
 * pointer tells closing whether there is still something to remove. The recorder appends the host
 * callbacks to one list in the order they arrive. The drawing check plays a fixed order of changes
 * and, after a timer tick, compares the incrementally drawn image with a full redraw.
 */
#include "offscreen_editor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace editor_test {

using namespace VSTGUI;
using namespace Steinberg;

// Closing comes before the release because removed() needs a live view. The view from createView
// belongs to the caller's struct until the next open releases it, so a closed view can still be
// examined.
bool openOffscreen(Vst::IEditController* controller, OffscreenView& opened)
{
    closeOffscreen(opened);
    if (opened.view)
        opened.view->release();
    opened.view = controller->createView("editor");
    EXPECT_NE(opened.view, nullptr);
    // EXPECT_NE only records the failure and carries on, so this return is what keeps attached()
    // from being called on null.
    if (!opened.view)
        return false;
    EXPECT_EQ(opened.view->attached(nullptr, kPlatformTypeOffscreen), kResultTrue);
    opened.editor = dynamic_cast<VST3Editor*>(opened.view);
    opened.window = opened.editor ? OffscreenWindow::of(opened.editor->getFrame()) : nullptr;
    EXPECT_NE(opened.window, nullptr);
    return opened.window != nullptr;
}

void closeOffscreen(OffscreenView& opened)
{
    // Clearing the window makes a second close do nothing, so removed() is called once for an
    // opened window.
    if (opened.window) {
        opened.view->removed();
        opened.window = nullptr;
    }
}

std::ostream& operator<<(std::ostream& out, const Edit& edit)
{
    // Indexed by Edit::Kind, so the names must keep the enum's order. A perform of 0.5 on id 2
    // prints as perform(2, 0.5).
    static const char* names[] = {"begin", "perform", "end"};
    out << names[edit.kind] << "(" << edit.id;
    if (edit.kind == Edit::Perform)
        out << ", " << testing::PrintToString(edit.value);
    return out << ")";
}

std::vector<Edit> complete(Vst::ParamID id, double value) { return {begin(id), perform(id, value), end(id)}; }

tresult PLUGIN_API EditRecorder::beginEdit(Vst::ParamID id)
{
    edits.push_back(editor_test::begin(id));
    return kResultOk;
}

tresult PLUGIN_API EditRecorder::performEdit(Vst::ParamID id, Vst::ParamValue value)
{
    edits.push_back(perform(id, value));
    return kResultOk;
}

tresult PLUGIN_API EditRecorder::endEdit(Vst::ParamID id)
{
    edits.push_back(editor_test::end(id));
    return kResultOk;
}

// Restarts are accepted but not recorded, so they cannot upset a comparison of edits.
tresult PLUGIN_API EditRecorder::restartComponent(int32) { return kResultOk; }

CTextEdit* findValueBox(CFrame* frame, int tag)
{
    // A std::function, because the lambda has to call itself. The search is depth first and
    // returns the first match; views of another type with the same tag are passed over, though
    // containers among them are still searched.
    std::function<CTextEdit*(CViewContainer*)> find = [&](CViewContainer* container) -> CTextEdit* {
        for (uint32_t i = 0; i < container->getNbViews(); ++i) {
            CView* view = container->getView(i);
            if (auto* box = dynamic_cast<CTextEdit*>(view); box && box->getTag() == tag)
                return box;
            if (auto* inner = view->asViewContainer())
                if (CTextEdit* box = find(inner))
                    return box;
        }
        return nullptr;
    };
    return find(frame);
}

void typeInto(OffscreenWindow* window, CTextEdit* box, const std::string& text)
{
    ASSERT_NE(box, nullptr);
    CPoint centre = box->getViewSize().getCenter();
    box->localToFrame(centre);
    window->mouseDown(centre);
    window->mouseUp(centre);
    ASSERT_TRUE(box->getPlatformTextEdit()) << "the box did not open for typing";
    // The whole text is selected: the first key replaces it.
    if (text.empty())
        window->keyDown(VirtualKey::Back);
    window->typeText(text);
    window->keyDown(VirtualKey::Return);
}

std::string artefactPath(const std::string& name)
{
    std::filesystem::create_directories(EDITOR_TEST_ARTEFACTS);
    return std::string(EDITOR_TEST_ARTEFACTS) + "/" + name;
}

namespace {
// One tick as the timer runs it, rendered; the first differing pixel, if any.
void expectTickDrawsAsFromScratch(OffscreenWindow* window, const std::string& step)
{
    OffscreenTimers::advance(33);
    window->render();
    const std::vector<uint32_t> drawn = window->imagePixels();
    // The drawn pixels were copied before this full redraw, so they still hold what the tick alone
    // produced.
    const std::vector<uint32_t> fromScratch = window->pixelsFromScratch();
    ASSERT_EQ(drawn.size(), fromScratch.size()) << step;
    size_t differing = 0;
    size_t first = 0;
    // The count is raised for each differing pixel, but the index is kept only when the count was
    // still 0. With a width of 1000, index 2500 is reported as (500, 2).
    for (size_t i = 0; i < drawn.size(); ++i)
        if (drawn[i] != fromScratch[i] && differing++ == 0)
            first = i;
    const auto width = static_cast<size_t>(window->getWidth());
    EXPECT_EQ(differing, 0u) << step << ": first at (" << first % width << ", " << first / width << "), drawn "
                             << std::hex << drawn[first] << ", from scratch " << fromScratch[first];
}
} // namespace

// The window, setValue and bypassId must be set, as they are used unchecked; the other three
// functions may be empty. A fatal failure within a tick leaves only that tick's check, and the
// sequence goes on.
void expectTicksDrawAsFromScratch(const TickSequence& s)
{
    OffscreenWindow* window = s.window;
    // Levels in dBFS, the output below the input, and reductions, each tick new.
    RandomWalk input(11, -90, 6, 14);
    RandomWalk outputBelow(12, 0, 6, 2);
    RandomWalk reduction(13, 0, 40, 7);
    const auto publishLevels = [&] {
        if (!s.publishLevels)
            return;
        // Read once, because input and output must come from the same step: -20 with 3 below gives
        // an output of -23.
        const double in = input.next();
        s.publishLevels(in, in - outputBelow.next(), reduction.next());
    };
    RandomWalk first(14, 0, 1, 0.2);
    RandomWalk third(15, 0, 1, 0.2);
    const auto step = [](const std::string& what, int tick) { return what + " (tick " + std::to_string(tick) + ")"; };

    window->renderAll();
    expectTickDrawsAsFromScratch(window, "first tick, nothing changed");
    expectTickDrawsAsFromScratch(window, "second tick, nothing changed");
    if (s.publishLevels) {
        for (int i = 0; i < 12; ++i) {
            publishLevels();
            expectTickDrawsAsFromScratch(window, step("levels moved", i));
        }
        for (int i = 0; i < 4; ++i)
            expectTickDrawsAsFromScratch(window, step("levels falling", i));
    }
    s.setValue(0, first.next());
    expectTickDrawsAsFromScratch(window, "a parameter moved");
    for (int i = 0; i < 6; ++i) {
        s.setValue(0, first.next());
        // Parameter 2 joins on ticks 1, 3 and 5, so parameter 0 is seen moving both alone and with
        // it.
        if (i % 2)
            s.setValue(2, third.next());
        publishLevels();
        expectTickDrawsAsFromScratch(window, step("parameters and the levels moved", i));
    }
    if (s.feedAnalyser) {
        for (int i = 0; i < 6; ++i) {
            s.feedAnalyser();
            // Frames 2 and 5 also move a parameter; the others redraw for the analyser alone.
            if (i % 3 == 2)
                s.setValue(0, first.next());
            expectTickDrawsAsFromScratch(window, step("an analyser frame", i));
        }
        expectTickDrawsAsFromScratch(window, "no analyser frame");
    }
    if (s.changeRate) {
        s.changeRate();
        expectTickDrawsAsFromScratch(window, "another sample rate");
    }
    s.setValue(s.bypassId, 1);
    expectTickDrawsAsFromScratch(window, "bypassed");
    for (int i = 0; i < 3; ++i) {
        publishLevels();
        expectTickDrawsAsFromScratch(window, step("levels moved while bypassed", i));
    }
    s.setValue(s.bypassId, 0);
    expectTickDrawsAsFromScratch(window, "bypass off");

    // Typing: the box shows the typed text through the ticks, then the value.
    window->mouseDown(s.valueBox);
    window->mouseUp(s.valueBox);
    expectTickDrawsAsFromScratch(window, "a value box opened");
    window->typeText("1");
    expectTickDrawsAsFromScratch(window, "typing");
    window->typeText("2");
    publishLevels();
    expectTickDrawsAsFromScratch(window, "typing while the levels move");
    window->keyDown(VirtualKey::Return);
    expectTickDrawsAsFromScratch(window, "typed value entered");

    // A knob drag, with its moves drawn between ticks.
    window->mouseDown(s.knobCentre);
    expectTickDrawsAsFromScratch(window, "knob pressed");
    window->mouseMove(CPoint(s.knobCentre.x, s.knobCentre.y - 20));
    // Drawn without advancing the timer, so the move's own redraw is in the image before the next
    // tick adds to it.
    window->render();
    expectTickDrawsAsFromScratch(window, "knob dragged");
    window->mouseUp(CPoint(s.knobCentre.x, s.knobCentre.y - 20));
    expectTickDrawsAsFromScratch(window, "knob released");
    expectTickDrawsAsFromScratch(window, "nothing changed at the end");
}

} // namespace editor_test
