/*
 * Filters audio one sample at a time through a plug-in's engine while parameter points, restored
 * states and meter values cross between host, audio code and controller. Normalized values live in
 * liveValues: restored states reach them through pendingState and adoptState, automation through
 * the point queues, and apply() passes them on to the engine. Whatever changes them is published
 * to currentState, which getState reads without touching liveValues. Setup must come before
 * activation, because setActive prepares the engine with the sample rate that setupProcessing
 * stored. Peaks go into a shared record, which the other side finds by a token sent as a message.
 */
#pragma once
// The audio half of every plug-in: buses, setup and activation rules, the
// sample-accurate processing loop, state hand-over and the meter link.
// A plug-in supplies its identity, tables and engine through its Plugin type.
#include "shell/metering.h"
#include "shell/state_mailbox.h"
#include "shell/state_stream.h"

#include "public.sdk/source/vst/vstaudioeffect.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <cstring>
#include <limits>

namespace vl::shell {

template <class Plugin>
class Processor : public Steinberg::Vst::AudioEffect
{
public:
    static constexpr int parameterCount = Plugin::parameterCount;
    using Values = std::array<double, parameterCount>;
    using Dsp = typename Plugin::Dsp;
    using Metering = typename Plugin::Metering;
    using Record = typename Metering::Record;
    using Registry = vl::shell::Registry<Record>;

    static Steinberg::FUnknown* create(void* /*context*/)
    {
        // The cast picks one of several base paths to FUnknown, as a direct conversion would be
        // ambiguous. The caller takes over the object's initial reference.
        return static_cast<Steinberg::Vst::IAudioProcessor*>(new Processor);
    }

    Processor()
    {
        meter = Metering::makeRecord();
        liveValues = Plugin::defaultValues;
        // Bypass starts at 0 whatever the default table holds for it.
        liveValues[Plugin::bypassId] = 0.0;
        // Publishing moves pendingState's sequence to 2 while adoptedSequence is still 0, so the
        // first adoptState takes these defaults like a restored state, and a getState before that
        // reads them from pendingState.
        pendingState.publish(liveValues);
        currentState.publish(liveValues);
        setControllerClass(Plugin::controllerClass());
        meterToken = Registry::instance().add(meter);
    }

