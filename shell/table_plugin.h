#pragma once
// What every table-driven plug-in tells the shell: its identity, its engine,
// and its parameter tables. Derived names the plug-in's own Plugin type, which
// may add a reduction value or parameters of its own.
#include "shell/metering.h"

namespace vl::shell {

template <class Derived, class IdentityType, class DspType, const auto& defaultTable, const auto& minimumTable,
          const auto& maximumTable, const auto& logarithmicTable, const auto& titleTable, const auto& unitTable>
struct TablePlugin : IdentityType {
    using Dsp = DspType;
    using Metering = PeakMeter<Derived>;
    static constexpr const auto& defaultValues = defaultTable;
    static constexpr const auto& minimum = minimumTable;
    static constexpr const auto& maximum = maximumTable;
    static constexpr const auto& logarithmic = logarithmicTable;
    static constexpr const auto& titles = titleTable;
    static constexpr const auto& units = unitTable;
};

} // namespace vl::shell
