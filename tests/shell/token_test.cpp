// In a freshly loaded module the first processor is registered under token 1,
// the next under 2 even when the first is gone. The tokens are seen where a
// host sees them: in the link message the processor sends on connection.
#include "test_host.h"

#include <gtest/gtest.h>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

class TokenPeer : public IConnectionPoint
{
public:
    tresult PLUGIN_API connect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify(IMessage* message) override
    {
        message->getAttributes()->getInt("token", token);
        return kResultOk;
    }
    tresult PLUGIN_API queryInterface(const TUID, void**) override { return kNoInterface; }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    int64 token = -1;
};

int64 tokenOf(IComponent* component)
{
    TokenPeer peer;
    FUnknownPtr<IConnectionPoint> point(component);
    point->connect(&peer);
    point->disconnect(&peer);
    return peer.token;
}

} // namespace

TEST(FreshModule, TokensStartAtOneAndAreNeverReused)
{
    std::string error;
    auto module = VST3::Hosting::Module::create(PROBE_BUNDLE, error);
    ASSERT_TRUE(module) << error;
    IPluginFactory* factory = module->getFactory();
    PClassInfo info;
    ASSERT_EQ(factory->getClassInfo(0, &info), kResultOk);
    auto create = [&] {
        IComponent* component = nullptr;
        factory->createInstance(info.cid, IComponent::iid, reinterpret_cast<void**>(&component));
        component->initialize(vl::test::hostContext());
        return owned(component);
    };
    auto first = create();
    EXPECT_EQ(tokenOf(first), 1);
    first->terminate();
    first = nullptr;
    auto second = create();
    EXPECT_EQ(tokenOf(second), 2);
    second->terminate();
}
