/*
 * Stores automation points per parameter and reuses the queues that hold them. ParameterChanges
 * keeps a pool whose first usedQueueCount entries are live and the rest spare; clearing resets
 * just that count, and a spare is emptied when addParameterData takes it up again. Queue pointers
 * are handed out without an added reference, so the caller borrows them from the list.
 */
#include "public.sdk/source/vst/hosting/parameterchanges.h"

#include <algorithm>

namespace Steinberg {
namespace Vst {

IMPLEMENT_FUNKNOWN_METHODS(ParameterValueQueue, IParamValueQueue, IParamValueQueue::iid)

ParameterValueQueue::ParameterValueQueue(ParamID paramID)
    : paramID(paramID){FUNKNOWN_CTOR}

      ParameterValueQueue::~ParameterValueQueue(){FUNKNOWN_DTOR}

      tresult PLUGIN_API ParameterValueQueue::getPoint(int32 index, int32 & sampleOffset, ParamValue & value)
{
    if (index < 0 || index >= getPointCount())
        return kResultFalse;
    sampleOffset = values[index].sampleOffset;
    value = values[index].value;
    return kResultTrue;
}

tresult PLUGIN_API ParameterValueQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    // Finds the first point not before sampleOffset, which is either the match or the place to
    // insert. With points at 0 and 64, adding 32 inserts at index 1, and adding 64 afterwards
    // overwrites index 2.
    auto at = std::lower_bound(values.begin(), values.end(), sampleOffset,
                               [](const Point& p, int32 offset) { return p.sampleOffset < offset; });
    if (at != values.end() && at->sampleOffset == sampleOffset)
        at->value = value;
    else
        at = values.insert(at, {sampleOffset, value});
    index = static_cast<int32>(at - values.begin());
    return kResultTrue;
}

IMPLEMENT_FUNKNOWN_METHODS(ParameterChanges, IParameterChanges, IParameterChanges::iid)

ParameterChanges::ParameterChanges(int32 maxParameters)
{
    FUNKNOWN_CTOR
    for (int32 i = 0; i < maxParameters; ++i)
        queues.push_back(new ParameterValueQueue(kNoParamId));
}

ParameterChanges::~ParameterChanges()
{
    for (auto* queue : queues)
        queue->release();
    FUNKNOWN_DTOR
}

void ParameterChanges::clearQueue() { usedQueueCount = 0; }

IParamValueQueue* PLUGIN_API ParameterChanges::getParameterData(int32 index)
{
    return index >= 0 && index < usedQueueCount ? queues[index] : nullptr;
}

IParamValueQueue* PLUGIN_API ParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    // A live queue for this id is returned with its points kept, so adding an id twice makes no
    // second queue.
    for (int32 i = 0; i < usedQueueCount; ++i) {
        if (queues[i]->getParameterId() == id) {
            index = i;
            return queues[i];
        }
    }
    if (usedQueueCount == static_cast<int32>(queues.size()))
        queues.push_back(new ParameterValueQueue(id));
    // A spare still carries its former id and points, so both are reset before it goes live.
    ParameterValueQueue* queue = queues[usedQueueCount];
    queue->setParamID(id);
    queue->clear();
    index = usedQueueCount++;
    return queue;
}

} // namespace Vst
} // namespace Steinberg
