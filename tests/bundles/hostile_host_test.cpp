// Every bundle called as a careless or hostile host might call it: indices and
// ids that do not exist, values that are not numbers or lie far outside 0..1,
// texts that are no numbers, missing pointers. Each call answers with a result
// code; none may throw or read outside its tables.
#include "test_host.h"

#include "pluginterfaces/base/ustring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Initializes each bundle in turn and calls its controller, component and processor with arguments
// outside what they offer. The fixture checks the parameter count from the table before a test
// body runs; the tests then use it as the bound for ids that exist and as the first id or index
// that does not. Where a refused call could still have written a value, the test reads that value
// back. Valid calls at the edge, such as the last parameter index, show that the refusals do not
// reach too far.
struct Bundle {
    const char* name;
    int32 parameterCount;
};

const Bundle bundles[] = {
    {"VL Six Band EQ", 27}, {"VL Compressor", 7}, {"VL Gate", 7},
    {"VL Vocal Reverb", 7}, {"VL De-Esser", 7},   {"VL Vocal Delay", 8},
};

// GoogleTest finds this by the argument's type and prints the name in place of the raw bytes of
// the struct.
void PrintTo(const Bundle& bundle, std::ostream* out) { *out << bundle.name; }

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Normalized values a host should never send; the finite ones read as the nearest end of 0..1.
const double hostileValues[] = {nan,
                                inf,
                                -inf,
                                -1.0,
                                -1e300,
                                2.0,
                                1e300,
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::denorm_min(),
                                -0.0};

// The cast is needed because UString takes a non-const pointer; the text is only read here.
std::string ascii(const char16* s)
{
    char text[128];
    UString(const_cast<char16*>(s), 128).toAscii(text, 128);
    return text;
}

// Widens char by char, which is right for ASCII only. The added zero ends the text, so its length
// in units is size() - 1.
std::vector<char16> utf16(const std::string& text)
{
    std::vector<char16> s(text.begin(), text.end());
    s.push_back(0);
    return s;
}

class HostileHost : public ::testing::TestWithParam<Bundle>
{
protected:
    void SetUp() override
    {
        std::string error;
        plugin = vl::test::Plugin::load(vl::test::bundlePath(GetParam().name), error);
        ASSERT_TRUE(plugin) << GetParam().name << " did not load: " << error;
        ASSERT_TRUE(plugin->initialize());
        controller = plugin->controller;
        ASSERT_EQ(controller->getParameterCount(), GetParam().parameterCount);
    }

    // Also expects success, so it is meant for ids that exist and values that are finite.
    std::string shown(ParamID id, double normalized)
    {
        String128 text{};
        EXPECT_EQ(controller->getParamStringByValue(id, normalized, text), kResultOk);
        return ascii(text);
    }

    std::unique_ptr<vl::test::Plugin> plugin;
    // Borrowed from plugin and valid only as long as it lives.
    IEditController* controller = nullptr;
};

TEST_P(HostileHost, ParameterInfoOutsideTheListIsRefused)
{
    const int32 count = GetParam().parameterCount;
    for (int32 index : {-1, std::numeric_limits<int32>::min(), count, count + 1, std::numeric_limits<int32>::max()}) {
        ParameterInfo info{};
        // Starts as success, so a call that throws before giving a result also fails the
        // comparison below.
        tresult result = kResultOk;
        EXPECT_NO_THROW(result = controller->getParameterInfo(index, info)) << "index " << index;
        EXPECT_EQ(result, kInvalidArgument) << "index " << index;
    }
    ParameterInfo last{};
    EXPECT_EQ(controller->getParameterInfo(count - 1, last), kResultOk);
}

