// Compaction of a slice's lexicon: a copy in another folder without the
// dropped terms and the deleted documents' values, with term and document
// ids renumbered.
//
// The copy is written tree by tree, each source tree walked in its own key
// order and written in that order: the new trees fill their pages one after
// another. The id lists arrive sorted by id in memory, so a term's new id
// is a binary search away and no id-ordered copy of a tree is needed. The
// source tree's lock is held only while a batch of records is read (the
// reads restart after the batch's last key, so the tree may change in
// between); the target is private to the compaction and committed every
// TARGET_COMMIT_INTERVAL records and at the end of each tree.

#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>

#include <KeywordIndexEngine/KIEIndexFileDamaged.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>

#include "LexiconValueTrees.h"
#include "SliceConfigReadLock.h"

#include <Platform/Utf8.h>

#include <Tolvan/CustomField.h>

#include <VorskCore/VorskLogCallInterface.h>
#include <VorskCore/VorskLogProgressWrappers.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <stdexcept>
#include <system_error>
#include <type_traits>

namespace Tolvan {

namespace LexiconShrinkDetail {

// Records read under the source's lock at a time, and records added to the
// target between two of its commits. A transaction's new pages stay in
// memory until its PreCommit (a few MiB at this count, the records coming
// in key order), and every commit waits for several flushes.
constexpr std::size_t SOURCE_BATCH = 1000;
constexpr std::uint32_t TARGET_COMMIT_INTERVAL = 100000;

// The share of the progress of each phase, in phase order: frequent terms,
// other terms, string, double, long and date values.
constexpr double PHASE_SPANS[] = {0.05, 0.45, 0.15, 0.05, 0.15, 0.15};

// The records of a source tree in key order, a batch at a time. Each batch
// is read under the tree's lock and starts after the last key of the one
// before; in a tree with equal keys a batch runs to the end of its last
// run of equal keys (`sameKey`), so that the restart skips no record.
template <class Tree, class SameKey>
class ShrinkSource {
public:
    using Item = typename Tree::value_type;

    ShrinkSource(const Tree& tree, VorskThread::CriticalSection& lock, SameKey sameKey)
        : m_Tree(tree), m_Lock(lock), m_SameKey(sameKey)
    {
        const VorskThread::CriticalSectionLock locked(m_Lock);
        m_Size = m_Tree.Size();
    }

    // The record count when the walk began.
    std::uint32_t Size() const { return m_Size; }

