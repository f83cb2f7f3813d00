// vl-peer-host: loads one VST3 bundle through JUCE's hosting and checks what
// any host relies on: identity, parameters, processing in several layouts and
// block sizes under automation, the tail, and a byte-exact state round trip.
// Prints machine-readable lines; exits 1 on any failed check, 2 on bad usage.

#include "editor_window.h"
#include "plugin_loading.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* usage =
    "usage: vl-peer-host <bundle.vst3> [options]\n"
    "  --rate HZ                  sample rate (default 48000)\n"
    "  --seconds S                audio processed per layout and block size (default 2)\n"
    "  --block-sizes N,N,...      block sizes (default 32,512,1000)\n"
    "  --layouts L,L              mono and/or stereo (default mono,stereo)\n"
    "  --expect-name TEXT         processor class name\n"
    "  --expect-vendor TEXT       vendor\n"
    "  --expect-category TEXT     category (VST3 subcategories)\n"
    "  --expect-version TEXT      class version\n"
    "  --expect-classes N         number of classes in the factory\n"
    "  --expect-class 'I | CATEGORY | NAME | SUBCATEGORIES | VERSION | SDK VERSION'\n"
    "                             class record I; trailing fields may be left off\n"
    "  --expect-params N          number of parameters\n"
    "  --expect-param 'I | NAME | UNITS | DEFAULT | AT 0 | AT 1 | STEPS | AUTOMATABLE | BYPASS | FLAGS'\n"
    "                             parameter row I; trailing fields may be left off\n"
    "  --expect-tail SECONDS|inf  tail length at the sample rate\n"
    "  --expect-state-bytes N     size of the processor's state stream\n"
    "  --open-editor SECONDS      afterwards, show the editor in a window (needs a display);\n"
    "                             prints the editor's edits: 'edit INDEX VALUE', 'gesture INDEX begin|end'\n";

// Used both to print rows and to split expected ones, so a printed row can be passed back as an
// expectation once its leading "param " or "class " is removed.
constexpr const char* fieldSeparator = " | ";

struct Options {
    juce::String bundle;
    double sampleRate = 48000.0;
    double seconds = 2.0;
    std::vector<int> blockSizes{32, 512, 1000};
    std::vector<juce::String> layouts{"mono", "stereo"};
    // An empty optional means the check was not asked for and is skipped, so an expected empty
    // text can still be told from no expectation.
    std::optional<juce::String> expectName, expectVendor, expectCategory, expectVersion;
    std::optional<int> expectClasses, expectParams, expectStateBytes;
    std::vector<juce::String> expectClassRows, expectParamRows;
    std::optional<double> expectTail;
    std::optional<double> editorSeconds;
};

// Collects failures instead of stopping at the first, so one run reports as much as it can.
// Failures go to stderr and the readings to stdout, which keeps the readings parseable; run turns
// the count into the exit code.
class Checks
{
public:
    void fail(const juce::String& message)
    {
        ++failures;
        std::fprintf(stderr, "FAIL: %s\n", message.toRawUTF8());
        std::fflush(stderr);
    }

    void expectText(const char* what, const std::optional<juce::String>& expected, const juce::String& actual)
    {
        if (expected && *expected != actual)
            fail(juce::String(what) + " is \"" + actual + "\", expected \"" + *expected + "\"");
    }

    int count() const { return failures; }

private:
    int failures = 0;
};

// Empty fields survive: "0 | Gain |  | 1" gives "0", "Gain", "" and "1". A row without separator
// comes back as a single field, so the result has at least one entry and callers may read field 0
// unchecked.
juce::StringArray splitFields(const juce::String& row)
{
    juce::StringArray fields;
    juce::String rest = row;
    for (int at = rest.indexOf(fieldSeparator); at >= 0; at = rest.indexOf(fieldSeparator)) {
        fields.add(rest.substring(0, at));
        rest = rest.substring(at + juce::String(fieldSeparator).length());
    }
    fields.add(rest);
    return fields;
}

