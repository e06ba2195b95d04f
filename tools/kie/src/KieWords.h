#pragma once
// Counts in kie's messages agree in number: "1 document", "2 documents".

#include <cstdint>
#include <string>

namespace Kie {

inline std::string Counted(std::uint64_t count, const char* singular, const char* plural)
{
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

inline std::string Documents(std::uint64_t count)
{
    return Counted(count, "document", "documents");
}

} // namespace Kie
