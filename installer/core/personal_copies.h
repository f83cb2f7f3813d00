#pragma once

#include <filesystem>
#include <string>

// The refresh of the user's own copies of the suite's bundles, which follows
// the system installation. File operations only: the application runs it on a
// background thread and reports its outcome.
namespace personal_copies {

// A new random UUID in its standard upper-case text form.
std::string newUuid();

// Refreshes, in the order of InstallerCore::names, each bundle that exists
// in personal from the same bundle in payload, and stops at the first
// failure by throwing it. A copy the user does not have is never created.
// Each previous copy is first copied into backup, a folder made when the
// first existing copy is found. A copy is replaced by two renames in its own
// folder, so that at every moment it is either the whole old or the whole
// new copy; the old one is removed last.
void refresh(const std::filesystem::path& personal, const std::filesystem::path& payload,
             const std::filesystem::path& backup);

} // namespace personal_copies
