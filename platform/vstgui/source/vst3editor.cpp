/*
 * Connects a VST3 plug-in view to a VSTGUI frame. The constructor reads the description and takes
 * a first size from it; attaching builds the views and opens the frame, and removal or destruction
 * closes it. While views are built, the description calls back into the editor, which passes the
 * requests on to the edit controller if that implements the delegate interface. Host key events
 * are translated and sent to the frame, and the host is told whether they were used. The frame
 * pointer doubles as the open state that these steps check.
 */
#include "vstgui/plugin-bindings/vst3editor.h"

#include "textlayouts.h"

#include "vstgui/lib/platform/x11frame.h"
#include "vstgui/lib/vstguiinit.h"

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/gui/iplugview.h"
#include "public.sdk/source/main/moduleinit.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace VSTGUI {

namespace {

// VSTGUI starts with the module: it learns where the bundle's resources are.
Steinberg::ModuleInitializer initVSTGUI([] { init(Steinberg::getPlatformModuleHandle()); });
// This is VSTGUI's own exit(), the counterpart of init(), not the C library function that ends the
// process.
Steinberg::ModuleTerminator exitVSTGUI([] { VSTGUI::exit(); });

// The editors of this module open now. Their drawing caches that outlive a view (the
// text layouts of the thread that draws them) are let go when the last one closes.
std::atomic<int> openEditors{0};

void report(const std::string& message) { std::fprintf(stderr, "VSTGUI: %s\n", message.c_str()); }

// The host's key modifiers (shift, alternate, command, control) as view modifiers.
Modifiers keyModifiers(Steinberg::int16 modifiers)
{
    // Bits combine, so 5 gives Shift and Control. The host's command bit stands for the Ctrl key
    // outside macOS, which is why it maps to Control, and its control bit maps to Super.
    Modifiers m;
    if (modifiers & (1 << 0))
        m.add(ModifierKey::Shift);
    if (modifiers & (1 << 1))
        m.add(ModifierKey::Alt);
    if (modifiers & (1 << 2))
        m.add(ModifierKey::Control);
    if (modifiers & (1 << 3))
        m.add(ModifierKey::Super);
    return m;
}

} // namespace

VST3Editor::VST3Editor(Steinberg::Vst::EditController* controller, UTF8StringPtr templateName, UTF8StringPtr xmlFile)
    : EditorView(controller), viewName(templateName ? templateName : ""), xmlFile(xmlFile ? xmlFile : "")
{
    // Null when the controller does not implement the interface; every use of delegate checks for
    // that.
    delegate = dynamic_cast<VST3EditorDelegate*>(controller);
    // The member is meant, not the parameter of the same name, which may be null.
    description = new UIDescription(this->xmlFile.c_str());
    if (!description->parse()) {
        report("cannot read the editor description " + description->getError());
        description->forget();
        // The null description marks the editor as unusable: open() checks it and refuses.
        description = nullptr;
        return;
    }
    CPoint size;
    // Gives the editor a size before any view exists. Fractions are cut off, so 300.7 becomes 300;
    // open() replaces the value with the size of the view it built.
    if (const UIAttributes* attributes = description->getViewAttributes(viewName.c_str());
        attributes && attributes->getPointAttribute("size", size))
        rect = Steinberg::ViewRect(0, 0, static_cast<Steinberg::int32>(size.x), static_cast<Steinberg::int32>(size.y));
}

VST3Editor::~VST3Editor()
{
    // Closes first, while the description the views were built from still exists.
    close();
    if (description)
        description->forget();
}

bool VST3Editor::open(void* parent, const PlatformType& type)
{
    // Refuses a second open, which would otherwise replace the frame in use.
    if (frame || !description)
        return false;
    // Passing this as the controller brings createView() and verifyView() below into play during
    // the call, at a time when frame is still null.
    CView* view = description->createView(viewName.c_str(), this);
    if (!view) {
        report("cannot open the editor: " + description->getFilePath() + ": " + description->getError());
        return false;
    }
    CRect size(view->getViewSize());
    // The frame starts at 0, 0, so the template's own origin is dropped: a view at 10, 20 sized
    // 300 by 200 becomes 0, 0, 300, 200.
    size.originize();
    view->setViewSize(size, false);

    X11::FrameConfig config;
    // Asks the host's frame for its run loop, which an X11 window needs to get its events; for
    // offscreen drawing it stays null and is not required.
    Steinberg::FUnknownPtr<Steinberg::Linux::IRunLoop> runLoop(type == PlatformType::kX11EmbedWindowID ? plugFrame
                                                                                                       : nullptr);
    if (type == PlatformType::kX11EmbedWindowID) {
        if (!runLoop) {
            report("cannot open the editor: the host offers no run loop");
            // No frame has taken the view yet, so it has to be released here.
            view->forget();
            return false;
        }
        config.runLoop = runLoop;
    }

    frame = new CFrame(size, this);
    frame->addView(view);
    if (!frame->open(parent, type, &config)) {
        report("cannot open the editor window");
        // The view belongs to the frame by now and goes with it. Clearing the pointer lets a later
        // open() try again.
        frame->forget();
        frame = nullptr;
        return false;
    }
    rect = Steinberg::ViewRect(0, 0, static_cast<Steinberg::int32>(size.getWidth()),
                               static_cast<Steinberg::int32>(size.getHeight()));
    // Counted only after everything succeeded. close() returns early without a frame, so each
    // count is taken back once.
    ++openEditors;
    if (delegate)
        delegate->didOpen(this);
    return true;
}

