#pragma once
// The compressor's and the gate's editors under test: the opened editor with its
// graph view, and a real processor whose meter record feeds it.
#include "editor_fixture.h"
#include "test_host.h"

#include "shell/editor/dynamics_graph.h"

#include <gtest/gtest.h>

#include <vector>

namespace editor_test {

template <class Plugin>
struct DynamicsView : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(e.open());
        graph = e.template findView<vl::shell::DynamicsGraph<Plugin>>();
        ASSERT_NE(graph, nullptr) << "the editor holds no " << Plugin::graphViewName;
    }
    std::vector<Edit>& edits() { return e.recorder->edits; }

    PluginEditor<Plugin> e;
    vl::shell::DynamicsGraph<Plugin>* graph = nullptr;
};

// A processor set up at 48 kHz, active, with its meter record handed to the
// controller as the meter link does when both halves share a process.
template <class Processor, class Plugin>
class MeteredProcessor
{
public:
    explicit MeteredProcessor(PluginEditor<Plugin>& editor) : processor(Steinberg::owned(new Processor))
    {
        processor->initialize(vl::test::hostContext());
        Steinberg::Vst::ProcessSetup setup{Steinberg::Vst::kRealtime, Steinberg::Vst::kSample32, 256, 48000};
        EXPECT_EQ(processor->setupProcessing(setup), Steinberg::kResultOk);
        processor->setActive(true);
        editor.controller->meter = processor->meter;
        data.prepare(2, 256);
    }
    ~MeteredProcessor()
    {
        processor->setActive(false);
        processor->terminate();
    }
    MeteredProcessor(const MeteredProcessor&) = delete;
    MeteredProcessor& operator=(const MeteredProcessor&) = delete;

    // Blocks of a square wave of this magnitude on both channels.
    void process(float level, int blocks = 1)
    {
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < 256; ++i)
                data.inputChannel(0)[i] = data.inputChannel(1)[i] = (i % 2 ? level : -level);
            processor->process(data);
        }
    }
    double reductionDb() const { return processor->meter->reductionDb.load(); }

private:
    Steinberg::IPtr<Processor> processor;
    Steinberg::Vst::HostProcessData data;
};

} // namespace editor_test
