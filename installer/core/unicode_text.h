#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace unicode_text {

bool isValidUtf8(std::string_view bytes);

// Removes white space and line breaks (Unicode's sense) from both ends of valid UTF-8.
std::string trimmed(std::string_view utf8);

// Canonical decomposition, so that texts compare equal exactly when they are
// canonically equivalent (a composed and a decomposed accented letter).
std::string canonical(std::string_view utf8);

} // namespace unicode_text
