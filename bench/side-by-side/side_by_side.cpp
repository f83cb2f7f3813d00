// vl-side-by-side: the processing cost of one of our bundles next to a peer
// plug-in, both hosted by JUCE the same way. The figure is the ratio of thread
// CPU time spent in the process calls, per channel-sample; absolute times vary
// by machine, the ratio much less.

#include "plugin_loading.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

namespace {

// Times two plug-ins on the same seeded noise and the same parameter sweep, then compares the
// fastest run of each. Parsed options go to run, which has setUp load each bundle into a Subject
// and then calls timedRun on the two in turn. A Subject carries the chosen parameter, the one or
// two prepared instances and the timings between these steps, so setUp must succeed before any
// timing. The exit status is 2 for bad options and 1 for a failed setup or run; a missed target is
// only printed and still gives 0.
constexpr const char* usage =
    "usage: vl-side-by-side <ours.vst3> <peer.vst3> [options]\n"
    "  --param-ours I     index of the parameter moved every block in ours\n"
    "  --param-peer I     the same for the peer\n"
    "                     (default: the first continuous parameter a host may automate)\n"
    "  --target X         the most our cost may be, as a multiple of the peer's (default 1.0)\n"
    "  --seconds S        audio per run (default 10, at least 10)\n"
    "  --runs N           interleaved runs, the best counts (default 3)\n";

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int channels = 2;

struct Options {
    juce::String ours, peer;
    // Left empty, these make setUp search for a parameter itself.
    std::optional<int> paramOurs, paramPeer;
    double target = 1.0;
    double seconds = 10.0;
    int runs = 3;
};

// Reads the calling thread's CPU clock, so time spent waiting or preempted does not count, and
// neither does work done on other threads. Only differences between two readings on the same
// thread mean anything.
int64_t threadCpuNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// One plug-in under test: a stereo instance, or two mono instances (one per
// channel) for a peer that only processes mono.
struct Subject {
    juce::String label;
    juce::String name{};
    // The size doubles as the layout flag: one instance is stereo, two are mono with the left
    // channel first. timedRun relies on this.
    std::vector<std::unique_ptr<juce::AudioPluginInstance>> instances{};
    int parameter = -1;
    juce::String parameterName{};
    // In nanoseconds for a whole run; -1 means that no run has finished yet.
    int64_t best = -1;
    std::vector<int64_t> runs{};
};

// Walks the parameters in the host's order and returns the index of the first that JUCE reports as
// automatable and continuous and whose flags do not exclude it. The error from reading the flags
// is dropped, because a parameter without known flags is still judged by what JUCE reports.
std::optional<int> defaultParameter(const juce::String& bundle, juce::AudioPluginInstance& instance)
{
    std::map<uint32_t, int32_t> flags;
    juce::String error;
    vlpeer::readParameterFlags(bundle, flags, error);
    constexpr int32_t excluded = vlpeer::readOnlyFlag | vlpeer::hiddenFlag | vlpeer::programChangeFlag;
    for (auto* parameter : instance.getParameters()) {
        auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(parameter);
        // The ID is parsed as 64 bits before narrowing, so one above 2147483647 keeps its value as
        // an unsigned key.
        const auto found = hosted ? flags.find(static_cast<uint32_t>(hosted->getParameterID().getLargeIntValue()))
                                  : flags.end();
        const int32_t f = found != flags.end() ? found->second : 0;
        if (parameter->isAutomatable() && !parameter->isDiscrete() && (f & excluded) == 0)
            return parameter->getParameterIndex();
    }
    return std::nullopt;
}

// Fills the subject and leaves its instances prepared, or returns false with the reason in error.
// Stereo is tried first, and mono only after the plug-in has refused it.
bool setUp(Subject& subject, const juce::String& bundle, std::optional<int> parameter, juce::String& error)
{
    auto loaded = vlpeer::loadPlugin(bundle, sampleRate, blockSize, error);
    if (loaded.instance == nullptr)
        return false;
    subject.name = loaded.description.name;

    if (!parameter)
        parameter = defaultParameter(bundle, *loaded.instance);
    const auto& parameters = loaded.instance->getParameters();
    // An index from the command line is checked here because it is later used unchecked, once per
    // block, in timedRun.
    if (!parameter || *parameter < 0 || *parameter >= parameters.size()) {
        error = parameter ? "there is no parameter " + juce::String(*parameter) + " (the plug-in has " +
                juce::String(parameters.size()) + ")"
                          : "the plug-in has no continuous parameter a host may automate";
        return false;
    }
    // Only an index given by the user can fail here, since defaultParameter has already skipped
    // what cannot be automated.
    if (!parameters[*parameter]->isAutomatable()) {
        error = "parameter " + juce::String(*parameter) + " cannot be automated";
        return false;
    }
    subject.parameter = *parameter;
    subject.parameterName = parameters[*parameter]->getName(1024);

    if (vlpeer::prepareWithLayout(*loaded.instance, juce::AudioChannelSet::stereo(), sampleRate, blockSize, error)) {
        subject.instances.push_back(std::move(loaded.instance));
        return true;
    }
    juce::String monoError;
    if (!vlpeer::prepareWithLayout(*loaded.instance, juce::AudioChannelSet::mono(), sampleRate, blockSize, monoError)) {
        // The error already holds why stereo was refused, so both reasons are reported together.
        error += "; " + monoError;
        return false;
    }
    // The second channel needs an instance of its own: filters and envelopes keep state, and one
    // instance fed both channels in turn would mix them.
    auto second = vlpeer::createInstance(loaded.description, sampleRate, blockSize, error);
    if (second == nullptr ||
        !vlpeer::prepareWithLayout(*second, juce::AudioChannelSet::mono(), sampleRate, blockSize, error))
        return false;
    // The refused stereo layout left its message here; success must not carry it along, as the
    // caller reuses the string.
    error.clear();
    subject.instances.push_back(std::move(loaded.instance));
    subject.instances.push_back(std::move(second));
    return true;
}

// The same moving value for both plug-ins: a sweep over most of the range with
// a two-second period, a new value every block.
float parameterValue(int block)
{
    // This is 187.5 blocks. Block 0 gives 0.5, block 47 about 0.95 and block 141 about 0.05, so
    // the value stays clear of both ends of the range.
    const double period = 2.0 * sampleRate / blockSize;
    return static_cast<float>(0.5 + 0.45 * std::sin(2.0 * juce::MathConstants<double>::pi * block / period));
}

// Processes the whole signal once from a fresh start; returns the thread CPU
// time spent inside the process calls, or -1 when the output was not finite.
int64_t timedRun(Subject& subject, const juce::AudioBuffer<float>& signal, juce::String& error)
{
    const bool mono = subject.instances.size() == 2;
    // Preparing again before each run keeps the previous run from handing on its processing state,
    // so that runs are comparable.
    for (auto& instance : subject.instances) {
        instance->releaseResources();
        instance->prepareToPlay(sampleRate, blockSize);
    }
    juce::AudioBuffer<float> buffer(channels, blockSize);
    juce::MidiBuffer midi;
    int64_t spent = 0;
    const juce::ScopedNoDenormals noDenormals; // as on a host's audio thread

    // The signal's length must be a multiple of blockSize, or the last copy would read past its
    // end. The block count restarts at 0, so each run gets the same sweep.
    for (int start = 0, block = 0; start < signal.getNumSamples(); start += blockSize, ++block) {
        // Processing overwrites the buffer, so the shared signal is copied in and stays intact for
        // later runs.
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom(c, 0, signal, c, start, blockSize);
        // Set before the clock starts: only what the change costs inside processBlock is counted.
        // Two mono instances get the same value.
        for (auto& instance : subject.instances)
            instance->getParameters()[subject.parameter]->setValue(parameterValue(block));

        if (mono) {
            // These buffers refer to the stereo buffer's own memory, so nothing is copied and the
            // check below sees the mono output too.
            float* left[] = {buffer.getWritePointer(0)};
            float* right[] = {buffer.getWritePointer(1)};
            juce::AudioBuffer<float> leftBuffer(left, 1, blockSize), rightBuffer(right, 1, blockSize);
            const int64_t before = threadCpuNanoseconds();
            subject.instances[0]->processBlock(leftBuffer, midi);
            subject.instances[1]->processBlock(rightBuffer, midi);
            spent += threadCpuNanoseconds() - before;
        } else {
            const int64_t before = threadCpuNanoseconds();
            subject.instances[0]->processBlock(buffer, midi);
            spent += threadCpuNanoseconds() - before;
        }

        // Done after the clock has stopped, so that the scan adds nothing to the figure. One NaN
        // or infinity ends the run, since timings of broken output would not be comparable.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < blockSize; ++i)
                if (!std::isfinite(buffer.getSample(c, i))) {
                    error = subject.name + ": output channel " + juce::String(c) + " sample " +
                        juce::String(start + i) + " is not finite";
                    return -1;
                }
    }
    return spent;
}

// Returns nothing, with the reason in error, on the first bad argument. Bundles and options may be
// mixed in any order; the first bundle is ours and the second is the peer.
std::optional<Options> parseOptions(int argc, char** argv, juce::String& error)
{
    Options options;
    std::vector<juce::String> bundles;
    for (int i = 1; i < argc; ++i) {
        const juce::String arg = juce::String::fromUTF8(argv[i]);
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            std::exit(0);
        }
        if (!arg.startsWith("--")) {
            bundles.push_back(arg);
            continue;
        }
        if (i + 1 >= argc) {
            error = arg + " needs a value";
            return std::nullopt;
        }
        const juce::String value = juce::String::fromUTF8(argv[++i]);
        // Digits only, so a sign is refused: "-1" never reaches the parameter index. The decimal
        // form below likewise refuses an exponent such as "1e1".
        const bool whole = value.isNotEmpty() && value.containsOnly("0123456789");
        const bool number = value.isNotEmpty() && value.containsOnly("0123456789.");
        if ((arg == "--param-ours" || arg == "--param-peer" || arg == "--runs") && !whole) {
            error = arg + " needs a whole number, got \"" + value + "\"";
            return std::nullopt;
        }
        if ((arg == "--target" || arg == "--seconds") && !number) {
            error = arg + " needs a number, got \"" + value + "\"";
            return std::nullopt;
        }
        if (arg == "--param-ours")
            options.paramOurs = value.getIntValue();
        else if (arg == "--param-peer")
            options.paramPeer = value.getIntValue();
        else if (arg == "--runs")
            options.runs = value.getIntValue();
        else if (arg == "--target")
            options.target = value.getDoubleValue();
        else if (arg == "--seconds")
            options.seconds = value.getDoubleValue();
        else {
            error = "unknown option " + arg;
            return std::nullopt;
        }
    }
    if (bundles.size() != 2) {
        error = "give two bundles, ours and the peer";
        return std::nullopt;
    }
    if (options.seconds < 10.0 || options.runs < 1 || options.target <= 0) {
        error = "--seconds must be at least 10, --runs at least 1 and --target above 0";
        return std::nullopt;
    }
    options.ours = bundles[0];
    options.peer = bundles[1];
    return options;
}

