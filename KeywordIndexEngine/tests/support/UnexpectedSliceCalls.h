/*
 * Implements the whole slice call interface with overrides that do no work: they ignore their
 * arguments and pass their own name to one shared helper, which throws. Control therefore leaves
 * through an exception, and no override here hands back a value. The class keeps no state, so
 * calls may come in any order and a fake adds whatever state it needs. The names are literals
 * typed by hand, so a renamed call needs its string changed too.
 */
#pragma once

// A slice whose every call throws std::logic_error naming the call. Test
// fakes derive from it and override only the calls their tests expect, so a
// call a test did not foresee fails that test loudly instead of being
// answered by a stub.

#include <KeywordIndexEngine/KeywordIndexEngineCallInterface.h>

#include <stdexcept>
#include <string>

namespace KeywordIndexEngineTesting {

// The override keywords tie each signature to the interface, so a changed parameter list stops
// compiling here first. A pure virtual call added to the interface needs an override here as well;
// without one this class turns abstract and fakes that lack the call can't be created.
class UnexpectedSliceCalls : public Tolvan::KeywordIndexEngineCallInterface {
public:
    void Start(bool) override { Unexpected("Start"); }
    // Destructors are noexcept by default, and an exception leaving one ends the process through
    // std::terminate. A fake whose owner stops it while being destroyed therefore has to override
    // this.
    void Stop(bool) override { Unexpected("Stop"); }
    void DeleteIndex() override { Unexpected("DeleteIndex"); }
    void Initialize(Vorsk::LogCallInterface*) override { Unexpected("Initialize"); }

    // Steps of a transaction are separate calls: a fake that overrides only AddDocument still
    // throws here once the code under test goes on to commit.
    void PreCommit() override { Unexpected("PreCommit"); }
    void Commit() override { Unexpected("Commit"); }
    void DoRecovery(bool) override { Unexpected("DoRecovery"); }
    void AddDocument(const Vorsk::SmartPtrToConst<Tolvan::Document>&, std::uint32_t) override
    {
        Unexpected("AddDocument");
    }
    void DeleteDocuments(const DocumentDeletions&) override { Unexpected("DeleteDocuments"); }

    // Needs no return statement because the helper is [[noreturn]]; the caller gets an exception,
    // not a null document.
    Vorsk::SmartPtrToConst<Tolvan::IndexedDocument> LoadDocument(std::uint32_t, const Identities&,
                                                                 bool) const override
    {
        Unexpected("LoadDocument");
    }
    void LoadDocumentAndHighlights(std::uint32_t, const Identities&, bool, const std::u16string&, bool,
                                   Tolvan::IndexedDocumentWeight&) const override
    {
        Unexpected("LoadDocumentAndHighlights");
    }
    // Throws before touching the output references, so results, totals and the QueryException
    // argument stay as the caller passed them.
    bool PerformQuery(const std::u16string&, const std::u16string&, const Identities&, const CollectionIDs&,
                      std::vector<Tolvan::IndexedDocumentWeight>&, std::uint32_t, std::uint32_t, std::int32_t, bool,
                      bool, Tolvan::SortCriteria, const std::u16string&, bool, std::uint32_t&, std::uint32_t&,
                      double&, std::vector<std::u16string>&, QueryCorrections&, Tolvan::QueryException&,
                      bool&) const override
    {
        Unexpected("PerformQuery");
    }
    void PerformDidYouMean(const std::u16string&, bool, const Identities&, const CollectionIDs&,
                           QueryCorrections&) const override
    {
        Unexpected("PerformDidYouMean");
    }

    void GetStatistics(Tolvan::KeywordIndexEngineStatistics&) const override { Unexpected("GetStatistics"); }
    // A zero would read as "nothing pending" and let a caller carry on, so plain getters throw
    // too.
    std::uint32_t GetPendingTransactions() const override { Unexpected("GetPendingTransactions"); }
    void Shrink(const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>&,
                const Vorsk::FastVector<Tolvan::IdChange>&) override
    {
        Unexpected("Shrink");
    }
    void ApplyShrink() override { Unexpected("ApplyShrink"); }
    void CancelShrink() override { Unexpected("CancelShrink"); }
    void DeleteShrink() override { Unexpected("DeleteShrink"); }

