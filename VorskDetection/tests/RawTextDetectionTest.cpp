// Charset and language of raw text.

#include <VorskDetection/VorskCharsetLanguageDetection.h>

#include "VorskClassData.h"
#include "VorskDetectionModels.h"

#include <VorskCharset/VorskConvert.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using VorskDetection::CharsetLanguageDetection;
using VorskDetection::DETECTION_DONE;
using VorskDetection::DETECTION_EMPTY_INPUT;

// UTF-8 written as hex escapes. A literal is broken off after an escape when the next letter is
// itself a hex digit: in "\xA9" "cole" the c would otherwise be read as part of the escape. The
// many accented letters are needed, because a text of seven-bit bytes only is judged 1252 whatever
// its language.
const char* const FRENCH_TEXT =
    "Le petit village se trouve au bord de la rivi\xC3\xA8re, entre les collines et la for\xC3\xAA" "t. "
    "Chaque matin, les habitants se r\xC3\xA9veillent t\xC3\xB4t pour aller travailler dans les champs "
    "ou \xC3\xA0 la boulangerie, o\xC3\xB9 l'on pr\xC3\xA9pare le pain depuis plus de cent ans. "
    "Les enfants vont \xC3\xA0 l'\xC3\xA9" "cole du village, qui n'a qu'une seule classe, et leur "
    "ma\xC3\xAEtresse leur apprend \xC3\xA0 lire, \xC3\xA0 \xC3\xA9" "crire et \xC3\xA0 compter. "
    "Le dimanche, toute la famille se r\xC3\xA9unit autour d'un grand repas, et l'on parle des "
    "nouvelles de la semaine, du temps qu'il fera demain et des r\xC3\xA9" "coltes qui s'annoncent. "
    "En hiver, la neige recouvre les toits et les chemins deviennent difficiles, mais les voisins "
    "s'entraident toujours pour d\xC3\xA9gager les routes et porter du bois \xC3\xA0 ceux qui en "
    "manquent. Au printemps, les arbres fleurissent et les oiseaux reviennent chanter dans les "
    "jardins. C'est une vie simple, mais chacun y trouve sa place et personne ne voudrait la quitter "
    "pour la grande ville, o\xC3\xB9 tout va trop vite et o\xC3\xB9 l'on ne conna\xC3\xAEt m\xC3\xAAme "
    "pas le nom de ses voisins. Les anciens racontent souvent les histoires d'autrefois, quand il "
    "n'y avait ni \xC3\xA9lectricit\xC3\xA9 ni t\xC3\xA9l\xC3\xA9phone, et que l'on s'\xC3\xA9" "clairait "
    "\xC3\xA0 la bougie pendant les longues soir\xC3\xA9" "es d'hiver.";

// The umlauts and the sharp s exist in both cp1252 and cp850 but at different codes, for example
// FC and 81 for the small u with umlaut. Re-encoding this one text therefore gives two samples
// that differ only in their bytes above 7F.
const char* const GERMAN_TEXT =
    "Die Stadt liegt an einem gro\xC3\x9F" "en Fluss, \xC3\xBC" "ber den mehrere alte Br\xC3\xBC" "cken "
    "f\xC3\xBChren. Jeden Morgen fahren die Leute mit dem Fahrrad zur Arbeit, und die Kinder gehen "
    "zu Fu\xC3\x9F zur Schule. Am Wochenende trifft man sich auf dem Markt, wo die Bauern aus der "
    "Umgebung Obst, Gem\xC3\xBCse und K\xC3\xA4se verkaufen. Im Sommer sitzen viele Menschen am Ufer "
    "und schauen den Schiffen zu, die langsam vorbeiziehen. Im Winter wird es fr\xC3\xBCh dunkel, "
    "und die Stra\xC3\x9F" "en sind dann still und leer. Die \xC3\xA4lteren Bewohner erz\xC3\xA4hlen "
    "gern von fr\xC3\xBCheren Zeiten, als es noch keine Autos gab und alles viel ruhiger war. Heute "
    "ist die Stadt gr\xC3\xB6\xC3\x9F" "er geworden, aber sie hat ihren Charme nicht verloren, und wer "
    "einmal hier gelebt hat, kommt gern zur\xC3\xBC" "ck.";

