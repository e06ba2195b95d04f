// Column sorting of positioned strings: the reading order of one page.

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoStringSorter.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace StringSorterTests {

using ZorvoConvertersNS::ConverterString;
using ZorvoConvertersNS::StringSorter;

constexpr std::uint32_t SECONDARY = ConverterString::STRING_SECONDARY;

// A page under construction: strings owned here, one line each, in arrival order.
class Page {
public:
    Page& Add(const std::u16string& text, float x, float y, float fontSize, float length, std::uint32_t bits = 0)
    {
        m_Strings.emplace_back(text, bits, x, y, fontSize, length);
        m_Lines.push_back(StringSorter::Line{&m_Strings.back()});
        return *this;
    }

    // The lines in reading order, each as its strings' texts run together.
    std::vector<std::u16string> Sorted(bool keepSecondary = false)
    {
        StringSorter::Lines result;
        StringSorter::Sort(m_Lines, keepSecondary, result, &counters);
        std::vector<std::u16string> texts;
        for (const StringSorter::Line& line : result) {
            std::u16string text;
            for (const ConverterString* part : line)
                text += part->String();
            texts.push_back(text);
        }
        return texts;
    }

    StringSorter::Counters counters;

private:
    std::deque<ConverterString> m_Strings;
    StringSorter::Lines m_Lines;
};

using Texts = std::vector<std::u16string>;

// A full line of the left column (50..250) at `y`, font 10.
void Left(Page& page, const std::u16string& text, float y) { page.Add(text, 50, y, 10, 200); }
// The same in the right column (300..500).
void Right(Page& page, const std::u16string& text, float y) { page.Add(text, 300, y, 10, 200); }

TEST(StringSorter, EmptyPage)
{
    Page page;
    EXPECT_EQ(page.Sorted(), Texts());
}

TEST(StringSorter, OneColumnKeepsInputOrder)
{
    Page page;
    Left(page, u"a", 700);
    Left(page, u"b", 688);
    Left(page, u"c", 676);
    EXPECT_EQ(page.Sorted(), (Texts{u"a", u"b", u"c"}));
    EXPECT_EQ(page.counters.Columns, 0u);

    // Out of reading order, in columns that merging makes one: still input order.
    Page scrambled;
    Left(scrambled, u"c", 676);
    Left(scrambled, u"a", 700);
    Left(scrambled, u"b", 688);
    EXPECT_EQ(scrambled.Sorted(), (Texts{u"c", u"a", u"b"}));
    EXPECT_EQ(scrambled.counters.Columns, 0u);
}

TEST(StringSorter, BaseLineJoins)
{
    struct Case {
        const char* name;
        std::u16string first;
        std::u16string second;
        float secondFontSize;
        bool withRightColumn;
        Texts expected;
    };
    const Case cases[] = {
        {"one blank between", u"Hello", u"world", 10, false, {u"A full line", u"Hello world"}},
        {"none after a blank", u"Hello ", u"world", 10, false, {u"A full line", u"Hello world"}},
        {"none before a blank", u"Hello", u" world", 10, false, {u"A full line", u"Hello world"}},
        {"10.00005 is 10", u"Hello", u"world", 10.00005f, false, {u"A full line", u"Hello world"}},
        {"10.001 is not", u"Hello", u"world", 10.001f, false, {u"A full line", u"Hello", u"world"}},
        {"in one column of two", u"Hello", u"world", 10, true, {u"A full line", u"Hello world", u"Right"}},
    };
    for (const Case& c : cases) {
        Page page;
        Left(page, u"A full line", 700);
        if (c.withRightColumn)
            Right(page, u"Right", 700);
        // The last two lines of the page, one base line apart by less than 0.1.
        page.Add(c.first, 50, 688, 10, 40);
        page.Add(c.second, 95, 688.05f, c.secondFontSize, 40);
        EXPECT_EQ(page.Sorted(), c.expected) << c.name;
    }
}

TEST(StringSorter, TwoColumnsSideBySide)
{
    Page page;
    // Arriving line by line across both columns, on shared base lines.
    Left(page, u"L1", 700);
    Right(page, u"R1", 700);
    Left(page, u"L2", 688);
    Right(page, u"R2", 688);
    Left(page, u"L3", 676);
    EXPECT_EQ(page.Sorted(), (Texts{u"L1", u"L2", u"L3", u"R1", u"R2"}));
    EXPECT_EQ(page.counters.Columns, 2u);
}

TEST(StringSorter, TitleAcrossTwoColumns)
{
    Page page;
    Left(page, u"L1", 700);
    Right(page, u"R1", 700);
    // Larger, and 20 units above the columns: more than half the smaller size.
    page.Add(u"Title", 50, 730, 20, 450);
    Left(page, u"L2", 688);
    Right(page, u"R2", 688);
    // The size change after the title ends it with a line feed.
    EXPECT_EQ(page.Sorted(), (Texts{u"Title\n", u"L1", u"L2", u"R1", u"R2"}));
    EXPECT_EQ(page.counters.Columns, 3u);
}

TEST(StringSorter, NoLineFeedOnAOneColumnPage)
{
    Page page;
    // A heading just above its text: merged into one column.
    page.Add(u"Heading", 50, 712, 14, 200);
    Left(page, u"body", 698);
    EXPECT_EQ(page.Sorted(), (Texts{u"Heading", u"body"}));
}

TEST(StringSorter, SecondaryText)
{
    for (const std::size_t units : {99u, 100u}) {
        for (const bool keep : {false, true}) {
            Page page;
            Left(page, u"main", 700);
            Left(page, u"text", 688);
            // A note column far to the right: 3 lines holding `units` code units.
            const std::u16string part(units / 3, u'n');
            page.Add(part, 600, 700, 8, 100, SECONDARY);
            page.Add(part, 600, 691, 8, 100, SECONDARY);
            page.Add(std::u16string(units - 2 * part.size(), u'n'), 600, 682, 8, 100,
                     ConverterString::STRING_SECONDARY_OTHER);
            const Texts sorted = page.Sorted(keep);
            const bool dropped = units == 99 && !keep;
            EXPECT_EQ(sorted.size(), dropped ? 2u : 5u) << units << " units, keep " << keep;
        }
    }
    // A column with one line of main text is kept whatever its length.
    Page mixed;
    Left(mixed, u"main", 700);
    mixed.Add(u"n", 600, 700, 8, 100, SECONDARY);
    mixed.Add(u"x", 600, 691, 8, 100);
    EXPECT_EQ(mixed.Sorted().size(), 3u);

    // Without columns each secondary line goes by itself.
    Page single;
    Left(single, u"main", 700);
    single.Add(std::u16string(500, u'n'), 50, 688, 10, 200, SECONDARY);
    Left(single, u"more", 676);
    EXPECT_EQ(single.Sorted(), (Texts{u"main", u"more"}));
    EXPECT_EQ(single.Sorted(true).size(), 3u);
}

TEST(StringSorter, NegativeLengthHasAnEmptyBox)
{
    Page negative;
    Left(negative, u"a", 700);
    Left(negative, u"b", 688);
    negative.Add(u"c", 100, 676, 10, -5);
    EXPECT_EQ(negative.Sorted(), (Texts{u"a", u"b", u"c"}));
    EXPECT_EQ(negative.counters.Columns, 0u) << "it joins the column it touches";

    Page wide;
    Left(wide, u"a", 700);
    Left(wide, u"b", 688);
    wide.Add(u"c", 100, 676, 10, 500);
    wide.Sorted();
    EXPECT_EQ(wide.counters.Columns, 2u);
}

TEST(StringSorter, PrecedenceCycleEnds)
{
    // Tops equal within 0.0001 pairwise along a chain whose ends are not:
    // A before B, B before C (by their lefts), C before A (higher).
    Page page;
    page.Add(u"A", 0, 90.0f, 10, 100);
    page.Add(u"B", 50, 90.00006f, 10, 100);
    page.Add(u"C", 100, 90.00012f, 10, 100);
    const Texts sorted = page.Sorted();
    EXPECT_EQ(page.counters.Columns, 3u);
    ASSERT_EQ(sorted.size(), 3u);
    EXPECT_EQ(std::set<std::u16string>(sorted.begin(), sorted.end()), (std::set<std::u16string>{u"A", u"B", u"C"}));
}

TEST(StringSorter, TooManyColumnsKeepArrivalOrder)
{
    Page page;
    Texts expected;
    for (int i = 0; i < 600; ++i) {
        // Small strings scattered over a large page, each a column of its own.
        page.Add(u"w" + std::u16string(1, char16_t(u'0' + i % 10)), static_cast<float>(i * 37 % 2000) * 10,
                 static_cast<float>(i * 53 % 1000) * 30, 10, 5);
        expected.push_back(u"w" + std::u16string(1, char16_t(u'0' + i % 10)));
    }
    EXPECT_EQ(page.Sorted(), expected);
    EXPECT_EQ(page.counters.Columns, 0u);
}

// The work on a page of 100,000 strings is counted, not timed.
TEST(StringSorter, BoundedWorkOnLargePages)
{
    constexpr int LINES = 100000;
    // Four columns of 25,000 lines, arriving across the columns line by line.
    Page columns;
    for (int i = 0; i < LINES; ++i)
        columns.Add(u"x", static_cast<float>(i % 4) * 150, 10000000.0f - static_cast<float>(i / 4) * 12, 10, 100);
    const Texts sorted = columns.Sorted();
    EXPECT_EQ(sorted.size(), static_cast<std::size_t>(LINES));
    EXPECT_EQ(columns.counters.Columns, 4u);
    EXPECT_LE(columns.counters.Comparisons, 5u * LINES);

    // Random strings, NaN and infinities among them.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-100, 1000);
    Page scattered;
    for (int i = 0; i < LINES; ++i) {
        float x = coordinate(random);
        float y = coordinate(random);
        if (i % 97 == 0)
            x = std::numeric_limits<float>::quiet_NaN();
        if (i % 101 == 0)
            y = std::numeric_limits<float>::infinity();
        scattered.Add(u"r", x, y, static_cast<float>(random() % 4 + 8), coordinate(random) / 10);
    }
    EXPECT_LE(scattered.Sorted(true).size(), static_cast<std::size_t>(LINES));
    const std::uint64_t bound = std::uint64_t(LINES) * StringSorter::MAX_COLUMNS;
    EXPECT_LE(scattered.counters.Comparisons, bound);
}

} // namespace StringSorterTests
