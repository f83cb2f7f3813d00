#pragma once

#include <exception>
#include <string>

// The installer's one error type of its own. Whoever shows, logs or prints an
// error uses what(): for this type that is exactly the user-facing message.
struct InstallerFailure : std::exception {
    explicit InstallerFailure(std::string message) : message(std::move(message)) { }

    const std::string& errorDescription() const noexcept { return message; }
    const char* what() const noexcept override { return message.c_str(); }

    std::string message;
};