// The size is taken from the string and not from a terminator, which the UTF-16 samples need:
// every ASCII letter in them brings a zero byte.
VorskFile::MemoryBuffer Buffer(const std::string& bytes)
{
    return VorskFile::MemoryBuffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 4096);
}

// The input must be UTF-8, as the two sample texts are. The result is raw bytes without a byte
// order mark; cases that want a mark put it in front themselves.
std::string Encode(const std::string& utf8, Vorsk::CHARSET charset)
{
    std::string out;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UTF8, charset, utf8, out);
    return out;
}

Vorsk::CHARSET Charset(const std::string& bytes)
{
    VorskFile::MemoryBuffer buffer = Buffer(bytes);
    // The start value 12345 is a charset no case expects, so a detection that returned without
    // setting its output would fail the caller's comparison. The status check is an EXPECT, hence
    // the function still returns a value after a failure.
    Vorsk::CHARSET charset = 12345;
    EXPECT_EQ(CharsetLanguageDetection::DetectCharset(buffer, charset, 65536), DETECTION_DONE);
    return charset;
}

TEST(RawTextDetectionTest, EmptyBuffersAreReportedAndLeaveOutputsAlone)
{
    // This constructor takes no data, so the buffer holds zero bytes.
    VorskFile::MemoryBuffer empty(4096);
    Vorsk::CHARSET charset = 12345;
    // The outputs start with different values (99, and 98 and 97 below), so both an overwritten
    // output and two exchanged ones would be noticed at the end. Callers can rely on their values
    // surviving DETECTION_EMPTY_INPUT.
    Vorsk::LANGUAGE language = 99;
    EXPECT_EQ(CharsetLanguageDetection::DetectCharset(empty, charset, 65536), DETECTION_EMPTY_INPUT);
    EXPECT_EQ(CharsetLanguageDetection::DetectLanguageFromRawText(empty, 1252, language, 65536), DETECTION_EMPTY_INPUT);
    EXPECT_EQ(CharsetLanguageDetection::DetectCharsetAndLanguageFromRawText(empty, charset, language, 65536),
              DETECTION_EMPTY_INPUT);
    Vorsk::LANGUAGE first = 98;
    Vorsk::LANGUAGE second = 97;
    float firstScore = 1.5f;
    float secondScore = 2.5f;
    EXPECT_EQ(CharsetLanguageDetection::DetectLanguageFromRawText(empty, 1252, language, first, firstScore, second,
                                                                  secondScore, 65536),
              DETECTION_EMPTY_INPUT);
    EXPECT_EQ(charset, 12345);
    EXPECT_EQ(language, 99);
    EXPECT_EQ(first, 98);
    EXPECT_EQ(second, 97);
}

TEST(RawTextDetectionTest, CharsetsOfTexts)
{
    const std::string french = FRENCH_TEXT;
    // The same French text in wide form and without a mark: the decision has to come from the
    // bytes. Although written here as CHARSET_UCS2LE, it is expected back as 1201, the value used
    // in these tests for little-endian UTF-16, as the case with the FF FE mark also shows.
    const std::string utf16 = Encode(french, Vorsk::CHARSET_UCS2LE);
    const struct {
        const char* what;
        std::string bytes;
        // Seven-bit text yields 1252 as the fallback, since nothing in it tells the charsets
        // apart. A UTF-8 mark in front of such text is enough to change the answer to 65001.
        Vorsk::CHARSET expected;
    } cases[] = {
        {"7-bit text", "Plain text, only seven bits: nothing special here at all.", 1252},
        {"7-bit text with a UTF-8 mark", "\xEF\xBB\xBFPlain text, only seven bits, behind a mark.", 65001},
        {"UTF-16LE with its mark", "\xFF\xFE" + Encode("Mostly ASCII letters in wide form, with a mark.", 1201), 1201},
        {"UTF-16LE without a mark", utf16, 1201},
        {"French in UTF-8", french, 65001},
        {"French in cp1252", Encode(french, 1252), 1252},
        {"French in cp850", Encode(french, 850), 850},
        {"German in cp1252", Encode(GERMAN_TEXT, 1252), 1252},
        {"German in cp850", Encode(GERMAN_TEXT, 850), 850},
    };
    for (const auto& example : cases)
        EXPECT_EQ(Charset(example.bytes), example.expected) << example.what;
}

