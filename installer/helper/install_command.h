#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// The command line that runs the install script through the administrator
// prompt. Every piece of outside text reaches the shell quoted as one word.
namespace install_command {

// The shell's own name inside the script ($0).
inline constexpr std::string_view product = "vl-plugins";

// "/bin/sh -c <script> vl-plugins <payload>", each part shell-quoted.
std::string shellCommand(std::string_view script, const std::filesystem::path& payload);

// do shell script "<command>" with administrator privileges
std::string appleScriptSource(std::string_view shellCommand);

// Both together for the embedded script and the given payload folder.
std::string installSource(const std::filesystem::path& payload);

} // namespace install_command
