// The container's query path over S slices (1, 4, 8) that answer at once
// with 1000 prepared results each, the first page of 10 asked:
//
//   Container        PerformQuery: one job per slice on "QueryPool", the
//                    merge in job order and the ordered page
//   ContainerDedup   the same with near-duplicate filtering across slices
//                    (every result carries a shingle bag of 8 shingles)
//   Sequential       the baseline: the same slice calls one after the
//                    other on the calling thread, the lists concatenated
//                    and stable-sorted, the page copied out
//
// Run: build/bin/ContainerQueryBench [--benchmark_filter=...].

#include "engine/ContainerQuerySupport.h"

#include <Platform/SecurityIdentifier.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Tolvan::IndexedDocumentWeight;
using Tolvan::KeywordIndexEngineContainer;
using Tolvan::PreparedSliceTesting::PreparedHit;
using Tolvan::PreparedSliceTesting::PreparedSlice;

// It is also the stride between the slices' document numbers, so the ids of different slices never
// overlap.
constexpr std::uint32_t RESULTS_PER_SLICE = 1000;

// Every callback is empty, so log events cost a virtual call and no output during the timed
// queries.
class SilentLog : public Vorsk::LogCallInterface {
public:
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}
};

// A started container of one physical index whose one mirror holds
// `slices` prepared slices, and a caller the collection allows.
class QueryBed {
public:
    // Builds everything the queries need, so that a benchmark's loop times queries alone. With
    // `shingles` false the hits carry empty texts.
    QueryBed(std::uint32_t slices, bool shingles)
    {
        // mkdtemp fills in the X's of this array and returns a pointer to it; m_Folder takes a
        // copy that outlives the constructor.
        char pattern[] = "/tmp/ContainerQueryBench-XXXXXX";
        m_Folder = ::mkdtemp(pattern);
        Tolvan::KeywordIndexEngineContainerConfig config;
        config.SetConfigPath(Platform::WidenUtf8(m_Folder));
        config.SetIndexFilesPath(Platform::WidenUtf8(m_Folder));
        m_Container = std::make_unique<KeywordIndexEngineContainer>(config, new SilentLog());
        Tolvan::KeywordIndexEngineContainerQueryTesting::StartSecurityCache(*m_Container);

        const Platform::SidBytes sid = Platform::UserSid(1000);
        m_User = VorskSecurity::NetworkID(
            VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size()), u"");
        m_Container->AddPhysicalIndex(1);
        m_Container->AddCollectionForPhysical(1, 3);
        m_Container->AddAccessControlEntry(1, 3, VorskSecurity::ObjectSecurityDescriptor::Allowed, m_User);
        // Index 1 and collection 3 must match the numbers registered above, and m_User is both the
        // allowed identity and the one that queries.
        m_Scope[1].push_back(3);

