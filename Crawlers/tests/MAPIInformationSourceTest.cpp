// The mail-store source: its crawler identifier, its case rule and copies.

#include "support/MAPICrawlerTestSupport.h"

#include "InformationSourceTestSupport.h"

#include <Crawlers/MAPICrawler.h>
#include <Crawlers/MAPIInformationSource.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

namespace Tolvan {
namespace {

TEST(MAPIInformationSourceTest, BuiltFromSettingsIsCaseSensitiveUnderTheMailCrawler)
{
    const MAPIInformationSourcePtr source = MAPITesting::MailSource({u"mapi://Mailbox/Inbox"}, 9, false);
    EXPECT_EQ(source->CrawlerID(), "MAPICRAWLER2.0");
    EXPECT_EQ(source->CrawlerID(), MAPICrawler::CrawlerID());
    // The fourth flag was false: a mail-store source is case-sensitive all the same.
    EXPECT_TRUE(source->CaseSensitive());
    EXPECT_EQ(source->GetSourceKey(), SourceKey(2, 3, 9));
    EXPECT_EQ(source->Name(), u"Mail");
    EXPECT_EQ(source->LinkedCollectionName(), u"Mails");
    EXPECT_TRUE(source->SummarizeDocuments());
    EXPECT_FALSE(source->BeautifyDocuments());
    EXPECT_TRUE(source->FilterDuplicate());
    EXPECT_FALSE(source->GenerateHTML());
    EXPECT_TRUE(source->IndexMeta());
    EXPECT_FALSE(source->IndexSecurity());
    EXPECT_FALSE(source->Recursive());
    EXPECT_EQ(source->StartingURIs(), InformationSource::URIList{u"mapi://Mailbox/Inbox"});

    // Nothing of its own to write.
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    source->Data(stream);
    EXPECT_TRUE(buffer.Bytes().empty());
}

TEST(MAPIInformationSourceTest, CopiesKeepTheCaseRuleOfWhatTheyCopy)
{
    // A source as the engine hands it over, not case-sensitive.
    const Testing::TestSource insensitive({u"mapi://Mailbox/"}, "MAPICRAWLER2.0", SourceKey(1, 2, 3));
    ASSERT_FALSE(insensitive.CaseSensitive());
    const MAPIInformationSource copy(insensitive);
    EXPECT_FALSE(copy.CaseSensitive());
    EXPECT_EQ(copy.GetSourceKey(), SourceKey(1, 2, 3));
    EXPECT_EQ(copy.CrawlingDepth(), 5u);
    EXPECT_EQ(copy.StartingURIs(), InformationSource::URIList{u"mapi://Mailbox/"});

    MAPIInformationSource assigned = *MAPITesting::MailSource({u"mapi://Other/"});
    assigned = copy;
    EXPECT_FALSE(assigned.CaseSensitive());
    EXPECT_EQ(assigned.GetSourceKey(), SourceKey(1, 2, 3));
}

} // namespace
} // namespace Tolvan