// Matches an expected row against printed rows with the same first field; the
// expected row may stop early.
void expectRow(Checks& checks, const char* kind, const juce::String& expected, const juce::StringArray& rows)
{
    const auto want = splitFields(expected);
    for (const auto& row : rows) {
        const auto have = splitFields(row);
        // The index is compared as text, so "02" does not find row 2. The first row with the same
        // index decides the outcome.
        if (have[0] != want[0])
            continue;
        if (want.size() > have.size()) {
            checks.fail(juce::String(kind) + " " + want[0] + ": expected more fields than \"" + row + "\" has");
            return;
        }
        // Starts at 1 because field 0 already matched, and ends with the expected row: "2 | Gain"
        // checks only the name of row 2. The first difference is reported and the rest of the row
        // is left.
        for (int i = 1; i < want.size(); ++i)
            if (want[i] != have[i]) {
                checks.fail(juce::String(kind) + " " + want[0] + " field " + juce::String(i) + " is \"" + have[i] +
                            "\", expected \"" + want[i] + "\" (row: " + row + ")");
                return;
            }
        return;
    }
    checks.fail(juce::String(kind) + " " + want[0] + " does not exist");
}

// Blanks around an item are allowed, so "32, 512" gives 32 and 512, while "32,,512" and "0" are
// refused. The list is emptied first, so the defaults do not mix with the given sizes.
bool parseNumberList(const juce::String& text, std::vector<int>& out)
{
    out.clear();
    for (const auto& item : juce::StringArray::fromTokens(text, ",", "")) {
        // The test for an empty item is needed because containsOnly is true for an empty string.
        if (!item.trim().containsOnly("0123456789") || item.trim().isEmpty())
            return false;
        const int value = item.trim().getIntValue();
        if (value <= 0)
            return false;
        out.push_back(value);
    }
    return !out.empty();
}

// The character test keeps out words such as "nan", and "inf" passes only where the caller allows
// it. A number too large for a double, such as 1e999, becomes infinite and is refused by the last
// test.
bool parseDouble(const juce::String& text, double& out, bool allowInfinity)
{
    if (allowInfinity && text == "inf") {
        out = std::numeric_limits<double>::infinity();
        return true;
    }
    const auto trimmed = text.trim();
    if (trimmed.isEmpty() || !trimmed.containsOnly("0123456789.-+eE"))
        return false;
    out = trimmed.getDoubleValue();
    return std::isfinite(out);
}

