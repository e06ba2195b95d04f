#pragma once
// What the configuration visitors' sources share beside the members of the
// instance: the kinds of records.

#include <VorskConfig/VorskXMLConfig.h>

namespace Tolvan::Visitors {

// A value created, updated or removed (a record whose path is the section
// holding the value).
inline bool IsValueChange(const VorskConfig::XMLConfig::XMLConfigModification& modification)
{
    switch (modification.Type) {
    case VorskConfig::XMLConfig::VALUE_CREATED:
    case VorskConfig::XMLConfig::VALUE_UPDATED:
    case VorskConfig::XMLConfig::VALUE_REMOVED:
        return true;
    default:
        return false;
    }
}

// The record's section followed by its name: for a created or removed
// section, that section's own path.
inline std::u16string RecordedSectionPath(const VorskConfig::XMLConfig::XMLConfigModification& modification)
{
    return modification.Path + modification.Name;
}

// The path of the section holding a changed value, without a final "/"
// (the records of a value give it with or without one).
inline std::u16string SectionPathOf(const VorskConfig::XMLConfig::XMLConfigModification& modification)
{
    std::u16string path = modification.Path;
    if (!path.empty() && path.back() == u'/')
        path.pop_back();
    return path;
}

} // namespace Tolvan::Visitors
