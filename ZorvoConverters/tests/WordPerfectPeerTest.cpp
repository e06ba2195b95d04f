// The WordPerfect converter beside wpd2text (Debian's libwpd-tools) on the
// documents the tests build: documents of real texts (the licences of
// base-files, letters of character set 1) in both versions with bold
// words, and the summary documents. On
// each, our text and the peer's hold the same words, and the 6.x summary
// gives the same title, author and subject. Skipped without wpd2text; a
// file wpd2text refuses is left out.

#include "ConvertersTestConversion.h"
#include "WordPerfectTestDevice.h"
#include "WordPerfectTestDocuments.h"

#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoWPConverter.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace ZorvoConverters::Testing;

// Checks the WordPerfect converter against an independent reader. Each test builds a document in
// memory, writes it to a per-test folder and runs wpd2text on that file through a pipe, then feeds
// the same bytes to the converter with an event device collecting the result. One test compares
// the sorted words of both outputs, the other the summary fields. The file must be saved before
// the peer runs, and the device is read only after the conversion.
constexpr char WPD2TEXT[] = "/usr/bin/wpd2text";

// The peer's output for the file, or nothing when it refuses it.
std::optional<std::string> WPPeer(const std::string& path, const char* option = "")
{
    // An empty option leaves only extra blanks, which the shell ignores. The path is quoted as one
    // word, so it must not contain a single quote.
    const std::string command = std::string(WPD2TEXT) + " " + option + " '" + path + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::nullopt;
    std::string output;
    char block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0)
        output.append(block, got);
    // The exit status is known only here, after reading to the end. A nonzero status discards
    // whatever was read, while a successful run that printed nothing still yields a present, empty
    // string.
    return ::pclose(pipe) == 0 ? std::optional<std::string>(output) : std::nullopt;
}

// The words of a text, sorted: runs of characters other than white space
// and ASCII punctuation.
std::vector<std::u16string> WPWords(const std::u16string& text)
{
    std::vector<std::u16string> words;
    std::u16string word;
    for (const char16_t c : text) {
        const bool separator = c <= u' ' || c == 0xA0 || (c < 0x80 && std::ispunct(static_cast<int>(c)) != 0);
        if (!separator) {
            word += c;
        } else if (!word.empty()) {
            words.push_back(word);
            word.clear();
        }
    }
    // A text that ends without a separator still has its last word pending.
    if (!word.empty())
        words.push_back(word);
    // Sorting makes the comparison ignore order and layout, but duplicates stay, so a word lost or
    // repeated still shows.
    std::sort(words.begin(), words.end());
    return words;
}

class WordPerfectPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(WPD2TEXT))
            GTEST_SKIP() << "wpd2text (libwpd-tools) is not installed";
        // mkdtemp replaces the X characters in place, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kyto-wptest-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_Folder = pattern;
    }
    void TearDown() override
    {
        // TearDown also runs after a skip or failure in SetUp, when no folder was made and the
        // name is still empty.
        if (!m_Folder.empty())
            std::filesystem::remove_all(m_Folder);
    }

    std::string Save(const std::string& name, const std::string& bytes) const
    {
        const std::string path = m_Folder + "/" + name + ".wpd";
        // The temporary stream closes at the end of this statement, so the bytes are flushed
        // before the peer opens the path.
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    static void Convert(WPEventDevice& device, const std::string& bytes)
    {
        static const ZorvoConvertersNS::WPConverter converter("");
        Conversion conversion(device, bytes);
        conversion.Run(converter);
    }

    std::string m_Folder;
};

