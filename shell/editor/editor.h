#pragma once
// The editor of every table-driven plug-in: a VST3Editor over the plug-in's editor
// description, its own delegate, which makes the plug-in's graph view for the
// description's one custom view.
#include "shell/controller.h"

#include "vstgui/plugin-bindings/vst3editor.h"

#include <cstring>

namespace vl::shell {

template <class Plugin, class Graph>
class EditorFrame : public VSTGUI::VST3Editor, public VSTGUI::VST3EditorDelegate
{
public:
    explicit EditorFrame(Controller<Plugin>& controller)
        : VST3Editor(&controller, "view", Plugin::uidescFile), controller(&controller)
    {
        delegate = this;
    }

    VSTGUI::CView* createCustomView(VSTGUI::UTF8StringPtr name, const VSTGUI::UIAttributes& /*attributes*/,
                                    const VSTGUI::IUIDescription* /*description*/,
                                    VSTGUI::VST3Editor* /*editor*/) override
    {
        if (!name || std::strcmp(name, Plugin::graphViewName) != 0)
            return nullptr;
        auto* graph = new Graph(*controller);
        graph->refresh();
        return graph;
    }

protected:
    ~EditorFrame() override = default;

    Controller<Plugin>* controller;
};

// The editor a plug-in's createEditor returns: the frame over its Graph.
template <class Plugin, class Graph>
Steinberg::IPlugView* makeEditor(Controller<Plugin>& controller)
{
    struct Editor final : EditorFrame<Plugin, Graph> {
        using EditorFrame<Plugin, Graph>::EditorFrame;
    };
    return new Editor(controller);
}

} // namespace vl::shell
