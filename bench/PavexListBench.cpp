// TPavexIntegerList (reserved address space, committed page by page, binary
// search with the last-hit cache) beside std::vector and std::set, over the
// same pseudo-random 32-bit values:
//   Append:        N values added to an unsorted list / push_back
//   SortedInsert:  N values added to a sorted list / insert at lower_bound / set insert
//   Find:          N lookups of held values in a sorted list / lower_bound / set find
//
// Run: build/bin/PavexListBench

#include <Pavex/PavexIntegerList.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

// The generator is seeded with a constant, so every call with the same count returns the same
// sequence, and the benchmarks compared with each other work on equal input. Values run from 0 to
// 2^30 inclusive and may repeat.
std::vector<std::int32_t> Values(std::size_t count)
{
    std::mt19937 random(20240611);
    std::uniform_int_distribution<std::int32_t> values(0, 1 << 30);
    std::vector<std::int32_t> result(count);
    for (std::int32_t& value : result)
        value = values(random);
    return result;
}

// The input is made before the timed loop. The list is created inside it, so construction, growth
// and destruction count in the time of each iteration.
void PavexAppend(benchmark::State& state)
{
    const std::vector<std::int32_t> values = Values(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Pavex::TPavexIntegerList list;
        for (const std::int32_t value : values)
            list.Add(value);
        // Reading the count through DoNotOptimize keeps the compiler from dropping the work as
        // unused.
        benchmark::DoNotOptimize(list.Count());
    }
    // Scaling by the element count turns the time into a rate per value, so the runs of 1000 and
    // 100000 can be compared directly.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void VectorAppend(benchmark::State& state)
{
    const std::vector<std::int32_t> values = Values(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Nothing is reserved, so the reallocations during growth are part of the measurement.
        std::vector<std::int32_t> list;
        for (const std::int32_t value : values)
            list.push_back(value);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void PavexSortedInsert(benchmark::State& state)
{
    const std::vector<std::int32_t> values = Values(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Pavex::TPavexIntegerList list;
        // The list is switched to sorted while still empty, so each Add has to find the place of
        // its value.
        list.SetSorted(true);
        // Random input can hold equal values. Accepting them matches the vector and the multiset,
        // which keep every copy.
        list.SetDuplicates(Pavex::TPavexListDuplicates::Accept);
        for (const std::int32_t value : values)
            list.Add(value);
        benchmark::DoNotOptimize(list.Count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void VectorSortedInsert(benchmark::State& state)
{
    const std::vector<std::int32_t> values = Values(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::vector<std::int32_t> list;
        // Each insertion moves the tail by one place: 5 put into {3, 5, 9} lands at index 1 and
        // shifts two elements.
        for (const std::int32_t value : values)
            list.insert(std::lower_bound(list.begin(), list.end(), value), value);
        benchmark::DoNotOptimize(list.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void SetInsert(benchmark::State& state)
{
    const std::vector<std::int32_t> values = Values(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // A multiset keeps repeated values, so its final size equals N like that of the vector.
        std::multiset<std::int32_t> set;
        for (const std::int32_t value : values)
            set.insert(value);
        benchmark::DoNotOptimize(set.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void PavexFind(benchmark::State& state)
{
    const std::vector<std::int32_t> values = Values(static_cast<std::size_t>(state.range(0)));
    Pavex::TPavexIntegerList list;
    for (const std::int32_t value : values)
        list.Add(value);
    // The list is filled unsorted and switched to sorted before the timed loop, so ordering it
    // does not count in the lookup time.
    list.SetSorted(true);
    // Find takes this variable on every call; the benchmark counts only the returned result and
    // never reads the index.
    std::int32_t index = 0;
    for (auto _ : state) {
        std::int64_t found = 0;
        for (const std::int32_t value : values)
            found += list.Find(value, index) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void VectorFind(benchmark::State& state)
{
    std::vector<std::int32_t> list = Values(static_cast<std::size_t>(state.range(0)));
    // The copy is taken before sorting, so the lookups come in the original random order and not
    // in ascending order.
    const std::vector<std::int32_t> values = list;
    std::sort(list.begin(), list.end());
    for (auto _ : state) {
        std::int64_t found = 0;
        for (const std::int32_t value : values) {
            const auto at = std::lower_bound(list.begin(), list.end(), value);
            // lower_bound gives the first element not less than the value, so both tests are
            // needed: 7 looked up in {3, 9} stops at 9 and adds 0.
            found += at != list.end() && *at == value ? 1 : 0;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void SetFind(benchmark::State& state)
{
    const std::vector<std::int32_t> values = Values(static_cast<std::size_t>(state.range(0)));
    // The set drops repeated values, but each lookup still succeeds because it was built from the
    // same values.
    const std::set<std::int32_t> set(values.begin(), values.end());
    for (auto _ : state) {
        std::int64_t found = 0;
        for (const std::int32_t value : values)
            found += set.find(value) != set.end() ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(PavexAppend)->Arg(1000)->Arg(100000);
BENCHMARK(VectorAppend)->Arg(1000)->Arg(100000);
// Sorted insertion stops at 20000 because the vector's shifting grows with the square of N: about
// N*N/4 moves, 100 million for 20000 values but 2.5 billion for 100000.
BENCHMARK(PavexSortedInsert)->Arg(1000)->Arg(20000);
BENCHMARK(VectorSortedInsert)->Arg(1000)->Arg(20000);
BENCHMARK(SetInsert)->Arg(1000)->Arg(20000);
BENCHMARK(PavexFind)->Arg(1000)->Arg(100000);
BENCHMARK(VectorFind)->Arg(1000)->Arg(100000);
BENCHMARK(SetFind)->Arg(1000)->Arg(100000);

BENCHMARK_MAIN();