    bool Next(std::vector<Item>& batch)
    {
        batch.clear();
        if (m_Ended)
            return false;
        const VorskThread::CriticalSectionLock locked(m_Lock);
        const VorskBTree::BTree::CacheOperation scope(m_Tree);
        auto position = m_Started ? m_Tree.UpperBound(m_Last) : m_Tree.Begin();
        m_Started = true;
        for (; !position.IsEnd(); ++position) {
            if (batch.size() >= SOURCE_BATCH && !m_SameKey(m_Last, position->first))
                break;
            batch.push_back(*position);
            m_Last = batch.back().first;
        }
        m_Ended = position.IsEnd();
        return !batch.empty();
    }

private:
    const Tree& m_Tree;
    VorskThread::CriticalSection& m_Lock;
    SameKey m_SameKey;
    std::uint32_t m_Size = 0;
    typename Item::first_type m_Last{};
    bool m_Started = false;
    bool m_Ended = false;
};

// For trees whose keys are unique.
struct ShrinkUniqueKeys {
    template <class Key>
    bool operator()(const Key&, const Key&) const
    {
        return false;
    }
};

// For the numeric value trees: keys equal in the trees' order.
struct ShrinkSameNumberKey {
    template <class T>
    bool operator()(const NumberCustomFieldKey<T>& a, const NumberCustomFieldKey<T>& b) const
    {
        return a.Name == b.Name && Detail::CompareCustomFieldValues(a.Value, b.Value) == 0;
    }
};

// The new id of `id`: the pair's second member, or the id itself.
std::uint32_t RenumberedID(const Lexicon::IdPairs& renumbering, std::uint32_t id)
{
    const auto found = std::lower_bound(renumbering.begin(), renumbering.end(), id,
                                        [](const std::pair<std::uint32_t, std::uint32_t>& pair, std::uint32_t old) {
                                            return pair.first < old;
                                        });
    return found != renumbering.end() && found->first == id ? found->second : id;
}

bool IsListed(const Lexicon::TermIDs& ids, std::uint32_t id)
{
    return std::binary_search(ids.begin(), ids.end(), id);
}

void CheckAscending(const Lexicon::TermIDs& ids, const char* what)
{
    if (std::adjacent_find(ids.begin(), ids.end(), std::greater_equal<std::uint32_t>()) != ids.end())
        throw std::invalid_argument(std::string("Lexicon::Shrink: the ") + what + " are not in ascending order");
}

void CheckAscending(const Lexicon::IdPairs& pairs, const char* what)
{
    const auto descends = [](const auto& a, const auto& b) { return a.first >= b.first; };
    if (std::adjacent_find(pairs.begin(), pairs.end(), descends) != pairs.end())
        throw std::invalid_argument(std::string("Lexicon::Shrink: the ") + what + " are not in ascending order");
}

void SetShrinkProgress(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress, double value)
{
    if (progress)
        progress->SetProgress(value);
}

// Commits what the target holds so far; the cancel flag is looked at
// between the two phases, and a prepared commit left by a cancel is
// dropped by the target's final rollback.
void CommitShrinkTarget(Lexicon& target, const std::atomic<bool>& cancel)
{
    static const std::atomic<bool> noStop{false};
    if (cancel.load())
        return;
    target.PreCommit(noStop);
    if (cancel.load())
        return;
    target.Commit(noStop, nullptr);
}

// One phase: every batch of the source through `copy` (which adds a record
// to the target and answers whether it did), the target committed every
// TARGET_COMMIT_INTERVAL additions and at the end, the phase's progress
// moved to count / N every 5 % of the records and to 1 at the end.
template <class Source, class Copy>
void RunShrinkPhase(Lexicon& target, Source& source, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                    const std::atomic<bool>& cancel, Copy copy)
{
    target.BeginTransaction();
    const std::uint32_t size = source.Size();
    const std::uint32_t step = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(size * 0.05));
    std::uint32_t visited = 0;
    std::uint32_t added = 0;
    std::vector<typename Source::Item> batch;
    while (!cancel.load() && source.Next(batch)) {
        for (const auto& record : batch) {
            if (cancel.load())
                break;
            if (visited % step == 0 && size != 0)
                SetShrinkProgress(progress, std::min(1.0, double(visited) / size));
            ++visited;
            if (copy(record) && ++added % TARGET_COMMIT_INTERVAL == 0) {
                CommitShrinkTarget(target, cancel);
                target.BeginTransaction();
            }
        }
    }
    CommitShrinkTarget(target, cancel);
    SetShrinkProgress(progress, 1.0);
}

// Creates the six empty files of the copy side by side: a new tree waits
// for several flushes of its own, which the device serves together.
void CreateShrinkFiles(const std::string& folder)
{
    const auto create = [&folder](auto tree, const char* name) {
        using Tree = typename decltype(tree)::type;
        return std::async(std::launch::async, [path = folder + "/" + name] {
            const Tree created(path, false, true, Lexicon::PAGE_SIZE, Lexicon::PAGE_SIZE, false);
        });
    };
    std::future<void> created[] = {
        create(std::type_identity<LexiconWordMap>(), Lexicon::NON_FREQUENT_FILE),
        create(std::type_identity<LexiconWordMap>(), Lexicon::FREQUENT_FILE),
        create(std::type_identity<Detail::StringValueTree>(), Lexicon::STRING_VALUES_FILE),
        create(std::type_identity<Detail::DoubleValueTree>(), Lexicon::DOUBLE_VALUES_FILE),
        create(std::type_identity<Detail::LongValueTree>(), Lexicon::LONG_VALUES_FILE),
        create(std::type_identity<Detail::DateValueTree>(), Lexicon::DATE_VALUES_FILE),
    };
    // Every creation ends before the first error passes on.
    for (std::future<void>& file : created)
        file.wait();
    for (std::future<void>& file : created)
        file.get();
}

// Raises `counter` to one above `id`.
void RaiseShrinkCounter(std::atomic<std::uint32_t>& counter, std::uint32_t id)
{
    if (counter.load() <= id)
        counter = id + 1;
}

} // namespace LexiconShrinkDetail

Lexicon::Lexicon(const KeywordIndexEngineInternalConfig& config) : Lexicon(config, nullptr, nullptr, nullptr, false) {}