// Reads the arguments from left to right; when an option taking one value is repeated, the last
// one counts, while the class and parameter rows add up. An empty result comes with error set,
// which main prints before the usage. The help option does not return: it prints the usage and
// exits with 0.
std::optional<Options> parseOptions(int argc, char** argv, juce::String& error)
{
    Options options;
    for (int i = 1; i < argc; ++i) {
        const juce::String arg = juce::String::fromUTF8(argv[i]);
        // Takes the next argument and moves the loop index past it, so the loop does not read it
        // again as an option. Whatever follows is taken, even with a leading dash, which is how
        // "--rate -5" gets as far as the range test.
        auto value = [&]() -> std::optional<juce::String> {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return std::nullopt;
            }
            return juce::String::fromUTF8(argv[++i]);
        };
        auto integer = [&](std::optional<int>& target) {
            auto text = value();
            if (!text)
                return false;
            if (text->isEmpty() || !text->containsOnly("0123456789")) {
                error = arg + " needs a whole number, got \"" + *text + "\"";
                return false;
            }
            target = text->getIntValue();
            return true;
        };
        auto text = [&](std::optional<juce::String>& target) {
            target = value();
            return target.has_value();
        };
        auto number = [&](double& target, bool allowInfinity) {
            auto raw = value();
            if (!raw)
                return false;
            if (!parseDouble(*raw, target, allowInfinity)) {
                error = arg + " needs a number, got \"" + *raw + "\"";
                return false;
            }
            return true;
        };

        bool ok = true;
        if (arg == "--help" || arg == "-h") {
            std::fputs(usage, stdout);
            std::exit(0);
        } else if (arg == "--rate") {
            // A number that parses but is not positive leaves error empty; the general message
            // after the chain covers it.
            ok = number(options.sampleRate, false) && options.sampleRate > 0;
        } else if (arg == "--seconds") {
            ok = number(options.seconds, false) && options.seconds > 0;
        } else if (arg == "--block-sizes") {
            auto raw = value();
            ok = raw && parseNumberList(*raw, options.blockSizes);
            if (raw && !ok)
                error = "--block-sizes needs positive whole numbers separated by commas";
        } else if (arg == "--layouts") {
            auto raw = value();
            ok = raw.has_value();
            // The defaults are dropped before adding, so "--layouts mono" runs mono alone. An
            // argument with no items leaves the list empty and is refused below.
            options.layouts.clear();
            if (ok) {
                for (const auto& item : juce::StringArray::fromTokens(*raw, ",", "")) {
                    if (item == "mono" || item == "stereo") {
                        options.layouts.push_back(item);
                    } else {
                        error = "--layouts takes mono and stereo, got \"" + item + "\"";
                        ok = false;
                    }
                }
            }
            ok = ok && !options.layouts.empty();
        } else if (arg == "--expect-name") {
            ok = text(options.expectName);
        } else if (arg == "--expect-vendor") {
            ok = text(options.expectVendor);
        } else if (arg == "--expect-category") {
            ok = text(options.expectCategory);
        } else if (arg == "--expect-version") {
            ok = text(options.expectVersion);
        } else if (arg == "--expect-classes") {
            ok = integer(options.expectClasses);
        } else if (arg == "--expect-params") {
            ok = integer(options.expectParams);
        } else if (arg == "--expect-state-bytes") {
            ok = integer(options.expectStateBytes);
        } else if (arg == "--expect-class" || arg == "--expect-param") {
            auto raw = value();
            ok = raw.has_value();
            if (ok)
                (arg == "--expect-class" ? options.expectClassRows : options.expectParamRows).push_back(*raw);
        } else if (arg == "--expect-tail") {
            double tail = 0;
            ok = number(tail, true);
            options.expectTail = tail;
        } else if (arg == "--open-editor") {
            double seconds = 0;
            ok = number(seconds, false) && seconds > 0;
            options.editorSeconds = seconds;
        } else if (arg.startsWith("-")) {
            error = "unknown option " + arg;
            ok = false;
        } else if (options.bundle.isEmpty()) {
            options.bundle = arg;
        } else {
            error = "only one bundle may be given";
            ok = false;
        }
        if (!ok) {
            // The lambdas and branches above may have set a more exact message, which is kept.
            if (error.isEmpty())
                error = "bad value for " + arg;
            return std::nullopt;
        }
    }
    if (options.bundle.isEmpty()) {
        error = "no bundle given";
        return std::nullopt;
    }
    return options;
}

juce::String textAt(juce::AudioProcessorParameter& parameter, float value) { return parameter.getText(value, 1024); }

// VST3's step count: 0 for a continuous parameter.
int stepCount(juce::AudioProcessorParameter& parameter)
{
    // JUCE reports the number of positions, or its default count for a continuous parameter; VST3
    // counts the steps between positions. A switch with 2 positions gives 1, a choice of 5 gives
    // 4.
    const int steps = parameter.getNumSteps();
    return steps == juce::AudioProcessor::getDefaultNumParameterSteps() ? 0 : steps - 1;
}

using ParameterFlags = std::map<uint32_t, int32_t>;

// The flags are keyed by VST3 parameter ID, not by index. JUCE gives the ID as decimal text, read
// through 64 bits because an ID such as 3000000000 does not fit a signed 32-bit integer. A
// parameter that is not a hosted one and an ID without flags both give an empty result.
std::optional<int32_t> flagsOf(const ParameterFlags& flags, juce::AudioProcessorParameter& parameter)
{
    if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*>(&parameter)) {
        const auto found = flags.find(static_cast<uint32_t>(hosted->getParameterID().getLargeIntValue()));
        if (found != flags.end())
            return found->second;
    }
    return std::nullopt;
}

// What a host automates: automatable parameters that are neither hidden, read
// only nor a program change (which selects stored settings and is no part of a
// state).
bool hostAutomates(const ParameterFlags& flags, juce::AudioProcessorParameter& parameter)
{
    constexpr int32_t excluded = vlpeer::readOnlyFlag | vlpeer::hiddenFlag | vlpeer::programChangeFlag;
    // Unknown flags count as none set, so such a parameter is judged by isAutomatable alone.
    return parameter.isAutomatable() && (flagsOf(flags, parameter).value_or(0) & excluded) == 0;
}

