// The one place where a configuration change reaches the running objects:
// the configuration's recorded modifications are handed to the visitors in
// three passes, then committed; after an error the configuration is rolled
// back and what was applied is undone in the running objects.
//
// Order. Every section removal goes first, so that a section removed and
// created again with the same identifier (a source replaced by another)
// leaves the running objects before its successor arrives, whatever order
// the client sent. Then the new physical indexes, under the container's
// structure lock, so that every other record of the change (their mirrors,
// slices and collections among them) finds its index in the container.
// Then everything else, in recorded order. A visitor that applied a whole
// section erases the later records it covered: they are neither visited nor
// undone on their own.
//
// Undo. The records handed to the visitors are kept in order. After an
// error each of them is turned into its inverse, newest first, completed
// from the configuration as it stands (the sections and values the change
// made), then the configuration is rolled back and the inverses go to the
// visitors: each sees the configuration as it was before the change, with
// the record describing the step back to it. A full disk is not undone:
// the caller stops the service rather than run on, and undoing would need
// the disk too.

#include <KytoInstance/Instance.h>

#include <KytoInstance/ConfigHelpers.h>

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskFile/VorskFileExceptions.h>

#include <string>
#include <utility>
#include <vector>

namespace Tolvan {

namespace ApplyModificationsDetail {

using XMLConfig = VorskConfig::XMLConfig;
using Record = XMLConfig::XMLConfigModification;

// The container's structure lock, held for writing while it exists.
class StructureHold {
public:
    explicit StructureHold(KeywordIndexEngineContainer* container) : m_Container(container)
    {
        if (m_Container != nullptr)
            m_Container->Lock();
    }
    ~StructureHold()
    {
        if (m_Container != nullptr)
            m_Container->Unlock();
    }
    StructureHold(const StructureHold&) = delete;
    StructureHold& operator=(const StructureHold&) = delete;

private:
    KeywordIndexEngineContainer* m_Container;
};

// A physical index added: a section created right below "PhysicalIndexes".
bool CreatesPhysicalIndex(const Record& record, const std::vector<std::u16string>& components)
{
    return record.Type == XMLConfig::SECTION_CREATED && components.size() == 2 &&
           components[1] == ConfigHelpers::SECTION_NAME_PHYSICAL_INDEXES;
}

// The inverse of `record`, completed from `config` before its rollback: a
// created section or value is removed again, and the record carries what
// the change made of it; an updated value steps back from its new text; a
// removed one is created again from the state the record kept.
Record Inverse(const XMLConfig& config, const Record& record)
{
    Record inverse = record;
    switch (record.Type) {
    case XMLConfig::SECTION_CREATED:
        inverse.Type = XMLConfig::SECTION_REMOVED;
        inverse.Section = config.GetSection(record.Path)->GetSection(record.Name);
        break;
    case XMLConfig::SECTION_REMOVED:
        inverse.Type = XMLConfig::SECTION_CREATED;
        break;
    case XMLConfig::VALUE_CREATED:
        inverse.Type = XMLConfig::VALUE_REMOVED;
        inverse.Value = config.GetSection(record.Path)->GetValue(record.Name);
        break;
    case XMLConfig::VALUE_UPDATED:
        inverse.Value = config.GetSection(record.Path)->GetValue(record.Name);
        break;
    case XMLConfig::VALUE_REMOVED:
        inverse.Type = XMLConfig::VALUE_CREATED;
        break;
    }
    return inverse;
}

} // namespace ApplyModificationsDetail

namespace AMD = ApplyModificationsDetail;

void Instance::ApplyConfigModifications()
{
    Modifications pending;
    m_Config->GetModifications(pending);
    ApplyModifications(std::move(pending));
}

void Instance::ApplyModifications(XMLConfig::ModificationList pending)
{
    // A copy of every record handed to the visitors, in that order.
    Modifications processed;
    bool refreshHighlighter = false;

    // Hands each record that `selected` picks, from the start of what is
    // pending, to the visitors (all of them, or the physical indexes'
    // only), and moves it to the processed records.
    const auto visit = [&](auto&& selected, bool allVisitors) {
        for (auto record = pending.begin(); record != pending.end();) {
            const PathComponents components = SplitModificationPath(record->Path);
            if (!selected(*record, components)) {
                ++record;
                continue;
            }
            if (components.size() >= 2) {
                if (allVisitors) {
                    VisitModification(record, pending, components);
                    refreshHighlighter =
                        refreshHighlighter || QueryHighlighterVisitor(record, pending, components);
                } else {
                    PhysicalIndexVisitor(record, pending, components);
                }
            }
            processed.push_back(*record);
            record = pending.erase(record);
        }
    };

    try {
        visit([](const AMD::Record& record, const PathComponents&) { return record.Type == XMLConfig::SECTION_REMOVED; },
              true);
        {
            const AMD::StructureHold structure(m_Container.Get());
            visit(AMD::CreatesPhysicalIndex, false);
        }
        visit([](const AMD::Record&, const PathComponents&) { return true; }, true);
    } catch (const VorskFile::FileNotEnoughFreeSpace&) {
        throw;
    } catch (const Vorsk::Exception&) {
        VorskThread::WriteLockScope config(m_ConfigLock);
        Modifications undo;
        try {
            for (auto record = processed.rbegin(); record != processed.rend(); ++record)
                undo.push_back(AMD::Inverse(*m_Config, *record));
        } catch (const Vorsk::Exception&) {
            // What cannot be captured any more is not undone; the inverses
            // built so far are.
        }
        m_Config->RollbackModifications();
        for (auto record = undo.begin(); record != undo.end(); ++record) {
            const PathComponents components = SplitModificationPath(record->Path);
            if (components.size() >= 2)
                VisitModification(record, undo, components);
        }
        throw;
    }

    VorskThread::WriteLockScope config(m_ConfigLock);
    m_Config->CommitModifications();
    if (refreshHighlighter) {
        RefreshKIEQueryHighlighterConfig();
        // The sections the reading adds when they are missing belong to
        // this change: left pending, the next change would read the
        // settings again for them, and its failure would take them away.
        m_Config->CommitModifications();
    }
}

} // namespace Tolvan
