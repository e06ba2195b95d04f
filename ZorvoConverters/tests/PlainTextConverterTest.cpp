// The plain-text and void converters: passes, marks, the carry of a cut
// character, stops, empty inputs; and real texts in four encodings against
// iconv's reading of the same bytes.

#include "ConvertersTestConversion.h"
#include "ConvertersTestIconv.h"

#include <LanguageTestTexts.h>

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoTXTConverter.h>
#include <ZorvoConverters/ZorvoVoidConverter.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace PlainTextConverterTests {

using namespace ZorvoConverters::Testing;
using ZorvoConvertersNS::TXTConverter;
using ZorvoConvertersNS::VoidConverter;

// The most input bytes one pass takes. An eight-bit text gives up to PASS units per string, a
// UTF-16 text up to PASS / 2, and the tests below place their lengths right at or around that
// limit.
constexpr std::size_t PASS = TXTConverter::PASS_SIZE;

// `text` repeated to exactly `bytes` bytes.
std::string Sized(const std::string& text, std::size_t bytes)
{
    // Whole copies are appended until the size is reached or passed, then the excess is cut by
    // bytes, so the cut can fall inside a multi-byte character. `text` must not be empty when
    // `bytes` is above zero, or the loop would not end.
    std::string sized;
    while (sized.size() < bytes)
        sized += text;
    sized.resize(bytes);
    return sized;
}

// Lets a test compare the content of a conversion without depending on how the passes split it
// into strings.
std::u16string Joined(const std::vector<std::u16string>& strings)
{
    std::u16string all;
    for (const auto& string : strings)
        all += string;
    return all;
}

// `bytes` in `from` as UTF-16 by iconv; nothing when iconv refuses them.
std::optional<std::u16string> IconvUnits(const std::string& bytes, const char* from)
{
    // Naming the byte order keeps iconv from writing a mark of its own, which would show up as an
    // extra first unit.
    const std::optional<std::string> out = Iconv(bytes, from, "UTF-16LE");
    if (!out)
        return std::nullopt;
    std::u16string units(out->size() / 2, u'\0');
    // Low byte first: 2D 4E becomes 0x2D | 0x4E << 8 = 0x4E2D. The casts to unsigned char matter
    // where char is signed: the byte E9 would otherwise widen to a negative number and set the
    // high bits, giving 0xFFE9 instead of 0x00E9.
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>((*out)[2 * i]) |
                                         static_cast<unsigned char>((*out)[2 * i + 1]) << 8);
    return units;
}

// Runs the converter's own conversion outside the pipeline.
class BareTXTConverter : public TXTConverter {
public:
    BareTXTConverter() : TXTConverter("") {}
    using TXTConverter::vConvert;
};

// What the recording device saw, copied out so that it outlives the device: the calls by name and
// the texts, both in the order of arrival.
struct Converted {
    std::vector<std::string> events;
    std::vector<std::u16string> strings;
};

Converted Convert(const BaseConverter& converter, const std::string& bytes)
{
    Vorsk::ByteStreamBuf output;
    RecordingDevice device(output);
    Conversion conversion(device, bytes);
    conversion.Run(converter);
    return {device.events, device.strings};
}

// The converter's own conversion alone, without the analyses.
Converted ConvertBare(const std::string& bytes)
{
    // One shared instance serves every call; it is const, so a conversion cannot leave anything in
    // its members for the next.
    static const BareTXTConverter converter;
    Vorsk::ByteStreamBuf output;
    RecordingDevice device(output);
    Conversion conversion(device, bytes);
    converter.vConvert(conversion.Params());
    return {device.events, device.strings};
}

// The same sentence in two encodings: 135 bytes here, 139 in UTF-8, as its four accented letters
// take two bytes each there.
const std::string FRENCH_1252 = "Le serveur convertit chaque document qu'il trouve en texte avant d'en ajouter "
                                "les mots \xe0 l'index, et chaque document re\xe7oit un r\xe9sum\xe9. ";