    // The registry holds the record weakly, so once the last shared owner lets go the token looks
    // up to null; the stale entry itself is erased by a later add().
    ~Processor() override { meter.reset(); }

    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) override
    {
        const Steinberg::tresult result = AudioEffect::initialize(context);
        if (result != Steinberg::kResultOk)
            return result;
        // Stereo is the starting layout; setBusArrangements can change both buses to mono
        // together.
        addAudioInput(STR16("Input"), Steinberg::Vst::SpeakerArr::kStereo);
        addAudioOutput(STR16("Output"), Steinberg::Vst::SpeakerArr::kStereo);
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) override
    {
        const Steinberg::tresult result = AudioEffect::connect(other);
        if (result != Steinberg::kResultOk)
            return result;
        // The base class has to store the peer first, since sendMessage delivers to it.
        sendMeterLink();
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) override
    {
        // A peer that asks again gets the same token, so the link does not depend on the one
        // message sent at connect time.
        if (message && isMessage(message, Plugin::requestMessageId)) {
            sendMeterLink();
            return Steinberg::kResultOk;
        }
        return AudioEffect::notify(message);
    }

    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) override
    {
        if (state) {
            // The rate is the one stored by the last accepted setupProcessing. apply() follows
            // even when no state is waiting, so the freshly prepared engine receives the live
            // values; deactivation leaves the engine alone.
            dsp.prepare(processSetup.sampleRate);
            adoptState();
            apply();
        }
        return AudioEffect::setActive(state);
    }

    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) override
    {
        // The stream is decoded into a local array, so a refused one leaves both the waiting and
        // the live values as they were. A second state arriving before adoption replaces the
        // first.
        Values values;
        if (!readState<Plugin>(state, values))
            return Steinberg::kResultFalse;
        pendingState.publish(values);
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) override
    {
        if (!state)
            return Steinberg::kInvalidArgument;
        Values values;
        std::uint64_t seen = 0;
        bool consistent = false;
        // A read fails if a write overlaps it, and the box is chosen anew on each attempt because
        // an adoption may finish in between. After four failed attempts the call reports failure
        // rather than write a mixed set of values.
        for (int attempt = 0; attempt < 4 && !consistent; ++attempt) {
            // A restored state not yet adopted is what the host expects back.
            const bool restorePending = pendingState.sequence.load() != adoptedSequence.load();
            consistent = (restorePending ? pendingState : currentState).read(values, seen);
        }
        if (!consistent)
            return Steinberg::kResultFalse;
        return writeState<Plugin>(state, values) ? Steinberg::kResultOk : Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) override
    {
        using namespace Steinberg::Vst;
        // Pointers and counts are tested before element 0 is read. Input and output must match, so
        // mono to stereo is refused while mono to mono and stereo to stereo pass.
        if (!inputs || !outputs || numIns != 1 || numOuts != 1 || inputs[0] != outputs[0])
            return Steinberg::kResultFalse;
        if (inputs[0] != SpeakerArr::kMono && inputs[0] != SpeakerArr::kStereo)
            return Steinberg::kResultFalse;
        return AudioEffect::setBusArrangements(inputs, numIns, outputs, numOuts);
    }

    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 size) override
    {
        return size == Steinberg::Vst::kSample32 ? Steinberg::kResultOk : Steinberg::kResultFalse;
    }

    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) override
    {
        const double rate = setup.sampleRate;
        // NaN would slip through both range comparisons, hence the separate finite test. A
        // maxSampleRate of 0 means no upper limit. Refusing here, before the base call, keeps the
        // previous setup in force.
        if (!std::isfinite(rate) || rate < 8000.0 || (Plugin::maxSampleRate > 0 && rate > Plugin::maxSampleRate) ||
            setup.symbolicSampleSize != Steinberg::Vst::kSample32)
            return Steinberg::kResultFalse;
        const Steinberg::tresult result = AudioEffect::setupProcessing(setup);
        if (result != Steinberg::kResultOk)
            return result;
        dsp.prepare(rate);
        Metering::setSampleRate(*meter, rate);
        adoptState();
        apply();
        return Steinberg::kResultOk;
    }

    Steinberg::uint32 PLUGIN_API getTailSamples() override
    {
        // Declaring infiniteTail is optional, and a false value falls through to the finite tail,
        // so tailSeconds must exist either way. The product is truncated: 0.5 s at 48000 Hz gives
        // 24000 samples.
        if constexpr (requires { Plugin::infiniteTail; }) {
            if (Plugin::infiniteTail)
                return Steinberg::Vst::kInfiniteTail;
        }
        return static_cast<Steinberg::uint32>(Plugin::tailSeconds * processSetup.sampleRate);
    }

    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) override;

    // Takes over a complete, not yet adopted restored state. Called first in every
    // block, and by setupProcessing and setActive while processing is stopped.
    bool adoptState()
    {
        if (pendingState.sequence.load() == adoptedSequence.load())
            return false;
        Values values;
        std::uint64_t seen = 0;
        // A write in progress makes the read fail; nothing is changed and the next call tries
        // again, so the audio thread never waits for the writer.
        if (!pendingState.read(values, seen))
            return false;
        liveValues = values;
        apply();
        // currentState must hold the new values before adoptedSequence says so, or getState could
        // switch to it and return the values from before the restore. Storing seen, not the latest
        // sequence, leaves a state published meanwhile still waiting.
        currentState.publish(liveValues);
        adoptedSequence.store(seen);
        return true;
    }

    // Hands the live values to the engine; a plug-in may convert them itself.
    void apply()
    {
        if constexpr (requires { Plugin::apply(dsp, liveValues); })
            Plugin::apply(dsp, liveValues);
        else
            dsp.setParameters(liveValues);
    }

    void sendMeterLink()
    {
        Steinberg::Vst::IMessage* message = allocateMessage();
        if (!message)
            return;
        message->setMessageID(Plugin::linkMessageId);
        // The token travels as a signed 64-bit integer. The registry hands out tokens from 1
        // upwards, so 0 never names a record.
        if (auto* attributes = message->getAttributes())
            attributes->setInt("token", static_cast<Steinberg::int64>(meterToken));
        sendMessage(message);
        message->release();
    }

    Dsp dsp;
    std::shared_ptr<Record> meter;
    std::uint64_t meterToken = 0;
    Values liveValues{};
    // Written by the constructor and setState, read by adoptState and getState. It counts as
    // waiting while its sequence differs from adoptedSequence.
    StateMailbox<parameterCount> pendingState;
    // Written by the constructor, adoptState and process; it lets getState read the values in use
    // while liveValues is changing.
    StateMailbox<parameterCount> currentState;
    std::atomic<std::uint64_t> adoptedSequence{0};

