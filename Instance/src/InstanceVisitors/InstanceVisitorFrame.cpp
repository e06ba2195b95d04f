// What every configuration visitor shares: the path components of a
// record, the hand-over from visitor to visitor along the routes, the
// sections the components name, dropping the records a visitor has covered
// and refusing a value that cannot change on a running instance.

#include <KytoInstance/Instance.h>

#include "VisitorsSupport.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <VorskConfig/VorskXMLConfigFile.h>

#include <algorithm>
#include <iterator>

namespace Tolvan {

// Empty parts are skipped, so leading, final and doubled separators add no component:
// "/Kyto/Global/" gives {Kyto, Global}, with the root's name as component 0, and an empty path
// gives an empty list.
Instance::PathComponents Instance::SplitModificationPath(const std::u16string& path)
{
    PathComponents components;
    const char16_t separator = ConfigHelpers::SECTION_SEPARATOR.front();
    std::size_t begin = 0;
    // The bound is inclusive, so an empty path or a final separator costs one more pass with an
    // empty part. Once no separator is left, end is the size and begin becomes size + 1, which
    // ends the loop.
    while (begin <= path.size()) {
        std::size_t end = path.find(separator, begin);
        if (end == std::u16string::npos)
            end = path.size();
        if (end > begin)
            components.push_back(path.substr(begin, end - begin));
        begin = end + 1;
    }
    return components;
}

// Starts the routing: a null visitor matches the routes whose From is null, and those look at
// component 1.
void Instance::VisitModification(ModificationPosition position, Modifications& modifications,
                                 const PathComponents& components)
{
    HandOnModification(nullptr, position, modifications, components);
}

// Goes through the whole table and does not stop at a match, passing the same position to each
// visitor called; the record it points at must therefore outlive every call. A record without a
// matching route is left alone.
void Instance::HandOnModification(Visitor from, ModificationPosition position, Modifications& modifications,
                                  const PathComponents& components)
{
    for (std::size_t route = 0; route < VISITOR_ROUTE_COUNT; ++route) {
        const VisitorRoute& next = VISITOR_ROUTES[route];
        // The size is tested before the component is read. From PhysicalIndexVisitor, {Kyto,
        // PhysicalIndexes, 1, Mirrors, 2} has Mirrors as component 3 and so reaches MirrorVisitor.
        if (next.From == from && components.size() > next.Component && components[next.Component] == *next.Section)
            (this->*next.To)(position, modifications, components);
    }
}

// Rebuilds a path without a final separator: a count of 2 on {Kyto, Global, DetailedTasks} gives
// "/Kyto/Global". A count beyond the list takes all of it, and no component at all gives the
// separator alone.
std::u16string Instance::PathOfComponents(const PathComponents& components, std::size_t count)
{
    std::u16string path;
    for (std::size_t component = 0; component < count && component < components.size(); ++component)
        path += ConfigHelpers::SECTION_SEPARATOR + components[component];
    return path.empty() ? ConfigHelpers::SECTION_SEPARATOR : path;
}

Instance::SectionPtr Instance::SectionOfComponents(const PathComponents& components, std::size_t count) const
{
    return m_Config->GetSection(PathOfComponents(components, count));
}

// The cleaning starts after position, so the record being applied stays in the list and the caller
// can go on from it.
void Instance::DropCoveredModifications(ModificationPosition position, Modifications& modifications,
                                        const std::u16string& sectionPath, bool wholeSubtree)
{
    VorskThread::WriteLockScope config(m_ConfigLock);
    ConfigHelpers::CleanModificationList(position, modifications, sectionPath, wholeSubtree);
}

void Instance::RefuseValueChange(ModificationPosition position, Modifications& modifications)
{
    const XMLConfig::XMLConfigModification& modification = *position;
    if (!Visitors::IsValueChange(modification))
        return;
    {
        // Held while the value is put back and its later records are erased, and released before
        // the log entry is written.
        VorskThread::WriteLockScope config(m_ConfigLock);
        const SectionPtr section = m_Config->GetSection(modification.Path);
        const std::u16string previous = modification.Value ? modification.Value->WSValue() : std::u16string();
        // Each kind is undone by its opposite, using the text the record carries. After the test
        // above, the default case can only be a removed value, which is created again.
        switch (modification.Type) {
        case XMLConfig::VALUE_UPDATED:
            *section->GetValue(modification.Name) = previous;
            break;
        case XMLConfig::VALUE_CREATED:
            section->RemoveValue(modification.Name);
            break;
        default:
            section->CreateValue(modification.Name, previous);
            break;
        }
        // The value is as it was before its first change: its later
        // records (a value created then assigned records both, a value
        // assigned twice records each step) describe steps undone with it.
        const std::u16string path = Visitors::SectionPathOf(modification);
        // Starting after position keeps the caller's iterator valid.
        for (auto later = std::next(position); later != modifications.end();) {
            const bool same = Visitors::IsValueChange(*later) && later->Name == modification.Name &&
                              Visitors::SectionPathOf(*later) == path;
            later = same ? modifications.erase(later) : std::next(later);
        }
    }
    AddToSystemLog(Message(InstanceMsg::VALUE_IGNORED_IN_STATE, __LINE__, modification.Name), Severity::ERROR);
}

void Instance::DropSourceTaskModifications(Modifications& modifications, const std::u16string& groupName) const
{
    const ConstSectionPtr global = GlobalSection();
    if (!global->SectionExists(ConfigHelpers::SECTION_TYPE_DETAILED_TASKS) ||
        !global->GetConstSection(ConfigHelpers::SECTION_TYPE_DETAILED_TASKS)
             ->SectionExists(ConfigHelpers::SECTION_TYPE_SOURCE_TASKS))
        return;
    // Read once, after both sections are known to exist.
    const std::vector<std::u16string> tasks = ConfigHelpers::GetSourceTasks(*global, groupName);
    for (auto record = modifications.begin(); record != modifications.end();) {
        // A value of a task: Kyto, Global, DetailedTasks, SourceTasks, the task.
        const PathComponents components = SplitModificationPath(record->Path);
        // Exactly five components means a value held directly by a task. The record of a created
        // or removed task has the path of SourceTasks, four components, and stays.
        const bool ofTheSource = components.size() == 5 && components[1] == ConfigHelpers::SECTION_NAME_GLOBAL &&
                                 components[2] == ConfigHelpers::SECTION_TYPE_DETAILED_TASKS &&
                                 components[3] == ConfigHelpers::SECTION_TYPE_SOURCE_TASKS &&
                                 std::find(tasks.begin(), tasks.end(), components[4]) != tasks.end();
        record = ofTheSource ? modifications.erase(record) : std::next(record);
    }
}

} // namespace Tolvan
