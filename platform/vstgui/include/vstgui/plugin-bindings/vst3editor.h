#pragma once

#include "../lib/cframe.h"
#include "../uidescription/uidescription.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

#include <string>

namespace VSTGUI {

class VST3Editor;

// Our platform type for IPlugView::attached: the editor opens without a window, drawing
// into an image (see vstgui/offscreen.h). Hosts use "X11EmbedWindowID".
constexpr const char* kPlatformTypeOffscreen = "VSTGUI.Offscreen";

// Hooks a plug-in gives the editor. The editor takes the controller as its delegate when
// the controller implements this; an editor class can set delegate itself.
class VST3EditorDelegate
{
public:
    virtual ~VST3EditorDelegate() noexcept = default;

    virtual CView* createCustomView(UTF8StringPtr name, const UIAttributes& attributes,
                                    const IUIDescription* description, VST3Editor* editor)
    {
        (void)name, (void)attributes, (void)description, (void)editor;
        return nullptr;
    }
    virtual CView* verifyView(CView* view, const UIAttributes& attributes, const IUIDescription* description,
                              VST3Editor* editor)
    {
        (void)attributes, (void)description, (void)editor;
        return view;
    }
    virtual bool findParameter(const CPoint& pos, Steinberg::Vst::ParamID& paramID, VST3Editor* editor)
    {
        (void)pos, (void)paramID, (void)editor;
        return false;
    }
    virtual bool isPrivateParameter(const Steinberg::Vst::ParamID paramID)
    {
        (void)paramID;
        return false;
    }
    virtual void didOpen(VST3Editor* editor) { (void)editor; }
    virtual void willClose(VST3Editor* editor) { (void)editor; }
};

// The plug-in view of an editor built from an editor description: on attach it creates
// the template's views (custom views through the delegate) in a frame embedded in the
// host's window, and removes them again when the host detaches it.
class VST3Editor : public Steinberg::Vst::EditorView, public VSTGUIEditorInterface, public IController
{
public:
    // xmlFile is looked up in the bundle's Contents/Resources folder (or taken as it is
    // when absolute); its template's size is the view's size.
    VST3Editor(Steinberg::Vst::EditController* controller, UTF8StringPtr templateName, UTF8StringPtr xmlFile);

    // Opens the template in a window of the given type; false when the description is
    // missing or broken, the template cannot be made, or the window cannot open.
    virtual bool open(void* parent, const PlatformType& type = PlatformType::kDefaultNative);
    virtual void close();

    UIDescription* getUIDescription() const { return description; }
    const std::string& getTemplateName() const { return viewName; }

    Steinberg::tresult PLUGIN_API isPlatformTypeSupported(Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API attached(void* parent, Steinberg::FIDString type) override;
    Steinberg::tresult PLUGIN_API removed() override;
    Steinberg::tresult PLUGIN_API onKeyDown(Steinberg::char16 key, Steinberg::int16 keyCode,
                                            Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API onKeyUp(Steinberg::char16 key, Steinberg::int16 keyCode,
                                          Steinberg::int16 modifiers) override;
    Steinberg::tresult PLUGIN_API canResize() override { return Steinberg::kResultFalse; }

protected:
    ~VST3Editor() override;

    CView* createView(const UIAttributes& attributes, const IUIDescription* description) override;
    CView* verifyView(CView* view, const UIAttributes& attributes, const IUIDescription* description) override;

    VST3EditorDelegate* delegate{nullptr};
    UIDescription* description{nullptr};
    std::string viewName;
    std::string xmlFile;

private:
    Steinberg::tresult dispatchKey(EventType type, Steinberg::char16 key, Steinberg::int16 keyCode,
                                   Steinberg::int16 modifiers);
};

} // namespace VSTGUI