void VST3Editor::close()
{
    if (!frame)
        return;
    // The delegate is told while the frame and its views still exist, so it can let go of what it
    // keeps of them.
    if (delegate)
        delegate->willClose(this);
    CFrame* closing = frame;
    closing->close();
    // Makes a further close() do nothing, as when the destructor runs after removed().
    frame = nullptr;
    // The decrement and the test use one atomic result, so just one of several closing editors
    // sees zero.
    if (--openEditors == 0)
        TextLayouts::forThisThread().clear();
}

CView* VST3Editor::createView(const UIAttributes& attributes, const IUIDescription* desc)
{
    const std::string* name = attributes.getAttributeValue("custom-view-name");
    // Null tells the description to build the view from its class attribute instead.
    if (!name || !delegate)
        return nullptr;
    return delegate->createCustomView(name->c_str(), attributes, desc, this);
}

CView* VST3Editor::verifyView(CView* view, const UIAttributes& attributes, const IUIDescription* desc)
{
    return delegate ? delegate->verifyView(view, attributes, desc, this) : view;
}

Steinberg::tresult PLUGIN_API VST3Editor::isPlatformTypeSupported(Steinberg::FIDString type)
{
    if (type &&
        (std::strcmp(type, Steinberg::kPlatformTypeX11EmbedWindowID) == 0 ||
         std::strcmp(type, kPlatformTypeOffscreen) == 0))
        return Steinberg::kResultTrue;
    return Steinberg::kResultFalse;
}

Steinberg::tresult PLUGIN_API VST3Editor::attached(void* parent, Steinberg::FIDString type)
{
    // Also rules out a null type before the comparison below.
    if (isPlatformTypeSupported(type) != Steinberg::kResultTrue)
        return Steinberg::kResultFalse;
    PlatformType platformType = std::strcmp(type, kPlatformTypeOffscreen) == 0 ? PlatformType::kOffscreen
                                                                               : PlatformType::kX11EmbedWindowID;
    // The base class hears of the attachment only once the window is open.
    if (!open(parent, platformType))
        return Steinberg::kResultFalse;
    return EditorView::attached(parent, type);
}

Steinberg::tresult PLUGIN_API VST3Editor::removed()
{
    close();
    return EditorView::removed();
}

Steinberg::tresult VST3Editor::dispatchKey(EventType type, Steinberg::char16 key, Steinberg::int16 keyCode,
                                           Steinberg::int16 modifiers)
{
    if (!frame)
        return Steinberg::kResultFalse;
    // Without a key code in the known range, virt keeps its default and the event carries just the
    // character.
    KeyboardEvent event(type);
    event.character = key;
    // The host's virtual key codes run in the same order as ours.
    if (keyCode > 0 && keyCode <= static_cast<Steinberg::int16>(VirtualKey::Equals))
        event.virt = static_cast<VirtualKey>(keyCode);
    event.modifiers = keyModifiers(modifiers);
    frame->platformOnEvent(event);
    // A key no view consumed is reported as unhandled, so the host can use it itself.
    return event.consumed ? Steinberg::kResultTrue : Steinberg::kResultFalse;
}

Steinberg::tresult PLUGIN_API VST3Editor::onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                                    Steinberg::int16 modifiers)
{
    return dispatchKey(EventType::KeyDown, key, keyCode, modifiers);
}

Steinberg::tresult PLUGIN_API VST3Editor::onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                                  Steinberg::int16 modifiers)
{
    return dispatchKey(EventType::KeyUp, key, keyCode, modifiers);
}

} // namespace VSTGUI
