// Decisions per second of the sample address filter (14 allowed and 6
// denied patterns, regular expressions and wildcards) over the paths of the
// installed packages as file URIs, beside the same filter decided by the
// C library's regexec and fnmatch in the C.UTF-8 locale. Both are checked
// to agree.
//
//   AddressFilterBench [rounds]

#include "AddressFilterSamples.h"

#include <Tolvan/AddressFilter.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;
using namespace Tolvan::Samples;

double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv)
{
    // The best time of the rounds is kept, so more rounds smooth out noise and leave the decisions
    // unchanged.
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    const std::vector<std::string> uris = DpkgUris();
    if (uris.empty()) {
        std::fprintf(stderr, "no package file lists under /var/lib/dpkg/info\n");
        return 1;
    }
    // Widened before any clock starts, so that the conversion to UTF-16 is not counted in the
    // filter's time.
    std::vector<std::u16string> wide;
    wide.reserve(uris.size());
    for (const std::string& uri : uris)
        wide.push_back(Platform::WidenUtf8(uri));

    // Stays in scope to the end of main, since regexec and fnmatch read the current locale while
    // they match.
    const Utf8LocaleScope locale;
    Tolvan::AddressFilter filter(true);
    std::vector<std::unique_ptr<ReferencePattern>> allowed;
    std::vector<std::unique_ptr<ReferencePattern>> denied;
    for (const PatternSample& sample : PATTERN_SAMPLES) {
        filter.AddAddressPattern(Tolvan::AddressPattern::CreateAddressPattern(
                                     sample.type, Platform::WidenUtf8(sample.expression), sample.caseSensitive),
                                 sample.allowed);
        (sample.allowed ? allowed : denied).push_back(std::make_unique<ReferencePattern>(sample));
    }

    // Bytes and not vector<bool>, whose packed bits would add masking to each store in the timed
    // loops.
    std::vector<char> ours(uris.size());
    std::vector<char> theirs(uris.size());
    // Larger than a real round's time, so the first round replaces it.
    double oursBest = 1e30;
    double theirsBest = 1e30;
    for (int round = 0; round < rounds; ++round) {
        auto start = Clock::now();
        for (std::size_t i = 0; i < wide.size(); ++i)
            ours[i] = filter.IsURIAllowed(wide[i]);
        oursBest = std::min(oursBest, Seconds(start));

        start = Clock::now();
        // Denied patterns come first and one match settles it: a URI matching one denied and three
        // allowed patterns is refused with no allowed one tried. A URI that matches no pattern is
        // refused too.
        for (std::size_t i = 0; i < uris.size(); ++i) {
            bool decision = false;
            bool excluded = false;
            for (const auto& pattern : denied)
                if (pattern->Match(uris[i])) {
                    excluded = true;
                    break;
                }
            if (!excluded)
                for (const auto& pattern : allowed)
                    if (pattern->Match(uris[i])) {
                        decision = true;
                        break;
                    }
            theirs[i] = decision;
        }
        theirsBest = std::min(theirsBest, Seconds(start));
    }
    std::size_t differences = 0;
    std::size_t included = 0;
    for (std::size_t i = 0; i < uris.size(); ++i) {
        // Each round overwrites the decisions, so those of the last round are compared.
        differences += ours[i] != theirs[i];
        included += ours[i];
    }
    const double n = static_cast<double>(uris.size());
    std::printf("%zu URIs, %zu included, %zu decisions differ\n", uris.size(), included, differences);
    std::printf("AddressFilter      %10.0f decisions/s\n", n / oursBest);
    std::printf("regexec + fnmatch  %10.0f decisions/s\n", n / theirsBest);
    // Times, not rates, are divided, hence the swapped order: 0.6 s for the C library against 0.2
    // s for the filter prints 3.00, and above 1 the filter is faster.
    std::printf("ratio (ours / C library): %.2f\n", theirsBest / oursBest);
    // Only a disagreement fails the run; a slow filter still exits with 0.
    return differences == 0 ? 0 : 1;
}
