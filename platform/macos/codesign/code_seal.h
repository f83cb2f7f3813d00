#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace codesign {

// Where a bundle keeps its signature; the one file its seal leaves out.
inline constexpr std::string_view signatureFile = "Contents/_CodeSignature/CodeResources";

// One sealed entry of a bundle: a regular file by the SHA-256 of its bytes,
// a symbolic link by the SHA-256 of its target text.
struct SealedEntry {
    std::string kind;
    std::string digest;
    bool operator==(const SealedEntry&) const = default;
};

// Relative path ("/"-joined, hidden entries included) to entry.
using BundleSeal = std::map<std::string, SealedEntry>;

struct SealError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string sha256Hex(std::string_view bytes);

// Throws SealError for entries a seal cannot describe (sockets, devices, fifos)
// and std::filesystem::filesystem_error for unreadable ones.
BundleSeal sealBundle(const std::filesystem::path& bundle);
std::string encodeBundleSeal(const BundleSeal& seal);
BundleSeal decodeBundleSeal(std::string_view text);

// "file modified: ...", "file added: ...", "file missing: ..." lines, empty when equal.
std::vector<std::string> sealDifferences(const BundleSeal& sealed, const BundleSeal& actual,
                                         const std::filesystem::path& bundle);

// A single file's seal: its size and digest.
struct FileSeal {
    uint64_t size = 0;
    std::string digest;
    bool operator==(const FileSeal&) const = default;
};

std::string encodeFileSeal(const FileSeal& seal);
FileSeal decodeFileSeal(std::string_view text);

} // namespace codesign
