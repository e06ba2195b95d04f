// Address patterns and the sample filter over the paths of the installed
// packages, against the C library's regexec and fnmatch.

#include "AddressFilterSamples.h"
#include "TolvanTestSupport.h"
#include "VorskSoak.h"

#include <Tolvan/AddressFilter.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace AddressFilterDpkgTests {

using namespace Tolvan::Samples;

TEST(AddressFilterDpkg, DecisionsEqualTheCLibrary)
{
    // The test needs a machine with Debian's package lists. Elsewhere the list is empty or short
    // and the test is skipped, not failed.
    const std::vector<std::string> uris = DpkgUris();
    if (uris.size() < 1000)
        GTEST_SKIP() << "too few package file lists";
    // Must come before the references are built and live until the last match, since regcomp,
    // regexec and fnmatch all depend on the thread's locale.
    const Utf8LocaleScope locale;

    Tolvan::AddressFilter filter(true);
    std::vector<std::unique_ptr<ReferencePattern>> references;
    std::vector<Tolvan::AddressPatternPtr> patterns;
    for (const PatternSample& sample : PATTERN_SAMPLES) {
        references.push_back(std::make_unique<ReferencePattern>(sample));
        patterns.push_back(Tolvan::AddressPattern::CreateAddressPattern(
            sample.type, Platform::WidenUtf8(sample.expression), sample.caseSensitive));
        // The filter shares the very pattern objects that are also checked one by one below.
        filter.AddAddressPattern(patterns.back(), sample.allowed);
    }

    // Every sixth address keeps the test short; KYTO_SOAK=1 checks them
    // all (bench/AddressFilterBench compares every decision).
    const std::size_t stride = Vorsk::Testing::SoakRequested() ? 1 : 6;
    std::vector<std::size_t> matches(patterns.size());
    std::size_t allowed = 0;
    std::size_t checked = 0;
    for (std::size_t u = 0; u < uris.size(); u += stride) {
        const std::string& uri = uris[u];
        ++checked;
        const std::u16string wide = Platform::WidenUtf8(uri);
        bool deniedMatch = false;
        bool allowedMatch = false;
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            const bool expected = references[i]->Match(uri);
            ASSERT_EQ(patterns[i]->IsURIMatch(wide), expected) << PATTERN_SAMPLES[i].expression << " on " << uri;
            // Adds 1 for a match and 0 otherwise, counting for each pattern how many addresses it
            // matched.
            matches[i] += expected;
            (PATTERN_SAMPLES[i].allowed ? allowedMatch : deniedMatch) |= expected;
        }
        // The expected rule: one denied match outweighs any number of allowed ones, and an address
        // that matches nothing is refused.
        const bool decision = !deniedMatch && allowedMatch;
        ASSERT_EQ(filter.IsURIAllowed(wide), decision) << uri;
        allowed += decision;
    }
    // Every pattern decides something on real data.
    for (std::size_t i = 0; i < patterns.size(); ++i)
        EXPECT_GT(matches[i], 0u) << PATTERN_SAMPLES[i].expression;
    // Guards against a filter that refuses or accepts nearly everything unnoticed. With 1000
    // addresses and a stride of 6, 167 are checked and at least 17 must be allowed, but not all.
    EXPECT_GT(allowed, checked / 10);
    EXPECT_LT(allowed, checked);
}

} // namespace AddressFilterDpkgTests
