// Charset detection of raw text files and language detection of converted
// documents: the samples tried, which text is read, when the title helps,
// and what is stored when nothing can be said.

#include "ConvertersTestConversion.h"
#include "VorskTestSupport.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDetector.h>

#include <VorskDetection/VorskCharsetLanguageDetection.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <gtest/gtest.h>

#include <string>

namespace DetectorTests {

using namespace ZorvoConverters::Testing;
using ZorvoConvertersNS::Detector;

const std::u16string ENGLISH =
    u"The indexing server converts every document it finds into plain text before it adds the words to "
    u"the index, and each converted document gets a summary made of its most telling sentences. ";
const std::u16string FRENCH =
    u"Le serveur convertit chaque document qu'il trouve en texte avant d'en ajouter les mots à l'index, "
    u"et chaque document converti reçoit un résumé fait de ses phrases les plus parlantes. ";
const std::u16string GERMAN =
    u"Der Server wandelt jedes Dokument, das er findet, in reinen Text um, bevor er die Wörter dem Index "
    u"hinzufügt, und jedes umgewandelte Dokument erhält eine Zusammenfassung aus seinen Sätzen. ";

// `text` repeated to exactly `bytes` bytes of UTF-16.
std::u16string Sized(const std::u16string& text, std::size_t bytes)
{
    std::u16string sized;
    while (sized.size() * 2 < bytes)
        sized += text;
    sized.resize(bytes / 2);
    return sized;
}

VorskFile::MemoryBuffer Buffer(const std::u16string& text)
{
    return VorskFile::MemoryBuffer(text.data(), static_cast<std::uint32_t>(text.size() * 2));
}

VorskFile::MemoryBuffer RawBuffer(const std::string& bytes)
{
    return VorskFile::MemoryBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

struct Languages {
    Vorsk::LANGUAGE detected = 99, first = 99, second = 99;
    float firstScore = 99, secondScore = 99;
};

Languages Detect(Vorsk::BinaryStreamBuf* a, Vorsk::BinaryStreamBuf* b, Vorsk::BinaryStreamBuf* c,
                 const std::u16string& title)
{
    Languages found;
    Detector::DetectLanguage(a, b, c, title, found.detected, found.first, found.firstScore, found.second,
                             found.secondScore);
    return found;
}

TEST(Detector, CharsetOfRawText)
{
    auto utf8 = RawBuffer(Vorsk::Testing::Utf8(Sized(FRENCH, 4000)));
    EXPECT_EQ(Detector::DetectCharset(utf8), Vorsk::CHARSET_UTF8);
    auto utf16 = Buffer(Sized(ENGLISH, 4000));
    EXPECT_EQ(Detector::DetectCharset(utf16), Vorsk::CHARSET_UCS2LE);
    // The buffer is read from its start, whatever its position.
    utf16.SeekG(1001);
    EXPECT_EQ(Detector::DetectCharset(utf16), Vorsk::CHARSET_UCS2LE);

    VorskFile::MemoryBuffer empty;
    EXPECT_THROW(Detector::DetectCharset(empty), ZorvoConvertersNS::UnsupportedCharsetException);
}

TEST(Detector, ALargerSampleWhenTheFirstIsNotConclusive)
{
    // French words half in cp1252 and half in UTF-8, then a long French
    // text in UTF-8: the first 16384 bytes leave the model torn between the
    // two, 65536 do not.
    std::string bytes;
    while (bytes.size() < 8192)
        bytes += "le caf\xe9 d\xe9j\xe0 ";
    bytes.resize(8192);
    while (bytes.size() < 16384)
        bytes += "le caf\xc3\xa9 d\xc3\xa9j\xc3\xa0 ";
    bytes.resize(16384);
    const std::string tail = Vorsk::Testing::Utf8(Sized(FRENCH, 100000));
    bytes += tail.substr(0, 60000);
    auto first = RawBuffer(bytes.substr(0, 16384));
    Vorsk::CHARSET charset = 77;
    VorskDetection::CharsetLanguageDetection::DetectCharset(first, charset, 16384);
    ASSERT_EQ(charset, Vorsk::CHARSET_UNSURE);
    auto whole = RawBuffer(bytes);
    EXPECT_EQ(Detector::DetectCharset(whole), Vorsk::CHARSET_UTF8);
    // Past the larger sample nothing more is read.
    EXPECT_THROW(Detector::DetectCharset(first), ZorvoConvertersNS::UnsupportedCharsetException);
}

TEST(Detector, UndecidedWellFormedUtf8IsUtf8)
{
    // Code with a few symbols: the statistics cannot tell; the bytes can.
    std::string code;
    while (code.size() < 40000)
        code += "| `RSASSA-PKCS1-v1_5` | \xE2\x9C\x94 | | `const key = await subtle.generateKey(x);`\n";
    auto undecided = RawBuffer(code);
    Vorsk::CHARSET charset = 77;
    VorskDetection::CharsetLanguageDetection::DetectCharset(undecided, charset, 65536);
    ASSERT_EQ(charset, Vorsk::CHARSET_UNSURE);
    EXPECT_EQ(Detector::DetectCharset(undecided), Vorsk::CHARSET_UTF8);
    EXPECT_EQ(undecided.TellG(), 0u);
    // One malformed sequence: not UTF-8, and the statistics cannot tell.
    std::string broken = code;
    broken[5000] = '\xE9';
    auto malformed = RawBuffer(broken);
    EXPECT_THROW(Detector::DetectCharset(malformed), ZorvoConvertersNS::UnsupportedCharsetException);
}

TEST(Detector, TheLargestTextIsRead)
{
    auto english = Buffer(Sized(ENGLISH, 500));
    auto french = Buffer(Sized(FRENCH, 2000));
    auto german = Buffer(Sized(GERMAN, 2000));
    // Ties keep the earlier text.
    EXPECT_EQ(Detect(&english, &french, &german, u"").detected, Vorsk::LANGUAGE_FRENCH);
    EXPECT_EQ(Detect(&english, &german, &french, u"").detected, Vorsk::LANGUAGE_GERMAN);
    EXPECT_EQ(Detect(nullptr, nullptr, &german, u"").detected, Vorsk::LANGUAGE_GERMAN);
    EXPECT_EQ(Detector::DetectLanguage(&english, nullptr, nullptr, u""), Vorsk::LANGUAGE_ENGLISH);
}

TEST(Detector, TheTitleHelpsShortTexts)
{
    const std::u16string title = Sized(GERMAN, 400);
    // 100 bytes are too few alone; after the title they read as German.
    auto shortText = Buffer(Sized(ENGLISH, 100));
    const Languages alone = Detect(&shortText, nullptr, nullptr, u"");
    EXPECT_EQ(alone.detected, Detector::DEFAULT_LANGUAGE);
    EXPECT_EQ(Detect(&shortText, nullptr, nullptr, title).detected, Vorsk::LANGUAGE_GERMAN);
    // 300 bytes are read alone.
    auto longer = Buffer(Sized(ENGLISH, 300));
    EXPECT_EQ(Detect(&longer, nullptr, nullptr, title).detected, Vorsk::LANGUAGE_ENGLISH);
    // No text at all: the title alone.
    EXPECT_EQ(Detect(nullptr, nullptr, nullptr, title).detected, Vorsk::LANGUAGE_GERMAN);
}

TEST(Detector, TooLittleTextIsNoLanguage)
{
    auto text = Buffer(Sized(ENGLISH, 120));
    const Languages found = Detect(&text, nullptr, nullptr, u"");
    EXPECT_EQ(found.detected, -1);
    EXPECT_EQ(found.first, -1);
    EXPECT_EQ(found.second, -1);
    EXPECT_EQ(found.firstScore, 0.0f);
    EXPECT_EQ(found.secondScore, 0.0f);

    // Through the pipeline: detected, and nothing found.
    Vorsk::ByteStreamBuf output;
    RecordingDevice device(output);
    Conversion conversion(device, Utf16(Sized(ENGLISH, 120)));
    conversion.summarySize = 40;
    FunctionConverter converter(PassThrough);
    conversion.Run(converter);
    const ZorvoConvertersNS::DocumentInfo& info = *device.GetDocumentInfo();
    EXPECT_TRUE(info.LanguageHasBeenDetected());
    EXPECT_EQ(info.DetectedLanguage(), -1);
    EXPECT_EQ(info.FirstDetectedLanguageIfUnsure(), -1);
    EXPECT_EQ(info.SecondDetectedLanguageIfUnsure(), -1);
    EXPECT_EQ(info.FirstDetectedScore(), 0.0f);
    EXPECT_EQ(info.SecondDetectedScore(), 0.0f);
    EXPECT_TRUE(info.Concepts().empty());
}

TEST(Detector, UnsureGivesTwoCandidates)
{
    // English, French and German, sentence by sentence.
    std::u16string mixed;
    while (mixed.size() < 3000)
        mixed += ENGLISH + FRENCH + GERMAN;
    auto text = Buffer(mixed);
    const Languages found = Detect(&text, nullptr, nullptr, u"");
    ASSERT_EQ(found.detected, Vorsk::LANGUAGE_UNSURE);
    const auto mixedIn = [](Vorsk::LANGUAGE language) {
        return language == Vorsk::LANGUAGE_ENGLISH || language == Vorsk::LANGUAGE_FRENCH ||
               language == Vorsk::LANGUAGE_GERMAN;
    };
    EXPECT_TRUE(mixedIn(found.first)) << found.first;
    EXPECT_TRUE(mixedIn(found.second)) << found.second;
    EXPECT_NE(found.first, found.second);
    EXPECT_GE(found.firstScore, found.secondScore);
    EXPECT_GT(found.firstScore, 0.0f);
}

} // namespace DetectorTests
