#pragma once
// A continuous parameter described by the plug-in's tables: plain range,
// linear or logarithmic mapping, normalized default, "%.1f" display.
#include "shell/table_mapping.h"

#include "public.sdk/source/vst/vstparameters.h"
#include "pluginterfaces/base/ustring.h"

namespace vl::shell {

template <class Plugin>
class TableParameter : public Steinberg::Vst::RangeParameter
{
public:
    using Mapping = TableMapping<Plugin>;

    TableParameter(const Steinberg::Vst::TChar* title, Steinberg::Vst::ParamID id, const Steinberg::Vst::TChar* units)
        : RangeParameter(title, id, units, Plugin::minimum[id], Plugin::maximum[id],
                         Mapping::toPlain(id, Plugin::defaultValues[id]), 0,
                         Steinberg::Vst::ParameterInfo::kCanAutomate, Steinberg::Vst::kRootUnitId, nullptr),
          tableIndex(id)
    {
        // The table's normalized default exactly, not a round trip through the plain value.
        info.defaultNormalizedValue = Plugin::defaultValues[id];
        setNormalized(Plugin::defaultValues[id]);
    }

    void toString(Steinberg::Vst::ParamValue normalized, Steinberg::Vst::String128 string) const override
    {
        char text[32];
        Mapping::format(toPlain(normalized), text);
        Steinberg::UString(string, 128).fromAscii(text);
    }

    Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue normalized) const override
    {
        return Mapping::toPlain(tableIndex, normalized);
    }

    Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plain) const override
    {
        return Mapping::toNormalized(tableIndex, plain);
    }

    Steinberg::uint32 tableIndex;
};

} // namespace vl::shell