// The order of the fields is the interface: it must agree with the heading that run prints and
// with the usage text of --expect-param, since expectRow compares by position. Default, 0 and 1
// are normalised values shown as the plug-in's own text. Unknown flags print as "?".
juce::StringArray parameterRows(juce::AudioPluginInstance& instance, const ParameterFlags& flags)
{
    juce::StringArray rows;
    const auto* bypass = instance.getBypassParameter();
    for (auto* parameter : instance.getParameters()) {
        juce::StringArray fields;
        fields.add(juce::String(parameter->getParameterIndex()));
        fields.add(parameter->getName(1024));
        fields.add(parameter->getLabel());
        fields.add(textAt(*parameter, parameter->getDefaultValue()));
        fields.add(textAt(*parameter, 0.0f));
        fields.add(textAt(*parameter, 1.0f));
        fields.add(juce::String(stepCount(*parameter)));
        fields.add(parameter->isAutomatable() ? "1" : "0");
        fields.add(parameter == bypass ? "1" : "0");
        const auto f = flagsOf(flags, *parameter);
        fields.add(f ? "0x" + juce::String::toHexString(*f) : juce::String("?"));
        rows.add(fields.joinIntoString(fieldSeparator));
    }
    return rows;
}

// The value parameter `index` takes before block `block`: a slow sweep over the
// whole range, phase-shifted per parameter; stepped parameters stay on their steps.
float automationValue(juce::AudioProcessorParameter& parameter, int index, int block)
{
    // One sweep takes 1 / 0.013, about 77 blocks, whatever the block size. The index term moves
    // each parameter to another point of the sweep, so they do not all move together.
    const double phase = 2.0 * juce::MathConstants<double>::pi * (block * 0.013 + index * 0.37);
    double value = 0.5 + 0.49 * std::sin(phase);
    // Rounds to the nearest step: in block 0, parameter 0 has the value 0.5, which 3 steps turn
    // into round(1.5) / 3, about 0.667. Without this, a stepped parameter could be sent a value
    // between its positions.
    if (const int steps = stepCount(parameter); steps > 0)
        value = std::round(value * steps) / steps;
    return static_cast<float>(value);
}

// A tone with noise whose level alternates every quarter second between -12
// and -60 dBFS, so that dynamics processors open and close.
float testSignal(int64_t sample, int channel, double sampleRate, juce::Random& noise)
{
    // At 48,000 Hz a quarter second is 12,000 samples: samples 0 to 11,999 are loud, the next
    // 12,000 quiet. It depends on the position in the run, not in the block, so the level pattern
    // is the same for every block size.
    const bool loud = (static_cast<int64_t>(sample / (0.25 * sampleRate)) % 2) == 0;
    const float level = loud ? 0.2512f : 0.001f;
    // Channel 0 gets 440 Hz and channel 1 gets 550 Hz, so the two sides of a stereo run differ.
    // Half tone and half noise keep the sum within the level.
    const double tone = std::sin(2.0 * juce::MathConstants<double>::pi * (440.0 + 110.0 * channel) *
                                 static_cast<double>(sample) / sampleRate);
    return level * static_cast<float>(0.5 * tone + 0.5 * (noise.nextFloat() * 2.0f - 1.0f));
}

double decibels(double amplitude)
{
    // Silence has no finite level and is shown as minus infinity; an amplitude of 0.5 gives about
    // -6.0.
    return amplitude > 0 ? 20.0 * std::log10(amplitude) : -std::numeric_limits<double>::infinity();
}

