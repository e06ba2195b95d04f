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

// Sizes of text files around the blocks of the buffers they pass through
// (the mail library's stream, the copies, the compression, the documents'
// buffers); each file ends, without a line end, in a word of its own.
constexpr std::uint32_t FILE_SIZES[] = {4095, 4096, 4097, 32767, 32768, 32769, 65535, 65536, 65537, 131073};

// The word that ends the file of `size` bytes: letters only.
std::string TailWord(std::uint32_t size)
{
    std::string word = "tailword";
    for (const char digit : std::to_string(size))
        word.push_back(static_cast<char>('a' + (digit - '0')));
    return word;
}

// A text of exactly `size` bytes ending in its tail word.
std::string SizedText(std::uint32_t size)
{
    const std::string tail = " " + TailWord(size);
    std::string text;
    while (text.size() + tail.size() < size)
        text += "filler ";
    text.resize(size - tail.size(), ' ');
    return text + tail;
}

// Files of those sizes before and after an attached message, which has one
// of its own; the parts are sent as quoted-printable text as Python's email
// package sends long text (a soft break every 76 characters).
std::string SizedFilesMail()
{
    const auto part = [](const std::string& boundary, std::uint32_t size) {
        std::string encoded;
        std::size_t line = 0;
        for (const char c : SizedText(size)) {
            if (line == 75) {
                encoded += "=\n";
                line = 0;
            }
            encoded.push_back(c);
            ++line;
        }
        return "--" + boundary + "\nContent-Type: text/plain; charset=\"utf-8\"\n"
               "Content-Transfer-Encoding: quoted-printable\n"
               "Content-Disposition: attachment; filename=\"file" + std::to_string(size) + ".txt\"\n\n" +
               encoded + "=\n\n";
    };
    std::string mail = "From: eve@example.com\nTo: bob@example.org\nSubject: Measured files\n"
                       "Date: Thu, 06 Apr 2023 13:00:00 +0000\nMIME-Version: 1.0\n"
                       "Content-Type: multipart/mixed; boundary=\"==sized==\"\n\n"
                       "--==sized==\nContent-Type: text/plain; charset=\"utf-8\"\n\nFiles of many sizes.\n\n";
    const std::size_t half = std::size(FILE_SIZES) / 2;
    for (std::size_t i = 0; i + 1 < half; ++i)
        mail += part("==sized==", FILE_SIZES[i]);
    mail += "--==sized==\nContent-Type: message/rfc822\nContent-Disposition: attachment\n\n"
            "From: Fay <fay@example.com>\nSubject: Forwarded measurements\nMIME-Version: 1.0\n"
            "Content-Type: multipart/mixed; boundary=\"==inner==\"\n\n"
            "--==inner==\nContent-Type: text/plain; charset=\"utf-8\"\n\nOne file.\n\n" +
            part("==inner==", FILE_SIZES[half - 1]) + "--==inner==--\n\n";
    for (std::size_t i = half; i < std::size(FILE_SIZES); ++i)
        mail += part("==sized==", FILE_SIZES[i]);
    return mail + "--==sized==--\n";
}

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
        tree->AddMessage("Lists", "1700000004.M4P4.host", SizedFilesMail());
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
    // Five documents, and the measured files' mail, its attached message
    // and their ten files.
    EXPECT_EQ(pipeline->DocumentCount(), 5u + 2u + std::size(FILE_SIZES));
}

// Each file, whatever its size and wherever it lies (before, inside or
// after the attached message), is read to its end: its last word, after
// which nothing more comes, finds it.
TEST_F(MailIndexTest, FilesOfEverySizeBesideAnAttachedMessageAreReadToTheirEnd)
{
    for (const std::uint32_t size : FILE_SIZES) {
        SCOPED_TRACE(size);
        const FileDocuments::QueryAnswer answer = pipeline->Query(Platform::WidenUtf8(TailWord(size)));
        EXPECT_EQ(answer.Error.GetExceptionType(), QueryException::SUCCESS);
        EXPECT_EQ(answer.Results.size(), 1u);
    }
}

} // namespace
} // namespace Tolvan::MAPIMailIndexTests
