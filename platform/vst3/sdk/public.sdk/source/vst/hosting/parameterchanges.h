#pragma once
// Host side of sample-accurate automation: one queue of (offset, value)
// points per parameter, and the list of queues handed to process().
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <vector>

namespace Steinberg {
namespace Vst {

class ParameterValueQueue : public IParamValueQueue
{
public:
    explicit ParameterValueQueue(ParamID paramID);
    virtual ~ParameterValueQueue();

    void setParamID(ParamID id) { paramID = id; }
    void clear() { values.clear(); }

    ParamID PLUGIN_API getParameterId() SMTG_OVERRIDE { return paramID; }
    int32 PLUGIN_API getPointCount() SMTG_OVERRIDE { return static_cast<int32>(values.size()); }
    tresult PLUGIN_API getPoint(int32 index, int32& sampleOffset, ParamValue& value) SMTG_OVERRIDE;
    // Keeps the points ordered by offset; a point at an offset already present replaces it.
    tresult PLUGIN_API addPoint(int32 sampleOffset, ParamValue value, int32& index) SMTG_OVERRIDE;

    DECLARE_FUNKNOWN_METHODS

protected:
    ParamID paramID;
    struct Point {
        int32 sampleOffset;
        ParamValue value;
    };
    std::vector<Point> values;
};

class ParameterChanges : public IParameterChanges
{
public:
    explicit ParameterChanges(int32 maxParameters = 0);
    virtual ~ParameterChanges();

    void clearQueue();

    int32 PLUGIN_API getParameterCount() SMTG_OVERRIDE { return usedQueueCount; }
    IParamValueQueue* PLUGIN_API getParameterData(int32 index) SMTG_OVERRIDE;
    IParamValueQueue* PLUGIN_API addParameterData(const ParamID& id, int32& index) SMTG_OVERRIDE;

    DECLARE_FUNKNOWN_METHODS

protected:
    std::vector<ParameterValueQueue*> queues;
    int32 usedQueueCount = 0;
};

} // namespace Vst
} // namespace Steinberg
