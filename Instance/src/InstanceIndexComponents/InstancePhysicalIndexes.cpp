// A physical index put into the running container, with what the query
// handlers and the highlighter read of it (stop words, thesaurus, their
// settings), and taken out again.

#include <KytoInstance/Instance.h>

#include "../InstanceGetConfig/SettingsWriteLock.h"
#include "IndexComponentsSupport.h"
#include "ThesaurusFiles.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>
#include <KeywordIndexEngine/QueryHighlighterConfig.h>
#include <KeywordIndexEngine/QueryHighlighterScheduler.h>

#include <VorskFile/VorskFileExceptions.h>
#include <VorskLanguage/VorskThesaurus.h>

#include <Platform/Utf8.h>

namespace Tolvan {

// Throws while m_Container is empty, so StartPhysicalIndex and RemovePhysicalIndex call it first
// and fail before they change anything. The reference passes no ownership: it is good only as long
// as m_Container holds the container.
KeywordIndexEngineContainer& Instance::RunningContainer() const
{
    if (!m_Container)
        throw InstanceNotStartedException(Message(InstanceMsg::INSTANCE_NOT_STARTED, __LINE__));
    return *m_Container;
}

// Enters the index's id in the container, then loads what depends on it: fixed results, stop
// words, thesaurus and highlighter settings. No slice starts here; that is StartMirror's part. An
// exception from a step leaves the method at once, so INDEX_STARTED is logged only after all of
// them succeeded.
void Instance::StartPhysicalIndex(const ConstSectionPtr& physicalIndex,
                                  KeywordIndexEngineContainerConfig& containerConfig)
{
    KeywordIndexEngineContainer& container = RunningContainer();
    const std::u16string name = physicalIndex->GetConstValue(ConfigHelpers::NAME)->AsWString();
    const std::uint16_t id = ConfigHelpers::ItemID(physicalIndex->UniqueID());
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry =
        IndexComponents::OpenEntry(m_SystemLog.Get(), Message(InstanceMsg::STARTING_INDEX, __LINE__, name));
    Vorsk::LogEntryCloser closeEntry(entry);

    container.AddPhysicalIndex(id);
    UpdateFixedResults(physicalIndex, containerConfig.GetFixedResults());

    // One list, shared by the highlighter's settings; the table keeps a copy.
    const Vorsk::RefCount<VorskLanguage::StopWords> stopWords(new VorskLanguage::StopWords);
    LoadStopWordsFile(physicalIndex->GetConstValue(ConfigHelpers::STOP_WORDS_PATH)->AsString(), *stopWords);
    // Must follow the load, or the table would copy an empty list. An index started again under
    // the same id replaces its earlier list, where a plain insert would keep the old one.
    m_StopWordLists.insert_or_assign(id, *stopWords);

    // Read once and handed to both the thesaurus and the highlighter, so that the two stem words
    // alike.
    const VorskLanguage::Language::StemmingType stemming = ConfigHelpers::StringToStemmingType(
        physicalIndex->GetConstValue(ConfigHelpers::STEMMING_TYPE_NAME)->AsWString());
    InstallThesaurus(physicalIndex, stemming);

    {
        QueryHighlighterConfig& settings = QueryHighlighterScheduler::GetInstance()->Config();
        // The highlighter's configuration belongs to a scheduler shared by all indexes, so the
        // entry for this id is written under the lock, which the enclosing block releases before
        // the log entry is dropped.
        SettingsWriteLock<QueryHighlighterConfig> hold(settings);
        settings.SettingsForPhysical(id, QueryHighlighterConfig::PhysicalIndexSettings{stopWords, stemming});
        entry->SetComment(Message(InstanceMsg::INDEX_STARTED, __LINE__, name));
    }
    closeEntry.Drop();
}

// Leaves an entry for the index in m_Thesauri even without a file: with an empty path both file
// blocks are skipped, and a thesaurus built from the stemming type alone is stored with the
// expandFields setting.
void Instance::InstallThesaurus(const ConstSectionPtr& physicalIndex, VorskLanguage::Language::StemmingType stemming)
{
    const std::uint16_t id = ConfigHelpers::ItemID(physicalIndex->UniqueID());
    const std::string thesaurusPath = physicalIndex->GetConstValue(ConfigHelpers::THESAURUS_PATH)->AsString();
    if (!thesaurusPath.empty()) {
        // The order matters: a complete new text left by a crash takes its place first, and the
        // next call then finds the path taken and writes nothing.
        ThesaurusFiles::FinishInterruptedReplacement(thesaurusPath);
        ThesaurusFiles::CreateEmptyThesaurusFile(thesaurusPath);
    }
    const bool expandFields = physicalIndex->GetConstValue(ConfigHelpers::THESAURUS_EXPAND_FIELDS)->AsBool();

    // A thesaurus that cannot be read leaves the index without synonyms,
    // never without its start.
    VorskLanguage::ThesaurusPtr thesaurus;
    if (!thesaurusPath.empty()) {
        try {
            // When the constructor throws, the assignment never happens and the pointer stays
            // null, which the test after the handlers relies on. Vorsk::Exception is caught last
            // because handlers are tried in order and it would take any type derived from it.
            thesaurus = new VorskLanguage::Thesaurus(thesaurusPath, stemming);
        } catch (const VorskLanguage::ThesaurusException& error) {
            AddToSystemLog(Message(InstanceMsg::INVALID_THESAURUS, __LINE__, error.What()), Severity::WARNING);
        } catch (const VorskFile::FileException&) {
            AddToSystemLog(
                Message(InstanceMsg::INVALID_THESAURUS_FILE_PATH, __LINE__, Platform::WidenUtf8(thesaurusPath)),
                Severity::WARNING);
        } catch (const Vorsk::Exception& error) {
            AddToSystemLog(Message(InstanceMsg::INVALID_THESAURUS, __LINE__, error.What()), Severity::WARNING);
        }
    }
    if (!thesaurus)
        thesaurus = new VorskLanguage::Thesaurus(stemming);
    m_Thesauri.insert_or_assign(id, ThesaurusEntry{thesaurus, expandFields});
}

void Instance::RemovePhysicalIndex(const SectionPtr& physicalIndex)
{
    KeywordIndexEngineContainer& container = RunningContainer();
    const ConstSectionPtr index(physicalIndex.Get());
    IndexComponents::ForEachPresentItem(
        *index, ConfigHelpers::SECTION_TYPE_COLLECTIONS, ConfigHelpers::SECTION_TYPE_COLLECTION,
        [&](const ConstSectionPtr& collection) { RemoveCollection(physicalIndex, collection); });
    IndexComponents::ForEachPresentItem(*index, ConfigHelpers::SECTION_TYPE_MIRRORS, ConfigHelpers::SECTION_TYPE_MIRROR,
                                 [&](const ConstSectionPtr& mirror) { RemoveMirror(index, mirror); });
    // Comes last, since the removals above still address collections and slices through this
    // index.
    container.RemovePhysicalIndex(ConfigHelpers::ItemID(physicalIndex->UniqueID()));
}

} // namespace Tolvan
