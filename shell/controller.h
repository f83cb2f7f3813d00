#pragma once
// The edit half of every plug-in: registers the parameters, follows restored
// states, takes hold of the processor's meter record and creates the editor.
#include "shell/metering.h"
#include "shell/state_stream.h"
#include "shell/table_parameter.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <memory>

namespace vl::shell {

template <class Plugin>
class Controller : public Steinberg::Vst::EditController
{
public:
    using Record = typename Plugin::Metering::Record;
    using Values = std::array<double, Plugin::parameterCount>;

    static Steinberg::FUnknown* create(void* /*context*/)
    {
        return static_cast<Steinberg::Vst::IEditController*>(new Controller);
    }

    ~Controller() override { meter.reset(); }

    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override
    {
        const Steinberg::tresult result = EditController::initialize(context);
        if (result != Steinberg::kResultOk)
            return result;
        if constexpr (requires { Plugin::registerParameters(parameters); }) {
            Plugin::registerParameters(parameters);
        } else {
            for (Steinberg::Vst::ParamID id = 0; id < static_cast<Steinberg::Vst::ParamID>(Plugin::bypassId); ++id) {
                Steinberg::Vst::String128 title, units;
                Steinberg::UString(title, 128).fromAscii(Plugin::titles[id]);
                Steinberg::UString(units, 128).fromAscii(Plugin::units[id]);
                parameters.addParameter(new TableParameter<Plugin>(title, id, units));
            }
            parameters.addParameter(STR16("Bypass"), nullptr, 1, 0,
                                    Steinberg::Vst::ParameterInfo::kCanAutomate |
                                        Steinberg::Vst::ParameterInfo::kIsBypass,
                                    Plugin::bypassId, Steinberg::Vst::kRootUnitId, nullptr);
            if constexpr (requires { Plugin::addParameters(parameters); })
                Plugin::addParameters(parameters);
        }
        return Steinberg::kResultOk;
    }

    // A host may hand any index, id, value or pointer. The SDK's parameter container
    // throws on an index out of range and its list parameters index their strings
    // with the value unchecked, so each entry point checks first: no exception
    // ever leaves the plug-in. A normalized value lies in 0..1 (setNormalized
    // clamps the same way); an unknown id keeps the SDK's answer.
    Steinberg::tresult PLUGIN_API getParameterInfo(Steinberg::int32 index, Steinberg::Vst::ParameterInfo& info) override
    {
        if (index < 0 || index >= getParameterCount())
            return Steinberg::kInvalidArgument;
        return EditController::getParameterInfo(index, info);
    }

    Steinberg::tresult PLUGIN_API getParamStringByValue(Steinberg::Vst::ParamID id,
                                                        Steinberg::Vst::ParamValue normalized,
                                                        Steinberg::Vst::String128 string) override
    {
        if (!string)
            return Steinberg::kInvalidArgument;
        if (!getParameterObject(id))
            return Steinberg::kResultFalse;
        if (!std::isfinite(normalized))
            return Steinberg::kInvalidArgument;
        return EditController::getParamStringByValue(id, std::clamp(normalized, 0.0, 1.0), string);
    }

    Steinberg::tresult PLUGIN_API getParamValueByString(Steinberg::Vst::ParamID id, Steinberg::Vst::TChar* string,
                                                        Steinberg::Vst::ParamValue& normalized) override
    {
        if (!string)
            return Steinberg::kInvalidArgument;
        Steinberg::Vst::ParamValue value = 0;
        Steinberg::tresult result = Steinberg::kResultFalse;
        try {
            result = EditController::getParamValueByString(id, string, value);
        } catch (const std::exception&) {
            // The SDK's number scan throws on a text that is not valid UTF-16.
            return Steinberg::kResultFalse;
        }
        if (result != Steinberg::kResultOk)
            return result;
        if (std::isnan(value)) // "nan" typed into a box names no value
            return Steinberg::kResultFalse;
        normalized = std::clamp(value, 0.0, 1.0);
        return Steinberg::kResultOk;
    }

    Steinberg::Vst::ParamValue PLUGIN_API normalizedParamToPlain(Steinberg::Vst::ParamID id,
                                                                 Steinberg::Vst::ParamValue normalized) override
    {
        // Not a number has no plain value: it comes back as it came, as the SDK does for an unknown id.
        if (std::isnan(normalized) || !getParameterObject(id))
            return normalized;
        return EditController::normalizedParamToPlain(id, std::clamp(normalized, 0.0, 1.0));
    }

    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                     Steinberg::Vst::ParamValue value) override
    {
        if (!getParameterObject(id))
            return Steinberg::kResultFalse;
        if (std::isnan(value))
            return Steinberg::kInvalidArgument;
        return EditController::setParamNormalized(id, value);
    }

    // Asks the processor for its record: its own link may have gone out before we were connected.
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) override
    {
        const Steinberg::tresult result = EditController::connect(other);
        if (result != Steinberg::kResultOk)
            return result;
        if (Steinberg::Vst::IMessage* message = allocateMessage()) {
            message->setMessageID(Plugin::requestMessageId);
            sendMessage(message);
            message->release();
        }
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override
    {
        const char* id = message ? message->getMessageID() : nullptr;
        if (id && std::strcmp(id, Plugin::linkMessageId) == 0) {
            Steinberg::int64 token = 0;
            Steinberg::Vst::IAttributeList* attributes = message->getAttributes();
            if (!attributes || attributes->getInt("token", token) != Steinberg::kResultOk)
                return Steinberg::kResultOk;
            meter = Registry<Record>::instance().get(static_cast<std::uint64_t>(token));
            return Steinberg::kResultOk;
        }
        return EditController::notify(message);
    }

    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) override
    {
        Values values;
        if (!readState<Plugin>(state, values))
            return Steinberg::kResultFalse;
        for (int id = 0; id < Plugin::parameterCount; ++id)
            setParamNormalized(static_cast<Steinberg::Vst::ParamID>(id), values[id]);
        return Steinberg::kResultOk;
    }

    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) override
    {
        if (!name || std::strcmp(name, "editor") != 0)
            return nullptr;
        if constexpr (requires(Controller & c) { Plugin::createEditor(c); })
            return Plugin::createEditor(*this);
        else
            return nullptr;
    }

    std::shared_ptr<Record> meter;
};

} // namespace vl::shell
