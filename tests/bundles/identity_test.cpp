// Each bundle, as a host sees it: the factory, the two class records, the
// processor's bus, rate and tail rules, and its state stream's head.
#include "test_host.h"

#include "pluginterfaces/base/ustring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>

#include <filesystem>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Holds what a host can learn about each bundle and compares it with the loaded plug-in. The
// fixture only loads the bundle, which is enough to read the factory; the test of rates, tail and
// state initializes and starts it itself. Class ids are written as four words and turned into
// bytes before comparing. The stream size follows from the parameter count, 8 bytes of head and 8
// per value, so 7, 8 and 27 parameters give 64, 72 and 224 bytes.
struct Identity {
    const char* name;
    const char* subcategories;
    std::uint32_t processorWords[4];
    std::uint32_t controllerWords[4];
    int parameterCount;
    std::uint32_t magic;
    std::uint32_t version;
    std::size_t stateBytes;
    double tailSeconds; // < 0: infinite
    double maxSampleRate; // 0: none
};

// One row per plug-in, kept as the table it is.
// clang-format off
const Identity identities[] = {
    {"VL Six Band EQ", "Fx|EQ", {0x62DF1B35, 0xD5314DE3, 0xAFE236F2, 0x71E6AD93},
     {0xA7B0C8E1, 0x3A734AD2, 0x8F9B6B24, 0x234C0DA5}, 27, 0x564C3651, 3, 224, -1, 0},
    {"VL Compressor", "Fx|Dynamics", {0x8B153A42, 0x47954A6E, 0xAD902D1F, 0x410A3B68},
     {0x6A0946D7, 0x32404F2A, 0xBC10D9F2, 0xE2D3810B}, 7, 0x564C4350, 1, 64, 0, 0},
    {"VL Gate", "Fx|Dynamics", {0xF0A423D9, 0x51B14E20, 0xA9F623BC, 0x78D0456E},
     {0xE1B239A6, 0x827D40C5, 0xB076F192, 0x3C64A8DE}, 7, 0x564C4754, 1, 64, 0, 0},
    {"VL Vocal Reverb", "Fx|Reverb", {0x4E97C2A1, 0x61F54B30, 0xA78209DE, 0xD3B4186C},
     {0xB7821F5A, 0x3CD84E96, 0x9A021B47, 0x65EF308D}, 7, 0x564C5256, 1, 64, 20, 384000},
    {"VL De-Esser", "Fx|Dynamics", {0x349D51AC, 0x7E604B82, 0xAB190F43, 0x8256DE07},
     {0x749A0E15, 0xD6F74C39, 0x8032B5EA, 0x129FC468}, 7, 0x564C4453, 1, 64, 0, 0},
    {"VL Vocal Delay", "Fx|Delay", {0x58A7C21D, 0xE9404F63, 0xA5B63D81, 0xFC20749E},
     {0xA7831DC2, 0xB4E64709, 0x8FA53C16, 0xD2E90175}, 8, 0x564C444C, 1, 72, 140, 384000},
};
// clang-format on

void PrintTo(const Identity& identity, std::ostream* out) { *out << identity.name; }

// Writes each word with its highest byte first, whatever the machine's own order: 0x62DF1B35
// becomes 62 DF 1B 35. Four words give the 16 bytes of a class id.
std::vector<std::uint8_t> bytesOf(const std::uint32_t (&words)[4])
{
    std::vector<std::uint8_t> bytes;
    for (std::uint32_t w : words)
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(w >> shift));
    return bytes;
}

class BundleIdentity : public ::testing::TestWithParam<Identity>
{
protected:
    void SetUp() override
    {
        path = vl::test::bundlePath(GetParam().name);
        std::string error;
        plugin = vl::test::Plugin::load(path, error);
        ASSERT_TRUE(plugin) << error;
    }
    // Kept because one test opens the same binary a second time.
    std::string path;
    std::unique_ptr<vl::test::Plugin> plugin;
};

} // namespace