const std::string FRENCH_UTF8 = "Le serveur convertit chaque document qu'il trouve en texte avant d'en ajouter "
                                "les mots \xc3\xa0 l'index, et chaque document re\xc3\xa7oit un r\xc3\xa9sum\xc3\xa9. ";

TEST(TXTConverter, NothingAtAllForAnEmptyFile)
{
    const TXTConverter converter("");
    // An empty input does not even open the document: no "start" or "end" is expected, unlike a
    // stopped conversion, which has opened it.
    const Converted converted = Convert(converter, "");
    EXPECT_TRUE(converted.events.empty());
    EXPECT_TRUE(converted.strings.empty());
    EXPECT_EQ(converter.ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_TXT);
    EXPECT_EQ(converter.FileType(), u"txt");
    EXPECT_TRUE(converter.SummaryStep() && converter.LanguageDetection() && converter.ExcerptStep() &&
                converter.ShingleExtraction() && converter.InputDecompression() && converter.InterruptibleInput() &&
                converter.PostConversionStep());
}

TEST(TXTConverter, AUtf8MarkIsSkipped)
{
    const TXTConverter converter("");
    // 3000 bytes are 21 copies of 139 bytes and 81 more, which end after "les". No character is
    // cut, so iconv accepts the whole text. A new length or sentence must keep that.
    const std::string text = Sized(FRENCH_UTF8, 3000);
    const Converted bare = Convert(converter, text);
    const Converted marked = Convert(converter, "\xef\xbb\xbf" + text);
    EXPECT_EQ(bare.events, (std::vector<std::string>{"start", "pre", "string", "/pre", "end"}));
    EXPECT_EQ(marked.events, bare.events);
    ASSERT_EQ(bare.strings.size(), 1u);
    EXPECT_EQ(marked.strings, bare.strings);
    EXPECT_EQ(bare.strings[0], *IconvUnits(text, "UTF-8"));
}

TEST(TXTConverter, AnAsciiTextWithAFewUtf8CharactersIsReadAsUtf8)
{
    // The detection alone reads such a text as Windows-1252 ("generatorâ€™s").
    const TXTConverter converter("");
    // One three-byte character in otherwise plain ASCII; the repeated words only add more ASCII,
    // so very little speaks for UTF-8.
    std::string text = "Kernel notes\nA generator\xe2\x80\x99s state is kept between calls.\n";
    for (int word = 0; word < 40; ++word)
        text += "kernel ";
    EXPECT_EQ(Joined(Convert(converter, text).strings), *IconvUnits(text, "UTF-8"));
    // Bytes beyond ASCII that are not UTF-8 keep the detection's reading.
    const std::string latin = Sized(FRENCH_1252, 3000);
    // The byte E0 is followed by a space here, which cannot continue a UTF-8 character, so the
    // text fails as UTF-8.
    EXPECT_EQ(Joined(Convert(converter, latin).strings), *IconvUnits(latin, "CP1252"));
}

TEST(TXTConverter, Utf16WithMarkGoesInPassesOfHalfAMegabyte)
{
    const TXTConverter converter("");
    std::u16string text;
    // The limit is PASS + 1000 units, or 2 * PASS + 2000 bytes: two full passes and a short third
    // one.
    while (text.size() < 2 * PASS / 2 + 1000)
        text += u"Plain text in UTF-16, \u00e9t\u00e9 comme hiver, \u4e2d\u6587 as well.\n";
    const Converted converted = Convert(converter, "\xff\xfe" + Utf16(text));
    ASSERT_EQ(converted.strings.size(), 3u);
    // A full PASS / 2 units although the file starts with a mark: its two bytes do not count
    // towards the first pass, which would otherwise come out one unit short.
    EXPECT_EQ(converted.strings[0].size(), PASS / 2);
    EXPECT_EQ(converted.strings[1].size(), PASS / 2);
    EXPECT_EQ(Joined(converted.strings), text);
}