TEST_F(WordPerfectPeer, SameWordsAsWpd2text)
{
    struct Document {
        std::string name;
        std::string bytes;
    };
    // Here 0x0A and 0xCC end a line and 0x80 is the 6.x space. Dropping them would fuse neighbours
    // such as "Quarterly" and "report" into one word and fail the comparison.
    std::vector<Document> documents = {
        {"report5", WP5Document("Quarterly report" + WPBytes({0x0A}) + "Sales " + WPBytes({0xC3, 0x0C, 0xC3}) +
                                    "rose" + WPBytes({0xC4, 0x0C, 0xC4}) + " again",
                                {{1, WP5Summary({"file", "Report", "memo", "Budget", "Jane Doe", "", "", "", ""})}})},
        {"report6", WP6Document("Quarterly" + WPBytes({0x80}) + "report" + WPBytes({0xCC}) + "Sales",
                                {{0x12, WP6SummaryEntry(17, "Descriptive Name", WP6Units("Report"))}})},
    };
    // Real texts: the licences of base-files, and letters of set 1.
    std::vector<std::pair<std::string, std::u16string>> texts = {
        {"letters", u"Les \u00E9l\u00E8ves fran\u00E7ais \u00E9tudient \u00E0 l'\u00E9cole.\n"
                    u"\u00DCber die Br\u00FCcke gehen M\u00E4dchen und Jungen gro\u00DFer St\u00E4dte.\n"
                    u"El ni\u00F1o espa\u00F1ol comi\u00F3 la pi\u00F1ata en Bogot\u00E1.\n"
                    u"\u00C5re \u00F8l \u00E6ble \u0141\u00F3d\u017A \u010Cesk\u00E1 \u0159eka \u0151r\u00FClt.\n"}};
    const std::filesystem::path licences = "/usr/share/common-licenses";
    if (std::filesystem::is_directory(licences)) {
        for (const auto& entry : std::filesystem::directory_iterator(licences)) {
            std::ifstream file(entry.path(), std::ios::binary);
            const std::string utf8((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            // The limit counts the letters entry, so at most five licences join it. Cutting at
            // 20000 UTF-16 units may split a word, which does no harm because both readers get the
            // same bytes.
            if (entry.is_regular_file() && texts.size() < 6)
                texts.emplace_back(entry.path().filename().string(), Platform::WidenUtf8(utf8).substr(0, 20000));
        }
    }
    for (const auto& [name, text] : texts) {
        // Every seventh word is bold, which puts attribute codes directly against letters; a
        // reader taking them for text would change those words.
        documents.push_back({name + "-5", WP5Document(WPTextBytes(text, false, 7))});
        documents.push_back({name + "-6", WP6Document(WPTextBytes(text, true, 7))});
    }
    std::size_t compared = 0;
    for (const Document& document : documents) {
        std::string name = document.name;
        // A slash would make Save write into a subfolder that does not exist.
        std::replace(name.begin(), name.end(), '/', '_');
        const std::optional<std::string> peer = WPPeer(Save(name, document.bytes));
        // Only the 5.x letters document must be accepted by the peer; any other refusal just skips
        // that document.
        ASSERT_TRUE(peer.has_value() || document.name != "letters-5") << "wpd2text refuses a plain document";
        if (!peer)
            continue;
        // A new device for each document, since Text() joins every string a device has received.
        WPEventDevice device;
        Convert(device, document.bytes);
        EXPECT_EQ(WPWords(device.Text()), WPWords(Platform::WidenUtf8(*peer))) << document.name;
        ++compared;
    }
    // The letters document alone counts as one, so at least one more must have been compared for
    // the test to pass.
    EXPECT_GE(compared, 2u);
}

TEST_F(WordPerfectPeer, SameSummaryAsWpd2text)
{
    // The three entries form one packet, told apart by the length that opens each. For the author
    // it is 38: 2 for the length itself, 4 for tag and zero, 14 for the name and 18 for "Jane
    // Doe", both with their end unit.
    const std::string bytes =
        WP6Document("Body text",
                    {{0x12, WP6SummaryEntry(17, "Descriptive Name", WP6Units("Annual Report")) +
                                WP6SummaryEntry(5, "Author", WP6Units("Jane Doe")) +
                                WP6SummaryEntry(46, "Subject", WP6Units("Budget"))}});
    const std::optional<std::string> info = WPPeer(Save("summary6", bytes), "--info");
    if (!info)
        GTEST_SKIP() << "wpd2text refuses the document";
    WPEventDevice device;
    Convert(device, bytes);
    const auto& documentInfo = *device.GetDocumentInfo();
    // Returns what follows the key and a space, up to the line end. For "dc:subject Budget" at the
    // start of the output, the newline is at 17 and the count is 17 - 0 - 10 - 1 = 6. Without a
    // newline the huge count is clamped to the end of the text; a missing key gives an empty
    // string.
    const auto line = [&info](const std::string& key) {
        const std::size_t at = info->find(key + " ");
        return at == std::string::npos ? std::string()
                                       : info->substr(at + key.size() + 1, info->find('\n', at) - at - key.size() - 1);
    };
    // The peer prints the entry "Descriptive Name" under its own key, and the converter reports it
    // as the title.
    EXPECT_EQ(Platform::NarrowToUtf8(documentInfo.Title()), line("librevenge:descriptive-name"));
    EXPECT_EQ(Platform::NarrowToUtf8(documentInfo.Author()), line("meta:initial-creator"));
    EXPECT_EQ(Platform::NarrowToUtf8(documentInfo.Field(ZorvoConvertersNS::DocumentInfo::SUBJECT).AsWString()),
              line("dc:subject"));
}

} // namespace