void Lexicon::Shrink(const std::u16string& folder, Vorsk::BinaryStreamBuf& info, const DocumentIDs& deletedDocuments,
                     const IdPairs& documentMap, const TermIDs& droppedTerms, const IdPairs& termMap,
                     const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress, const std::atomic<bool>& cancel) const
{
    using namespace LexiconShrinkDetail;
    CheckAscending(deletedDocuments, "deleted documents");
    CheckAscending(documentMap, "renumbered documents");
    CheckAscending(droppedTerms, "dropped terms");
    CheckAscending(termMap, "renumbered terms");

    // The copy's settings: this lexicon's, in the new folder.
    KeywordIndexEngineInternalConfig copyConfig = [this] {
        const Detail::SliceConfigReadLock lock(m_Config);
        return KeywordIndexEngineInternalConfig(m_Config);
    }();
    const std::filesystem::path live = copyConfig.GetIndexFilesPathAsString();
    copyConfig.SetIndexFilesPath(folder);
    const std::filesystem::path target = copyConfig.GetIndexFilesPathAsString();
    std::error_code error;
    if (std::filesystem::equivalent(live, target, error))
        throw std::invalid_argument("Lexicon::Shrink: the copy cannot replace the lexicon's own files");
    std::filesystem::create_directories(target);
    // Files of an earlier, unfinished compaction would be opened as they are.
    for (const char* name : {NON_FREQUENT_FILE, FREQUENT_FILE, STRING_VALUES_FILE, DOUBLE_VALUES_FILE,
                             LONG_VALUES_FILE, DATE_VALUES_FILE})
        std::filesystem::remove(target / name);
    CreateShrinkFiles(target.string());

    const Vorsk::SmartPtr<Lexicon> copy(new Lexicon(copyConfig));
    copy->RecoveryDone();

    // Each phase takes its share of what is left of the entry's progress.
    const double current = progress ? progress->GetProgress() : 0.0;
    const double start = current >= 0.0 ? std::min(current, 1.0) : 0.0;
    std::size_t phase = 0;
    const auto phaseProgress = [&]() -> Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> {
        const double span = PHASE_SPANS[phase++] * (1.0 - start);
        if (!progress)
            return nullptr;
        return new Vorsk::LogEntryProgressWrapper(progress, progress->GetProgress(), span);
    };
    if (!cancel.load())
        ShrinkTerms(*copy, *m_FrequentTerms, droppedTerms, termMap, m_TermLock, phaseProgress(), cancel);
    if (!cancel.load())
        ShrinkTerms(*copy, *m_NonFrequentTerms, droppedTerms, termMap, m_TermLock, phaseProgress(), cancel);
    if (!cancel.load())
        ShrinkCustomFields(*copy, *m_StringValues, droppedTerms, termMap, m_StringLock, phaseProgress(), cancel);
    if (!cancel.load())
        ShrinkNumberValues(*copy, *m_DoubleValues, *copy->m_DoubleValues, DOUBLE_TREE, CustomFieldValue::TYPE_DOUBLE,
                           deletedDocuments, documentMap, m_DoubleLock, phaseProgress(), cancel);
    if (!cancel.load())
        ShrinkNumberValues(*copy, *m_LongValues, *copy->m_LongValues, LONG_TREE, CustomFieldValue::TYPE_LONG,
                           deletedDocuments, documentMap, m_LongLock, phaseProgress(), cancel);
    if (!cancel.load())
        ShrinkNumberValues(*copy, *m_DateValues, *copy->m_DateValues, DATE_TREE, CustomFieldValue::TYPE_DATE,
                           deletedDocuments, documentMap, m_DateLock, phaseProgress(), cancel);

    if (cancel.load()) {
        copy->Rollback();
    } else {
        // A field whose values all went stays known, so that its queries
        // keep answering (with no document) rather than failing.
        CustomFieldRegistry fields;
        {
            const VorskThread::CriticalSectionLock lock(m_RegistryLock);
            for (const auto& [name, field] : m_Registry)
                fields.emplace(name, CustomFieldInfo{field.Type, 0});
        }
        copy->RegisterShrunkFields(fields);
        copy->SaveInfo(info);
    }
    SetShrinkProgress(progress, 1.0);
}