// Runs one layout and block size from start to end: prepare, then for each block fill the input,
// set the parameters, process in place and check the output. A layout that cannot be prepared or a
// sample that is not finite is one failure and ends this run only; run goes on with the next
// combination. The parameters keep their last values, which the state check reads later.
void processRun(Checks& checks, juce::AudioPluginInstance& instance, const ParameterFlags& flags,
                const Options& options, const juce::String& layoutName, int blockSize)
{
    const auto channels = layoutName == "mono" ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::String error;
    if (!vlpeer::prepareWithLayout(instance, channels, options.sampleRate, blockSize, error)) {
        checks.fail(layoutName + ", block " + juce::String(blockSize) + ": " + error);
        return;
    }

    const int numChannels = channels.size();
    // The default 2 s at 48,000 Hz are 96,000 samples. Blocks of 512 make 188 calls, the last with
    // the remaining 256 samples, so a block shorter than the prepared size is tried too.
    const auto total = static_cast<int64_t>(std::llround(options.seconds * options.sampleRate));
    // JUCE processes in place and needs room for the larger of the input and output channel
    // counts, which may exceed the layout's own channels.
    juce::AudioBuffer<float> buffer(
        juce::jmax(numChannels, instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), blockSize);
    juce::MidiBuffer midi;
    // The fixed seed makes a repeated run with the same options feed the same input.
    juce::Random noise(1234);
    auto& parameters = instance.getParameters();
    double peak = 0, sumSquares = 0;
    int blocks = 0;

    for (int64_t start = 0; start < total; start += blockSize, ++blocks) {
        const int n = static_cast<int>(std::min<int64_t>(blockSize, total - start));
        // Gives the buffer the exact length of this block, since the plug-in takes the sample
        // count from it. The last flag keeps the memory already allocated when the block gets
        // shorter.
        buffer.setSize(buffer.getNumChannels(), n, false, false, true);
        // Channels beyond the layout are not filled below; clearing keeps the previous block's
        // output from becoming their input.
        buffer.clear();
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                buffer.setSample(c, i, testSignal(start + i, c, options.sampleRate, noise));
        // Set before the block is processed, so the new values apply to it. The block counter, not
        // the sample position, drives the sweep.
        for (int p = 0; p < parameters.size(); ++p)
            if (hostAutomates(flags, *parameters[p]))
                parameters[p]->setValue(automationValue(*parameters[p], p, blocks));

        instance.processBlock(buffer, midi);

        for (int c = 0; c < numChannels; ++c) {
            const float* out = buffer.getReadPointer(c);
            for (int i = 0; i < n; ++i) {
                // Checked before the sums, because a single NaN or infinity would spoil the RMS of
                // the whole run.
                if (!std::isfinite(out[i])) {
                    checks.fail(layoutName + ", block " + juce::String(blockSize) + ": output channel " +
                                juce::String(c) + " sample " + juce::String(start + i) + " is not finite");
                    return;
                }
                peak = std::max(peak, static_cast<double>(std::abs(out[i])));
                sumSquares += static_cast<double>(out[i]) * out[i];
            }
        }
    }
    const double rms = std::sqrt(sumSquares / (static_cast<double>(total) * numChannels));
    std::printf("process %s | block %d | %d blocks | peak %.1f dBFS | rms %.1f dBFS\n", layoutName.toRawUTF8(),
                blockSize, blocks, decibels(peak), decibels(rms));
}

struct StateParts {
    juce::MemoryBlock component, controller;
};

// JUCE wraps a VST3 state in its own binary form of an XML document, with the processor's and the
// controller's streams as encoded text in two children. A missing child leaves its part empty and
// still counts as success; only data that is not in this form gives false.
bool splitState(const juce::MemoryBlock& state, StateParts& parts)
{
    auto xml = juce::AudioProcessor::getXmlFromBinary(state.getData(), static_cast<int>(state.getSize()));
    if (xml == nullptr)
        return false;
    if (auto* child = xml->getChildByName("IComponent"))
        parts.component.fromBase64Encoding(child->getAllSubText());
    if (auto* child = xml->getChildByName("IEditController"))
        parts.controller.fromBase64Encoding(child->getAllSubText());
    return true;
}

