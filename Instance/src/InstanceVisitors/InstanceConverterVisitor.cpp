// The visitor of the converters: a converter created or removed, its
// number of threads or its priority changed, reach the command dispatcher's
// groups of converting threads.
//
// Converters run only on a started, writable instance, whose start made
// the dispatcher: on a read-only or stopped instance nothing is applied and
// nothing is said, the next read-write start reading the converters from
// the configuration. Values other than the number of threads and the
// priority (host, temporary folder, name) are read at that start too.

#include <KytoInstance/Instance.h>

#include "VisitorsSupport.h"

#include <KytoInstance/ConfigHelpers.h>

#include <CommandDispatcher/CommandDispatcher.h>

#include <VorskConfig/VorskXMLConfigFile.h>

#include <algorithm>
#include <iterator>

namespace Tolvan {

void Instance::ConverterVisitor(ModificationPosition position, Modifications& modifications,
                                const PathComponents& components)
{
    const std::uint32_t state = m_State.load();
    if ((state & STATE_STARTED) == 0 || (state & STATE_READ_WRITE) == 0 || !m_CommandDispatcher)
        return;
    if (components.size() < 2 || components[1] != ConfigHelpers::SECTION_NAME_CONVERTERS)
        return;
    const XMLConfig::XMLConfigModification& modification = *position;

    if (components.size() == 2) {
        if (modification.Type == XMLConfig::SECTION_CREATED) {
            StartConverter(ConstSectionPtr(modification.Section.Get()));
            // The start read every value of the new converter.
            ConfigHelpers::CleanModificationList(position, modifications, Visitors::RecordedSectionPath(modification),
                                                 true);
        } else if (modification.Type == XMLConfig::SECTION_REMOVED) {
            RunningDispatcher().RemoveConverter(ConfigHelpers::ItemID(modification.Section->UniqueID()));
        }
        return;
    }

    // A value of a converter.
    if (components.size() != 3 || modification.Type != XMLConfig::VALUE_UPDATED)
        return;
    const std::u16string path = Visitors::SectionPathOf(modification);
    // The converter is applied once for the whole change: its later records
    // are dropped below, so a change of both values applies both here,
    // whichever was recorded first.
    const auto changes = [&](const std::u16string& name) {
        return modification.Name == name ||
               std::any_of(std::next(position), modifications.end(),
                           [&](const XMLConfig::XMLConfigModification& later) {
                               return later.Type == XMLConfig::VALUE_UPDATED && later.Name == name &&
                                      Visitors::SectionPathOf(later) == path;
                           });
    };
    const bool threads = changes(ConfigHelpers::NUMBER_OF_THREADS_NAME);
    const bool priority = changes(ConfigHelpers::PRIORITY);
    if (!threads && !priority)
        return;
    const ConstSectionPtr converter(m_Config->GetSection(path).Get());
    // New threads take the converter's current priority; the existing ones
    // are given it below.
    if (threads)
        StartConverter(converter);
    if (priority)
        RunningDispatcher().SetConverterPriority(
            ConfigHelpers::ItemID(converter->UniqueID()),
            ConfigHelpers::StringToThreadPriority(converter->GetConstValue(ConfigHelpers::PRIORITY)->AsWString()));
    DropCoveredModifications(position, modifications, path, true);
}

} // namespace Tolvan
