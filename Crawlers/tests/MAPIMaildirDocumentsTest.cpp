// The sample mails of Python's test suite (libpython3.11-testsuite) in a
// Maildir tree, made into documents: each document's title is the subject
// the mail header classes read, its data decompresses to the text body the
// provider read with the MIME classes, and its attachment buffer reads back the
// attachments and attached messages in record-key order, depth first.

#include "support/MAPIDocumentTestSupport.h"
#include "support/MAPIMaildirTestSupport.h"
#include "support/MemoryIndexDispatcher.h"

#include <CommandDispatcher/AddCommand.h>
#include <Crawlers/MAPIAddress.h>
#include <Crawlers/MAPICrawler.h>

#include <Platform/Utf8.h>
#include <VorskCOMHelper/VorskStreamBuffers.h>
#include <VorskMAPI/VorskMessageStore.h>
#include <VorskNetworkHelper/VorskMailHeader.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace Tolvan::MAPIMaildirDocumentsTests {
namespace {

std::string BytesOf(VorskCOM::IStreamBuffer* opened)
{
    const std::unique_ptr<VorskCOM::IStreamBuffer> buffer(opened);
    if (!buffer)
        return std::string();
    std::string bytes;
    buffer->Copy(bytes, std::numeric_limits<std::uint32_t>::max());
    return bytes;
}

// What an attached document should be.
struct Expected {
    std::u16string uri;
    std::u16string title;
    std::string data;
};

// The attachments of a message through the mail library, in record-key
// order, each attached message followed by its own.
void ExpectedAttachments(const VorskMAPI::Message& message, const std::u16string& uri, std::vector<Expected>& out)
{
    VorskMAPI::Message::AttachAttrVector listed;
    message.GetAttachments(listed);
    std::stable_sort(listed.begin(), listed.end(),
                     [](const auto& a, const auto& b) { return a->recordKey < b->recordKey; });
    for (const auto& attachment : listed) {
        const std::u16string address = uri + u"?" + MAPIAddress::AttachmentStep(attachment->recordKey);
        if (attachment->type == VorskMAPI::Message::AttachmentEmbedded) {
            bool hidden = false;
            const VorskMAPI::Message attached = message.OpenMessageAttachment(attachment->number, hidden);
            out.push_back({address, MAPICrawler::MessageTitle(attached), BytesOf(attached.TextBody())});
            ExpectedAttachments(attached, address, out);
        } else if (attachment->type == VorskMAPI::Message::AttachmentByValue) {
            out.push_back({address, u"", BytesOf(message.OpenBinaryAttachment(attachment->number))});
        }
    }
}

TEST(MAPIMaildirDocumentsTest, SampleMailsBecomeDocumentsWithTheirBodiesAndAttachments)
{
    if (!MAPITesting::PythonMailSamplesInstalled())
        GTEST_SKIP() << "libpython3.11-testsuite is not installed";
    const MAPITesting::ScratchDirectory scratch;
    MAPITesting::MaildirTree tree(scratch.Path());
    const std::vector<std::string> samples = MAPITesting::PythonMailSamples();
    ASSERT_FALSE(samples.empty());
    // One folder per sample, so that each document is known by its folder.
    for (const std::string& sample : samples) {
        const std::string folder = sample.substr(0, sample.size() - 4);
        tree.AddFolder(folder);
        tree.AddMessage(folder, "1700000001.M1P1.host", MAPITesting::PythonMailSample(sample));
    }

    Testing::MemoryIndexDispatcher dispatcher;
    const Vorsk::SmartPtr<MAPITesting::RecordingLog> log(new MAPITesting::RecordingLog());
    MAPITesting::SettingsStream settings(MAPITesting::SettingsBytes(u"Mail", scratch.Directory() + "db/"));
    const MAPICrawlerPtr crawler(new MAPICrawler(&dispatcher, *settings, log, log, 500));
    const VorskMAPI::SessionPtr session = crawler->OpenMAPISession();
    const VorskMAPI::MessageStorePtr store = session->OpenMsgStore(std::u16string(MAPITesting::MaildirTree::STORE));
    const VorskMAPI::Folder root = store->GetIPMRootFolder();
    MAPITesting::RefreshHarness harness;
    MAPITesting::SourceOptions options;
    options.startingURIs = {u"mapi://Local mail"};
    const MAPIInformationSourcePtr source = MAPITesting::SelectingSource(options, MAPITesting::RetrieveAllMapping());

    std::size_t withAttachments = 0;
    for (const std::string& sample : samples) {
        SCOPED_TRACE(sample);
        const std::u16string folderName = Platform::WidenUtf8(sample.substr(0, sample.size() - 4));
        const VorskMAPI::Folder folder = root.OpenSubFolder(folderName);
        VorskMAPI::EntryIDVector ids;
        folder.GetMessages(harness.stop, ids);
        ASSERT_EQ(ids.size(), 1u);
        MAPICrawler::RefreshMessageSettings message(folder.OpenMessage(*ids[0]));
        message.PrintableURI = crawler->MakeMessageURI(message.Message, u"mapi://Local mail/" + folderName);
        message.URI = u"mapi://s/r/" + folderName + u"/" + MAPIAddress::IdentifierStep(*ids[0], true);
        MAPICrawler::RefreshSettings refresh = harness.Settings(source);
        const std::size_t before = dispatcher.Commands().size();
        crawler->IndexMessageAndAttachments(message, refresh);
        ASSERT_EQ(dispatcher.Commands().size(), before + 1);
        auto* add = dynamic_cast<AddCommand*>(dispatcher.Commands().back().Get());
        ASSERT_NE(add, nullptr);
        const DocumentPtr document = add->GetDocument();

        // The subject as the mail header classes decode it, without the blanks around it.
        const VorskNetwork::MailHeader::Fields header =
            VorskNetwork::MailHeader::ReadFields(MAPITesting::PythonMailSample(sample));
        const auto subject = header.find("subject");
        std::string decoded = subject == header.end() ? std::string() : VorskNetwork::MailHeader::DecodeText(subject->second);
        decoded.erase(0, std::min(decoded.size(), decoded.find_first_not_of(" \t")));
        decoded.erase(decoded.find_last_not_of(" \t") + 1);
        EXPECT_EQ(Platform::NarrowToUtf8(document->Title()), decoded);
        EXPECT_EQ(document->URI(), message.URI);
        const std::string body = BytesOf(message.Message.TextBody());
        EXPECT_EQ(MAPITesting::Decompressed(*document), body);
        EXPECT_EQ(document->OriginalSize(), body.size());

        std::vector<Expected> expected;
        ExpectedAttachments(message.Message, message.URI, expected);
        const std::vector<DocumentPtr> attached = MAPITesting::AttachedDocuments(*document);
        ASSERT_EQ(attached.size(), expected.size());
        EXPECT_EQ(document->ContainsAttachment(), !expected.empty());
        withAttachments += expected.empty() ? 0 : 1;
        for (std::size_t index = 0; index < attached.size(); ++index) {
            SCOPED_TRACE(index);
            EXPECT_EQ(attached[index]->URI(), expected[index].uri);
            EXPECT_EQ(attached[index]->Title(), expected[index].title);
            EXPECT_TRUE(attached[index]->IsAttachment());
            EXPECT_EQ(MAPITesting::Decompressed(*attached[index]), expected[index].data);
        }
        EXPECT_DOUBLE_EQ(add->GetLogEntry()->GetProgress(), 1.0);
    }
    // The samples hold attachments and attached messages to check.
    EXPECT_GT(withAttachments, 5u);
}

} // namespace
} // namespace Tolvan::MAPIMaildirDocumentsTests