// Saves the state, restores it into a second instance and saves again; the two results must agree
// byte for byte. The parameter values are then compared as well, since two equal states could both
// lack a value the host had sent. Call it after the processing runs, which move the parameters
// away from their defaults.
void checkStateRoundTrip(Checks& checks, juce::AudioPluginInstance& instance,
                         const juce::PluginDescription& description, const ParameterFlags& flags,
                         const Options& options)
{
    juce::MemoryBlock saved;
    instance.getStateInformation(saved);
    StateParts parts;
    if (!splitState(saved, parts)) {
        checks.fail("the saved state is not JUCE's VST3 state form");
        return;
    }
    std::printf("state %zu bytes | component %zu bytes | controller %zu bytes\n", saved.getSize(),
                parts.component.getSize(), parts.controller.getSize());
    // The expected size is that of the processor's own stream, not of JUCE's wrapping around it.
    if (options.expectStateBytes && parts.component.getSize() != static_cast<size_t>(*options.expectStateBytes))
        checks.fail("the processor's state stream has " + juce::String(parts.component.getSize()) +
                    " bytes, expected " + juce::String(*options.expectStateBytes));

    juce::String error;
    // A new instance is needed: restoring into the one that saved would pass even if the plug-in
    // ignored the state.
    auto fresh = vlpeer::createInstance(description, options.sampleRate, options.blockSizes.front(), error);
    if (fresh == nullptr) {
        checks.fail("second instance: " + error);
        return;
    }
    fresh->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    juce::MemoryBlock again;
    fresh->getStateInformation(again);
    if (again != saved) {
        size_t at = 0;
        const auto* a = static_cast<const uint8_t*>(saved.getData());
        const auto* b = static_cast<const uint8_t*>(again.getData());
        // Stops at the end of the shorter state, so when one is the beginning of the other the
        // reported place is the shorter one's size: 100 and 104 bytes with equal starts give byte
        // 100.
        while (at < saved.getSize() && at < again.getSize() && a[at] == b[at])
            ++at;
        checks.fail("the state saved after restoring differs from the state restored (" +
                    juce::String(saved.getSize()) + " and " + juce::String(again.getSize()) +
                    " bytes, first difference at byte " + juce::String(at) + ")");
    }

    // The values the host last sent must come back through the restored state.
    auto& before = instance.getParameters();
    auto& after = fresh->getParameters();
    // The values are compared by index, so the counts must agree before the loop may read both
    // lists.
    if (before.size() != after.size()) {
        checks.fail("a fresh instance has " + juce::String(after.size()) + " parameters, the first had " +
                    juce::String(before.size()));
        return;
    }
    for (int p = 0; p < before.size(); ++p) {
        // Parameters the runs did not set are left out, among them program changes, whose value
        // need not be in the state.
        if (!hostAutomates(flags, *before[p]))
            continue;
        const float sent = before[p]->getValue(), restored = after[p]->getValue();
        // Leaves room for rounding in the plug-in's stored form: 0.5 restored as 0.50005 passes,
        // as 0.5002 fails.
        if (std::abs(sent - restored) > 1e-4f)
            checks.fail("parameter " + juce::String(p) + " (" + before[p]->getName(1024) + ") was " +
                        juce::String(sent, 6) + " when saved and " + juce::String(restored, 6) + " after restoring");
    }
    std::printf("state round trip | %s\n", again == saved ? "identical" : "different");
}