TEST_P(HostileHost, EveryParameterTakesHostileValues)
{
    for (ParamID id = 0; id < static_cast<ParamID>(GetParam().parameterCount); ++id) {
        // Put back at the end of every round, so each hostile value meets the same starting point
        // and a refused one can be compared with it.
        const double before = controller->getParamNormalized(id);
        for (double v : hostileValues) {
            SCOPED_TRACE(testing::Message() << "id " << id << ", value " << v);
            // The value a forgiving call should act on: -1e300 becomes 0, infinity becomes 1, and
            // the smallest denormal stays as it is. NaN has no nearest end and is kept.
            const double nearest = std::isnan(v) ? v : std::clamp(v, 0.0, 1.0);

            String128 text{};
            tresult result = kResultOk;
            EXPECT_NO_THROW(result = controller->getParamStringByValue(id, v, text));
            // The display is stricter than the two calls that follow: it refuses infinities, while
            // normalizedParamToPlain and setParamNormalized take them as the ends of the range.
            if (std::isfinite(v)) {
                EXPECT_EQ(result, kResultOk);
                EXPECT_EQ(ascii(text), shown(id, nearest));
            } else {
                EXPECT_EQ(result, kInvalidArgument);
            }

            // This call has no result code to refuse with, so NaN must come out as NaN rather than
            // as a plausible number.
            double plain = 0;
            EXPECT_NO_THROW(plain = controller->normalizedParamToPlain(id, v));
            if (std::isnan(v)) {
                EXPECT_TRUE(std::isnan(plain));
            } else {
                EXPECT_EQ(plain, controller->normalizedParamToPlain(id, nearest));
            }

            // The value is a plain one here and the ranges differ by parameter, so the test asks
            // only that finite input gives finite output.
            double normalized = 0;
            EXPECT_NO_THROW(normalized = controller->plainParamToNormalized(id, v));
            if (std::isfinite(v)) {
                EXPECT_TRUE(std::isfinite(normalized));
            }

            // Whatever is stored must be a number in 0..1: NaN is refused and leaves the old
            // value, everything else is stored as its nearest value.
            EXPECT_NO_THROW(result = controller->setParamNormalized(id, v));
            if (std::isnan(v)) {
                EXPECT_EQ(result, kInvalidArgument);
                EXPECT_EQ(controller->getParamNormalized(id), before);
            } else {
                EXPECT_EQ(result, kResultOk);
                EXPECT_EQ(controller->getParamNormalized(id), nearest);
            }
            controller->setParamNormalized(id, before);
        }
    }
}

TEST_P(HostileHost, TextsThatAreNoValuesAreRefusedOrClamped)
{
    // Whether a text is accepted depends on the parameter: "Bell" and "1/16" are list entries of
    // one parameter and meaningless to another. The loop therefore allows both answers and checks
    // the rule that belongs to each.
    std::vector<std::vector<char16>> texts;
    for (const char* t : {"", "nan", "-nan", "inf", "-inf", "1e999", "-1e999", "-5", "99999", "abc", "Bell", "1/16"})
        texts.push_back(utf16(t));
    // The longest text that fits a String128, 127 units and the closing zero.
    texts.push_back(utf16(std::string(127, '9')));
    texts.push_back({0xD800, u'1', 0}); // a lone surrogate: no UTF-16 text at all
    for (ParamID id = 0; id < static_cast<ParamID>(GetParam().parameterCount); ++id) {
        for (auto& text : texts) {
            SCOPED_TRACE(testing::Message() << "id " << id << ", text of " << text.size() - 1 << " units");
            // Lies outside 0..1, so a success that forgot to write and a refusal that did write
            // both show.
            double value = -7;
            tresult result = kResultOk;
            EXPECT_NO_THROW(result = controller->getParamValueByString(id, text.data(), value));
            if (result == kResultOk) {
                EXPECT_TRUE(value >= 0.0 && value <= 1.0) << value;
            } else {
                EXPECT_EQ(value, -7) << "a refused text changes nothing";
            }
        }
        double value = 0;
        EXPECT_EQ(controller->getParamValueByString(id, nullptr, value), kInvalidArgument);
        EXPECT_EQ(controller->getParamStringByValue(id, 0.5, nullptr), kInvalidArgument);
    }
}

TEST_P(HostileHost, UnknownIdsKeepTheSdkAnswers)
{
    const auto count = static_cast<ParamID>(GetParam().parameterCount);
    // Ids run from 0 to count - 1, so count is the first unknown one. Unknown ids answer
    // kResultFalse, unlike a bad value for a known id, which gives kInvalidArgument; conversions
    // hand their input back.
    for (ParamID id : {count, count + 100, ParamID(0x7FFFFFFF), ParamID(0xFFFFFFFF)}) {
        SCOPED_TRACE(testing::Message() << "id " << id);
        String128 text{};
        auto hello = utf16("0.5");
        double value = 0;
        EXPECT_EQ(controller->getParamStringByValue(id, 0.5, text), kResultFalse);
        EXPECT_EQ(controller->getParamValueByString(id, hello.data(), value), kResultFalse);
        EXPECT_EQ(controller->normalizedParamToPlain(id, 0.3), 0.3);
        EXPECT_EQ(controller->plainParamToNormalized(id, 0.3), 0.3);
        EXPECT_EQ(controller->getParamNormalized(id), 0.0);
        EXPECT_EQ(controller->setParamNormalized(id, 0.5), kResultFalse);
    }
}