TEST_P(BundleIdentity, FactoryAndClassRecords)
{
    const Identity& id = GetParam();
    IPluginFactory* factory = plugin->factory();
    PFactoryInfo info;
    ASSERT_EQ(factory->getFactoryInfo(&info), kResultOk);
    EXPECT_STREQ(info.vendor, "Norbrook");
    EXPECT_STREQ(info.email, "");
    EXPECT_EQ(info.flags, 16);
    // Fatal, because the records are then read by position: 0 is the processor and 1 the
    // controller.
    ASSERT_EQ(factory->countClasses(), 2);

    // Asks the factory for the newer interface and is empty if it has none, hence the check before
    // use.
    FUnknownPtr<IPluginFactory2> factory2(factory);
    ASSERT_TRUE(factory2);
    PClassInfo2 processor, controller;
    ASSERT_EQ(factory2->getClassInfo2(0, &processor), kResultOk);
    ASSERT_EQ(factory2->getClassInfo2(1, &controller), kResultOk);
    EXPECT_STREQ(processor.category, "Audio Module Class");
    EXPECT_STREQ(controller.category, "Component Controller Class");
    EXPECT_STREQ(processor.name, id.name);
    EXPECT_EQ(std::string(controller.name), std::string(id.name) + " Controller");
    EXPECT_STREQ(processor.subCategories, id.subcategories);
    EXPECT_STREQ(controller.subCategories, "");
    for (const PClassInfo2* c : {&processor, &controller}) {
        EXPECT_EQ(c->cardinality, 0x7FFFFFFF);
        EXPECT_EQ(c->classFlags, 0u);
        EXPECT_STREQ(c->version, "0.1.0");
        EXPECT_STREQ(c->sdkVersion, "VST 3.8.1");
        EXPECT_STREQ(c->vendor, "");
    }
    const auto processorBytes = bytesOf(id.processorWords);
    const auto controllerBytes = bytesOf(id.controllerWords);
    // Class ids are 16 raw bytes without an end mark, so they are compared as memory, not as
    // strings.
    EXPECT_EQ(0, std::memcmp(processor.cid, processorBytes.data(), 16));
    EXPECT_EQ(0, std::memcmp(controller.cid, controllerBytes.data(), 16));

    // A host creates the controller from the id the processor names, so it must match the one in
    // the factory's record.
    TUID asked;
    ASSERT_EQ(plugin->component->getControllerClassId(asked), kResultOk);
    EXPECT_EQ(0, std::memcmp(asked, controllerBytes.data(), 16));

    FUnknownPtr<IPluginFactory3> factory3(factory);
    ASSERT_TRUE(factory3);
    PClassInfoW wide;
    // The wide record must carry the same name as the narrow one, which is plain ASCII and can be
    // widened char by char.
    ASSERT_EQ(factory3->getClassInfoUnicode(1, &wide), kResultOk);
    EXPECT_EQ(std::u16string(wide.name),
              std::u16string(controller.name, controller.name + std::strlen(controller.name)));
}

TEST_P(BundleIdentity, SecondFactoryCallReturnsTheSameObjectWithAReference)
{
    using FactoryFunction = IPluginFactory* (*)();
    // RTLD_NOLOAD gives a handle only if the binary is already loaded, so this cannot bring in a
    // second copy with a factory of its own. It still counts as an open and needs the dlclose at
    // the end.
    void* handle = dlopen(VST3::Hosting::Module::sharedObjectPath(path).c_str(), RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_TRUE(handle);
    auto get = reinterpret_cast<FactoryFunction>(dlsym(handle, "GetPluginFactory"));
    ASSERT_TRUE(get);
    IPluginFactory* again = get();
    EXPECT_EQ(again, plugin->factory());
    // addRef/release report the count: one for the module's hold, one for ours.
    EXPECT_EQ(again->addRef(), 3u);
    // Gives back the reference from addRef and then the one from get(), so the module's own hold
    // is left as it was.
    again->release();
    again->release();
    dlclose(handle);
}

TEST_P(BundleIdentity, RatesTailAndStateHead)
{
    const Identity& id = GetParam();
    ASSERT_TRUE(plugin->initialize());
    ProcessSetup low{kRealtime, kSample32, 512, 7999};
    EXPECT_EQ(plugin->processor->setupProcessing(low), kResultFalse);
    ProcessSetup top{kRealtime, kSample32, 512, 384000};
    EXPECT_EQ(plugin->processor->setupProcessing(top), kResultOk);
    ProcessSetup above{kRealtime, kSample32, 512, 384001};
    // 384000 is accepted by every bundle. One step above, only those with a maximum in the table
    // refuse.
    EXPECT_EQ(plugin->processor->setupProcessing(above), id.maxSampleRate > 0 ? kResultFalse : kResultOk);
    // Comes after the setup calls above because the tail is counted in samples at this rate: 20
    // seconds give 20 * 48000 = 960000. An infinite tail is reported as the largest 32-bit value.
    ASSERT_TRUE(plugin->start(48000, 2, 512));
    if (id.tailSeconds < 0)
        EXPECT_EQ(plugin->processor->getTailSamples(), 0xFFFFFFFFu);
    else
        EXPECT_EQ(plugin->processor->getTailSamples(), static_cast<uint32>(id.tailSeconds * 48000));

    const auto state = plugin->saveState();
    // Fatal, so the head is copied only from a stream known to be long enough.
    ASSERT_EQ(state.size(), id.stateBytes);
    std::uint32_t magic, version;
    std::memcpy(&magic, state.data(), 4);
    std::memcpy(&version, state.data() + 4, 4);
    EXPECT_EQ(magic, id.magic);
    EXPECT_EQ(version, id.version);
    EXPECT_EQ(plugin->controller->getParameterCount(), id.parameterCount);
}

INSTANTIATE_TEST_SUITE_P(Suite, BundleIdentity, ::testing::ValuesIn(identities), [](const auto& instance) {
    std::string name = instance.param.name + 3;
    std::erase_if(name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); });
    return name;
});
