/*
 * Turns the text bytes of an RTF document into UTF-16, starting from a font's character set
 * number. The number is mapped to a code page, the lead-byte tests tell how many bytes of a run
 * form whole characters, and the decoder converts them. Code pages the charset library implements
 * go through it; the rest use an iconv descriptor, opened on first use and kept until the decoder
 * is destroyed.
 */
#include "ZorvoRTFCodePages.h"

#include <VorskCharset/VorskConv.h>
#include <VorskCharset/VorskConvert.h>

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace ZorvoConvertersNS {

namespace {

const iconv_t RTF_NO_ICONV = reinterpret_cast<iconv_t>(-1);

// What iconv calls the code pages it does not know by their number.
const char* RTFIconvName(Vorsk::CHARSET codePage, char (&number)[16])
{
    // The default case returns the caller's buffer, which must outlive the use of the name.
    // Sixteen bytes suffice: the longest result, CP-2147483648, takes 13 characters and the
    // terminating zero.
    switch (codePage) {
    case Vorsk::CHARSET_MAC:
        return "MACINTOSH";
    case 10007:
        return "MAC-CYRILLIC";
    default:
        std::snprintf(number, sizeof number, "CP%d", static_cast<int>(codePage));
        return number;
    }
}

} // namespace

Vorsk::CHARSET RTFFontCharsetCodePage(std::int32_t charset)
{
    switch (charset) {
    case 77:
        return Vorsk::CHARSET_MAC;
    case 78:
        return 10001; // Mac Japanese
    case 79:
        return 10003; // Mac Korean
    case 80:
        return 10008; // Mac simplified Chinese
    case 81:
        return 10002; // Mac traditional Chinese
    case 83:
        return 10005; // Mac Hebrew
    case 84:
        return 10004; // Mac Arabic
    case 85:
        return 10006; // Mac Greek
    case 86:
        return 10081; // Mac Turkish
    case 87:
        return 10021; // Mac Thai
    case 88:
        return 10029; // Mac Central European
    case 89:
        return 10007; // Mac Cyrillic
    case 128:
        return 932; // Shift-JIS
    case 129:
        return 949; // Hangul
    case 130:
        return 1361; // Johab
    case 134:
        return 936; // GB2312 / GBK
    case 136:
        return 950; // Big5
    case 161:
        return Vorsk::CHARSET_CP1253;
    case 162:
        return Vorsk::CHARSET_CP1254;
    case 163:
        return Vorsk::CHARSET_CP1258;
    case 177:
    case 181:
        return Vorsk::CHARSET_CP1255;
    case 178:
    case 179:
    case 180:
        return Vorsk::CHARSET_CP1256;
    case 186:
        return Vorsk::CHARSET_CP1257;
    case 204:
        return Vorsk::CHARSET_CP1251;
    case 222:
        return Vorsk::CHARSET_CP874;
    case 238:
        return Vorsk::CHARSET_CP1250;
    case 254:
        return Vorsk::CHARSET_IBM437;
    case 255:
        return Vorsk::CHARSET_IBM850;
    default:
        return Vorsk::CHARSET_UNSURE;
    }
}

// Lists the same nine code pages as IsRTFLeadByte. A page added to only one of them would count as
// double-byte without having lead bytes, or the reverse.
bool IsRTFDoubleByteCodePage(Vorsk::CHARSET codePage)
{
    switch (codePage) {
    case 932:
    case 936:
    case 949:
    case 950:
    case 1361:
    case 10001:
    case 10002:
    case 10003:
    case 10008:
        return true;
    default:
        return false;
    }
}

// The answer holds only for a byte at the start of a character, as trail bytes can fall in the
// same ranges: in Shift-JIS the pair 83 83 is one character.
bool IsRTFLeadByte(Vorsk::CHARSET codePage, unsigned char byte)
{
    switch (codePage) {
    case 932:
    case 10001:
        // The gap between the two ranges holds the single-byte half-width katakana of Shift-JIS.
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 1361:
        return (byte >= 0x84 && byte <= 0xD3) || (byte >= 0xD8 && byte <= 0xDE) || (byte >= 0xE0 && byte <= 0xF9);
    case 936:
    case 949:
    case 950:
    case 10002:
    case 10003:
    case 10008:
        return byte >= 0x81 && byte <= 0xFE;
    default:
        return false;
    }
}

std::size_t RTFWholeCharacters(Vorsk::CHARSET codePage, std::string_view bytes)
{
    std::size_t at = 0;
    while (at < bytes.size())
        at += IsRTFLeadByte(codePage, static_cast<unsigned char>(bytes[at])) ? 2 : 1;
    // A lead byte in last place carries the count one past the end. For 41 81 in code page 932 it
    // goes 0, 1, 3 against a size of 2, so 1 is returned and 81 waits for its trail byte.
    return at == bytes.size() ? at : bytes.size() - 1;
}

RTFCodePageDecoder::~RTFCodePageDecoder()
{
    for (const auto& [codePage, descriptor] : m_Descriptors) {
        if (descriptor != RTF_NO_ICONV)
            iconv_close(static_cast<iconv_t>(descriptor));
    }
}

void* RTFCodePageDecoder::Descriptor(Vorsk::CHARSET codePage)
{
    for (const auto& [known, descriptor] : m_Descriptors) {
        if (known == codePage)
            return descriptor;
    }
    char number[16];
    const iconv_t descriptor = iconv_open("UTF-16LE", RTFIconvName(codePage, number));
    // A failed open is stored as well, so iconv_open is not tried again for that page; the
    // destructor skips such entries.
    m_Descriptors.emplace_back(codePage, descriptor);
    return descriptor;
}

void RTFCodePageDecoder::Decode(Vorsk::CHARSET codePage, std::string_view bytes, std::u16string& target)
{
    target.clear();
    if (VorskCharset::Conv::IsImplemented(codePage) || codePage == Vorsk::CHARSET_UNSURE) {
        VorskCharset::Conv::Convert(codePage == Vorsk::CHARSET_UNSURE ? Vorsk::CHARSET_CP1252 : codePage,
                                    Vorsk::CHARSET_UCS2LE, std::string(bytes), target);
        return;
    }
    const auto descriptor = static_cast<iconv_t>(Descriptor(codePage));
    if (descriptor == RTF_NO_ICONV) {
        VorskCharset::Conv::Convert(Vorsk::CHARSET_CP1252, Vorsk::CHARSET_UCS2LE, std::string(bytes), target);
        return;
    }
    // The descriptor is reused between calls, so it is first put back into its initial shift
    // state.
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    // Two bytes give at most one UTF-16 unit, one byte at most one too; a
    // character beyond the basic plane takes four bytes of output for its
    // four bytes of input.
    target.resize(bytes.size() + 1);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* out = reinterpret_cast<char*>(target.data());
    std::size_t outLeft = target.size() * 2;
    while (inLeft != 0) {
        if (iconv(descriptor, &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG) {
            // Growing the string may move its storage, so the position is kept as a byte offset.
            // With 4 units full and 2 input bytes left, done is 8, the string grows to 8 units and
            // outLeft becomes 16 - 8 = 8.
            const std::size_t done = static_cast<std::size_t>(out - reinterpret_cast<char*>(target.data()));
            target.resize(target.size() + inLeft + 2);
            out = reinterpret_cast<char*>(target.data()) + done;
            outLeft = target.size() * 2 - done;
            continue;
        }
        // A sequence the code page lacks, or one cut at the end: one
        // replacement character for its first byte.
        if (outLeft < 2) {
            const std::size_t done = static_cast<std::size_t>(out - reinterpret_cast<char*>(target.data()));
            target.resize(target.size() + inLeft + 2);
            out = reinterpret_cast<char*>(target.data()) + done;
            outLeft = target.size() * 2 - done;
        }
        out[0] = static_cast<char>(0xFD);
        out[1] = static_cast<char>(0xFF);
        out += 2;
        outLeft -= 2;
        // Only one byte is skipped, so the byte after it is tried as the start of a character.
        // Each replacement uses up input, which keeps the loop from running forever.
        ++in;
        --inLeft;
        iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
    }
    target.resize(static_cast<std::size_t>(out - reinterpret_cast<char*>(target.data())) / 2);
}

} // namespace ZorvoConvertersNS
