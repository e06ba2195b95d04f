// Real addresses: every file under /usr/share/doc as an http address,
// escaped as a browser escapes a path, spread over three sources and
// inserted in random order, comes back from each source's run and from
// batches of 100 taken out of the to-download table in the byte order of
// its UTF-8 form (the order of `LC_ALL=C sort`).

#include <Crawlers/WebDBAlias.h>
#include <Crawlers/WebDBToDownloadURIs.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace Tolvan {
namespace {

// The path's bytes with everything but unreserved characters and '/'
// percent-encoded.
std::string EscapePath(const std::string& path)
{
    static const char HEX[] = "0123456789ABCDEF";
    std::string escaped;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0 || c == '-' || c == '.' || c == '_' || c == '~' || c == '/') {
            escaped += c;
        } else {
            escaped += '%';
            escaped += HEX[byte >> 4];
            escaped += HEX[byte & 15];
        }
    }
    return escaped;
}

std::u16string Widen(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

TEST(WebDBRealDataTest, DocumentationAddressesComeBackInByteOrder)
{
    const std::filesystem::path root("/usr/share/doc");
    std::error_code error;
    if (!std::filesystem::is_directory(root, error))
        GTEST_SKIP() << "no " << root;
    std::vector<std::string> uris;
    for (auto at = std::filesystem::recursive_directory_iterator(root, error);
         !error && at != std::filesystem::recursive_directory_iterator(); at.increment(error)) {
        if (at->is_regular_file(error))
            uris.push_back("http://docs.example" + EscapePath(at->path().string()));
    }
    ASSERT_GT(uris.size(), 10u);

    const SourceKey sources[] = {SourceKey(1, 1, 1), SourceKey(1, 1, 2), SourceKey(1, 2, 1)};
    std::vector<std::string> expected[3];
    std::mt19937 random(159);
    std::shuffle(uris.begin(), uris.end(), random);

    const Vorsk::Testing::ScratchDirectory scratch;
    const std::string folder = scratch.Path() + "/";
    WebDBAlias alias(folder, 2048);
    WebDBToDownloadURIs toDownload(folder, 512);
    for (std::size_t i = 0; i < uris.size(); ++i) {
        const std::size_t source = random() % 3;
        expected[source].push_back(uris[i]);
        alias.Add(sources[source], Widen(uris[i]), WebDBAlias::DocumentInfo{"caption", 2, {}, {}});
        toDownload.AddURI(sources[source], {Widen(uris[i]), u"caption", 2, 1});
    }
    alias.PreCommit();
    alias.Commit();
    toDownload.PreCommit();
    toDownload.Commit();

    for (int source = 0; source < 3; ++source) {
        std::sort(expected[source].begin(), expected[source].end());
        std::vector<std::string> run;
        for (auto at = alias.Begin(sources[source]); at != alias.End(sources[source]); ++at)
            run.push_back(at->first.URI);
        EXPECT_TRUE(run == expected[source]) << "source " << source;

        std::vector<WebDBToDownloadURIs::DocumentInfo> batch;
        std::vector<std::string> taken;
        do {
            batch.clear();
            toDownload.GetURIs(sources[source], 100, batch);
            ASSERT_LE(batch.size(), 100u);
            for (const auto& document : batch)
                taken.emplace_back(document.URI.begin(), document.URI.end());
        } while (!batch.empty());
        EXPECT_TRUE(taken == expected[source]) << "source " << source;
    }
    EXPECT_EQ(toDownload.GetMap().Size(), 0u);
}

} // namespace
} // namespace Tolvan
