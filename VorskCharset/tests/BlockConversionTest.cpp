// The UTF-16 and UCS4 forms converted in blocks: a text converted whole and
// the same text converted in blocks of every size from 1 to 9 bytes (of
// source, and of target) give the same characters, marked or not, through
// every way of converting in steps (ContinuedConversion, ConversionClass,
// the stream form of Convert). The results agree with the C library's
// iconv on the same bytes.

#include <VorskCharset/VorskConv.h>
#include <VorskCharset/VorskConversionClass.h>
#include <VorskCharset/VorskConvert.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include "ConvTestHelpers.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace {

using namespace VorskCharset::Conv;
using namespace ConvTesting;
using Vorsk::Testing::Hex;

// `bytes` converted by iconv from `from` to `to`; "failed" when iconv
// refuses them.
std::string Iconv(const char* from, const char* to, const std::string& bytes)
{
    const iconv_t conversion = iconv_open(to, from);
    if (conversion == reinterpret_cast<iconv_t>(-1))
        return "no conversion";
    std::string input = bytes;
    std::string output(bytes.size() * 4 + 16, '\0');
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    const std::size_t result = iconv(conversion, &in, &inLeft, &out, &outLeft);
    iconv_close(conversion);
    if (result == static_cast<std::size_t>(-1))
        return "failed";
    output.resize(output.size() - outLeft);
    return output;
}

// Texts as UTF-16 units, and their bytes in a form.
enum class Order { BIG, LITTLE };

