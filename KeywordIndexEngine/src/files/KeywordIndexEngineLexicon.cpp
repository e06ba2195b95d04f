#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>

#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/FileSmallTerms.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>

#include "KIECrashPoints.h"
#include "LexiconValueTrees.h"
#include "SliceConfigReadLock.h"

#include <Tolvan/CustomField.h>

#include <VorskBase/VorskBinaryStream.h>

#include <cstring>
#include <VorskCore/VorskBitVector.h>
#include <VorskCore/VorskLogCallInterface.h>

namespace Tolvan {

namespace LexiconDetail {

using Testing::KIECrashPoint;

// Runs one tree's step under its lock.
template <class Step, class... Arguments>
void TreeStep(VorskThread::CriticalSection& lock, VorskBTree::BTree& tree, Step step, Arguments&... arguments)
{
    const VorskThread::CriticalSectionLock locked(lock);
    step(tree, arguments...);
}

} // namespace LexiconDetail

namespace Detail {

bool LexiconIDOfRecord(const VorskBTree::Record& record, std::uint32_t& id)
{
    // A value shorter than an id (a damaged record) finds nothing.
    if (record.ValueSize < sizeof id)
        return false;
    std::memcpy(&id, record.Value, sizeof id);
    return true;
}

} // namespace Detail

namespace LexiconDetail {

void SetLexiconProgress(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress, double value)
{
    if (progress)
        progress->SetProgress(value);
}

} // namespace LexiconDetail

Lexicon::Lexicon(const KeywordIndexEngineInternalConfig& config, Vorsk::SmartPtr<FileIndexedTerms> postings,
                 Vorsk::SmartPtr<FileSmallTerms> smallTerms, Vorsk::SmartPtr<FileIndexedDocuments> documents,
                 bool readOnly)
    : m_Config(config), m_Postings(std::move(postings)), m_SmallTerms(std::move(smallTerms)),
      m_Documents(std::move(documents))
{
    Load(readOnly);
    const VorskThread::CriticalSectionLock lock(m_RegistryLock);
    RegisterDocumentIDFields();
}

// The trees close before the stores they index go.
Lexicon::~Lexicon()
{
    m_DoubleValues.reset();
    m_LongValues.reset();
    m_DateValues.reset();
    m_StringValues.reset();
    m_NonFrequentTerms.reset();
    m_FrequentTerms.reset();
}

void Lexicon::Load(bool readOnly)
{
    const Detail::SliceConfigReadLock lock(m_Config);
    const std::string folder = m_Config.GetIndexFilesPathAsString() + "/";
    // Each tree is closed before its file opens again.
    m_NonFrequentTerms.reset();
    m_NonFrequentTerms = std::make_unique<LexiconWordMap>(folder + NON_FREQUENT_FILE, false, true, PAGE_SIZE,
                                                          m_Config.GetLexiconNonFreqCacheSize(), readOnly);
    m_FrequentTerms.reset();
    m_FrequentTerms = std::make_unique<LexiconWordMap>(folder + FREQUENT_FILE, false, true, PAGE_SIZE,
                                                       m_Config.GetLexiconFreqCacheSize(), readOnly);
    // New words arrive in no order: full leaves share with a sibling.
    m_NonFrequentTerms->SetSiblingSharing(true);
    m_FrequentTerms->SetSiblingSharing(true);
    m_StringValues.reset();
    m_StringValues = std::make_unique<Detail::StringValueTree>(folder + STRING_VALUES_FILE, false, true, PAGE_SIZE,
                                                               m_Config.GetLexiconStringCFCacheSize(), readOnly);
    m_DoubleValues.reset();
    m_DoubleValues = std::make_unique<Detail::DoubleValueTree>(folder + DOUBLE_VALUES_FILE, false, true, PAGE_SIZE,
                                                               m_Config.GetLexiconDoubleCFCacheSize(), readOnly);
    m_DateValues.reset();
    m_DateValues = std::make_unique<Detail::DateValueTree>(folder + DATE_VALUES_FILE, false, true, PAGE_SIZE,
                                                           m_Config.GetLexiconDateCFCacheSize(), readOnly);
    m_LongValues.reset();
    m_LongValues = std::make_unique<Detail::LongValueTree>(folder + LONG_VALUES_FILE, false, true, PAGE_SIZE,
                                                           m_Config.GetLexiconLongCFCacheSize(), readOnly);
}

// ---- Terms ----------------------------------------------------------------------------

std::uint32_t Lexicon::TakeTermID()
{
    std::uint32_t id = m_NextTermID.load();
    do {
        // The counter never reaches the small-term range.
        if (id >= FIRST_SMALL_TERM_ID - 1)
            throw KIETooManyDocuments(KIE_MESSAGE(KIEMessages::TOO_MANY_DOCUMENTS));
    } while (!m_NextTermID.compare_exchange_weak(id, id + 1));
    return id;
}

std::uint32_t Lexicon::TakeSmallTermID()
{
    std::uint32_t id = m_NextSmallTermID.load();
    do {
        // Never wraps, and never hands out NO_TERM_ID.
        if (id == NO_TERM_ID)
            throw KIETooManyDocuments(KIE_MESSAGE(KIEMessages::TOO_MANY_DOCUMENTS));
    } while (!m_NextSmallTermID.compare_exchange_weak(id, id + 1));
    return id;
}

bool Lexicon::FindTerm(const std::string& term, std::uint32_t& id) const
{
    for (const LexiconWordMap* tree : {m_FrequentTerms.get(), m_NonFrequentTerms.get()}) {
        if (Detail::FindLexiconID(*tree, term, id))
            return true;
    }
    return false;
}

std::uint32_t Lexicon::AddTerm(const std::string& term, std::uint32_t count, bool small, bool& added)
{
    added = false;
    const VorskThread::CriticalSectionLock lock(m_TermLock);
    std::uint32_t id = 0;
    if (FindTerm(term, id))
        return id;
    id = small ? TakeSmallTermID() : TakeTermID();
    const bool frequent = small || count > FREQUENT_LIMIT;
    m_Changed[frequent ? FREQUENT_TREE : NON_FREQUENT_TREE] = true;
    (frequent ? *m_FrequentTerms : *m_NonFrequentTerms).Insert({term, id});
    added = true;
    return id;
}

bool Lexicon::FindTermID(const std::string& term, std::uint32_t& id) const
{
    const VorskThread::CriticalSectionLock lock(m_TermLock);
    return FindTerm(term, id);
}

Vorsk::SmartPtrToConst<Term> Lexicon::LoadTerm(const std::string& term, bool withPositions) const
{
    const std::string name = !term.empty() && term[0] == '@' ? GetCustomFieldAlias(term) : term;
    std::uint32_t id = 0;
    {
        const VorskThread::CriticalSectionLock lock(m_TermLock);
        if (!FindTerm(name, id))
            return nullptr;
    }
    if (!m_Postings)
        return nullptr;
    return Vorsk::SmartPtrToConst<Term>(m_Postings->LoadTerm(id, withPositions));
}

std::uint32_t Lexicon::GetNumberOfDocuments(const std::string& term) const
{
    std::uint32_t id = 0;
    {
        const VorskThread::CriticalSectionLock lock(m_TermLock);
        if (!FindTerm(term, id))
            return 0;
    }
    return m_Postings ? m_Postings->GetNumberOfDocuments(id) : 0;
}

std::uint32_t Lexicon::AddDocumentsForTerm(const std::string& term, const Operations& operations, std::uint32_t termID)
{
    if (termID == NO_TERM_ID) {
        bool added = false;
        termID = AddTerm(term, static_cast<std::uint32_t>(operations.size()), false, added);
    }
    if (!m_Postings || !m_Postings->AddDocumentsForTerm(termID, operations) || term.empty())
        return termID;
    // The count crossed 50: the term changes trees, keeping its id.
    const VorskThread::CriticalSectionLock lock(m_TermLock);
    m_Changed[NON_FREQUENT_TREE] = true;
    m_Changed[FREQUENT_TREE] = true;
    const auto rare = m_NonFrequentTerms->Find(term);
    if (rare != m_NonFrequentTerms->End()) {
        m_FrequentTerms->Insert({term, termID});
        m_NonFrequentTerms->Erase(rare);
    } else {
        m_FrequentTerms->Erase(term);
        m_NonFrequentTerms->Insert({term, termID});
    }
    return termID;
}

void Lexicon::AddDocumentsForTerm(const std::string& term, const DocumentIDs& documentIDs)
{
    bool added = false;
    const std::uint32_t id = AddTerm(term, FREQUENT_LIMIT + 1, true, added);
    if (m_SmallTerms)
        m_SmallTerms->AddDocuments(id, documentIDs);
}

void Lexicon::GetDocumentsListForSmallTerm(const std::string& term, Vorsk::RefCount<Vorsk::BitVector>& out) const
{
    const std::string name = GetCustomFieldAlias(term);
    std::uint32_t id = 0;
    {
        const VorskThread::CriticalSectionLock lock(m_TermLock);
        if (!Detail::FindLexiconID(*m_FrequentTerms, name, id))
            return;
    }
    Vorsk::RefCount<Vorsk::BitVector> bits(new Vorsk::BitVector());
    if (m_SmallTerms)
        m_SmallTerms->GetValidDocuments(id, *bits);
    out = bits;
}

bool Lexicon::GetOccurencesForDocument(const Vorsk::SmartPtrToConst<Term>& term, std::uint32_t documentID,
                                       Vorsk::SmartPtr<Occurence>& occurence, const DocIDWeightStruct*& cursor) const
{
    return m_Postings && m_Postings->GetOccurencesForDocument(term, documentID, occurence, cursor);
}

// ---- Transactions -------------------------------------------------------------------------

void Lexicon::BeginTransaction()
{
    if (m_Postings)
        m_Postings->BeginTransaction();
    if (m_SmallTerms)
        m_SmallTerms->BeginTransaction();
}

void Lexicon::PreCommit(const std::atomic<bool>& stop)
{
    constexpr auto point = Testing::KIECrashPoint::LEXICON_TREE_PRECOMMITTED;
    // Under the tree's lock: a changed tree is prepared (and refuses
    // changes until its Commit).
    const auto preCommit = [this](VorskBTree::BTree& tree, TreeSlot slot) {
        if (!m_Changed[slot])
            return;
        tree.PreCommit();
        m_Changed[slot] = false;
        Testing::ReachKIECrashPoint(point);
    };
    const auto step = [&preCommit](VorskThread::CriticalSection& lock, VorskBTree::BTree& tree, TreeSlot slot) {
        const VorskThread::CriticalSectionLock locked(lock);
        preCommit(tree, slot);
    };
    {
        const VorskThread::CriticalSectionLock lock(m_TermLock);
        preCommit(*m_NonFrequentTerms, NON_FREQUENT_TREE);
        if (stop)
            return;
        preCommit(*m_FrequentTerms, FREQUENT_TREE);
    }
    if (stop)
        return;
    step(m_DoubleLock, *m_DoubleValues, DOUBLE_TREE);
    if (stop)
        return;
    step(m_LongLock, *m_LongValues, LONG_TREE);
    if (stop)
        return;
    step(m_DateLock, *m_DateValues, DATE_TREE);
    if (stop)
        return;
    step(m_StringLock, *m_StringValues, STRING_TREE);
    if (stop)
        return;
    if (m_Postings)
        m_Postings->PreCommit();
    if (stop)
        return;
    if (m_SmallTerms)
        m_SmallTerms->PreCommit(stop);
}

void Lexicon::Commit(const std::atomic<bool>& stop, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progress)
{
    using LexiconDetail::SetLexiconProgress;
    using LexiconDetail::TreeStep;
    constexpr auto point = Testing::KIECrashPoint::LEXICON_TREE_COMMITTED;
    const auto commit = [](VorskBTree::BTree& tree) {
        tree.Commit();
        Testing::ReachKIECrashPoint(point);
    };
    {
        const VorskThread::CriticalSectionLock lock(m_TermLock);
        m_NonFrequentTerms->Commit();
        Testing::ReachKIECrashPoint(point);
        if (stop)
            return;
        m_FrequentTerms->Commit();
        Testing::ReachKIECrashPoint(point);
    }
    SetLexiconProgress(progress, 0.05);
    if (stop)
        return;
    TreeStep(m_DoubleLock, *m_DoubleValues, commit);
    SetLexiconProgress(progress, 0.10);
    if (stop)
        return;
    TreeStep(m_LongLock, *m_LongValues, commit);
    SetLexiconProgress(progress, 0.15);
    if (stop)
        return;
    TreeStep(m_DateLock, *m_DateValues, commit);
    SetLexiconProgress(progress, 0.20);
    if (stop)
        return;
    TreeStep(m_StringLock, *m_StringValues, commit);
    SetLexiconProgress(progress, 0.25);
    if (stop)
        return;
    if (m_Postings)
        m_Postings->Commit(stop, progress);
    if (stop)
        return;
    if (m_SmallTerms)
        m_SmallTerms->Commit(stop);
}

void Lexicon::Rollback()
{
    using LexiconDetail::TreeStep;
    const auto rollback = [](VorskBTree::BTree& tree, bool& changed) {
        tree.Rollback();
        changed = false;
    };
    {
        const VorskThread::CriticalSectionLock lock(m_TermLock);
        m_NonFrequentTerms->Rollback();
        m_FrequentTerms->Rollback();
        m_Changed[NON_FREQUENT_TREE] = false;
        m_Changed[FREQUENT_TREE] = false;
    }
    TreeStep(m_DoubleLock, *m_DoubleValues, rollback, m_Changed[DOUBLE_TREE]);
    TreeStep(m_LongLock, *m_LongValues, rollback, m_Changed[LONG_TREE]);
    TreeStep(m_DateLock, *m_DateValues, rollback, m_Changed[DATE_TREE]);
    TreeStep(m_StringLock, *m_StringValues, rollback, m_Changed[STRING_TREE]);
    if (m_Postings)
        m_Postings->Rollback();
    if (m_SmallTerms)
        m_SmallTerms->Rollback();
}

void Lexicon::RecoveryDone()
{
    const VorskThread::CriticalSectionLock terms(m_TermLock);
    const VorskThread::CriticalSectionLock strings(m_StringLock);
    if (m_SmallTerms)
        m_SmallTerms->RecoveryDone();
}

void Lexicon::ForceQuit() const
{
    if (m_Postings)
        m_Postings->ForceQuit();
    if (m_SmallTerms)
        m_SmallTerms->ForceQuit();
}

// ---- The slice information stream ------------------------------------------------------

void Lexicon::SaveInfo(Vorsk::BinaryStreamBuf& buffer) const
{
    Vorsk::BinaryStream stream(buffer);
    {
        const VorskThread::CriticalSectionLock lock(m_TermLock);
        stream << m_NextTermID.load() << m_NextSmallTermID.load();
    }
    const VorskThread::CriticalSectionLock lock(m_RegistryLock);
    std::uint32_t count = 0;
    for (const auto& [name, info] : m_Registry)
        count += info.Type != DOCUMENT_ID_TYPE ? 1 : 0;
    stream << count;
    for (const auto& [name, info] : m_Registry) {
        if (info.Type != DOCUMENT_ID_TYPE)
            stream << name << info.Type << info.MaxDocID;
    }
}

void Lexicon::LoadInfo(Vorsk::BinaryStreamBuf& buffer)
{
    Vorsk::BinaryStream stream(buffer);
    const VorskThread::CriticalSectionLock lock(m_RegistryLock);
    m_Registry.clear();
    // Never saved: registered again, so the answers stay those of before
    // the restart.
    RegisterDocumentIDFields();
    std::uint32_t nextTermID = 0;
    std::uint32_t nextSmallTermID = 0;
    std::uint32_t count = 0;
    stream >> nextTermID >> nextSmallTermID >> count;
    {
        const VorskThread::CriticalSectionLock terms(m_TermLock);
        m_NextTermID = nextTermID;
        m_NextSmallTermID = nextSmallTermID;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string name;
        CustomFieldInfo info;
        stream >> name >> info.Type >> info.MaxDocID;
        m_Registry.emplace(std::move(name), info);
    }
}

std::uint64_t Lexicon::GetStoredTermCount() const
{
    std::uint64_t count = 0;
    {
        const VorskThread::CriticalSectionLock lock(m_TermLock);
        count += std::uint64_t{m_NonFrequentTerms->Size()} + m_FrequentTerms->Size();
    }
    const VorskThread::CriticalSectionLock lock(m_StringLock);
    return count + m_StringValues->Size();
}

std::uint64_t Lexicon::GetDiskSpaceUsed() const
{
    std::uint64_t used = 0;
    {
        const VorskThread::CriticalSectionLock lock(m_TermLock);
        used += m_NonFrequentTerms->GetDiskSpaceUsed() + m_FrequentTerms->GetDiskSpaceUsed();
    }
    const auto add = [&used](VorskThread::CriticalSection& lock, const VorskBTree::BTree& tree) {
        const VorskThread::CriticalSectionLock locked(lock);
        used += tree.GetDiskSpaceUsed();
    };
    add(m_StringLock, *m_StringValues);
    add(m_DoubleLock, *m_DoubleValues);
    add(m_LongLock, *m_LongValues);
    add(m_DateLock, *m_DateValues);
    return used;
}

// ---- Aliases ---------------------------------------------------------------------------------

std::string Lexicon::GetCustomFieldAlias(const std::string& name) const
{
    const VorskThread::CriticalSectionLock lock(m_AliasLock);
    const auto found = m_Aliases.find(name);
    return found != m_Aliases.end() ? found->second : name;
}

void Lexicon::AddCustomFieldAlias(const std::string& alias, const std::string& field)
{
    const VorskThread::CriticalSectionLock lock(m_AliasLock);
    m_Aliases.emplace("@" + alias, "@" + field);
}

void Lexicon::ClearCustomFieldAliases()
{
    const VorskThread::CriticalSectionLock lock(m_AliasLock);
    m_Aliases.clear();
}

void Lexicon::GetCustomFieldAliases(AliasMap& aliases) const
{
    const VorskThread::CriticalSectionLock lock(m_AliasLock);
    aliases = m_Aliases;
}

bool Lexicon::GetFieldForAlias(const std::string& alias, std::string& field) const
{
    const VorskThread::CriticalSectionLock lock(m_AliasLock);
    const auto found = m_Aliases.find(alias);
    if (found == m_Aliases.end())
        return false;
    field = found->second;
    return true;
}

} // namespace Tolvan
