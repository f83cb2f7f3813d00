#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// One bundle of the suite: its folder name and, for every regular file inside
// it, the "/"-joined relative path mapped to the lower-case hex SHA-256.
struct PluginManifest {
    std::string name;
    std::map<std::string, std::string> files;

    bool operator==(const PluginManifest&) const = default;
};

// The decoded manifest.json.
struct SuiteManifest {
    std::string product;
    std::string version;
    std::string architecture;
    std::vector<PluginManifest> plugins;

    bool operator==(const SuiteManifest&) const = default;

    // Reads product, version, architecture, plugins (and in each entry name,
    // then files) in that order; the first missing or mistyped member throws
    // DecodingError. Members not named here are ignored.
    static SuiteManifest decode(std::string_view json);

    // The same members in the same order, pretty-printed. Throws
    // std::invalid_argument when a text is not valid UTF-8.
    std::string encode() const;
};

// The JSON decoder's own error: not JSON at all, or a member missing or of
// the wrong type (its description names the member's path).
class DecodingError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
