// The HTML converter's parse bound: a page of at most MAX_PARSED_BYTES bytes
// is converted whole; a larger one up to the bound, moved back to the last
// tag start before it, else to the last white space, else to the last
// character start, with one warning in the document information that names
// the page and the bytes converted, while the page offered to the device
// stays whole.

#include "HTMLConverterTestSupport.h"

#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoHTMLConverter.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace HTMLConverterParseBoundTests {

using namespace ZorvoConverters::Testing;
using ZorvoConvertersNS::HTMLConverter;

constexpr std::size_t BOUND = HTMLConverter::MAX_PARSED_BYTES;
const std::u16string PAGE_URI = u"http://www.example.com/bound.html";
const std::string HEAD = "<html><head><meta charset=\"utf-8\"><title>Bound</title></head><body>\n<p>opening words</p>\n";
const std::string TAIL = " farewell</p></body></html>\n";

// The page: HEAD, tag-free sentences up to offset `at`, then `middle`,
// then TAIL.
std::string Page(std::size_t at, const std::string& middle)
{
    std::string page = HEAD;
    page.reserve(at + middle.size() + TAIL.size());
    const std::string sentence = "The keeper climbs the stairs and lights the lamp. ";
    while (page.size() + sentence.size() <= at)
        page += sentence;
    page.append(at - page.size(), 'k');
    return page + middle + TAIL;
}

TEST(HTMLConverterParseBoundTest, ALargerPageIsParsedUpToTheBoundAtATagAWordOrACharacter)
{
    const std::string longTag = "<span title=\"" + std::string(200, 'x') + "\">tagged</span>";
    std::string accents;
    for (int i = 0; i < 5000; ++i)
        accents += "\xC3\xA9"; // U+00E9
    struct Case {
        const char* name;
        std::string page;
        // The bytes converted, when the page is cut.
        std::optional<std::size_t> converted;
        // In the text when the page is whole; never in it when it is cut.
        std::string beyond;
    } const cases[] = {
        {"exactly the bound", Page(BOUND - TAIL.size() - 6, " last "), std::nullopt, "farewell"},
        // The bound falls inside a tag: the part ends before it.
        {"a tag", Page(BOUND - 20, " " + longTag), BOUND - 20 + 1, "tagged"},
        // Inside a word of a long text: the part ends before the word.
        {"a word", Page(BOUND - 10, " " + std::string(40, 'q')), BOUND - 10, "qqqq"},
        // Inside a long word of two-byte characters: the part ends before
        // the character the bound cuts (the run starts at an odd distance).
        {"a character", Page(BOUND - 5001, accents), BOUND - 1, "farewell"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HTMLConverter converter("", false);
        HTMLRecordingDevice device(true);
        ConvertPage(converter, device, c.page, PAGE_URI);
        const std::u16string text = device.Text();
        EXPECT_NE(text.find(u"opening words"), std::u16string::npos);
        EXPECT_EQ(text.find(u'\uFFFD'), std::u16string::npos);
        // The offered page is the whole page, after its mark and base.
        EXPECT_TRUE(device.offered.ends_with(c.page.substr(HEAD.size()))) << device.offered.size();
        const auto& warnings = device.GetDocumentInfo()->Warnings();
        const bool found = text.find(Platform::WidenUtf8(c.beyond)) != std::u16string::npos;
        if (!c.converted) {
            EXPECT_EQ(c.page.size(), BOUND);
            EXPECT_TRUE(found);
            EXPECT_TRUE(warnings.empty());
            continue;
        }
        EXPECT_FALSE(found);
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(Platform::NarrowToUtf8(warnings[0]),
                  "Only the first " + std::to_string(*c.converted) + " of the " + std::to_string(c.page.size()) +
                      " bytes of the page " + Platform::NarrowToUtf8(PAGE_URI) +
                      " were converted: its text and links beyond are not indexed.");
        // What comes just before the cut is there.
        std::string before = c.page.substr(*c.converted - 16, 16);
        before.erase(before.find_last_not_of(' ') + 1);
        EXPECT_NE(text.find(Platform::WidenUtf8(before)), std::u16string::npos) << before;
    }
}

} // namespace HTMLConverterParseBoundTests
