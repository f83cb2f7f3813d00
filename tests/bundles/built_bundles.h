#pragma once
// The bundles this build makes, as the build told us: "Name|Name|...".
#include <string>
#include <vector>

namespace vl::test {

inline bool isBuilt(const std::string& name)
{
    return std::string(VL_BUILT_BUNDLES).find(name + "|") != std::string::npos;
}

// The entries of a table whose bundle this build makes.
template <class T, std::size_t N, class NameOf>
std::vector<T> builtOnly(const T (&table)[N], NameOf nameOf)
{
    std::vector<T> result;
    for (const T& entry : table)
        if (isBuilt(nameOf(entry)))
            result.push_back(entry);
    return result;
}

} // namespace vl::test
