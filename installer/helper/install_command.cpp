/*
 * Builds the script source that starts the embedded installer, from the inside out. Script,
 * payload path and digests are quoted for the shell first, and the finished command line is then
 * quoted again for AppleScript; decoding undoes the layers in the opposite order.
 */
#include "install_command.h"

#include "embedded_helper.h"
#include "installer_core.h"

namespace install_command {

std::string shellCommand(std::string_view script, const std::filesystem::path& payload,
                         const std::vector<std::string>& sealDigests)
{
    // The script sees the payload as $1 and the digests from $2 on.
    std::string command = "/bin/sh -c " + InstallerCore::shellQuote(script) + " " + std::string(product) + " " +
        InstallerCore::shellQuote(payload.native());
    for (const std::string& digest : sealDigests)
        command += " " + InstallerCore::shellQuote(digest);
    return command;
}

std::string appleScriptSource(std::string_view shellCommand)
{
    return "do shell script " + InstallerCore::appleScriptString(shellCommand) + " with administrator privileges";
}

std::string installSource(const std::filesystem::path& payload, const std::vector<std::string>& sealDigests)
{
    return appleScriptSource(shellCommand(EmbeddedHelper::script, payload, sealDigests));
}

} // namespace install_command