int run(const Options& options)
{
    Subject ours{"ours"}, peer{"peer"};
    juce::String error;
    if (!setUp(ours, options.ours, options.paramOurs, error)) {
        std::fprintf(stderr, "vl-side-by-side: %s: %s\n", options.ours.toRawUTF8(), error.toRawUTF8());
        return 1;
    }
    if (!setUp(peer, options.peer, options.paramPeer, error)) {
        std::fprintf(stderr, "vl-side-by-side: %s: %s\n", options.peer.toRawUTF8(), error.toRawUTF8());
        return 1;
    }

    // Whole blocks only, so both plug-ins see exactly the same calls.
    const int blocks = static_cast<int>(std::ceil(options.seconds * sampleRate / blockSize));
    // Rounding up makes the audio slightly longer than asked: 10 s is 937.5 blocks, so 938 are
    // used, which is 480,256 samples.
    juce::AudioBuffer<float> signal(channels, blocks * blockSize);
    const float rms = std::pow(10.0f, -12.0f / 20.0f);
    // With an rms of about 0.251 the peak is about 0.435, well below full scale.
    const float peak = rms * std::sqrt(3.0f); // uniform noise: rms = peak / sqrt(3)
    // The fixed seed gives the same noise on every launch, and the channels differ because they
    // draw from one sequence in turn.
    juce::Random random(20240601);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.setSample(c, i, peak * (2.0f * random.nextFloat() - 1.0f));

    std::printf("side by side: %.0f Hz stereo white noise at -12 dBFS RMS, %d-sample blocks, %.1f s, best of %d "
                "interleaved runs\n",
                sampleRate, blockSize, signal.getNumSamples() / sampleRate, options.runs);
    for (int r = 0; r < options.runs; ++r) {
        // Alternate who goes first, so neither always runs on a warmer cache.
        Subject* order[] = {r % 2 == 0 ? &ours : &peer, r % 2 == 0 ? &peer : &ours};
        for (Subject* subject : order) {
            const int64_t spent = timedRun(*subject, signal, error);
            if (spent < 0) {
                std::fprintf(stderr, "vl-side-by-side: %s\n", error.toRawUTF8());
                return 1;
            }
            subject->runs.push_back(spent);
            // The minimum is kept because disturbances such as cold caches mostly add time, so the
            // fastest run is nearest to the plug-in's own cost.
            subject->best = subject->best < 0 ? spent : std::min(subject->best, spent);
        }
    }

    // Both channels count: 480,256 samples make 960,512 channel-samples, so a run of 48,025,600 ns
    // is printed as 50.0.
    const double channelSamples = static_cast<double>(signal.getNumSamples()) * channels;
    for (Subject* subject : {&ours, &peer}) {
        juce::String runs;
        for (int64_t spent : subject->runs)
            runs << (runs.isEmpty() ? "" : ", ") << juce::String(spent / channelSamples, 1);
        std::printf("%s %s%s | moving %d (%s) | %.1f ns per channel-sample | runs %s\n", subject->label.toRawUTF8(),
                    subject->name.toRawUTF8(), subject->instances.size() == 2 ? " (two mono instances)" : "",
                    subject->parameter, subject->parameterName.toRawUTF8(), subject->best / channelSamples,
                    runs.toRawUTF8());
    }
    // Below 1 ours is the cheaper: 40 ns against 50 ns gives 0.800. The sample count is the same
    // for both and cancels out.
    const double ratio = static_cast<double>(ours.best) / static_cast<double>(peer.best);
    std::printf("ratio %.3f x | target <= %.2f x | %s\n", ratio, options.target,
                ratio <= options.target ? "met" : "MISSED");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    juce::String error;
    const auto options = parseOptions(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "vl-side-by-side: %s\n%s", error.toRawUTF8(), usage);
        return 2;
    }
    // Started only once the options are valid, and it outlives the plug-in instances, which are
    // destroyed when run returns.
    juce::ScopedJuceInitialiser_GUI juce;
    return run(*options);
}
