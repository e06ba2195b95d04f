// The attachment budget of a crawled mail message end to end: a Maildir
// message with more attachments than the spool's bound allows, crawled,
// converted and applied through the real dispatcher, then refreshed again
// with the message unchanged. Its attachments share one budget at every
// refresh: what the bound left out the first time stays out, and is not
// given a budget of its own when a later refresh finds it not indexed.
//
// A program of its own: the conversion module serves one setup a process.

#include "../support/MAPIIndexPipeline.h"
#include "../support/MAPIMaildirTestSupport.h"

#include <CommandDispatcher/CommandDispatcherCore.h>
#include <CommandDispatcher/CommandSpooler.h>
#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

namespace Tolvan::MAPIMailAttachmentBudgetTests {
namespace {

constexpr std::uint32_t ATTACHMENTS = 7;
constexpr std::uint32_t BOUND = 3;

// A word of its own in each attached file, letters only.
std::string FileWord(std::uint32_t index)
{
    return std::string("budgetfileword") + static_cast<char>('a' + index);
}

// A message of ATTACHMENTS text files, then an attached message holding
// ATTACHMENTS files of its own (its words after the outer files').
std::string ManyFilesMail()
{
    const auto file = [](const std::string& boundary, std::uint32_t index) {
        return "--" + boundary + "\nContent-Type: text/plain; charset=\"utf-8\"\n"
               "Content-Disposition: attachment; filename=\"file" + std::to_string(index) + ".txt\"\n\n" +
               "Attached file " + FileWord(index) + ".\n\n";
    };
    std::string mail = "From: gil@example.com\nTo: bob@example.org\nSubject: Many small files\n"
                       "Date: Fri, 07 Apr 2023 14:00:00 +0000\nMIME-Version: 1.0\n"
                       "Content-Type: multipart/mixed; boundary=\"==many==\"\n\n"
                       "--==many==\nContent-Type: text/plain; charset=\"utf-8\"\n\nSeveral files.\n\n";
    for (std::uint32_t i = 0; i < ATTACHMENTS; ++i)
        mail += file("==many==", i);
    mail += "--==many==\nContent-Type: message/rfc822\nContent-Disposition: attachment\n\n"
            "From: Hal <hal@example.com>\nSubject: Forwarded files\nMIME-Version: 1.0\n"
            "Content-Type: multipart/mixed; boundary=\"==inner==\"\n\n"
            "--==inner==\nContent-Type: text/plain; charset=\"utf-8\"\n\nMore files.\n\n";
    for (std::uint32_t i = ATTACHMENTS; i < 2 * ATTACHMENTS; ++i)
        mail += file("==inner==", i);
    return mail + "--==inner==--\n\n--==many==--\n";
}

class MailAttachmentBudgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kyto-mail-budget-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_Scratch = pattern;
        m_Tree = std::make_unique<MAPITesting::MaildirTree>(m_Scratch);
        m_Tree->AddMessage("", "1700000011.M11P11.host", ManyFilesMail());
        m_Pipeline = std::make_unique<MAPITesting::MailIndexPipeline>(m_Scratch, m_Tree->Root(), 2);
        ZorvoConvertersNS::AttachmentAllowance bounds;
        bounds.Count = BOUND;
        m_Pipeline->Dispatcher().GetCore().GetSpooler().SetAttachmentBounds(bounds);
    }
    void TearDown() override
    {
        m_Pipeline.reset();
        m_Tree.reset();
        std::error_code ignored;
        std::filesystem::remove_all(m_Scratch, ignored);
    }

    // How many of the attached files' words find a document.
    std::uint32_t FilesFound() const
    {
        std::uint32_t found = 0;
        for (std::uint32_t i = 0; i < 2 * ATTACHMENTS; ++i) {
            const FileDocuments::QueryAnswer answer = m_Pipeline->Query(Platform::WidenUtf8(FileWord(i)));
            EXPECT_EQ(answer.Error.GetExceptionType(), QueryException::SUCCESS);
            found += static_cast<std::uint32_t>(answer.Results.size());
        }
        return found;
    }

    std::filesystem::path m_Scratch;
    std::unique_ptr<MAPITesting::MaildirTree> m_Tree;
    std::unique_ptr<MAPITesting::MailIndexPipeline> m_Pipeline;
};

// The message and BOUND of its attachments at the first refresh; at each
// later one, the message unchanged, the same documents and nothing more:
// the attachments the bound left out are not indexed one budget each. Then
// the bound raised: the attachments left out are handed over up to the new
// bound and no further, those that stayed indexed counted in the message's
// one budget. (One test: the conversion module serves one setup a process.)
TEST_F(MailAttachmentBudgetTest, AnUnchangedMessagesAttachmentsStayWithinItsBudgetAtEveryRefresh)
{
    m_Pipeline->Refresh();
    m_Pipeline->Settle();
    ASSERT_EQ(m_Pipeline->DocumentCount(), 1u + BOUND);
    ASSERT_EQ(FilesFound(), BOUND);
    for (int refresh = 2; refresh <= 3; ++refresh) {
        SCOPED_TRACE(refresh);
        m_Pipeline->Refresh();
        m_Pipeline->Settle();
        EXPECT_EQ(m_Pipeline->DocumentCount(), 1u + BOUND);
        EXPECT_EQ(FilesFound(), BOUND);
    }

    constexpr std::uint32_t RAISED = BOUND + ATTACHMENTS;
    ZorvoConvertersNS::AttachmentAllowance bounds;
    bounds.Count = RAISED;
    m_Pipeline->Dispatcher().GetCore().GetSpooler().SetAttachmentBounds(bounds);
    for (int refresh = 4; refresh <= 5; ++refresh) {
        SCOPED_TRACE(refresh);
        m_Pipeline->Refresh();
        m_Pipeline->Settle();
        // The outer files, the attached message and BOUND - 1 of its files.
        EXPECT_EQ(m_Pipeline->DocumentCount(), 1u + RAISED);
        EXPECT_EQ(FilesFound(), RAISED - 1);
    }
}

} // namespace
} // namespace Tolvan::MAPIMailAttachmentBudgetTests
