#pragma once

#include <filesystem>
#include <string>

namespace codesign {

// The SHA-256 (lower-case hexadecimal) that a bundle's code seal records for
// the regular file at relative ("/"-joined) inside the bundle; empty when the
// seal lists no such file or cannot be read. The seal is read as it stands
// and its signature is not checked here: verify the bundle first.
std::string sealedFileDigest(const std::filesystem::path& bundle, const std::string& relative);

} // namespace codesign
