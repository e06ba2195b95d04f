// The "CRAWLERS" catalogue: every text byte for byte, in English and in
// another language (which falls back to English), and the missing 36.

#include <VorskBase/VorskException.h>
#include <VorskBase/VorskMessages.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace Tolvan {
namespace {

// Compares what the message catalogue returns with one table of expected texts. The table is read
// through three times: with English named, with the current language set to German, and with
// French named, and the answer must be the same each time. The current language is shared by the
// whole program, so the test that changes it does so through a scope object that puts the old
// value back. Identifiers without a text must raise an exception instead.
struct CatalogueText {
    std::int32_t id;
    // The text before any substitution: markers such as %1 and %uri% are still in it.
    std::u16string text;
};

// Identifiers run from 0 to 59 without 36. The comparison is exact, spelling and punctuation
// included, so a text changed in the catalogue must be changed here in the same way.
const CatalogueText TEXTS[] = {
    {0, u"The MAPI profile is empty."},
    {1, u"Cannot initialize the MAPI session."},
    {2, u"Cannot log on to the MAPI session."},
    {3, u"The path \"%1\" is invalid."},
    {4, u"Access denied: %1"},
    {5, u"The current version of the MAPI URIs cache database is not supported."},
    {6, u"Corrupted store: %1"},
    {7, u"Fail on provider: %1"},
    {8, u"Network error: %1"},
    {9, u"Not found: %1"},
    {10, u"User cancellation: %1"},
    {11, u"There is not enough free disk space to work safely."},
    {12, u"Unable to delete the specified record from the database."},
    {13, u"The current version of the alias database is not supported."},
    {14, u"The configuration version of the specified Web downloader is not supported."},
    {15, u"The current version of the in-process documents database is not supported."},
    {16, u"The current version of the server database is not supported."},
    {17, u"The current version of the database that contains the list of documents to download is not supported."},
    {18, u"Already downloaded: %1"},
    {19, u"Unchanged: %1"},
    {20, u"Unsupported document: %1"},
    {21, u"Document unsupported by the Robots.txt: %1"},
    {22, u"Unsupported document type: %1"},
    {23, u"The specified Web crawler configuration is invalid."},
    {24, u"A Robots.txt has been downloaded for the server \"%1\""},
    {25, u"Adding the following document: %uri%"},
    {26, u"Crawling finished: %uri%"},
    {27, u"Crawling missed file %uri%"},
    {28, u"Crawling: %uri%"},
    {29, u"Remove all documents from source %1"},
    {30, u"Remove all documents from %1"},
    {31, u"The refresh command failed because the URI %1 is invalid."},
    {32, u"Access is denied for the file or folder %1"},
    {33, u"An error occurred while observing the %1 source: %2"},
    {34, u"Live indexing disabled for source %1."},
    {35, u"Live indexing enabled for source %1."},
    {37, u"no subject"},
    {38, u"(Document was modified)"},
    {39, u"(Action for document type changed)"},
    {40, u"(Force Refresh)"},
    {41, u"(New document)"},
    {42, u"(Document security settings changed)"},
    {43, u"Remove document %1"},
    {44, u"The source %1 is already refreshing."},
    {45, u"Unable to download the following document %1"},
    {46, u"Unable to enable real-time indexing for the URL %1 of the %2 source. Error: %3"},
    {47, u"Unable to enable real-time indexing for the following addesses: %1."},
    {48, u"Unable to restore Last Access Date for file: %1."},
    {49, u"The specified Web crawler configuration is not supported."},
    {50, u"Document filtered in \"%1\": %2"},
    {51, u"Record too large in \"%1\": %2"},
    {52, u"The document links were not indexed - Robot META tags that prevents the program from following the links: %uri%"},
    {53, u"The document was not indexed - Robot META tags that prevents the program from indexing it: %uri%"},
    {54, u"The document and its links were not indexed - Robot META tags prevents Kyto from both indexing it and following its links: %uri%"},
    {55, u"The file or folder %1 was passed over: its name cannot be written as a file address."},
    {56, u"The source %1 reached its limit of %2 addresses to download in one refresh: further links are dropped."},
    {57, u"The redirection of %1 to %2 leaves the source's scope: it was not followed."},
    {58, u"The access rights of %1 could not be read (%2): no one may read the document."},
    {59, u"The folder %1 was passed over: a symbolic link stands in its place, and no link is followed in place of a folder."},
};

// Restores the catalogue's language when the test ends.
class CrawlersLanguageScope {
public:
    // CurrentLanguage reads when called without an argument and sets when given one. The old value
    // is saved in the initialiser, before the body overwrites it.
    explicit CrawlersLanguageScope(std::int32_t language) : m_Saved(Vorsk::VorskMessages::CurrentLanguage())
    {
        Vorsk::VorskMessages::CurrentLanguage(language);
    }
    // Runs as well when a failed ASSERT returns early or an exception leaves the test, so later
    // tests do not inherit the language.
    ~CrawlersLanguageScope() { Vorsk::VorskMessages::CurrentLanguage(m_Saved); }

private:
    std::int32_t m_Saved;
};

TEST(CrawlersMessagesTest, EveryTextIsVerbatimInEnglish)
{
    // Wrapped in std::string so that the characters are compared, not the addresses of two
    // literals.
    EXPECT_EQ(std::string(CrawlersMessages::MODULE), "CRAWLERS");
    // The catalogue is loaded under a name different from the module name that ReadMessage takes.
    EXPECT_TRUE(Vorsk::VorskMessages::IsLoaded("CrawlersMsg-I"));
    // 60 numbers from 0 to 59, less the missing 36, make 59. Without this check a row lost from
    // the table would go unnoticed, since the loop tests only the rows it finds.
    ASSERT_EQ(std::size(TEXTS), 59u);
    for (const CatalogueText& entry : TEXTS)
        EXPECT_EQ(Vorsk::VorskMessages::ReadMessage("CRAWLERS", entry.id, Vorsk::VorskMessages::ENGLISH), entry.text)
            << entry.id;
}

TEST(CrawlersMessagesTest, AnotherLanguageGivesTheEnglishText)
{
    // It needs a name: an unnamed temporary would restore the language at the end of this very
    // statement, and the loop would run without German.
    const CrawlersLanguageScope german(Vorsk::VorskMessages::GERMAN);
    for (const CatalogueText& entry : TEXTS) {
        // No language is passed, so this read depends on the current one, German here. The next
        // read names French and so covers the other way of choosing a language.
        EXPECT_EQ(Vorsk::VorskMessages::ReadMessage("CRAWLERS", entry.id), entry.text) << entry.id;
        EXPECT_EQ(Vorsk::VorskMessages::ReadMessage("CRAWLERS", entry.id, Vorsk::VorskMessages::FRENCH), entry.text)
            << entry.id;
    }
}

TEST(CrawlersMessagesTest, PlaceholdersAndSpellingStayAsWritten)
{
    // ReadMessage is given no values to insert, so the marker and the escaped quotes must come
    // back literally.
    EXPECT_EQ(Vorsk::VorskMessages::ReadMessage("CRAWLERS", CrawlersMessages::INVALID_PATH),
              u"The path \"%1\" is invalid.");
    EXPECT_EQ(Vorsk::VorskMessages::ReadMessage("CRAWLERS", CrawlersMessages::CRAWLING), u"Crawling: %uri%");
    // Ties the constant to its number, so that the literal 47 in the next check is known to mean
    // the same message.
    EXPECT_EQ(CrawlersMessages::LIVE_INDEXING_FAILED, 47);
    // find gives npos when the fragment is absent, so "not equal" means it was found.
    EXPECT_NE(Vorsk::VorskMessages::ReadMessage("CRAWLERS", 47).find(u"following addesses: %1."),
              std::u16string::npos);
}

TEST(CrawlersMessagesTest, MissingIdsFail)
{
    // One number for each kind of miss: 36 is the gap inside the range, 60 the first past the end,
    // and -1 lies below the start. Each must throw rather than give an empty text.
    for (std::int32_t id : {36, 60, -1})
        EXPECT_THROW(Vorsk::VorskMessages::ReadMessage("CRAWLERS", id), Vorsk::MessageException) << id;
}

} // namespace
} // namespace Tolvan