TEST_P(HostileHost, BusesAndRoutingOutsideTheirListsAreRefused)
{
    IComponent* component = plugin->component;
    // Index 0 is left out because it exists for some of these combinations; the valid audio input
    // is checked at the end. getBusArrangement takes no media type and is simply repeated for
    // each.
    for (MediaType type : {MediaType(kAudio), MediaType(kEvent), MediaType(7), MediaType(-1)})
        for (BusDirection dir : {BusDirection(kInput), BusDirection(kOutput), BusDirection(5)})
            for (int32 index : {-1, 1, 2, std::numeric_limits<int32>::min(), std::numeric_limits<int32>::max()}) {
                SCOPED_TRACE(testing::Message() << "type " << type << ", direction " << dir << ", index " << index);
                BusInfo info{};
                tresult result = kResultOk;
                EXPECT_NO_THROW(result = component->getBusInfo(type, dir, index, info));
                EXPECT_EQ(result, kInvalidArgument);
                EXPECT_NO_THROW(result = component->activateBus(type, dir, index, true));
                EXPECT_EQ(result, kInvalidArgument);
                SpeakerArrangement arrangement = 0;
                EXPECT_NO_THROW(result = plugin->processor->getBusArrangement(dir, index, arrangement));
                EXPECT_EQ(result, kInvalidArgument);
            }
    // Bus 0 is in the list on purpose: routing is not answered even for a bus that exists. Any
    // code but kResultOk will do.
    for (int32 bus : {-1, 0, 1, std::numeric_limits<int32>::max()}) {
        RoutingInfo in{kAudio, bus, -1};
        RoutingInfo out{};
        tresult result = kResultOk;
        EXPECT_NO_THROW(result = component->getRoutingInfo(in, out));
        EXPECT_NE(result, kResultOk) << "bus " << bus;
    }
    BusInfo input{};
    EXPECT_EQ(component->getBusInfo(kAudio, kInput, 0, input), kResultOk);
    EXPECT_EQ(component->getBusCount(MediaType(7), kInput), 0);
}

TEST_P(HostileHost, ProcessorCallsWithMissingPointersAreRefused)
{
    SpeakerArrangement stereo = SpeakerArr::kStereo;
    // Each call breaks one rule at a time where it can: no arrays at all, a negative count with
    // valid arrays, then only the outputs missing.
    EXPECT_EQ(plugin->processor->setBusArrangements(nullptr, 1, nullptr, 1), kResultFalse);
    EXPECT_EQ(plugin->processor->setBusArrangements(&stereo, -1, &stereo, 1), kResultFalse);
    EXPECT_EQ(plugin->processor->setBusArrangements(&stereo, 1, nullptr, 1), kResultFalse);
    EXPECT_EQ(plugin->component->setState(nullptr), kResultFalse);
    EXPECT_EQ(plugin->component->getState(nullptr), kInvalidArgument);
    EXPECT_EQ(controller->setComponentState(nullptr), kResultFalse);
    // A NaN rate compares false with every limit, so a test such as "rate below the minimum" alone
    // would let it through.
    ProcessSetup setup{kRealtime, kSample32, 256, nan};
    EXPECT_EQ(plugin->processor->setupProcessing(setup), kResultFalse);
}

// GoogleTest accepts only letters, digits and underscores in these names. The first three
// characters, "VL ", are skipped and the rest filtered, so "VL De-Esser" becomes DeEsser. The cast
// keeps isalnum defined for negative chars.
std::string testName(const testing::TestParamInfo<Bundle>& info)
{
    std::string name = info.param.name + 3;
    std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
    return name;
}

INSTANTIATE_TEST_SUITE_P(Suite, HostileHost, ::testing::ValuesIn(bundles), testName);

} // namespace
