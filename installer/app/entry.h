#pragma once

#include <exception>
#include <string>

// The installer's entry point: unattended verification, the window self-test,
// or the interactive application, chosen from the command line.
struct Entry {
    Entry() = delete;

    static int main(int argc, char** argv);

    // Verifies the bundle this program runs from and prints the success line.
    // Returns the exit status; failures go to standard error as one line.
    static int verifyPayload();

    // The text shown or printed for an error: the installer's own message, or
    // the system's description for anything else.
    static std::string description(const std::exception& error);
};