private:
    static bool isMessage(Steinberg::Vst::IMessage* message, const char* id)
    {
        const char* messageId = message->getMessageID();
        return messageId && std::strcmp(messageId, id) == 0;
    }

    using Cursors = std::array<Steinberg::int32, parameterCount>;

    // Stores the value of the last readable point of every queue (flush path).
    bool applyLastPoints(Steinberg::Vst::IParameterChanges* changes);
    // Stores every point due at sample i, advancing one cursor per parameter id.
    bool applyDuePoints(Steinberg::Vst::IParameterChanges* changes, Steinberg::int32 i, Cursors& cursors);
    // The earliest offset of a point still waiting at its cursor; no waiting point: the largest int.
    static Steinberg::int32 nextPointOffset(Steinberg::Vst::IParameterChanges* changes, const Cursors& cursors);
};

// With no samples to place points on, only the end value of each queue matters: points 0.2, 0.5,
// 0.9 store 0.9. If that last point is unreadable or not finite the queue is passed over, without
// falling back to an earlier one.
template <class Plugin>
bool Processor<Plugin>::applyLastPoints(Steinberg::Vst::IParameterChanges* changes)
{
    bool changed = false;
    for (Steinberg::int32 q = 0; q < changes->getParameterCount(); ++q) {
        Steinberg::Vst::IParamValueQueue* queue = changes->getParameterData(q);
        if (!queue || queue->getParameterId() >= static_cast<Steinberg::uint32>(parameterCount))
            continue;
        const Steinberg::int32 points = queue->getPointCount();
        if (points <= 0)
            continue;
        Steinberg::int32 offset = 0;
        Steinberg::Vst::ParamValue value = 0;
        if (queue->getPoint(points - 1, offset, value) != Steinberg::kResultOk || !std::isfinite(value))
            continue;
        liveValues[queue->getParameterId()] = std::clamp(value, 0.0, 1.0);
        changed = true;
    }
    return changed;
}

// With points at offsets 10, 10 and 40, the call at i = 10 moves the cursor from 0 to 2, so the
// later of the two equal offsets wins, and stops at 40. A non-finite value is stepped over without
// being stored, and alone does not make the result true. Finite values are clamped, so 1.3 is
// stored as 1.0.
template <class Plugin>
bool Processor<Plugin>::applyDuePoints(Steinberg::Vst::IParameterChanges* changes, Steinberg::int32 i, Cursors& cursors)
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;
    bool applied = false;
    for (int32 q = 0; q < changes->getParameterCount(); ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (!queue)
            continue;
        const ParamID id = queue->getParameterId();
        if (id >= static_cast<uint32>(parameterCount))
            continue;
        int32 cursor = cursors[id];
        const int32 points = queue->getPointCount();
        while (cursor < points) {
            int32 offset = 0;
            ParamValue value = 0;
            if (queue->getPoint(cursor, offset, value) != kResultOk || offset > i)
                break;
            ++cursor;
            if (std::isfinite(value)) {
                liveValues[id] = std::clamp(value, 0.0, 1.0);
                applied = true;
            }
        }
        cursors[id] = cursor;
    }
    return applied;
}