// A text whose two best charset classes, cp1252 and cp850, stand within the
// margin: the guess is not sure.
TEST(RawTextDetectionTest, CloseCharsetScoresAreUnsure)
{
    // The test looks for a suitable pair in the model actually built in, rather than naming one,
    // so it survives retraining as long as such a pair exists.
    const VorskDetectionImpl::ClassData& model = VorskDetectionImpl::Models::Instance().CharsetModel();
    bool found = false;
    for (std::uint32_t row = 0; row < model.RowCount() && !found; ++row) {
        const std::int8_t* weights = model.Weights(row);
        // Columns 0 and 1 are the weights for cp1252 and cp850. Only a pair that speaks clearly
        // for both classes can bring their scores close together, so weaker rows are passed over
        // before the costly scoring.
        if (weights[0] < 30 || weights[1] < 30)
            continue;
        const std::uint32_t key = model.RowKey(row);
        std::string text;
        for (int i = 0; i < 300; ++i) {
            // The key holds the pair with its first byte in the low half: a key of E9C3 hex is
            // written as C3, then E9. Each round adds the pair and eight filler letters, so 300
            // rounds give 3000 bytes in which the pair appears at least 300 times.
            text += static_cast<char>(key & 0xFF);
            text += static_cast<char>(key >> 8);
            text += "abcdefgh";
        }
        VorskDetectionImpl::NGramReader reader(reinterpret_cast<const std::uint8_t*>(text.data()),
                                               static_cast<std::uint32_t>(text.size()), 2);
        VorskDetectionImpl::NGramCounts counts;
        std::vector<float> scores;
        // The candidate is scored with the detection's own building blocks, and BestTwo then picks
        // the two leading classes from the scores. This tells in advance whether the text really
        // meets the condition under test.
        VorskDetectionImpl::ScoreNGrams(counts, model, reader, scores);
        int best = -1;
        int second = -1;
        VorskDetectionImpl::BestTwo(scores, best, second);
        // Two different class indexes add up to 1 only as 0 and 1, so the sum accepts cp1252 and
        // cp850 in either order. Candidates whose scores stand apart or whose coverage is low are
        // skipped, which leaves closeness of the scores as the situation being tested.
        if (best + second != 1 || VorskDetectionImpl::StandsApart(model, scores, best, second) ||
            VorskDetectionImpl::HasLowCoverage(model, counts))
            continue;
        found = true;
        // The value 0 means unsure: DetectCharset still reports DETECTION_DONE, which the helper
        // checks, but names no charset.
        EXPECT_EQ(Charset(text), 0) << "row " << row;
    }
    // Without this check the test would pass silently if no row qualified and the expectation in
    // the loop never ran.
    EXPECT_TRUE(found) << "the model has no pair shared by cp1252 and cp850";
}

TEST(RawTextDetectionTest, LanguagesOfTexts)
{
    const struct {
        const char* what;
        std::string text;
        // The caller states the charset here, so it must match the encoding of the bytes: the
        // French text appears once as UTF-8 with 65001 and once re-encoded with 1252, and both
        // must give language 2. The two rare words give 0, unsure, with DETECTION_DONE as status.
        Vorsk::CHARSET charset;
        Vorsk::LANGUAGE expected;
    } cases[] = {
        {"French in UTF-8", FRENCH_TEXT, 65001, 2},
        {"French in cp1252", Encode(FRENCH_TEXT, 1252), 1252, 2},
        {"German in cp850", Encode(GERMAN_TEXT, 850), 850, 4},
        {"two rare words", "qxzj vwkq", 1252, 0},
    };
    for (const auto& example : cases) {
        VorskFile::MemoryBuffer buffer = Buffer(example.text);
        Vorsk::LANGUAGE language = 99;
        EXPECT_EQ(CharsetLanguageDetection::DetectLanguageFromRawText(buffer, example.charset, language, 65536),
                  DETECTION_DONE);
        EXPECT_EQ(language, example.expected) << example.what;
    }
}