std::string Utf16Bytes(const std::u16string& text, Order order)
{
    std::string bytes;
    for (char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += order == Order::BIG ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

std::string Ucs4Bytes(const std::u16string& text, Order order)
{
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        std::string value{static_cast<char>(c >> 24), static_cast<char>((c >> 16) & 0xFF),
                          static_cast<char>((c >> 8) & 0xFF), static_cast<char>(c & 0xFF)};
        if (order == Order::LITTLE)
            std::reverse(value.begin(), value.end());
        bytes += value;
    }
    return bytes;
}

const std::u16string BASIC = u"Plain A\u00E9\u20AC\u4E2D\uFFFD text, \u0416 and more";
const std::u16string SUPPLEMENTARY = u"A\U0001F600b\U00010000\u20AC\U0010FFFF\U0001D11E end";

// Converts `source` with `convert` the way a reader of blocks does: each
// block of `sourceBlock` bytes joins what the calls before left unconsumed,
// and is converted into targets of `room` bytes until a call consumes
// nothing. Returns the output; `left` gets what stays unconsumed.
template <class Conversion>
std::string InBlocks(Conversion& convert, const std::string& source, std::size_t sourceBlock, std::uint32_t room,
                     std::string* left = nullptr)
{
    std::string output;
    std::string pending;
    std::string target(room, '\0');
    std::size_t next = 0;
    do {
        pending += source.substr(next, sourceBlock);
        next += sourceBlock;
        for (;;) {
            std::uint32_t consumed = 0;
            std::uint32_t produced = 0;
            convert(pending.data(), static_cast<std::uint32_t>(pending.size()), consumed, target.data(), room,
                    produced, false, false);
            output.append(target.data(), produced);
            pending.erase(0, consumed);
            if (consumed == 0)
                break;
        }
    } while (next < source.size());
    if (left != nullptr)
        *left = pending;
    return output;
}

// A stream buffer whose Get delivers at most a few bytes at a time.
class TrickleBuffer : public Vorsk::ByteStreamBuf {
public:
    TrickleBuffer(const std::string& bytes, std::uint32_t most) : Vorsk::ByteStreamBuf(bytes), m_Most(most) {}

protected:
    std::uint32_t vGet(void* destination, std::uint32_t count) override
    {
        return Vorsk::ByteStreamBuf::vGet(destination, std::min(count, m_Most));
    }

private:
    std::uint32_t m_Most;
};

// A form's text: its bytes, the characters they hold, and the name under
// which iconv reads the same bytes.
struct MarkedText {
    const char* name;
    Vorsk::CHARSET id;
    std::string bytes;
    std::u16string characters;
    const char* iconvName;
};

std::vector<MarkedText> MarkedTexts()
{
    const std::string le16Mark = "\xFF\xFE";
    const std::string be16Mark = "\xFE\xFF";
    const std::string le32Mark("\xFF\xFE\x00\x00", 4);
    const std::string be32Mark("\x00\x00\xFE\xFF", 4);
    // The mark-driven UCS2 form holds the basic plane only.
    return {
        {"UCS2 unmarked", 1200, Utf16Bytes(BASIC, Order::BIG), BASIC, "UTF-16BE"},
        {"UCS2 marked FE FF", 1200, be16Mark + Utf16Bytes(BASIC, Order::BIG), BASIC, "UTF-16"},
        {"UCS2 marked FF FE", 1200, le16Mark + Utf16Bytes(BASIC, Order::LITTLE), BASIC, "UTF-16"},
        {"UTF-16 unmarked", 65010, Utf16Bytes(SUPPLEMENTARY, Order::BIG), SUPPLEMENTARY, "UTF-16BE"},
        {"UTF-16 marked FE FF", 65010, be16Mark + Utf16Bytes(SUPPLEMENTARY, Order::BIG), SUPPLEMENTARY, "UTF-16"},
        {"UTF-16 marked FF FE", 65010, le16Mark + Utf16Bytes(SUPPLEMENTARY, Order::LITTLE), SUPPLEMENTARY,
         "UTF-16"},
        {"UCS4 unmarked", 1211, Ucs4Bytes(SUPPLEMENTARY, Order::BIG), SUPPLEMENTARY, "UTF-32BE"},
        {"UCS4 marked 00 00 FE FF", 1211, be32Mark + Ucs4Bytes(SUPPLEMENTARY, Order::BIG), SUPPLEMENTARY, "UTF-32"},
        {"UCS4 marked FF FE 00 00", 1211, le32Mark + Ucs4Bytes(SUPPLEMENTARY, Order::LITTLE), SUPPLEMENTARY,
         "UTF-32"},
        {"UCS2LE", 1201, Utf16Bytes(SUPPLEMENTARY, Order::LITTLE), SUPPLEMENTARY, "UTF-16LE"},
        {"UCS2BE", 1210, Utf16Bytes(SUPPLEMENTARY, Order::BIG), SUPPLEMENTARY, "UTF-16BE"},
    };
}

TEST(BlockConversion, ReadersGiveTheSameCharactersInBlocksOfAnySize)
{
    for (const MarkedText& text : MarkedTexts()) {
        SCOPED_TRACE(text.name);
        const std::string expected = Le(text.characters);
        // The C library reads the same bytes as the same characters.
        ASSERT_EQ(UnitsHex(Units(Iconv(text.iconvName, "UTF-16LE", text.bytes))), UnitsHex(text.characters));

        ContinuedConversion whole(MbToWcConversionFunction(text.id));
        EXPECT_EQ(UnitsHex(Units(InBlocks(whole, text.bytes, text.bytes.size(), 4096))), UnitsHex(text.characters));
        std::u16string converted;
        EXPECT_EQ(Convert(text.id, Vorsk::CHARSET_UCS2LE, text.bytes, converted), text.bytes.size());
        EXPECT_EQ(UnitsHex(converted), UnitsHex(text.characters));

        for (std::uint32_t block = 1; block <= 9; ++block) {
            SCOPED_TRACE(testing::Message() << "blocks of " << block);
            std::string left;
            ContinuedConversion bySource(MbToWcConversionFunction(text.id));
            EXPECT_EQ(UnitsHex(Units(InBlocks(bySource, text.bytes, block, 4096, &left))),
                      UnitsHex(text.characters));
            EXPECT_EQ(left, "");
            if (block >= 4) {
                // A pair needs 4 bytes of target.
                ContinuedConversion byTarget(MbToWcConversionFunction(text.id));
                EXPECT_EQ(UnitsHex(Units(InBlocks(byTarget, text.bytes, text.bytes.size(), block))),
                          UnitsHex(text.characters));
                ContinuedConversion byBoth(MbToWcConversionFunction(text.id));
                EXPECT_EQ(UnitsHex(Units(InBlocks(byBoth, text.bytes, block, block))), UnitsHex(text.characters));
            }
            // Through UTF-16 into UTF-8, as iconv writes it.
            ConversionClass chain(text.id, Vorsk::CHARSET_UTF8);
            EXPECT_EQ(InBlocks(chain, text.bytes, block, 4096), Iconv(text.iconvName, "UTF-8", text.bytes));
            // The stream form, its input delivered a few bytes at a time.
            TrickleBuffer stream(text.bytes, block);
            std::u16string fromStream;
            EXPECT_EQ(Convert(text.id, Vorsk::CHARSET_UCS2LE, stream, fromStream), text.bytes.size());
            EXPECT_EQ(UnitsHex(fromStream), UnitsHex(text.characters));
        }
    }
}

TEST(BlockConversion, AMarkStaysInForceOverLongTexts)
{
    // Longer than one step of the Convert functions (4096 bytes of output)
    // and than a ConversionClass pass: the second step reads little-endian
    // too.
    std::u16string long16;
    while (long16.size() < 5000)
        long16 += SUPPLEMENTARY;
    std::u16string longBasic;
    while (longBasic.size() < 5000)
        longBasic += BASIC;
    const std::string le16 = std::string("\xFF\xFE") + Utf16Bytes(long16, Order::LITTLE);
    const std::string le32 = std::string("\xFF\xFE\x00\x00", 4) + Ucs4Bytes(long16, Order::LITTLE);
    const std::string ucs2 = std::string("\xFF\xFE") + Utf16Bytes(longBasic, Order::LITTLE);

    std::u16string text;
    Convert(65010, Vorsk::CHARSET_UCS2LE, le16, text);
    EXPECT_TRUE(text == long16);
    text.clear();
    Convert(1211, Vorsk::CHARSET_UCS2LE, le32, text);
    EXPECT_TRUE(text == long16);
    text.clear();
    Convert(1200, Vorsk::CHARSET_UCS2LE, ucs2, text);
    EXPECT_TRUE(text == longBasic);

    std::string utf8;
    Convert(65010, Vorsk::CHARSET_UTF8, le16, utf8);
    EXPECT_TRUE(utf8 == Iconv("UTF-16", "UTF-8", le16));
    Vorsk::ByteStreamBuf stream(le32);
    std::string fromStream;
    Convert(1211, Vorsk::CHARSET_UTF8, stream, fromStream);
    EXPECT_TRUE(fromStream == Iconv("UTF-32", "UTF-8", le32));
}

TEST(BlockConversion, AConversionClassConvertsOneTextUntilReset)
{
    ConversionClass chain(65010, Vorsk::CHARSET_UTF8);
    const std::string marked = FromHex("FF FE 41 00");
    const std::string more = FromHex("42 00");
    EXPECT_EQ(Call(chain, marked).bytes, "A");
    // A copy carries the byte order with it.
    ConversionClass copy = chain;
    EXPECT_EQ(Call(chain, more).bytes, "B");
    EXPECT_EQ(Call(copy, more).bytes, "B");
    chain.Reset();
    EXPECT_EQ(Call(chain, more).bytes, Iconv("UTF-16BE", "UTF-8", more));
    // A plain function starts afresh at every call.
    EXPECT_EQ(Call(MbToWcConversionFunction(65010), more).bytes, FromHex("00 42"));
}

// A writer's text: the form, the characters, and the name under which
// iconv reads what the writer wrote.
struct WrittenText {
    Vorsk::CHARSET id;
    std::u16string characters;
    const char* iconvName;
    bool sameBytesAsIconv;  // iconv writes exactly the same bytes
};

TEST(BlockConversion, WritersGiveTheSameBytesInBlocksOfAnySize)
{
    const WrittenText texts[] = {
        {1200, BASIC, "UTF-16BE", true},
        {65010, SUPPLEMENTARY, "UTF-16", false},
        {1211, SUPPLEMENTARY, "UTF-32BE", true},
        {1201, SUPPLEMENTARY, "UTF-16LE", true},
        {1210, SUPPLEMENTARY, "UTF-16BE", true},
    };
    for (const WrittenText& text : texts) {
        SCOPED_TRACE(text.id);
        const std::string source = Le(text.characters);
        ContinuedConversion whole(WcToMbConversionFunction(text.id));
        const std::string written = InBlocks(whole, source, source.size(), 4096);
        EXPECT_EQ(UnitsHex(Units(Iconv(text.iconvName, "UTF-16LE", written))), UnitsHex(text.characters));
        if (text.sameBytesAsIconv) {
            EXPECT_EQ(Hex(written), Hex(Iconv("UTF-16LE", text.iconvName, source)));
        }
        std::string converted;
        Convert(Vorsk::CHARSET_UCS2LE, text.id, text.characters, converted);
        EXPECT_EQ(Hex(converted), Hex(written));

        for (std::uint32_t block = 1; block <= 9; ++block) {
            SCOPED_TRACE(testing::Message() << "blocks of " << block);
            std::string left;
            ContinuedConversion bySource(WcToMbConversionFunction(text.id));
            EXPECT_EQ(Hex(InBlocks(bySource, source, block, 4096, &left)), Hex(written));
            EXPECT_EQ(left, "");
            // A target of 4 bytes takes any character (the 65010 mark with
            // the text's first, which is a basic one).
            if (block >= 4) {
                ContinuedConversion byTarget(WcToMbConversionFunction(text.id));
                EXPECT_EQ(Hex(InBlocks(byTarget, source, source.size(), block)), Hex(written));
            }
            // From UTF-8 through UTF-16.
            const std::string utf8 = Iconv("UTF-16LE", "UTF-8", source);
            ConversionClass chain(Vorsk::CHARSET_UTF8, text.id);
            EXPECT_EQ(Hex(InBlocks(chain, utf8, block, 4096)), Hex(written));
        }
    }
}

} // namespace
