// The HTML converter on hostile pages: elements nested 100,000 deep, 40,000
// deep with every word kept, and end tags that cut through thirty open
// elements again and again. Each
// converts on a thread of a small stack, and the memory pool's peak grows
// by a bounded number of bytes per byte of page.

#include "HTMLConverterTestSupport.h"

#include <ZorvoConverters/ZorvoHTMLConverter.h>

#include <VorskMem/VorskMemoryPool.h>

#include "VorskHostilePages.h"
#include "VorskTestSupport.h"

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <pthread.h>

#include <cctype>
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace HTMLConverterHostilePagesTests {

using namespace ZorvoConverters::Testing;
using ZorvoConvertersNS::HTMLConverter;

// The stack the conversions run on: far below the 8 MiB of a main thread.
constexpr std::size_t SMALL_STACK = 512 * 1024;
// What one byte of a page may cost at the peak, beyond a fixed allowance:
// the document tree takes up to some 45 bytes per byte of such pages (a
// node per tag), the essence's layout tree some 15 more while it is built.
constexpr std::uint64_t PEAK_BYTES_PER_PAGE_BYTE = 80;
constexpr std::uint64_t PEAK_ALLOWANCE = 4u << 20;

// Runs `work` on a new thread of `stackSize` bytes of stack; rethrows what
// it threw.
void RunOnSmallStack(std::size_t stackSize, const std::function<void()>& work)
{
    struct Job {
        const std::function<void()>* work;
        std::exception_ptr error;
    } job{&work, nullptr};
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, stackSize), 0);
    pthread_t thread;
    const int started = pthread_create(
        &thread, &attributes,
        [](void* argument) -> void* {
            Job& running = *static_cast<Job*>(argument);
            try {
                (*running.work)();
            } catch (...) {
                running.error = std::current_exception();
            }
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    ASSERT_EQ(started, 0);
    pthread_join(thread, nullptr);
    if (job.error)
        std::rethrow_exception(job.error);
}

// Converts `page` on a small stack into a text device and checks the peak
// of the memory pool; returns the device's text.
std::u16string ConvertBounded(const std::string& page)
{
    std::uint32_t current = 0, peakBefore = 0, peakAfter = 0;
    VorskMem::VorskGetMemoryAllocated(current, peakBefore);
    const std::uint32_t start = current;
    std::u16string text;
    RunOnSmallStack(SMALL_STACK, [&] {
        const HTMLConverter converter("", false);
        Vorsk::ByteStreamBuf output;
        ZorvoConvertersNS::TextOutputDevice device(&output, "", 0, 0);
        ConvertPage(converter, device, page);
        text = Units(output);
    });
    VorskMem::VorskGetMemoryAllocated(current, peakAfter);
    if (Vorsk::Testing::PoolCountsAllocations()) {
        const std::uint64_t growth = peakAfter > start ? peakAfter - start : 0;
        EXPECT_LE(growth, PEAK_ALLOWANCE + PEAK_BYTES_PER_PAGE_BYTE * page.size())
            << "peak grew by " << growth << " bytes for a page of " << page.size();
    }
    return text;
}

TEST(HTMLConverterHostilePagesTest, ElementsNestedAHundredThousandDeep)
{
    for (const char* element : {"div", "b", "blockquote", "a href=\"x.html\"", "table><tr><td"}) {
        std::string page = "<html><body>";
        for (int i = 0; i < 100000; ++i)
            page += std::string("<") + element + ">w" + std::to_string(i % 10) + " ";
        page += "end</body></html>";
        SCOPED_TRACE(element);
        const std::u16string text = ConvertBounded(page);
        // The words of the first levels are kept, and those past the
        // parser's depth bound.
        EXPECT_NE(text.find(u"w0"), std::u16string::npos);
        EXPECT_NE(text.find(u"w9 end"), std::u16string::npos);
    }
}

TEST(HTMLConverterHostilePagesTest, WordsInsideAndAfterFortyThousandNestedElementsAreKept)
{
    // 40,000 elements nested (b, i, table, tr, td), a word at every level,
    // closed in order, and a paragraph after them.
    constexpr int UNITS = 8000;
    std::string page = "<html><head><title>Deep</title></head><body><p>firstword</p>";
    for (int i = 0; i < UNITS; ++i)
        page += "<b>b" + std::to_string(i) + " <i>i" + std::to_string(i) + " <table><tr><td>d" + std::to_string(i) + " ";
    page += "deepestword";
    for (int i = 0; i < UNITS; ++i)
        page += "</td></tr></table></i></b>";
    page += "<p>afterword</p></body></html>";
    std::u16string text;
    std::vector<std::u16string> warnings;
    RunOnSmallStack(SMALL_STACK, [&] {
        const HTMLConverter converter("", false);
        HTMLRecordingDevice device;
        ConvertPage(converter, device, page, u"http://www.example.com/deep.html");
        text = device.Text();
        warnings = device.GetDocumentInfo()->Warnings();
    });
    const std::string words = Platform::NarrowToUtf8(text);
    // Every word, apart and in order.
    std::size_t at = words.find("firstword");
    ASSERT_NE(at, std::string::npos);
    for (int i = 0; i < UNITS; ++i) {
        for (const char kind : {'b', 'i', 'd'}) {
            const std::string word = kind + std::to_string(i);
            const std::size_t found = words.find(word, at);
            ASSERT_NE(found, std::string::npos) << word;
            at = found + word.size();
            ASSERT_TRUE(std::isspace(static_cast<unsigned char>(words[at]))) << word;
        }
    }
    at = words.find("deepestword", at);
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(words.find("afterword", at), std::string::npos);
    // The page says that it was read past the depth bound, and how many
    // start tags were not opened: most of them (a table closes the phrase
    // elements around it, so more than 129 were opened before the bound).
    ASSERT_EQ(warnings.size(), 1u);
    const std::string warning = Platform::NarrowToUtf8(warnings[0]);
    const std::string head = "The page http://www.example.com/deep.html nests its elements more than 128 deep: ";
    const std::string tail = " elements past that depth were read as text of the element around them (their words "
                             "are indexed, their structure is not kept).";
    ASSERT_TRUE(warning.starts_with(head) && warning.ends_with(tail)) << warning;
    const int notOpened = std::stoi(warning.substr(head.size()));
    EXPECT_GE(notOpened, UNITS * 5 - 129 * 2);
    EXPECT_LE(notOpened, UNITS * 5 - 129);
}

TEST(HTMLConverterHostilePagesTest, MisnestedEndTags)
{
    // End tags that cut through thirty open elements, each followed by the
    // element again and a word.
    const std::string page = Vorsk::Testing::MisnestedEndTagsPage(2000, "word ");
    const std::u16string text = ConvertBounded(page);
    // Every word is kept.
    std::size_t words = 0;
    for (std::size_t at = text.find(u"word"); at != std::u16string::npos; at = text.find(u"word", at + 4))
        ++words;
    EXPECT_EQ(words, 2000u * 31u);
}

} // namespace HTMLConverterHostilePagesTests