// Looks at one point per queue, which relies on offsets rising within a queue. Waiting points at
// 40 and 25 give 25. An unreadable point is left out, so it cannot cause a rescan on every sample.
template <class Plugin>
Steinberg::int32 Processor<Plugin>::nextPointOffset(Steinberg::Vst::IParameterChanges* changes, const Cursors& cursors)
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;
    int32 next = std::numeric_limits<int32>::max();
    for (int32 q = 0; q < changes->getParameterCount(); ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (!queue || queue->getParameterId() >= static_cast<uint32>(parameterCount))
            continue;
        const int32 cursor = cursors[queue->getParameterId()];
        int32 offset = 0;
        ParamValue value = 0;
        if (cursor < queue->getPointCount() && queue->getPoint(cursor, offset, value) == kResultOk)
            next = std::min(next, offset);
    }
    return next;
}

template <class Plugin>
Steinberg::tresult PLUGIN_API Processor<Plugin>::process(Steinberg::Vst::ProcessData& data)
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;

    // Runs before the argument checks, so even a refused or empty block takes over a restored
    // state, and before the points, so this block's automation overrides the restored values.
    bool changed = adoptState();

    if (data.symbolicSampleSize != kSample32 || data.numSamples < 0)
        return kInvalidArgument;

    IParameterChanges* changes = data.inputParameterChanges;
    // A call without samples or buses carries parameter changes alone: it updates values and
    // engine but leaves the meter record as it was.
    if (data.numSamples == 0 || data.numInputs == 0 || data.numOutputs == 0) {
        if (changes && applyLastPoints(changes))
            changed = true;
        apply();
        if (changed)
            currentState.publish(liveValues);
        return kResultOk;
    }

    if (!data.inputs || !data.outputs)
        return kInvalidArgument;
    AudioBusBuffers& in = data.inputs[0];
    AudioBusBuffers& out = data.outputs[0];
    const int32 channels = in.numChannels;
    if (channels != out.numChannels || channels < 1 || channels > 2 || !in.channelBuffers32 || !out.channelBuffers32)
        return kInvalidArgument;
    for (int32 c = 0; c < channels; ++c)
        if (!in.channelBuffers32[c] || !out.channelBuffers32[c])
            return kInvalidArgument;

    // One cursor per parameter id, on the stack: a point lands on its own sample.
    std::array<int32, parameterCount> cursors{};
    int32 nextDue = changes ? nextPointOffset(changes, cursors) : std::numeric_limits<int32>::max();
    // Lives for this block alone, so its peaks start afresh each time and reach the shared record
    // once, after the loop.
    Metering metering(*meter);
    const uint64 silence = in.silenceFlags;
    float* outputs[2] = {nullptr, nullptr};

    for (int32 i = 0; i < data.numSamples; ++i) {
        // Queues are scanned only on the samples where a point falls due.
        if (changes && i >= nextDue) {
            if (applyDuePoints(changes, i, cursors)) {
                apply();
                changed = true;
            }
            nextDue = nextPointOffset(changes, cursors);
        }

        // A channel flagged silent counts as zero whatever its buffer holds. Mono input is metered
        // as the same value on both sides.
        const double left = (silence & 1u) ? 0.0 : in.channelBuffers32[0][i];
        const double right = channels == 1 ? left : (silence & 2u) ? 0.0 : in.channelBuffers32[1][i];
        metering.input(left, right);

        // The input sample is read before the output is written, so in-place buffers work.
        for (int32 c = 0; c < channels; ++c) {
            float* sample = out.channelBuffers32[c] + i;
            *sample = (silence & (uint64(1) << c)) ? 0.f : in.channelBuffers32[c][i];
            outputs[c] = sample;
        }
        // The engine works in place on a single frame, so a point applied above affects exactly
        // this sample onwards; metering.output then reads the processed result through the same
        // pointers.
        dsp.process(outputs, channels, 1);
        metering.output(outputs, channels, dsp);
    }

    if (changed)
        currentState.publish(liveValues);
    metering.publish(*meter);
    // The engine may still sound after its input has gone silent, so no output channel is declared
    // silent.
    out.silenceFlags = 0;
    return kResultOk;
}

} // namespace vl::shell
