// The mail-store crawler end to end: a Maildir tree crawled, converted by
// the conversion step and applied to the keyword index engine, then searched
// as a user searches mail: by a word of a subject (plain, folded, in RFC
// 2047 encoded words), by the sender's name or address, by a word of the
// body or of an attachment, also one beside an attached message.

#include "../support/MAPIIndexPipeline.h"
#include "../support/MAPIMaildirTestSupport.h"

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>

#include <string>
#include <vector>

namespace Tolvan::MAPIMailIndexTests {
namespace {

// Mails as Python's email package writes them.
const char PLAIN[] =
    "From: Ann Lee <ann.lee@example.org>\n"
    "To: bob@example.org\n"
    "Subject: Quarterly zebrafish census\n"
    "Date: Mon, 03 Apr 2023 10:15:00 +0000\n"
    "MIME-Version: 1.0\n"
    "Content-Type: text/plain; charset=\"utf-8\"\n"
    "Content-Transfer-Encoding: 7bit\n\n"
    "The tanks were counted on Monday.\n";

const char FOLDED_ENCODED[] =
    "From: =?utf-8?q?Ren=C3=A9e_Dupont?= <renee@example.fr>\n"
    "To: bob@example.org\n"
    "Subject: =?utf-8?q?R=C3=A9sum=C3=A9_of_the?=\n"
    " =?utf-8?q?_marmalade_tasting?= and the\n"
    " longer folded quincejam line\n"
    "Date: Tue, 04 Apr 2023 11:00:00 +0000\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/alternative; boundary=\"==alt==\"\n\n"
    "--==alt==\n"
    "Content-Type: text/plain; charset=\"utf-8\"\n\n"
    "Jars were opened and tasted.\n\n"
    "--==alt==\n"
    "Content-Type: text/html; charset=\"utf-8\"\n\n"
    "<p>Jars were opened and tasted.</p>\n\n"
    "--==alt==--\n";

const char WITH_ATTACHMENTS[] =
    "From: carol@example.net\n"
    "To: bob@example.org\n"
    "Subject: Lighthouse photographs\n"
    "Date: Wed, 05 Apr 2023 12:00:00 +0000\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"==mix==\"\n\n"
    "--==mix==\n"
    "Content-Type: text/plain; charset=\"utf-8\"\n\n"
    "Two files and a forwarded note.\n\n"
    "--==mix==\n"
    "Content-Type: message/rfc822\n"
    "Content-Disposition: attachment\n\n"
    "From: Dan <dan@example.com>\n"
    "Subject: Forwarded harbourmaster note\n\n"
    "The harbourmaster agreed.\n\n"
    "--==mix==\n"
    "Content-Type: text/plain; charset=\"utf-8\"\n"
    "Content-Disposition: attachment; filename=\"keeper.txt\"\n\n"
    "The keeper logbook mentions foghorns.\n\n"
    "--==mix==--\n";

// One crawl for the whole suite: the conversion module serves one setup a
// process.
class MailIndexTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kyto-mail-index-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        scratch = new std::filesystem::path(pattern);
        tree = new MAPITesting::MaildirTree(*scratch);
        tree->AddMessage("", "1700000001.M1P1.host", PLAIN);
        tree->AddFolder("Lists");
        tree->AddMessage("Lists", "1700000002.M2P2.host", FOLDED_ENCODED);
        tree->AddMessage("Lists", "1700000003.M3P3.host", WITH_ATTACHMENTS);
        pipeline = new MAPITesting::MailIndexPipeline(*scratch, tree->Root(), 2);
        pipeline->Refresh();
        pipeline->Settle();
    }
    static void TearDownTestSuite()
    {
        delete pipeline;
        delete tree;
        std::error_code ignored;
        std::filesystem::remove_all(*scratch, ignored);
        delete scratch;
    }

    // The titles of the documents a query finds.
    static std::vector<std::string> Found(const std::u16string& query)
    {
        const FileDocuments::QueryAnswer answer = pipeline->Query(query);
        EXPECT_EQ(answer.Error.GetExceptionType(), QueryException::SUCCESS) << Platform::NarrowToUtf8(query);
        std::vector<std::string> titles;
        for (const IndexedDocumentWeight& result : answer.Results)
            titles.push_back(Platform::NarrowToUtf8(result.GetDocument()->GetTitle()));
        std::sort(titles.begin(), titles.end());
        return titles;
    }

    static inline std::filesystem::path* scratch = nullptr;
    static inline MAPITesting::MaildirTree* tree = nullptr;
    static inline MAPITesting::MailIndexPipeline* pipeline = nullptr;
};

using Titles = std::vector<std::string>;

TEST_F(MailIndexTest, SubjectWordsFindTheirMessages)
{
    const Titles census{"Quarterly zebrafish census"};
    const Titles tasting{"R\u00E9sum\u00E9 of the marmalade tasting and the longer folded quincejam line"};
    EXPECT_EQ(Found(u"zebrafish"), census);
    EXPECT_EQ(Found(u"census"), census);
    EXPECT_EQ(Found(u"marmalade"), tasting);
    EXPECT_EQ(Found(u"quincejam"), tasting);
    EXPECT_EQ(Found(u"r\u00E9sum\u00E9"), tasting);
    EXPECT_EQ(Found(u"lighthouse"), Titles{"Lighthouse photographs"});
    // The attached message's subject finds its own document, and the
    // message that attaches it by the attachment's name.
    EXPECT_EQ(Found(u"\"forwarded harbourmaster note\""),
              (Titles{"Forwarded harbourmaster note", "Lighthouse photographs"}));
}

TEST_F(MailIndexTest, SenderNamesAndAddressesFindTheirMessages)
{
    const Titles census{"Quarterly zebrafish census"};
    EXPECT_EQ(Found(u"\"ann lee\""), census);
    EXPECT_EQ(Found(u"\"ann.lee@example.org\""), census);
    EXPECT_EQ(Found(u"ren\u00E9e"), Titles{"R\u00E9sum\u00E9 of the marmalade tasting and the longer folded quincejam line"});
    EXPECT_EQ(Found(u"\"renee@example.fr\""),
              Titles{"R\u00E9sum\u00E9 of the marmalade tasting and the longer folded quincejam line"});
    // A sender without a display name is found by its address.
    EXPECT_EQ(Found(u"\"carol@example.net\""), Titles{"Lighthouse photographs"});
}

TEST_F(MailIndexTest, BodiesAndAttachmentsAreSearchable)
{
    EXPECT_EQ(Found(u"tanks"), Titles{"Quarterly zebrafish census"});
    EXPECT_EQ(Found(u"tasted"),
              Titles{"R\u00E9sum\u00E9 of the marmalade tasting and the longer folded quincejam line"});
    EXPECT_EQ(Found(u"agreed"), Titles{"Forwarded harbourmaster note"});
    // The file beside the attached message is read to its end.
    EXPECT_EQ(Found(u"foghorns").size(), 1u);
    EXPECT_EQ(pipeline->DocumentCount(), 5u);
}

} // namespace
} // namespace Tolvan::MAPIMailIndexTests