// Goes through the checks in a fixed order: identity, factory classes, parameters, processing with
// the tail, state, then the editor. Only a failed load ends it early, since nothing can be checked
// without an instance; other failures are counted and decide the result at the end. The flags must
// be read before processing, because they select the parameters to automate.
int run(const Options& options)
{
    Checks checks;
    juce::String error;
    // Loading uses the largest requested size; each processing run then prepares the instance
    // again with its own.
    const int maxBlock = *std::max_element(options.blockSizes.begin(), options.blockSizes.end());
    auto loaded = vlpeer::loadPlugin(options.bundle, options.sampleRate, maxBlock, error);
    if (loaded.instance == nullptr) {
        checks.fail("loading " + options.bundle + ": " + error);
        return 1;
    }
    auto& instance = *loaded.instance;
    const auto& description = loaded.description;

    std::printf("bundle %s\n", options.bundle.toRawUTF8());
    std::printf("name %s\nvendor %s\ncategory %s\nversion %s\n", description.name.toRawUTF8(),
                description.manufacturerName.toRawUTF8(), description.category.toRawUTF8(),
                description.version.toRawUTF8());
    checks.expectText("the class name", options.expectName, description.name);
    checks.expectText("the vendor", options.expectVendor, description.manufacturerName);
    checks.expectText("the category", options.expectCategory, description.category);
    checks.expectText("the version", options.expectVersion, description.version);
    if (instance.getName() != description.name)
        checks.fail("the instance is named \"" + instance.getName() + "\", its class \"" + description.name + "\"");

    std::vector<vlpeer::FactoryClass> classes;
    if (!vlpeer::readFactoryClasses(options.bundle, classes, error))
        checks.fail("reading the factory: " + error);
    juce::StringArray classRows;
    for (size_t i = 0; i < classes.size(); ++i) {
        const auto& c = classes[i];
        classRows.add(juce::StringArray{juce::String(static_cast<int>(i)), c.category, c.name, c.subCategories,
                                        c.version, c.sdkVersion}
                          .joinIntoString(fieldSeparator));
    }
    std::printf("classes %zu\n", classes.size());
    for (const auto& row : classRows)
        std::printf("class %s\n", row.toRawUTF8());
    if (options.expectClasses && static_cast<int>(classes.size()) != *options.expectClasses)
        checks.fail("the factory has " + juce::String(static_cast<int>(classes.size())) + " classes, expected " +
                    juce::String(*options.expectClasses));
    for (const auto& row : options.expectClassRows)
        expectRow(checks, "class", row, classRows);

    ParameterFlags flags;
    if (!vlpeer::readParameterFlags(options.bundle, flags, error))
        checks.fail("reading the parameter flags: " + error);
    const auto rows = parameterRows(instance, flags);
    std::printf("params %d\n", rows.size());
    std::printf("# param index | name | units | default | at 0 | at 1 | steps | automatable | bypass | flags\n");
    for (const auto& row : rows)
        std::printf("param %s\n", row.toRawUTF8());
    if (options.expectParams && rows.size() != *options.expectParams)
        checks.fail("the plug-in has " + juce::String(rows.size()) + " parameters, expected " +
                    juce::String(*options.expectParams));
    for (const auto& row : options.expectParamRows)
        expectRow(checks, "param", row, rows);
    std::fflush(stdout);

    // The tail is reported once, after the first run that leaves the instance with a sample rate,
    // because a tail in seconds may depend on the rate.
    bool tailShown = false;
    for (const auto& layout : options.layouts)
        for (int blockSize : options.blockSizes) {
            processRun(checks, instance, flags, options, layout, blockSize);
            if (!tailShown && instance.getSampleRate() > 0) {
                tailShown = true;
                const double tail = instance.getTailLengthSeconds();
                std::printf("tail %g s\n", tail);
                if (options.expectTail) {
                    // Infinity needs its own branch, as infinity minus infinity is NaN and would
                    // never match. Finite tails may differ by one sample, about 0.00002 s at
                    // 48,000 Hz.
                    const bool match = std::isinf(*options.expectTail)
                        ? std::isinf(tail)
                        : std::abs(tail - *options.expectTail) <= 1.0 / options.sampleRate;
                    if (!match)
                        checks.fail("the tail is " + juce::String(tail) + " s, expected " +
                                    juce::String(*options.expectTail) + " s");
                }
            }
            std::fflush(stdout);
        }
    instance.releaseResources();

    // Runs after processing, so the state holds the last automated values, and before the editor,
    // where a click could change them.
    checkStateRoundTrip(checks, instance, description, flags, options);
    std::fflush(stdout);

    if (options.editorSeconds) {
        if (!vlpeer::showEditorWindow(instance, *options.editorSeconds, error))
            checks.fail("editor: " + error);
    }

    if (checks.count() > 0) {
        std::fprintf(stderr, "%s: %d check(s) failed\n", options.bundle.toRawUTF8(), checks.count());
        return 1;
    }
    std::printf("ok\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    juce::String error;
    // Parsed before JUCE's GUI side is started, so a usage error or the help text needs no display
    // or message manager.
    const auto options = parseOptions(argc, argv, error);
    if (!options) {
        std::fprintf(stderr, "vl-peer-host: %s\n%s", error.toRawUTF8(), usage);
        return 2;
    }
    // Must outlive everything run creates: the instances, windows and timers need the message
    // manager it sets up and shuts down again at the end of main.
    juce::ScopedJuceInitialiser_GUI juce;
    return run(*options);
}
