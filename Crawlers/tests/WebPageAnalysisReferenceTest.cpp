// The links kept from every page of the Python documentation (Debian's
// python3.11-doc) against those a standard-library extractor finds
// (tests/support/reference_links.py).

#include <Crawlers/ISInfo.h>
#include <Crawlers/WebCrawlerInformationSource.h>
#include <Crawlers/WebDocument.h>
#include <Crawlers/WebPageAnalysis.h>

#include "WebTestSource.h"

#include <Tolvan/Document.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCore/VorskLogEntry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace Tolvan {
namespace {

// This path has no slash at the end while BASE has one. Relative page names are appended directly
// to BASE, and the command line adds the slash to this root.
constexpr const char* DOC_ROOT = "/usr/share/doc/python3.11/html";
constexpr const char* BASE = "http://docs.example.com/";

// Each page goes through AnalysePage and its links are written to a text file. The Python script
// then compares them with its own, and its exit status decides the test.
TEST(WebPageAnalysisReferenceTest, PythonDocumentationLinksMatchTheReferenceExtractor)
{
    namespace fs = std::filesystem;
    if (!fs::is_directory(DOC_ROOT))
        GTEST_SKIP() << DOC_ROOT << " is missing (Debian package python3.11-doc)";
    const ISInfoPtr info = Testing::MakeWebSourceInfo();
    std::vector<fs::path> pages;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(DOC_ROOT)) {
        if (entry.is_regular_file() && entry.path().extension() == ".html")
            pages.push_back(entry.path());
    }
    // Directory iteration has no fixed order; sorting gives the same file on each run.
    std::sort(pages.begin(), pages.end());
    // Without pages there would be nothing to compare, and the test would prove nothing.
    ASSERT_FALSE(pages.empty());

    // The process id keeps runs at the same time from writing to one file.
    const fs::path output = fs::temp_directory_path() / ("kyto-crawler-links-" + std::to_string(getpid()) + ".txt");
    {
        // The enclosing block closes this stream, so all lines are on disk before the script reads
        // them.
        std::ofstream links(output, std::ios::binary);
        for (const fs::path& page : pages) {
            const std::string relative = fs::relative(page, DOC_ROOT).generic_string();
            std::ifstream in(page, std::ios::binary);
            std::ostringstream bytes;
            bytes << in.rdbuf();
            std::u16string uri;
            ConvertStringInURI(BASE + relative, uri);
            const WebDocumentPtr document(new WebDocument(uri, Vorsk::DateTime(), info, 0, 0, 1));
            document->OriginalSize(static_cast<std::uint32_t>(bytes.str().size()));
            Vorsk::ByteStreamBuf body(bytes.str());
            Vorsk::LogEntryCloser closer;
            AnalysePage(document, body, std::string(), false, closer);
            // A P line opens each page and its L lines follow, so a page without links is still
            // listed.
            links << "P\t" << relative << "\n";
            for (const std::u16string& link : document->ForwardLinks()) {
                std::string text;
                ConvertUriInString(link, text);
                links << "L\t" << text << "\n";
            }
        }
    }
    // The link cap is passed along for the script to use. Its output and errors both go to the
    // report, which is shown on failure.
    const std::string command = std::string("python3 '") + CRAWLERS_TEST_SUPPORT + "/reference_links.py' '" +
                                DOC_ROOT + "/' '" + BASE + "' '" + output.string() + "' " +
                                std::to_string(MAX_LINKS_PER_PAGE) + " > '" + output.string() +
                                ".report' 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream reportFile(output.string() + ".report");
    std::ostringstream report;
    report << reportFile.rdbuf();
    EXPECT_EQ(status, 0) << report.str();
    std::filesystem::remove(output);
    std::filesystem::remove(output.string() + ".report");
}

} // namespace
} // namespace Tolvan
