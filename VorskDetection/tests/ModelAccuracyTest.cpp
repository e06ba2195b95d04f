// The models trained at build time: they reproduce the committed models,
// and they classify the held-out man pages (pages of the same packages that
// training did not see) beside libexttextcat and uchardet when those are
// installed. Without the man-page packages the build uses the committed
// models and these tests are skipped.

#include <VorskDetection/VorskCharsetLanguageDetection.h>

#include <VorskFile/VorskMemoryBuffer.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <iconv.h>
#include <map>
#include <string>
#include <vector>

#ifdef VORSK_TEST_WITH_EXTTEXTCAT
#include <libexttextcat/textcat.h>
#endif
#ifdef VORSK_TEST_WITH_UCHARDET
#include <uchardet/uchardet.h>
#endif

namespace {

using VorskDetection::CharsetLanguageDetection;

const std::string TRAINED = VORSK_DETECTION_MODELS;
const std::string COMMITTED = VORSK_DETECTION_COMMITTED_MODELS;

struct HeldOutPage {
    std::string languageClass;
    std::string package;
    std::string path;
    std::string text;
};

// The held-out pages the trainer wrote: a line "class TAB package TAB path
// TAB length", then the text and a line break.
std::vector<HeldOutPage> HeldOutPages()
{
    const std::string corpus = Vorsk::Testing::ReadFile(TRAINED + "/heldout.txt");
    std::vector<HeldOutPage> pages;
    std::size_t at = 0;
    while (at < corpus.size()) {
        const std::size_t end = corpus.find('\n', at);
        if (end == std::string::npos)
            break;
        HeldOutPage page;
        std::size_t field = at;
        std::string fields[4];
        for (int i = 0; i < 4; ++i) {
            const std::size_t stop = i < 3 ? corpus.find('\t', field) : end;
            fields[i] = corpus.substr(field, stop - field);
            field = stop + 1;
        }
        page.languageClass = fields[0];
        page.package = fields[1];
        page.path = fields[2];
        const std::size_t length = std::stoul(fields[3]);
        page.text = corpus.substr(end + 1, length);
        at = end + 1 + length + 1;
        pages.push_back(std::move(page));
    }
    return pages;
}

bool Trained()
{
    return !Vorsk::Testing::ReadFile(TRAINED + "/heldout.txt").empty();
}

std::size_t Words(const std::string& text)
{
    std::size_t words = 0;
    bool inWord = false;
    for (char c : text) {
        words += c != ' ' && !inWord;
        inWord = c != ' ';
    }
    return words;
}

bool HasNonAscii(const std::string& text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) > 0x7F)
            return true;
    return false;
}

// Bytes above 7F or zero: what tells charsets apart.
std::size_t SpecialBytes(const std::string& bytes)
{
    std::size_t count = 0;
    for (char c : bytes)
        count += static_cast<unsigned char>(c) > 0x7F || c == '\0';
    return count;
}

// A text with fewer special bytes than this is judged 1252 by rule (too
// few matched pairs to tell): it is counted apart.
constexpr std::size_t MIN_EVIDENCE = 8;

