// Real text through custom field values: every word of Debian's French,
// German and Spanish word lists goes wide -> value -> wide unchanged, and
// the value's UTF-8 bytes are glibc iconv's.

#include "TolvanTestSupport.h"

#include <Tolvan/CustomFieldValue.h>

#include <gtest/gtest.h>

#include <iconv.h>

#include <fstream>
#include <string>

namespace CustomFieldWordListTests {

// Converts with glibc's iconv; empty on failure.
class IconvConverter {
public:
    IconvConverter(const char* to, const char* from) : m_Handle(iconv_open(to, from)) {}
    // A failed open yields -1, which must not be passed to iconv_close.
    ~IconvConverter()
    {
        if (m_Handle != reinterpret_cast<iconv_t>(-1))
            iconv_close(m_Handle);
    }
    // Copies are ruled out because two objects would close the same handle.
    IconvConverter(const IconvConverter&) = delete;
    IconvConverter& operator=(const IconvConverter&) = delete;

    bool Valid() const { return m_Handle != reinterpret_cast<iconv_t>(-1); }

    std::string operator()(const std::string& input) const
    {
        // Four bytes for each input byte is more than either direction used here needs: ASCII
        // doubles in UTF-16, and a two-byte unit becomes at most three in UTF-8.
        std::string output(input.size() * 4 + 4, '\0');
        // iconv takes a non-const pointer but does not write to the input.
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        char* out = output.data();
        std::size_t outLeft = output.size();
        if (iconv(m_Handle, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1))
            return {};
        // iconv lowers outLeft by what it wrote: "é" gets a buffer of 12, leaves 10 and is cut to
        // 2.
        output.resize(output.size() - outLeft);
        return output;
    }

private:
    iconv_t m_Handle;
};

TEST(CustomFieldWordLists, RoundTripEqualsIconv)
{
    // Naming the byte order keeps iconv from putting a byte order mark in front.
    const IconvConverter toUtf16("UTF-16LE", "UTF-8");
    const IconvConverter toUtf8("UTF-8", "UTF-16LE");
    ASSERT_TRUE(toUtf16.Valid() && toUtf8.Valid());
    std::size_t words = 0;
    for (const char* list : {"/usr/share/dict/french", "/usr/share/dict/ngerman", "/usr/share/dict/spanish"}) {
        std::ifstream input(list);
        // Skipping returns from the whole test, so the final count is not checked either.
        if (!input)
            GTEST_SKIP() << list << " is missing (packages wfrench, wngerman, wspanish)";
        std::string line;
        while (std::getline(input, line)) {
            const std::string utf16 = toUtf16(line);
            // An empty result means failure only if the line had content.
            ASSERT_FALSE(utf16.empty() && !line.empty()) << line;
            const std::u16string wide(reinterpret_cast<const char16_t*>(utf16.data()), utf16.size() / 2);
            const Tolvan::CustomFieldValue value(wide);
            std::string narrow;
            value.GetValue(narrow);
            ASSERT_EQ(narrow, toUtf8(utf16)) << line;
            std::u16string back;
            value.GetValue(back);
            ASSERT_EQ(back, wide) << line;
            ++words;
        }
    }
    // Without this, empty lists would pass, as no word would be compared.
    EXPECT_GT(words, 700000u);
}

} // namespace CustomFieldWordListTests
