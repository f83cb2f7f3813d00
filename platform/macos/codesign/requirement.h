#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace codesign {

// The code requirement forms this tool understands: "anchor apple generic",
// "certificate leaf[subject.OU] = <value>", joined by "and". A trusted chain
// is always demanded; the team is checked when the requirement names one.
struct Requirement {
    std::optional<std::string> leafOrganizationalUnit;
};

struct RequirementError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws RequirementError naming what it could not accept.
Requirement parseRequirement(std::string_view text);

} // namespace codesign
