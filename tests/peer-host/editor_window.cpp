/*
 * Shows a plug-in's editor in a native window and runs the JUCE message loop until either the
 * timer fires or the window is closed; both end it through stopDispatchLoop. While the loop runs,
 * a listener prints the parameter changes and gestures to stdout. Teardown order matters: the
 * timer and listener go first, then the window, then the editor, and the caller's plug-in instance
 * must outlive them all.
 */
#include "editor_window.h"

#include "x11_errors.h"

#include <cstdio>
#include <cstdlib>

namespace vlpeer {

namespace {

class EditorWindow final : public juce::DocumentWindow
{
public:
    explicit EditorWindow(const juce::String& title)
        : juce::DocumentWindow(title, juce::Colours::black, juce::DocumentWindow::closeButton)
    {
        setUsingNativeTitleBar(true);
    }

    // Only ends the loop. The window is a local of showEditorWindow, which destroys it after the
    // loop returns, so it must not delete itself here.
    void closeButtonPressed() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }
};

// Prints the edits the editor sends to the host, so a test can watch a click take effect.
class EditPrinter final : public juce::AudioProcessorParameter::Listener
{
public:
    explicit EditPrinter(juce::AudioPluginInstance& instance) : parameters(instance.getParameters())
    {
        for (auto* parameter : parameters)
            parameter->addListener(this);
    }

    ~EditPrinter() override
    {
        // Works on the array copied at construction, so exactly the parameters that were
        // registered are released. They belong to the instance, which must still exist here.
        for (auto* parameter : parameters)
            parameter->removeListener(this);
    }

    void parameterValueChanged(int index, float value) override
    {
        std::printf("edit %d %g\n", index, static_cast<double>(value));
        // Output to a pipe is buffered in blocks, so without the flush a test waiting for this
        // line would not see it in time.
        std::fflush(stdout);
    }

    void parameterGestureChanged(int index, bool starting) override
    {
        std::printf("gesture %d %s\n", index, starting ? "begin" : "end");
        std::fflush(stdout);
    }

private:
    juce::Array<juce::AudioProcessorParameter*> parameters;
};

class StopAfter final : public juce::Timer
{
public:
    void timerCallback() override
    {
        // JUCE timers repeat until stopped; this one is meant to fire once.
        stopTimer();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }
};

} // namespace

bool showEditorWindow(juce::AudioPluginInstance& instance, double seconds, juce::String& error)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || *display == '\0') {
        error = "opening the editor needs a display, and DISPLAY is not set";
        return false;
    }
    reportX11ErrorsInsteadOfExiting();
    if (!instance.hasEditor()) {
        error = "the plug-in reports no editor";
        return false;
    }
    // The caller of createEditorIfNeeded owns the editor. Holding it outside the window's block
    // lets it outlive the window, which only borrows it.
    std::unique_ptr<juce::AudioProcessorEditor> editor(instance.createEditorIfNeeded());
    if (editor == nullptr) {
        error = "the plug-in created no editor";
        return false;
    }

    {
        EditorWindow window(instance.getName());
        // The flag fits the window to the editor's size, which the centring on the next line then
        // reads back.
        window.setContentNonOwned(editor.get(), true);
        window.centreWithSize(window.getWidth(), window.getHeight());
        window.setVisible(true);
        window.toFront(true);

        auto* peer = window.getPeer();
        if (peer == nullptr) {
            window.clearContentComponent();
            error = "the editor window could not be shown";
            return false;
        }
        // The window id lets a test find the window (xdotool, import -window).
        std::printf(
            "editor %dx%d window 0x%llx\n", editor->getWidth(), editor->getHeight(),
            static_cast<unsigned long long>(reinterpret_cast<juce::pointer_sized_uint>(peer->getNativeHandle())));
        std::fflush(stdout);

        EditPrinter printer(instance);
        StopAfter stop;
        // A length that rounds to zero still gives a valid interval: 2.5 s becomes 2500 ms, 0.0004
        // s becomes 1 ms.
        stop.startTimer(juce::jmax(1, juce::roundToInt(seconds * 1000.0)));
        juce::MessageManager::getInstance()->runDispatchLoop();
        window.clearContentComponent();
    }
    // The editor must go before the instance; the window no longer refers to it.
    editor.reset();
    return true;
}

} // namespace vlpeer