    void GetAvailableFieldsList(std::vector<Tolvan::CustomField>&) override { Unexpected("GetAvailableFieldsList"); }
    void SetKeywordIndexEngineConfig(const Tolvan::KeywordIndexEngineConfig&) override
    {
        Unexpected("SetKeywordIndexEngineConfig");
    }
    void SetRankingEngineConfig(const Tolvan::RankingEngineConfig&) override
    {
        Unexpected("SetRankingEngineConfig");
    }
    void ListRankingEngineConfigSourceInfo(SourceInfoMap&) const override
    {
        Unexpected("ListRankingEngineConfigSourceInfo");
    }
    // The message carries the call's name but not its arguments; a fake that must show the two
    // numbers has to override this.
    void AddRankingEngineConfigSourceInfo(std::uint16_t, std::uint16_t,
                                          const Tolvan::RankingEngineConfigSourceInfo&) override
    {
        Unexpected("AddRankingEngineConfigSourceInfo");
    }
    void RemoveRankingEngineConfigSourceInfo(std::uint16_t, std::uint16_t) override
    {
        Unexpected("RemoveRankingEngineConfigSourceInfo");
    }
    void UpdateRankingEngineConfigSourceInfo(std::uint16_t, std::uint16_t,
                                             const Tolvan::RankingEngineConfigSourceInfo&) override
    {
        Unexpected("UpdateRankingEngineConfigSourceInfo");
    }
    void UpdateDocumentsRank(const Vorsk::FastVector<Tolvan::RankChange>&) override
    {
        Unexpected("UpdateDocumentsRank");
    }
    void AddFixedResult(const std::u16string&, const std::u16string&, std::uint16_t, std::uint32_t, std::uint16_t,
                        std::uint16_t) override
    {
        Unexpected("AddFixedResult");
    }
    void ClearFixedResults() override { Unexpected("ClearFixedResults"); }
    void Flush() override { Unexpected("Flush"); }
    void ClearFieldAliases() override { Unexpected("ClearFieldAliases"); }
    void AddFieldAlias(const std::u16string&, const std::u16string&) override { Unexpected("AddFieldAlias"); }
    std::uint8_t GetCustomFieldType(const std::string&) const override { Unexpected("GetCustomFieldType"); }
    bool IsCustomFieldRankable(const std::string&) const override { Unexpected("IsCustomFieldRankable"); }
    void AddSupportedCollection(std::uint16_t) override { Unexpected("AddSupportedCollection"); }
    void RemoveSupportedCollection(std::uint16_t) override { Unexpected("RemoveSupportedCollection"); }

    void CheckForRecovery() const override { Unexpected("CheckForRecovery"); }
    std::u16string GetHostName() const override { Unexpected("GetHostName"); }
    std::uint64_t GetDiskSpaceUsed() const override { Unexpected("GetDiskSpaceUsed"); }
    // Either answer would steer the caller down one branch, so yes/no questions throw as well.
    bool HasEnoughFreeSpaceToShrink() const override { Unexpected("HasEnoughFreeSpaceToShrink"); }
    std::u16string GetIndexFilesPath() const override { Unexpected("GetIndexFilesPath"); }
    void ExpandWildcardTerm(const std::u16string&, const Identities&, const CollectionIDs&,
                            std::vector<std::u16string>&) const override
    {
        Unexpected("ExpandWildcardTerm");
    }

protected:
    // Static, so const and non-const overrides can both use it, and protected, so a fake can call
    // it for arguments it did not expect. It must not return: the non-void overrides would then
    // run off their end, which is undefined behaviour.
    [[noreturn]] static void Unexpected(const char* call)
    {
        // The std::string wrapper is needed since two character pointers can't be added; "Commit"
        // gives "slice call not expected by this test: Commit".
        throw std::logic_error(std::string("slice call not expected by this test: ") + call);
    }
};

} // namespace KeywordIndexEngineTesting