TEST(TXTConverter, OnePassPerHalfMegabyteOfAnEightBitCharset)
{
    const TXTConverter converter("");
    // Exactly one pass: reaching the end of the input on the boundary must not add an empty second
    // string.
    const std::string exact = Sized(FRENCH_1252, PASS);
    Converted converted = Convert(converter, exact);
    ASSERT_EQ(converted.strings.size(), 1u);
    EXPECT_EQ(converted.strings[0], *IconvUnits(exact, "CP1252"));

    converted = Convert(converter, exact + "x");
    ASSERT_EQ(converted.strings.size(), 2u);
    EXPECT_EQ(converted.strings[1], u"x");
}

TEST(TXTConverter, ACharacterCutByThePassIsConvertedWhole)
{
    const TXTConverter converter("");
    // "é" in UTF-8 straddles the end of the first pass.
    std::string text = Sized(FRENCH_UTF8, PASS - 1);
    // The filler is one byte short of a pass, so C3 is the last byte of the first pass and A9 the
    // first of the second.
    text += "\xc3\xa9";
    text += Sized(FRENCH_UTF8, 5000);
    const Converted converted = Convert(converter, text);
    ASSERT_EQ(converted.strings.size(), 2u);
    // The cut character belongs wholly to the second string: the first pass holds its lead byte
    // back rather than converting half a character.
    EXPECT_EQ(converted.strings[1][0], u'\u00e9');
    EXPECT_EQ(Joined(converted.strings), *IconvUnits(text, "UTF-8"));

    // An incomplete character at the very end is dropped.
    const Converted cut = Convert(converter, Sized(FRENCH_UTF8, 4000) + "\xc3");
    // The expected text is built without the lone C3, as iconv is to read complete characters
    // only. 4000 bytes of the sentence end after "chaque", so that cut is clean too.
    EXPECT_EQ(Joined(cut.strings), *IconvUnits(Sized(FRENCH_UTF8, 4000), "UTF-8"));
}

TEST(TXTConverter, AStopBeforeThePasses)
{
    // Outside the pipeline the input is not interruptible: the document
    // starts and ends with no text.
    const BareTXTConverter bare;
    Vorsk::ByteStreamBuf output;
    RecordingDevice device(output);
    Conversion conversion(device, Sized(FRENCH_1252, 5000));
    // Set before the conversion starts, so no pass may deliver text.
    conversion.stop = true;
    bare.vConvert(conversion.Params());
    EXPECT_EQ(device.events, (std::vector<std::string>{"start", "pre", "/pre", "end"}));

    // Inside it, the detection's first read ends the conversion.
    const TXTConverter converter("");
    // A fresh buffer and device, so that the events of the first half do not mix with these.
    Vorsk::ByteStreamBuf piped;
    RecordingDevice pipedDevice(piped);
    Conversion pipedConversion(pipedDevice, Sized(FRENCH_1252, 5000));
    pipedConversion.stop = true;
    EXPECT_THROW(pipedConversion.Run(converter), ZorvoConvertersNS::StopException);
    // The exception leaves the document open: neither "/pre" nor "end" follows, in contrast to the
    // bare conversion above.
    EXPECT_EQ(pipedDevice.events, (std::vector<std::string>{"start", "pre"}));
}

TEST(TXTConverter, ReportsProgressAsItReads)
{
    const TXTConverter converter("");
    Vorsk::ByteStreamBuf output;
    RecordingDevice device(output);
    Conversion conversion(device, Sized(FRENCH_1252, 3 * PASS));
    conversion.Run(converter);
    // 0.0, reports within the conversion's 30 %, then the analyses' share.
    ASSERT_GT(conversion.entry->reports.size(), 10u);
    EXPECT_EQ(conversion.entry->reports.front(), 0.0);
    // Strictly between the bounds, so the opening 0.0 is not counted. More than ten such reports
    // from an input of three passes show that progress is finer than one report per pass.
    std::size_t within = 0;
    for (double report : conversion.entry->reports)
        within += report > 0.0 && report < 0.3 ? 1 : 0;
    EXPECT_GT(within, 10u);
}