void Lexicon::ShrinkTerms(Lexicon& target, const LexiconWordMap& source, const TermIDs& dropped,
                          const IdPairs& renumbering, VorskThread::CriticalSection& lock,
                          const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                          const std::atomic<bool>& cancel) const
{
    using namespace LexiconShrinkDetail;
    const bool frequentSource = &source == m_FrequentTerms.get();
    ShrinkSource records(source, lock, ShrinkUniqueKeys());
    RunShrinkPhase(target, records, progress, cancel, [&](const LexiconWordMap::value_type& record) {
        if (IsListed(dropped, record.second))
            return false;
        const std::uint32_t id = RenumberedID(renumbering, record.second);
        const bool small = id >= FIRST_SMALL_TERM_ID;
        const VorskThread::CriticalSectionLock targetLock(target.m_TermLock);
        // A term seen in both trees (it moved while they were read) keeps
        // its first place.
        std::uint32_t known = 0;
        if (!frequentSource && target.m_FrequentTerms->Size() != 0 &&
            Detail::FindLexiconID(*target.m_FrequentTerms, record.first, known))
            return false;
        // Small terms live in the frequent tree whatever tree held them.
        const bool frequent = frequentSource || small;
        LexiconWordMap& tree = frequent ? *target.m_FrequentTerms : *target.m_NonFrequentTerms;
        if (!tree.Insert({record.first, id}).second)
            return false;
        target.m_Changed[frequent ? FREQUENT_TREE : NON_FREQUENT_TREE] = true;
        RaiseShrinkCounter(small ? target.m_NextSmallTermID : target.m_NextTermID, id);
        return true;
    });
}

void Lexicon::ShrinkCustomFields(Lexicon& target, const Detail::StringValueTree& source, const TermIDs& dropped,
                                 const IdPairs& renumbering, VorskThread::CriticalSection& lock,
                                 const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                                 const std::atomic<bool>& cancel) const
{
    using namespace LexiconShrinkDetail;
    CustomFieldRegistry fields;
    ShrinkSource records(source, lock, ShrinkUniqueKeys());
    RunShrinkPhase(target, records, progress, cancel, [&](const Detail::StringValueTree::value_type& record) {
        if (IsListed(dropped, record.second))
            return false;
        // String values take ids of the ordinary range.
        const std::uint32_t id = RenumberedID(renumbering, record.second);
        {
            const VorskThread::CriticalSectionLock targetLock(target.m_StringLock);
            if (!target.m_StringValues->Insert({record.first, id}).second)
                return false;
            target.m_Changed[STRING_TREE] = true;
        }
        RaiseShrinkCounter(target.m_NextTermID, id);
        fields.try_emplace(record.first.first, CustomFieldInfo{CustomFieldValue::TYPE_STRING, 0});
        return true;
    });
    target.RegisterShrunkFields(fields);
}

template <class Tree>
void Lexicon::ShrinkNumberValues(Lexicon& target, const Tree& source, Tree& copy, TreeSlot slot, std::uint8_t type,
                                 const DocumentIDs& deleted, const IdPairs& renumbering,
                                 VorskThread::CriticalSection& lock,
                                 const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress,
                                 const std::atomic<bool>& cancel) const
{
    using namespace LexiconShrinkDetail;
    CustomFieldRegistry fields;
    VorskThread::CriticalSection& targetLock = slot == DOUBLE_TREE ? target.m_DoubleLock
                                               : slot == LONG_TREE ? target.m_LongLock
                                                                   : target.m_DateLock;
    ShrinkSource records(source, lock, ShrinkSameNumberKey());
    RunShrinkPhase(target, records, progress, cancel, [&](const typename Tree::value_type& record) {
        if (IsListed(deleted, record.second))
            return false;
        const std::uint32_t document = RenumberedID(renumbering, record.second);
        // Document ids are 24-bit: a larger one names no document.
        if (document > NO_DOCUMENT)
            return false;
        {
            const VorskThread::CriticalSectionLock locked(targetLock);
            copy.Insert({record.first, document});
            target.m_Changed[slot] = true;
        }
        CustomFieldInfo& field = fields.try_emplace(record.first.Name, CustomFieldInfo{type, 0}).first->second;
        if (document != NO_DOCUMENT)
            field.MaxDocID = std::max(field.MaxDocID, document);
        return true;
    });
    target.RegisterShrunkFields(fields);
}

void Lexicon::RegisterShrunkFields(const CustomFieldRegistry& fields)
{
    const VorskThread::CriticalSectionLock lock(m_RegistryLock);
    for (const auto& [name, field] : fields) {
        const auto [found, added] = m_Registry.emplace(name, field);
        if (added)
            continue;
        // One name in two value trees: the source's files contradict
        // each other.
        if (found->second.Type != field.Type)
            throw KIEIndexFileDamaged(KIE_MESSAGE(KIEMessages::INDEX_FILE_DAMAGED,
                                                  Platform::WidenUtf8(m_Config.GetIndexFilesPathAsString()),
                                                  Platform::WidenUtf8("field " + name + " holds values of two types")));
        found->second.MaxDocID = std::max(found->second.MaxDocID, field.MaxDocID);
    }
}

} // namespace Tolvan
