/*
 * Allocates zeroed channel buffers and wires them into the inherited ProcessData fields. Vectors
 * own the samples, pointer arrays address the channels, and the bus structs address those arrays.
 * Preparing again frees the old buffers, so channel pointers fetched earlier become invalid.
 */
#include "public.sdk/source/vst/hosting/processdata.h"

namespace Steinberg {
namespace Vst {

HostProcessData::~HostProcessData() { unprepare(); }

bool HostProcessData::prepare(int32 channelCount, int32 blockSize)
{
    // Comes before the range check, so a negative argument leaves no old buffers behind; it also
    // empties the pointer lists appended to below.
    unprepare();
    if (channelCount < 0 || blockSize < 0)
        return false;
    inputBuffers.assign(channelCount, std::vector<float>(blockSize, 0.f));
    outputBuffers.assign(channelCount, std::vector<float>(blockSize, 0.f));
    for (int32 c = 0; c < channelCount; ++c) {
        inputPointers.push_back(inputBuffers[c].data());
        outputPointers.push_back(outputBuffers[c].data());
    }
    inputBus.numChannels = channelCount;
    inputBus.silenceFlags = 0;
    // Taken after the loop because push_back may move the array.
    inputBus.channelBuffers32 = inputPointers.data();
    outputBus.numChannels = channelCount;
    outputBus.silenceFlags = 0;
    outputBus.channelBuffers32 = outputPointers.data();
    processMode = kRealtime;
    symbolicSampleSize = kSample32;
    numSamples = blockSize;
    numInputs = 1;
    numOutputs = 1;
    inputs = &inputBus;
    outputs = &outputBus;
    return true;
}

void HostProcessData::unprepare()
{
    inputBuffers.clear();
    outputBuffers.clear();
    inputPointers.clear();
    outputPointers.clear();
    numInputs = numOutputs = 0;
    inputs = outputs = nullptr;
    numSamples = 0;
}

} // namespace Vst
} // namespace Steinberg
