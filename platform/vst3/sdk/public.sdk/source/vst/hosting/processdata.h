#pragma once
// ProcessData that owns its audio buffers: what a host fills before process().
#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <vector>

namespace Steinberg {
namespace Vst {

class HostProcessData : public ProcessData
{
public:
    HostProcessData() = default;
    ~HostProcessData();
    HostProcessData(const HostProcessData&) = delete;
    HostProcessData& operator=(const HostProcessData&) = delete;

    // One input and one output bus of channelCount 32-bit channels, blockSize samples each.
    bool prepare(int32 channelCount, int32 blockSize);
    void unprepare();

    float* inputChannel(int32 channel) { return inputBuffers.at(channel).data(); }
    float* outputChannel(int32 channel) { return outputBuffers.at(channel).data(); }

private:
    std::vector<std::vector<float>> inputBuffers;
    std::vector<std::vector<float>> outputBuffers;
    std::vector<float*> inputPointers;
    std::vector<float*> outputPointers;
    AudioBusBuffers inputBus{};
    AudioBusBuffers outputBus{};
};

} // namespace Vst
} // namespace Steinberg