TEST(VoidConverter, WritesTheURIAlone)
{
    const VoidConverter converter("");
    EXPECT_EQ(converter.ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_VOID);
    EXPECT_TRUE(converter.FileType().empty());
    EXPECT_FALSE(converter.SummaryStep() || converter.LanguageDetection() || converter.ExcerptStep() ||
                 converter.ShingleExtraction());
    EXPECT_TRUE(converter.InputDecompression() && converter.InterruptibleInput() && converter.PostConversionStep());
    // With and without content the result must be the same, as the document's bytes play no part
    // in it.
    for (const std::string& bytes : {std::string(), Sized(FRENCH_1252, 10000)}) {
        Vorsk::ByteStreamBuf output;
        RecordingDevice device(output);
        Conversion conversion(device, bytes);
        conversion.Run(converter);
        EXPECT_EQ(device.events, (std::vector<std::string>{"start", "string", "end"}));
        EXPECT_EQ(device.strings, (std::vector<std::u16string>{conversion.uri}));
        EXPECT_EQ(Units(output), conversion.uri);
        // The read position is still at the start after the conversion.
        EXPECT_EQ(conversion.input.TellG(), 0u);
    }
}

// The licences and man pages in cp1252, cp850 and UTF-16LE with and
// without a mark convert to iconv's UTF-16 of the same bytes (texts a
// charset cannot hold are skipped for it).
TEST(TXTConverter, RealTextsReadAsIconvReadsThem)
{
    std::vector<std::pair<std::string, std::string>> texts; // name, UTF-8
    const std::filesystem::path licences = "/usr/share/common-licenses";
    // Checked first because iterating over a missing directory would throw and fail the test
    // instead of leaving the man pages to it.
    if (std::filesystem::is_directory(licences)) {
        for (const auto& entry : std::filesystem::directory_iterator(licences)) {
            // This follows symbolic links, so a link to a licence counts as a text of its own.
            if (entry.is_regular_file())
                texts.emplace_back(entry.path().string(), Vorsk::Testing::ReadFile(entry.path().string()));
        }
    }
    for (const auto& page : LanguageTestTexts::RealTexts())
        texts.emplace_back(page.name, Vorsk::Testing::Utf8(page.text));
    if (texts.empty())
        GTEST_SKIP() << "no licences or man pages installed";

    struct Encoding {
        const char* charset;
        // Written in front of the bytes by hand, since iconv adds none for UTF-16LE.
        const char* mark;
    } encodings[] = {{"CP1252", ""}, {"CP850", ""}, {"UTF-16LE", ""}, {"UTF-16LE", "\xff\xfe"}};
    std::size_t compared = 0;
    for (const auto& [name, utf8] : texts) {
        for (const Encoding& encoding : encodings) {
            const std::optional<std::string> bytes = Iconv(utf8, "UTF-8", encoding.charset);
            // Empty texts are left out as well as those the charset cannot hold.
            if (!bytes || bytes->empty())
                continue;
            const std::string file = std::string(encoding.mark, encoding.mark[0] == 0 ? 0 : 2) + *bytes;
            // Only the bytes are handed over, not the charset's name, so the conversion has to
            // recognise the unmarked encodings by itself.
            const Converted converted = ConvertBare(file);
            // The device blanks control characters, as it does for every converter.
            ZorvoConvertersNS::ConverterString expected(*IconvUnits(*bytes, encoding.charset));
            expected.Clean();
            // Compared whole, reported by name: the texts are long.
            EXPECT_TRUE(Joined(converted.strings) == expected.String())
                << name << " in " << encoding.charset << (encoding.mark[0] != 0 ? " with mark" : "");
            ++compared;
        }
    }
    // Keeps the test from passing with next to nothing compared. A text that every charset holds
    // counts four times, so eleven of them, 44 comparisons, are enough.
    EXPECT_GT(compared, 40u);
}

} // namespace PlainTextConverterTests