TEST(RawTextDetectionTest, EightArgumentOverloadSureAndUnsure)
{
    VorskFile::MemoryBuffer french = Buffer(FRENCH_TEXT);
    Vorsk::LANGUAGE detected = 99, first = 99, second = 99;
    float firstScore = -1, secondScore = -1;
    EXPECT_EQ(CharsetLanguageDetection::DetectLanguageFromRawText(french, 65001, detected, first, firstScore, second,
                                                                  secondScore, 65536),
              DETECTION_DONE);
    // A sure answer is given in detected alone; both candidates are set to 0, while the scores are
    // still filled in.
    EXPECT_EQ(detected, 2);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 0);
    EXPECT_GT(firstScore, secondScore);

    VorskFile::MemoryBuffer twoWords = Buffer("qxzj vwkq");
    // The languages are reset so that results of the first call cannot pass for results of the
    // second.
    detected = first = second = 99;
    EXPECT_EQ(CharsetLanguageDetection::DetectLanguageFromRawText(twoWords, 1252, detected, first, firstScore, second,
                                                                  secondScore, 65536),
              DETECTION_DONE);
    // In the unsure case the roles are reversed: detected is 0 and the two candidates name
    // different languages, the better one first. Equal scores are allowed here, unlike in the sure
    // case, where the first must be strictly higher.
    EXPECT_EQ(detected, 0);
    EXPECT_NE(first, 0);
    EXPECT_NE(second, 0);
    EXPECT_NE(first, second);
    EXPECT_GE(firstScore, secondScore);
}

TEST(RawTextDetectionTest, CharsetAndLanguageTogether)
{
    const struct {
        const char* what;
        std::string bytes;
        // The two answers are independent in the last case: the seven-bit words settle on charset
        // 1252 although their language remains unsure. A caller must therefore check the language
        // for 0 even when a charset was found.
        Vorsk::CHARSET charset;
        Vorsk::LANGUAGE language;
    } cases[] = {
        {"French in cp1252", Encode(FRENCH_TEXT, 1252), 1252, 2},
        {"French in UTF-8", FRENCH_TEXT, 65001, 2},
        {"German in UTF-16LE", Encode(GERMAN_TEXT, 1201), 1201, 4},
        {"two rare words", "qxzj vwkq", 1252, 0},
    };
    for (const auto& example : cases) {
        VorskFile::MemoryBuffer buffer = Buffer(example.bytes);
        Vorsk::CHARSET charset = 12345;
        Vorsk::LANGUAGE language = 99;
        EXPECT_EQ(CharsetLanguageDetection::DetectCharsetAndLanguageFromRawText(buffer, charset, language, 65536),
                  DETECTION_DONE);
        EXPECT_EQ(charset, example.charset) << example.what;
        EXPECT_EQ(language, example.language) << example.what;
    }
}

TEST(RawTextDetectionTest, LanguageNames)
{
    EXPECT_EQ(CharsetLanguageDetection::LanguageID(u"english"), 1);
    // Capitals do not matter in the lookup by name. An unknown name gives -1, the same value as
    // "Unsupported", so the two cannot be told apart from the result.
    EXPECT_EQ(CharsetLanguageDetection::LanguageID(u"PORTUGUESE"), 8);
    EXPECT_EQ(CharsetLanguageDetection::LanguageID(u"Unsupported"), -1);
    EXPECT_EQ(CharsetLanguageDetection::LanguageID(u"Unsure"), 0);
    EXPECT_EQ(CharsetLanguageDetection::LanguageID(u"Klingon"), -1);
    EXPECT_EQ(CharsetLanguageDetection::LanguageName(10), u"Dutch");
    EXPECT_EQ(CharsetLanguageDetection::LanguageName(-1), u"Unsupported");
    EXPECT_EQ(CharsetLanguageDetection::LanguageName(36), u"Yiddish");
    // The last language is 36; the number after it yields an empty name instead of reading past
    // the table.
    EXPECT_EQ(CharsetLanguageDetection::LanguageName(37), u"");
    // The round trip over all 38 values from -1 to 36, including 0 for unsure, holds only if each
    // name is unique. A duplicate would lead back to one number for two languages.
    for (Vorsk::LANGUAGE language = -1; language <= 36; ++language)
        EXPECT_EQ(CharsetLanguageDetection::LanguageID(CharsetLanguageDetection::LanguageName(language)), language);
}

} // namespace
