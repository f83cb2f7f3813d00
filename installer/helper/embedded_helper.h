#pragma once

#include <string_view>

// The privileged install script (installer/install.sh), compiled in at build
// time; the program never writes it to disk.
struct EmbeddedHelper {
    EmbeddedHelper() = delete;

    static const std::string_view script;
};
