#pragma once

#include <string>

// Runs a shell command line with administrator rights and waits for it: the
// machinery behind `do shell script ... with administrator privileges`.
namespace administrator_shell {

struct Outcome {
    enum class Kind {
        finished, // the command ran; status is its exit status
        dismissed, // the user dismissed the authorisation prompt
        refused, // authorisation failed or the command could not start
    };
    Kind kind = Kind::finished;
    int status = 0; // exit status, or 128 + the signal that ended the command
    std::string output; // the command's standard output
    std::string error; // its standard error, or the reason for a refusal
};

inline constexpr const char* pkexec = "/usr/bin/pkexec";

// `/bin/sh -c command`: directly when this process already is the superuser,
// otherwise through pkexec, which asks for an administrator's password.
Outcome run(const std::string& command);

// The same with the choice made by the caller; elevator is the program that
// authorises (pkexec's command line and exit statuses).
Outcome run(const std::string& command, bool alreadyRoot, const std::string& elevator);

} // namespace administrator_shell
