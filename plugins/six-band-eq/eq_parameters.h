/*
 * Turns the rows of parameterRows into the SDK's parameter objects, one per id. registerParameters
 * widens each row's texts, picks a class by the row's kind and hands the object to the container.
 * The dB and logarithmic classes override the SDK's conversions to call the formulas in
 * parameters.h, so the host shows the values the engine uses.
 */
#pragma once
// The equaliser's parameter classes: gains in dB on a linear range, frequencies
// and Q on logarithmic scales, shapes as a list; registered from parameterRows.
#include "parameters.h"

#include "public.sdk/source/vst/vstparameters.h"
#include "pluginterfaces/base/ustring.h"

#include <string>

namespace vl {

inline void toString128(const std::string& text, Steinberg::Vst::String128 string)
{
    // The 128 is the capacity of String128 in characters, and fromAscii widens char by char, so
    // the text must be plain ASCII.
    Steinberg::UString(string, 128).fromAscii(text.c_str());
}

class DbParameter : public Steinberg::Vst::RangeParameter
{
public:
    // The default is 0 dB for every row, which the base normalizes linearly: 0.5 on -12..12, and
    // 24 / 36 = 0.667 on -24..12.
    DbParameter(const Steinberg::Vst::TChar* title, Steinberg::Vst::ParamID id, double minimum, double maximum)
        : RangeParameter(title, id, STR16("dB"), minimum, maximum, 0, 0, Steinberg::Vst::ParameterInfo::kCanAutomate,
                         Steinberg::Vst::kRootUnitId)
    { }

    void toString(Steinberg::Vst::ParamValue normalized, Steinberg::Vst::String128 string) const override
    {
        toString128(dbText(normalized, getMin(), getMax()), string);
    }
};

class LogParameter : public Steinberg::Vst::RangeParameter
{
public:
    LogParameter(const Steinberg::Vst::TChar* title, Steinberg::Vst::ParamID id, const Steinberg::Vst::TChar* units,
                 double minimum, double maximum, double defaultPlain, bool isQ, double defaultNormalized)
        : RangeParameter(title, id, units, minimum, maximum, defaultPlain, 0,
                         Steinberg::Vst::ParameterInfo::kCanAutomate, Steinberg::Vst::kRootUnitId),
          isQ(isQ)
    {
        // The base constructor has already set a default through its own linear mapping, since
        // overrides are not active yet: 1000 Hz would sit at 980 / 19980 = 0.049 instead of 0.566.
        // Both the default and the current value must be replaced.
        info.defaultNormalizedValue = defaultNormalized;
        setNormalized(defaultNormalized);
    }

    void toString(Steinberg::Vst::ParamValue normalized, Steinberg::Vst::String128 string) const override
    {
        toString128(logText(normalized, isQ), string);
    }
    Steinberg::Vst::ParamValue toPlain(Steinberg::Vst::ParamValue normalized) const override
    {
        return logToPlain(normalized, isQ);
    }
    Steinberg::Vst::ParamValue toNormalized(Steinberg::Vst::ParamValue plain) const override
    {
        return logToNormalized(plain, isQ);
    }

    // Selects the scale. The conversions use that scale's fixed ends, not the minimum and maximum
    // given to the base.
    bool isQ;
};

class ShapeParameter : public Steinberg::Vst::StringListParameter
{
public:
    ShapeParameter(const Steinberg::Vst::TChar* title, Steinberg::Vst::ParamID id, double defaultNormalized)
        : StringListParameter(title, id, nullptr,
                              Steinberg::Vst::ParameterInfo::kCanAutomate | Steinberg::Vst::ParameterInfo::kIsList)
    {
        // Each appended name raises the step count by one, so three names give steps 0 to 2; their
        // order defines the shape index.
        for (const char* name : shapeNames) {
            Steinberg::Vst::String128 text;
            toString128(name, text);
            appendString(text);
        }
        info.defaultNormalizedValue = defaultNormalized;
        setNormalized(defaultNormalized);
    }
};

// The 27 parameters in id order, each of the class its row names.
inline void registerParameters(Steinberg::Vst::ParameterContainer& parameters)
{
    // The id also indexes defaultValues, so table order and ids must stay aligned.
    for (Steinberg::Vst::ParamID id = 0; id < parameterRows.size(); ++id) {
        const ParameterRow& row = parameterRows[id];
        Steinberg::Vst::String128 title, units;
        toString128(row.title, title);
        toString128(row.units, units);
        switch (row.kind) {
        case ParameterKind::db:
            // The container takes ownership of the new object.
            parameters.addParameter(new DbParameter(title, id, row.minimum, row.maximum));
            break;
        case ParameterKind::frequency:
        case ParameterKind::q:
            parameters.addParameter(new LogParameter(title, id, units, row.minimum, row.maximum, row.defaultPlain,
                                                     row.kind == ParameterKind::q, defaultValues[id]));
            break;
        case ParameterKind::shape:
            parameters.addParameter(new ShapeParameter(title, id, defaultValues[id]));
            break;
        case ParameterKind::toggle:
            // The flags come from the row because bypass needs its own flag besides automation.
            parameters.addParameter(title, nullptr, 1, 0, row.flags, id, Steinberg::Vst::kRootUnitId, nullptr);
            break;
        }
    }
}

} // namespace vl
