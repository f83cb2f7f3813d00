#pragma once

#include <filesystem>
#include <string_view>

// Writes bytes to a temporary file beside path and renames it over path, so an
// existing file is replaced whole or not at all. Failures throw
// std::system_error carrying the system's description.
void writeFileReplacing(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole file; a failure throws std::system_error naming the file.
std::string readWholeFile(const std::filesystem::path& path);
