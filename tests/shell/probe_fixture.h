/*
 * Gives each test a freshly loaded and initialised probe bundle, with the host-side buffers and
 * parameter queue for one block at a time. A test that needs audio calls plugin->start, then
 * processBlock, and reads the result from data and savedValue. The buffers are reused, so results
 * last only until the next block is prepared.
 */
#pragma once
#include "test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace vl::test {

class ProbeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        plugin = Plugin::load(PROBE_BUNDLE, error);
        ASSERT_TRUE(plugin) << error;
        ASSERT_TRUE(plugin->initialize());
    }

    // Processes one block of a ramp input (sample i of channel c = (i + 1) / 1000 * (c + 1)).
    Steinberg::tresult processBlock(int channels, int samples, const std::vector<Point>& points = {})
    {
        data.prepare(channels, samples);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < samples; ++i)
                data.inputChannel(c)[i] = static_cast<float>((i + 1) / 1000.0 * (c + 1));
        // Without this, points of the previous block would be applied again.
        changes.clearQueue();
        addPoints(changes, points);
        data.inputParameterChanges = &changes;
        return plugin->processor->process(data);
    }

    double savedValue(int id)
    {
        const auto bytes = plugin->saveState();
        double v = NAN;
        // Value id sits at byte 8 + 8 x id; a stream too short for it yields NaN, which fails an
        // equality check.
        if (bytes.size() >= 8u + 8u * (id + 1))
            std::memcpy(&v, bytes.data() + 8 + 8 * id, 8);
        return v;
    }

    std::unique_ptr<Plugin> plugin;
    Steinberg::Vst::HostProcessData data;
    Steinberg::Vst::ParameterChanges changes{8};
};

} // namespace vl::test