        // The fixed start gives each run the same weights. The seed runs on from slice to slice,
        // so the slices don't repeat one another's sequence.
        std::uint32_t seed = 12345;
        for (std::uint32_t s = 0; s < slices; ++s) {
            auto* slice = new PreparedSlice();
            for (std::uint32_t i = 0; i < RESULTS_PER_SLICE; ++i) {
                // Unsigned arithmetic wraps modulo 2^32, which the generator relies on: the first
                // step takes 12345 to 3554416254.
                seed = seed * 1103515245u + 12345u;
                // Hit 5 of slice 2 gets id 2005.
                const std::uint32_t id = s * RESULTS_PER_SLICE + i;
                // Nine words of their own per document: no two similar.
                std::u16string text;
                // Id 2005 yields w18045 to w18053 and id 2006 starts at w18054, so no word is
                // shared, even across slices.
                if (shingles)
                    for (std::uint32_t w = 0; w < 9; ++w)
                        text += u"w" + Platform::WidenUtf8(std::to_string(id * 9 + w)) + u" ";
                // The shift drops the generator's weak low bits and leaves 24, so the weight fits
                // a signed 32-bit integer and is never negative: 3554416254 becomes 13884438.
                slice->Answer.Results.push_back(PreparedHit(id, static_cast<std::int32_t>(seed >> 8), text));
            }
            slice->Answer.Total = RESULTS_PER_SLICE;
            slice->Answer.TotalFiltered = RESULTS_PER_SLICE;
            // These are the same objects the container queries. The bed never deletes them itself;
            // it keeps the pointers for Sequential.
            m_Slices.push_back(slice);
            m_Container->AddSliceIndex(slice, 1, 0, static_cast<std::uint16_t>(s));
        }
    }
    ~QueryBed()
    {
        // The container goes before its folder is removed, since its configuration and index paths
        // point there.
        m_Container.reset();
        std::error_code ignored;
        // The error_code overload reports a failed removal without throwing out of the destructor.
        std::filesystem::remove_all(m_Folder, ignored);
    }

    // The outputs are fresh for each call, so nothing carries over between iterations. The
    // returned size gives the caller a value to keep alive.
    std::size_t Query(bool filterDuplicates)
    {
        std::vector<IndexedDocumentWeight> results;
        std::uint32_t total = 0;
        std::uint32_t filtered = 0;
        double seconds = 0;
        std::vector<std::u16string> ignored;
        KeywordIndexEngineContainer::QueryCorrections corrections;
        Tolvan::QueryException error;
        bool optimized = false;
        m_Container->PerformQuery(u"alpha beta", u"", {m_User}, m_Scope, results, 0, 10, 0, filterDuplicates, false,
                                  Tolvan::SORT_BY_RELEVANCE, u"", false, total, filtered, seconds, ignored,
                                  corrections, error, optimized, false);
        return results.size();
    }

    std::size_t Sequential()
    {
        std::vector<IndexedDocumentWeight> merged;
        std::vector<std::u16string> ignored;
        Tolvan::QueryException error;
        const std::vector<VorskSecurity::NetworkID> identities{m_User};
        // A slice takes the collection list itself, where the container takes the whole scope.
        const Tolvan::KeywordIndexEngineCallInterface::CollectionIDs collections = m_Scope[1];
        // One list is handed to all slices, so the concatenation rests on each call adding to it:
        // 8 slices leave 8000 entries to sort.
        for (PreparedSlice* slice : m_Slices) {
            KeywordIndexEngineContainer::QueryCorrections corrections{
                Tolvan::QueryCorrectionPtr(new Tolvan::QueryCorrection())};
            std::uint32_t total = 0;
            std::uint32_t filtered = 0;
            double seconds = 0;
            bool optimized = false;
            slice->PerformQuery(u"alpha beta", u"", identities, collections, merged, 0, 10, 0, false, false,
                                Tolvan::SORT_BY_RELEVANCE, u"", false, total, filtered, seconds, ignored, corrections,
                                error, optimized);
        }
        // Heaviest first; equal weights keep slice order, then the order within the slice. The
        // whole list is sorted although only ten entries are kept.
        std::stable_sort(merged.begin(), merged.end(), [](const auto& left, const auto& right) {
            return left.GetFinalSortWeight() > right.GetFinalSortWeight();
        });
        // The clamp keeps the end iterator within a list shorter than ten. The explicit type is
        // needed because the two arguments differ in type.
        const std::vector<IndexedDocumentWeight> page(merged.begin(),
                                                      merged.begin() + std::min<std::ptrdiff_t>(10, merged.size()));
        return page.size();
    }

private:
    std::string m_Folder;
    std::unique_ptr<KeywordIndexEngineContainer> m_Container;
    VorskSecurity::NetworkID m_User;
    KeywordIndexEngineContainer::QueryScope m_Scope;
    std::vector<PreparedSlice*> m_Slices;
};

// The argument is the number of slices. The bed is built before the loop, so its setup isn't
// timed.
void BM_Container(benchmark::State& state)
{
    QueryBed bed(static_cast<std::uint32_t>(state.range(0)), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(bed.Query(false));
    // One item is one query, whatever the number of slices, so the item rate reads as queries per
    // second.
    state.SetItemsProcessed(state.iterations());
}

void BM_ContainerDedup(benchmark::State& state)
{
    // Both flags go together: the hits need texts for the duplicate filter to have something to
    // compare.
    QueryBed bed(static_cast<std::uint32_t>(state.range(0)), true);
    for (auto _ : state)
        benchmark::DoNotOptimize(bed.Query(true));
    state.SetItemsProcessed(state.iterations());
}

void BM_Sequential(benchmark::State& state)
{
    // The same bed as BM_Container's, so equal arguments compare the same prepared answers.
    QueryBed bed(static_cast<std::uint32_t>(state.range(0)), false);
    for (auto _ : state)
        benchmark::DoNotOptimize(bed.Sequential());
    state.SetItemsProcessed(state.iterations());
}

// The jobs run on pool threads, whose work the calling thread's CPU time would miss, so wall time
// is used.
BENCHMARK(BM_Container)->Arg(1)->Arg(4)->Arg(8)->UseRealTime();
BENCHMARK(BM_ContainerDedup)->Arg(4)->UseRealTime();
BENCHMARK(BM_Sequential)->Arg(1)->Arg(4)->Arg(8)->UseRealTime();

} // namespace

// This expands to main(), so it must stand outside the unnamed namespace.
BENCHMARK_MAIN();
