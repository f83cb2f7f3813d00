#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// The command line that runs the install script through the administrator
// prompt. Every piece of outside text reaches the shell quoted as one word.
namespace install_command {

// The shell's own name inside the script ($0).
inline constexpr std::string_view product = "vl-plugins";

// "/bin/sh -c <script> vl-plugins <payload> <digest>...", each part
// shell-quoted; the digests are those of InstallerCore::sealDigests.
std::string shellCommand(std::string_view script, const std::filesystem::path& payload,
                         const std::vector<std::string>& sealDigests);

// do shell script "<command>" with administrator privileges
std::string appleScriptSource(std::string_view shellCommand);

// Both together for the embedded script, the given payload folder and the
// digests of the bundles the installer verified there.
std::string installSource(const std::filesystem::path& payload, const std::vector<std::string>& sealDigests);

} // namespace install_command
