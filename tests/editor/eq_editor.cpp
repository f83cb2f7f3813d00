/*
 * Runs the equaliser's controller with an offscreen editor and, once link() is called, a real
 * processor connected to it. Parameter and box methods work on the controller and view alone,
 * while play() needs link() first, for both the processor and the meter record that arrives
 * through the connection. The destructor removes the view before it takes the processor and
 * controller apart.
 */
#include "eq_editor.h"

#include "test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace editor_test {

using namespace VSTGUI;
using namespace Steinberg;

EqEditor::EqEditor() : controller(Steinberg::owned(new vl::Controller)), recorder(Steinberg::owned(new EditRecorder))
{
    EXPECT_EQ(controller->initialize(vl::test::hostContext()), kResultOk);
    controller->setComponentHandler(recorder);
}

EqEditor::~EqEditor()
{
    close();
    if (view)
        view->release();
    controller->setComponentHandler(nullptr);
    if (processor) {
        Vst::IConnectionPoint* p = processor;
        Vst::IConnectionPoint* c = controller;
        // The reverse of link(): processing stops, the processor goes inactive, both directions
        // are disconnected, and then each half terminates.
        processor->setProcessing(false);
        processor->setActive(false);
        p->disconnect(c);
        c->disconnect(p);
        processor->terminate();
    }
    controller->terminate();
}

bool EqEditor::open() { return openOffscreen(controller, opened); }

void EqEditor::close() { closeOffscreen(opened); }

void EqEditor::link(double sampleRate)
{
    processor = Steinberg::owned(new vl::Processor);
    ASSERT_EQ(processor->initialize(vl::test::hostContext()), kResultOk);
    Vst::IConnectionPoint* p = processor;
    Vst::IConnectionPoint* c = controller;
    ASSERT_EQ(p->connect(c), kResultOk);
    ASSERT_EQ(c->connect(p), kResultOk);
    // play() reads its sample rate through this record, so a missing link stops the setup here.
    ASSERT_TRUE(controller->meter) << "the spectrum link did not arrive";
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 512, sampleRate};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    ASSERT_EQ(processor->setActive(true), kResultOk);
    processor->setProcessing(true); // the SDK's AudioEffect reports it as not implemented
}

void EqEditor::play(double frequency, double amplitude, int samples)
{
    ASSERT_TRUE(processor);
    static double phase = 0;
    // The phase step follows the meter record's rate: at 48000, a 1 kHz sine takes 48 samples a
    // cycle.
    const double rate = controller->meter->sampleRate.load();
    constexpr int block = 512;
    Vst::HostProcessData data;
    data.prepare(2, block);
    data.inputParameterChanges = nullptr;
    for (int done = 0; done < samples; done += block) {
        // The last block may be short: 1000 samples run as 512 and then 488. The buffers were
        // prepared for 512, the largest block set up in link().
        data.numSamples = std::min(block, samples - done);
        for (int i = 0; i < data.numSamples; ++i) {
            const float x = static_cast<float>(amplitude * std::sin(phase));
            phase += 2 * std::numbers::pi * frequency / rate;
            data.inputChannel(0)[i] = x;
            data.inputChannel(1)[i] = x;
        }
        ASSERT_EQ(processor->process(data), kResultOk);
    }
}

void EqEditor::tick(int count) { OffscreenTimers::advance(33 * static_cast<uint32_t>(count)); }

double EqEditor::value(int id) const { return controller->getParamNormalized(static_cast<Vst::ParamID>(id)); }

void EqEditor::setValue(int id, double v) { controller->setParamNormalized(static_cast<Vst::ParamID>(id), v); }

std::string EqEditor::boxText(int tag) const
{
    CTextEdit* box = window ? findValueBox(editor->getFrame(), tag) : nullptr;
    // The placeholder tells a missing box or a closed editor from a box with empty text.
    return box ? std::string(box->getText().data()) : std::string("(no box)");
}

// Needs an open editor, since the frame is asked for without a check.
void EqEditor::type(int tag, const std::string& text) { typeInto(window, findValueBox(editor->getFrame(), tag), text); }

void EqEditor::render(const std::string& artefactName)
{
    window->renderAll();
    if (!artefactName.empty()) {
        EXPECT_TRUE(window->writePNG(artefactPath(artefactName)));
    }
}

CColor EqEditor::pixel(double x, double y) const { return window->getPixel(static_cast<int>(x), static_cast<int>(y)); }

} // namespace editor_test