// The text in another charset through iconv(3); characters it lacks are
// transliterated or dropped.
std::string Iconv(const std::string& utf8, const std::string& charset)
{
    iconv_t converter = iconv_open((charset + "//TRANSLIT").c_str(), "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string out;
    char* in = const_cast<char*>(utf8.data());
    std::size_t left = utf8.size();
    char chunk[8192];
    while (left > 0) {
        char* target = chunk;
        std::size_t room = sizeof chunk;
        const std::size_t result = iconv(converter, &in, &left, &target, &room);
        out.append(chunk, sizeof chunk - room);
        if (result == static_cast<std::size_t>(-1) && errno != E2BIG) {
            do {
                ++in;
                --left;
            } while (left > 0 && (static_cast<unsigned char>(*in) & 0xC0) == 0x80);
        }
    }
    iconv_close(converter);
    return out;
}

Vorsk::LANGUAGE ClassLanguage(const std::string& languageClass)
{
    static const std::map<std::string, Vorsk::LANGUAGE> values = {
        {"dutch", 10}, {"english", 1},    {"french", 2},  {"german", 4},
        {"italian", 7}, {"other\\", -1}, {"portuguese", 8}, {"spanish", 5}};
    return values.at(languageClass);
}

struct Rate {
    std::size_t scant = 0;
    std::size_t total = 0;
    std::size_t right = 0;
    std::size_t peerRight = 0;
    double Share() const { return total == 0 ? 0.0 : static_cast<double>(right) / static_cast<double>(total); }
    double PeerShare() const { return total == 0 ? 0.0 : static_cast<double>(peerRight) / static_cast<double>(total); }
};

#ifdef VORSK_TEST_WITH_EXTTEXTCAT
// libexttextcat's best guess as a class of the language model.
class TextCat {
public:
    TextCat() : m_Handle(special_textcat_Init("/usr/share/libexttextcat/fpdb.conf", "/usr/share/libexttextcat/")) {}
    ~TextCat()
    {
        if (m_Handle != nullptr)
            textcat_Done(m_Handle);
    }
    TextCat(const TextCat&) = delete;
    TextCat& operator=(const TextCat&) = delete;

    bool Ready() const { return m_Handle != nullptr; }
    std::string Classify(const std::string& text)
    {
        const char* result = textcat_Classify(m_Handle, text.data(), text.size());
        const std::string answer = result == nullptr ? "" : result;
        if (answer.size() < 3 || answer[0] != '[')
            return "unknown";
        const std::string code = answer.substr(1, answer.find_first_of("-]") - 1);
        static const std::map<std::string, std::string> classes = {
            {"nl", "dutch"}, {"en", "english"},    {"fr", "french"},  {"de", "german"},
            {"it", "italian"}, {"pt", "portuguese"}, {"es", "spanish"}};
        const auto found = classes.find(code);
        return found == classes.end() ? "other\\" : found->second;
    }

private:
    void* m_Handle;
};
#endif

#ifdef VORSK_TEST_WITH_UCHARDET
// uchardet's guess as a class of the charset model.
Vorsk::CHARSET UchardetCharset(const std::string& bytes)
{
    uchardet_t detector = uchardet_new();
    uchardet_handle_data(detector, bytes.data(), bytes.size());
    uchardet_data_end(detector);
    const std::string name = uchardet_get_charset(detector);
    uchardet_delete(detector);
    if (name == "WINDOWS-1252" || name == "ISO-8859-1" || name == "ISO-8859-15" || name == "ASCII")
        return 1252;
    if (name == "IBM850")
        return 850;
    if (name == "UTF-8")
        return 65001;
    if (name == "UTF-16" || name == "UTF-16LE")
        return 1201;
    return name.empty() ? 0 : -1;
}
#endif

TEST(ModelTrainingTest, TrainingReproducesTheCommittedModels)
{
    if (!Trained())
        GTEST_SKIP() << "the models were not trained in this build (man-page packages missing)";
    const std::string trainedManifest = Vorsk::Testing::ReadFile(TRAINED + "/models.manifest");
    const std::string committedManifest = Vorsk::Testing::ReadFile(COMMITTED + "/models.manifest");
    if (trainedManifest != committedManifest)
        GTEST_SKIP() << "other package versions than the committed models':\n" << trainedManifest;
    for (const char* name : {"CHAR.bin", "LANG.bin"})
        EXPECT_TRUE(Vorsk::Testing::ReadFile(TRAINED + "/" + name) == Vorsk::Testing::ReadFile(COMMITTED + "/" + name))
            << name << " differs from the committed model: copy it from " << TRAINED;
}

TEST(ModelTrainingTest, LanguagesOfHeldOutPages)
{
    if (!Trained())
        GTEST_SKIP() << "no held-out pages (man-page packages missing)";
#ifdef VORSK_TEST_WITH_EXTTEXTCAT
    TextCat textCat;
    const bool withPeer = textCat.Ready();
#else
    const bool withPeer = false;
#endif
    std::map<std::string, Rate> rates;
    Rate all;
    for (const HeldOutPage& page : HeldOutPages()) {
        if (Words(page.text) < 200)
            continue;
        VorskFile::MemoryBuffer buffer(page.text.data(), static_cast<std::uint32_t>(page.text.size()), 4096);
        Vorsk::LANGUAGE language = 99;
        ASSERT_EQ(CharsetLanguageDetection::DetectLanguageFromRawText(buffer, 65001, language, 65536),
                  VorskDetection::DETECTION_DONE);
        Rate& rate = rates[page.languageClass];
        const bool right = language == ClassLanguage(page.languageClass);
        ++rate.total;
        ++all.total;
        rate.right += right;
        all.right += right;
#ifdef VORSK_TEST_WITH_EXTTEXTCAT
        if (withPeer) {
            const bool peerRight = textCat.Classify(page.text.substr(0, 65536)) == page.languageClass;
            rate.peerRight += peerRight;
            all.peerRight += peerRight;
        }
#endif
    }
    ASSERT_FALSE(rates.empty());
    for (const auto& [name, rate] : rates) {
        std::printf("  %-12s %4zu pages: %5.1f%% right", name.c_str(), rate.total, 100 * rate.Share());
        if (withPeer)
            std::printf(", libexttextcat %5.1f%%", 100 * rate.PeerShare());
        std::printf("\n");
        // Each language class is recognised at least as well as by
        // libexttextcat, and nowhere below 85% (a few held-out pages are
        // mostly English tables inside translated pages).
        EXPECT_GE(rate.Share(), 0.85) << name;
        if (withPeer) {
            EXPECT_GE(rate.right, rate.peerRight) << name;
        }
    }
    std::printf("  %-12s %4zu pages: %5.1f%% right\n", "all", all.total, 100 * all.Share());
    EXPECT_GE(all.Share(), 0.95);
}

TEST(ModelTrainingTest, CharsetsOfHeldOutPages)
{
    if (!Trained())
        GTEST_SKIP() << "no held-out pages (man-page packages missing)";
    // The texts of each class, with at least MIN_EVIDENCE special bytes
    // once re-encoded: Western pages in cp1252 and cp850; every
    // page in UTF-8; Western pages in UTF-16LE (the UTF-16 check of the
    // decision wants nine in ten pairs of one byte order, which Cyrillic
    // and CJK text does not give); the other pages in their legacy
    // charsets.
    const std::map<std::string, std::vector<std::string>> legacy = {
        {"manpages-ru", {"CP1251", "KOI8-R"}}, {"manpages-pl", {"ISO-8859-2"}}, {"manpages-ro", {"ISO-8859-2"}},
        {"manpages-ja", {"SHIFT_JIS", "EUC-JP"}}, {"manpages-zh", {"GB2312", "BIG5"}}};
    std::map<std::string, Rate> rates;
    auto check = [&](const std::string& label, const std::string& bytes, Vorsk::CHARSET expected) {
        if (SpecialBytes(bytes) < MIN_EVIDENCE) {
            ++rates[label].scant;
            return;
        }
        VorskFile::MemoryBuffer buffer(bytes.data(), static_cast<std::uint32_t>(bytes.size()), 4096);
        Vorsk::CHARSET charset = 12345;
        ASSERT_EQ(CharsetLanguageDetection::DetectCharset(buffer, charset, 65536), VorskDetection::DETECTION_DONE);
        Rate& rate = rates[label];
        ++rate.total;
        rate.right += charset == expected;
#ifdef VORSK_TEST_WITH_UCHARDET
        rate.peerRight += UchardetCharset(bytes.substr(0, 65536)) == expected;
#endif
    };
    for (const HeldOutPage& page : HeldOutPages()) {
        if (!HasNonAscii(page.text))
            continue;
        const bool western = page.languageClass != "other\\";
        const std::string text = page.text.substr(0, 65536);
        if (western) {
            check("cp1252", Iconv(text, "CP1252"), 1252);
            check("cp850", Iconv(text, "CP850"), 850);
            check("ucs2le", Iconv(text, "UTF-16LE"), 1201);
        }
        check("utf8", text, 65001);
        const auto charsets = legacy.find(page.package);
        if (charsets != legacy.end()) {
            for (const std::string& charset : charsets->second) {
                const bool traditional = page.path.find("/zh_TW/") != std::string::npos;
                if ((charset == "GB2312" && traditional) || (charset == "BIG5" && !traditional))
                    continue;
                check("other (" + charset + ")", Iconv(text, charset), -1);
            }
        }
    }
    ASSERT_FALSE(rates.empty());
    Rate other;
    for (const auto& [name, rate] : rates) {
        std::printf("  %-22s %4zu texts: %5.1f%% right", name.c_str(), rate.total, 100 * rate.Share());
        std::printf(" (%3zu with too few special bytes left out)", rate.scant);
#ifdef VORSK_TEST_WITH_UCHARDET
        std::printf(", uchardet %5.1f%%", 100 * rate.PeerShare());
#endif
        std::printf("\n");
        if (name.rfind("other", 0) == 0) {
            other.total += rate.total;
            other.right += rate.right;
        } else {
            EXPECT_GE(rate.Share(), 0.95) << name;
        }
    }
    EXPECT_GE(other.Share(), 0.95) << "other";
}

} // namespace
