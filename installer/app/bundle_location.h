#pragma once

#include <filesystem>

// Where the running installer's bundle lies. The program expects the standard
// layout X.app/Contents/MacOS/<program>; anywhere else these throw
// InstallerFailure naming the executable.
namespace bundle_location {

std::filesystem::path executable();
std::filesystem::path application(); // X.app
std::filesystem::path resources(); // X.app/Contents/Resources

} // namespace bundle_location
