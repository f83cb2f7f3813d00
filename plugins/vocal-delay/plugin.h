#pragma once
// The vocal delay on the shared shell: eight values, the eighth the Note list.
#include "delay_dsp.h"
#include "class_ids.h"
#include "identity.h"
#include "parameters.h"

#include "shell/controller.h"
#include "shell/processor.h"
#include "shell/table_plugin.h"

#include "public.sdk/source/vst/vstparameters.h"

namespace vldl {

// The note value of the repeat, as a list the host shows by name.
class NoteParameter : public Steinberg::Vst::StringListParameter
{
public:
    NoteParameter()
        : StringListParameter(STR16("Note"), noteId, nullptr,
                              Steinberg::Vst::ParameterInfo::kCanAutomate | Steinberg::Vst::ParameterInfo::kIsList)
    {
        for (const char* entry : noteEntries) {
            Steinberg::Vst::String128 text;
            Steinberg::UString(text, 128).fromAscii(entry);
            appendString(text);
        }
        info.defaultNormalizedValue = defaultValues[noteId];
        setNormalized(defaultValues[noteId]);
    }
};

struct Plugin
    : vl::shell::TablePlugin<Plugin, Identity, DelayDsp, defaultValues, minimum, maximum, logarithmic, titles, units> {
    static void addParameters(Steinberg::Vst::ParameterContainer& parameters)
    {
        parameters.addParameter(new NoteParameter);
    }
    // The repeat-envelope editor with tap tempo (editor.cpp).
    static Steinberg::IPlugView* createEditor(vl::shell::Controller<Plugin>& controller);
};

using Processor = vl::shell::Processor<Plugin>;
using Controller = vl::shell::Controller<Plugin>;
using EffectParameter = vl::shell::TableParameter<Plugin>;

inline bool readState(Steinberg::IBStream* stream, Values& values)
{
    return vl::shell::readState<Plugin>(stream, values);
}

} // namespace vldl
