#pragma once
// What the index components' operations share: the walk over the items of
// a grouping section, and their System log entries.

#include <VorskConfig/VorskXMLConfig.h>
// The callers pass the instance's System log, a dispatcher.
#include <VorskCore/VorskLogDispatcher.h>
#include <VorskCore/VorskLogEntry.h>

#include <string>
#include <vector>

namespace Tolvan::IndexComponents {

// Calls `visit` with each subsection of type `type` of the grouping section
// `group` of `parent`, in the order EnumSections lists them. The group is
// read without testing for it: a missing one raises the configuration's
// missing-section error.
template <class Visit>
void ForEachItem(const VorskConfig::XMLConfig::Section& parent, const std::u16string& group, const std::u16string& type,
                 Visit&& visit)
{
    const VorskConfig::XMLConfig::ConstSectionPtr items = parent.GetConstSection(group);
    std::vector<std::u16string> ids;
    items->EnumSections(ids, type);
    for (const std::u16string& id : ids)
        visit(items->GetConstSection(id));
}

// The same, with a missing group walked as empty: what a removal walks (a
// fresh set-up's collection has no "Sources" before its first source).
template <class Visit>
void ForEachPresentItem(const VorskConfig::XMLConfig::Section& parent, const std::u16string& group,
                        const std::u16string& type, Visit&& visit)
{
    if (parent.SectionExists(group))
        ForEachItem(parent, group, type, visit);
}

// An open entry of `log` (none when the log is not set up), with its
// message as comment; closed, not cancelled, by a LogEntryCloser on every
// exit, so that a failure leaves the opening text.
inline Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> OpenEntry(Vorsk::LogCallInterface* log,
                                                              const Vorsk::SmartPtr<Vorsk::MessageInfo>& message)
{
    return Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(new Vorsk::LogEntry(
        Vorsk::SmartPtr<Vorsk::LogCallInterface>(log), message, Vorsk::LogEntryCallInterface::NORMAL));
}

} // namespace Tolvan::IndexComponents
