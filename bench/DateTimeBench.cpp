// Cost of reading and writing dates: an explicit format against the
// free-form path through the date text grammar, and strftime formatting.

#include <VorskCore/VorskDateTime.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>

namespace {

using Vorsk::DateTime;

// Each benchmark calls this itself, before its timed loop, so the zone also holds when a filter
// runs only one of them.
void UseParis()
{
    // A POSIX rule needs no zone database. Its sign is reversed, so CET-1 is one hour ahead of
    // UTC, with summer time from the last Sunday of March to the last of October.
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
}

void ExplicitFormat(benchmark::State& state)
{
    UseParis();
    const std::string text = "2004/12/10 14:42:24";
    for (auto _ : state)
        benchmark::DoNotOptimize(DateTime(text, DateTime::ms_DefaultStringFormat));
}
BENCHMARK(ExplicitFormat);

void FreeFormNumeric(benchmark::State& state)
{
    UseParis();
    const std::string text = "2004/12/10 14:42:24";
    for (auto _ : state)
        benchmark::DoNotOptimize(DateTime(text));
}
BENCHMARK(FreeFormNumeric);

void FreeFormMailDate(benchmark::State& state)
{
    UseParis();
    const std::string text = "Fri, 10 Dec 2004 14:42:24 +0100";
    for (auto _ : state)
        benchmark::DoNotOptimize(DateTime(text));
}
BENCHMARK(FreeFormMailDate);

void FormatLocal(benchmark::State& state)
{
    UseParis();
    // This is 13:42:24 UTC on 10 December 2004, so 14:42:24 in the zone set above, the instant the
    // mail date names.
    const DateTime date(1102686144);
    for (auto _ : state)
        benchmark::DoNotOptimize(date.AsStringLocal(DateTime::ms_DefaultStringFormat));
}
BENCHMARK(FormatLocal);

} // namespace
