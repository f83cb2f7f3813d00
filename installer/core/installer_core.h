#pragma once

#include "installer_failure.h"
#include "manifest.h"

#include <rapidjson/document.h>

#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Constants and stateless operations of the installer. Failures are thrown:
// InstallerFailure with a user-facing message, or the platform's own error
// (std::system_error whose description is the system's text) passed through.
struct InstallerCore {
    InstallerCore() = delete;

    // The suite's bundles in the order the window lists and the flows visit them.
    static constexpr std::array<std::string_view, 6> names{
        "VL Six Band EQ.vst3",  "VL Compressor.vst3", "VL Gate.vst3",
        "VL Vocal Reverb.vst3", "VL De-Esser.vst3",   "VL Vocal Delay.vst3",
    };
    static constexpr std::string_view team = "R2D7XKQ4MZ";
    static constexpr std::string_view requirement =
        "anchor apple generic and certificate leaf[subject.OU] = \"R2D7XKQ4MZ\"";

    // Runs the tool at that exact path with one pipe as its stdout and stderr.
    // Returns the output untrimmed; a non-zero exit throws InstallerFailure
    // with the output trimmed.
    static std::string run(const std::string& tool, const std::vector<std::string>& arguments);

    // /usr/bin/codesign --verify --strict -R=<requirement> <path>
    static void verifySignature(const std::filesystem::path& url);

    static std::string sha256(const std::filesystem::path& url);

    // Every regular file below the bundle folder, hidden ones included.
    static std::map<std::string, std::string> files(const std::filesystem::path& url);

    static void validate(const SuiteManifest& manifest, const std::filesystem::path& payload);

    // Where a bundle keeps its code seal, the signed list of everything in it.
    static constexpr std::string_view codeSeal = "Contents/_CodeSignature/CodeResources";

    // The SHA-256 of each bundle's code seal as the manifest records it, in
    // the order of names: what the install script's staged copies must match,
    // since the payload can change after validate has checked it.
    static std::vector<std::string> sealDigests(const SuiteManifest& manifest);

    // True for a real folder, false when nothing is there; refuses the rest.
    static bool validatePersonalDestination(const std::filesystem::path& url);

    static std::string shellQuote(std::string_view text);
    static std::string appleScriptString(std::string_view text);

    // Whether dotted version a is greater than b.
    static bool isNewer(std::string_view a, std::string_view b);

    // The update reply's "data" object when it has one, otherwise the root object.
    static const rapidjson::Value& latestData(const rapidjson::Value& root);
};

static_assert(InstallerCore::team.size() == 10);
static_assert(InstallerCore::requirement.size() == 68);
static_assert(InstallerCore::requirement.substr(56, 12) == "\"R2D7XKQ4MZ\"");
