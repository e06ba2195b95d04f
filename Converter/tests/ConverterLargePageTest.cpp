// Large web pages through the conversion module program, handed over as the
// web crawler hands a page (compressed, the converter chosen by content,
// with the stored copy and the summary): pages of small elements, of links
// and of plain sentences, one just below the HTML converter's parse bound
// and one twice the bound, each converted by a fresh module.
//   - the page below the bound is converted whole: its first and last words
//     are in the record and nothing is logged;
//   - the larger page is converted up to the bound: its first words are in
//     the record, its last ones are not, and the log has one warning naming
//     the page and the bytes converted;
//   - the module's peak memory (VmHWM) for the larger page stays that of
//     the page at the bound (an eighth more at most, plus 16 MiB), and
//     under 48 times the bound: the parse tree and all that is taken from
//     it cost a bounded multiple of the bound, not of the page.

#include "ConvertedRecordTestSupport.h"
#include "ConverterTestFixtures.h"
#include "HTMLLargePages.h"

#include <Converter/Converter.h>

#include <ZorvoConverters/ZorvoHTMLConverter.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace ConverterLargePageTesting {

using namespace ConverterTesting;
using ZorvoConvertersNS::HTMLConverter;

constexpr std::uint64_t MIB = 1024 * 1024;
const std::u16string PAGE_URI = u"http://www.example.com/large.html";

// A line of /proc/<pid>/status ("VmHWM:"), in bytes; 0 when absent.
std::uint64_t StatusBytes(std::int32_t pid, const std::string& key)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::stoull(line.substr(key.size())) * 1024;
    return 0;
}

// A page of `bytes` bytes: its first words, the kind's filler, its last
// words.
std::string Page(const ZorvoConverters::Testing::LargePageKind& kind, std::uint64_t bytes)
{
    return ZorvoConverters::Testing::LargePage(
        kind, bytes, "<html><head><title>Harbour</title></head><body>\n<p>opening harbour words</p>\n",
        "<p>farewell closing words</p></body></html>\n");
}

class ConverterLargePageTest : public ModuleConversionTest {
protected:
    void SetUp() override
    {
        ModuleConversionTest::SetUp();
        ConvertersConfig config;
        config.SetLangToleranceSize(0xFFFFFFFF);
        // The manager's default time-out: a loaded machine takes its time.
        config.AddConverterConfig(SOURCE, ConverterConfigPtr(new ConverterConfig()));
        MakeConverter(config);
    }

    struct Outcome {
        Attempt run;
        Tolvan::Testing::DecodedRecord record;
        std::uint64_t moduleHWM = 0;
    };

    // Converts the page in a module of its own, as the web crawler's page.
    void Convert(const std::string& page, Outcome& outcome)
    {
        Converter::SharedProxyManager()->Kill();
        Document& document = *outcome.run.document;
        document.URI(PAGE_URI);
        document.SetExtensionSettings(ExtensionSettings(ExtensionSettings::Retrieve,
                                                        ExtensionSettings::NoActionOnError, true,
                                                        Z::CONVERTER_TYPE_NONE, false, VorskCOM::ScriptFile()));
        document.GenerateHTML(true);
        document.Summarize(true);
        PutCompressed(document, page);
        outcome.run.Go(*m_Converter);
        ASSERT_EQ(outcome.run.type, nullptr) << Platform::NarrowToUtf8(outcome.run.text);
        ASSERT_EQ(static_cast<int>(document.State()), 0);
        outcome.moduleHWM = StatusBytes(Converter::SharedProxyManager()->ProcessID(), "VmHWM:");
        ASSERT_GT(outcome.moduleHWM, 0u);
        outcome.record = Tolvan::Testing::Decode(document);
    }
};

constexpr auto WARNING = Vorsk::LogEntryCallInterface::WARNING;

// The warnings but those of the links a result may keep, which a page of
// links passes at either size (the conversion proxy's own bound, logged
// apart).
std::vector<std::u16string> PartWarnings(std::vector<std::u16string> warnings)
{
    std::erase_if(warnings, [](const std::u16string& text) {
        return text.find(u" links: the first ") != std::u16string::npos;
    });
    return warnings;
}

TEST_F(ConverterLargePageTest, APageBeyondTheParseBoundIsConvertedUpToItInBoundedMemory)
{
    const std::uint64_t bound = HTMLConverter::MAX_PARSED_BYTES;
    for (const ZorvoConverters::Testing::LargePageKind& kind : ZorvoConverters::Testing::LARGE_PAGE_KINDS) {
        SCOPED_TRACE(kind.name);
        Outcome whole;
        Convert(Page(kind, bound - 64 * 1024), whole);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(whole.record.Terms.count("opening"), 1u);
        EXPECT_EQ(whole.record.Terms.count("farewell"), 1u);
        EXPECT_EQ(PartWarnings(whole.run.log->Comments(WARNING)), std::vector<std::u16string>{});

        const std::string page = Page(kind, 2 * bound);
        Outcome large;
        Convert(page, large);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(large.record.Terms.count("opening"), 1u);
        EXPECT_EQ(large.record.Terms.count("farewell"), 0u);
        const std::vector<std::u16string> warnings = PartWarnings(large.run.log->Comments(WARNING));
        EXPECT_EQ(warnings.size(), 1u);
        for (const std::u16string& text : warnings) {
            const std::string warning = Platform::NarrowToUtf8(text);
            EXPECT_NE(warning.find(Platform::NarrowToUtf8(PAGE_URI)), std::string::npos) << warning;
            EXPECT_NE(warning.find(" of the " + std::to_string(page.size()) + " bytes"), std::string::npos)
                << warning;
        }

        EXPECT_LE(large.moduleHWM, whole.moduleHWM + whole.moduleHWM / 8 + 16 * MIB)
            << "page at the bound: " << whole.moduleHWM / MIB << " MiB, twice the bound: " << large.moduleHWM / MIB
            << " MiB";
#if !defined(__SANITIZE_ADDRESS__)
        EXPECT_LE(large.moduleHWM, 48 * bound) << large.moduleHWM / MIB << " MiB";
#endif
        std::cout << kind.name << ": module peak " << whole.moduleHWM / MIB << " MiB at the bound, "
                  << large.moduleHWM / MIB << " MiB at twice the bound\n";
    }
}

} // namespace ConverterLargePageTesting
