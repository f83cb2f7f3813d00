#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace property_list {

// The <string> value stored under key in the top-level <dict> of an XML
// property list; nothing when the text is not such a list (a binary list
// included), the key is absent or its value is not a string.
std::optional<std::string> topLevelString(std::string_view xml, std::string_view key);

} // namespace property_list
