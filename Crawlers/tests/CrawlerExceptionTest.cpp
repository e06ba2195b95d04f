// The crawler errors: bases, empty texts, and copies (copy constructor,
// Copy, Throw) that keep class and text and share the message information.

#include <Crawlers/CrawlerException.h>
#include <Crawlers/RefreshManagerException.h>

#include <VorskBase/VorskMessageInfo.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>

namespace Tolvan {
namespace {

Vorsk::SmartPtr<Vorsk::MessageInfo> CrawlersMessage(std::int32_t id, const char* context, std::int32_t line)
{
    return Vorsk::MakeMessage(CrawlersMessages::MODULE, id, context, line);
}

// Copy and Throw of an error of class T keep its class, its text and its
// message information, and the error is caught as its base too.
template <class T, class Base>
void ExpectCopiesKeepClass(const T& error)
{
    static_assert(std::is_base_of_v<Base, T>);
    const std::unique_ptr<Vorsk::BaseException> copy(error.Copy());
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(dynamic_cast<T*>(copy.get()), nullptr);
    EXPECT_EQ(copy->What(), error.What());
    EXPECT_EQ(copy->GetMessageInfo().Get(), error.GetMessageInfo().Get());
    try {
        copy->Throw();
    } catch (const T& thrown) {
        EXPECT_EQ(thrown.What(), error.What());
        EXPECT_EQ(thrown.GetMessageInfo().Get(), error.GetMessageInfo().Get());
    }
    EXPECT_THROW(copy->Throw(), Base);
    EXPECT_THROW(static_cast<const Vorsk::BaseException&>(error).Throw(), T);
}

template <class T, class Base>
void ExpectFamilyMember()
{
    SCOPED_TRACE(typeid(T).name());
    EXPECT_EQ(T().What(), u"");
    EXPECT_EQ(T(u"text").What(), u"text");
    EXPECT_EQ(T(std::u16string(u"wide")).What(), u"wide");
    ExpectCopiesKeepClass<T, Base>(T(u"carried"));
}

TEST(CrawlerExceptionTest, EveryClassHasItsBaseAndCopiesKeepItsClass)
{
    ExpectFamilyMember<CrawlerException, Vorsk::Exception>();
    ExpectFamilyMember<FileCrawlerException, CrawlerException>();
    ExpectFamilyMember<MAPICrawlerException, CrawlerException>();
    ExpectFamilyMember<NNTPCrawlerException, CrawlerException>();
    ExpectFamilyMember<URINotSupportedBySourceException, CrawlerException>();
    ExpectFamilyMember<InformationSourceAlreadyExistsException, CrawlerException>();
    ExpectFamilyMember<InvalidInformationSourceException, CrawlerException>();
    ExpectFamilyMember<WebCrawlerException, CrawlerException>();
    ExpectFamilyMember<WebBadDownloaderConfigVersionException, WebCrawlerException>();
    ExpectFamilyMember<WebBadCrawlerConfigVersionException, WebCrawlerException>();
    ExpectFamilyMember<WebBadSpoolerConfigVersionException, WebCrawlerException>();
    ExpectFamilyMember<WebBadAliasDBVersionException, WebCrawlerException>();
    ExpectFamilyMember<WebBadDownloadedURIsDBVersionException, WebCrawlerException>();
    ExpectFamilyMember<WebBadInProcessDBVersionException, WebCrawlerException>();
    ExpectFamilyMember<WebBadNotIndexedDBVersionException, WebCrawlerException>();
    ExpectFamilyMember<WebBadProcessedDBVersionException, WebCrawlerException>();
    ExpectFamilyMember<WebBadServersDBVersionException, WebCrawlerException>();
    ExpectFamilyMember<WebBadSourcesToRefreshDBVersionException6, WebCrawlerException>();
    ExpectFamilyMember<WebBadToDownloadURIsDBVersionException, WebCrawlerException>();
    ExpectFamilyMember<RefreshManagerException, Vorsk::Exception>();
    ExpectFamilyMember<RefreshCommandAlreadyExistsException, RefreshManagerException>();
    EXPECT_FALSE((std::is_base_of_v<CrawlerException, RefreshManagerException>));
}

TEST(CrawlerExceptionTest, SourceLevelErrorsCarryNoText)
{
    EXPECT_EQ(URINotSupportedBySourceException().What(), u"");
    EXPECT_EQ(InformationSourceAlreadyExistsException().What(), u"");
    EXPECT_EQ(InvalidInformationSourceException().What(), u"");
    EXPECT_EQ(RefreshCommandAlreadyExistsException().What(), u"");
    EXPECT_FALSE(InvalidInformationSourceException().GetMessageInfo());
}

TEST(CrawlerExceptionTest, CatalogueErrorCopiedAcrossThreadsKeepsClassTextAndMessage)
{
    const WebBadAliasDBVersionException error(
        CrawlersMessage(CrawlersMessages::BAD_ALIAS_DB_VERSION, "Crawlers\\src\\WebDBAlias", 212));
    EXPECT_EQ(error.What(), u"The current version of the alias database is not supported.");
    ASSERT_TRUE(error.GetMessageInfo());
    EXPECT_EQ(error.GetMessageInfo()->GetMessageId(), 13);
    EXPECT_STREQ(error.GetMessageInfo()->GetModule(), "CRAWLERS");

    // What a worker thread keeps and the waiting thread rethrows.
    const std::unique_ptr<Vorsk::BaseException> kept(error.Copy());
    ExpectCopiesKeepClass<WebBadAliasDBVersionException, WebCrawlerException>(error);
    EXPECT_THROW(kept->Throw(), WebBadAliasDBVersionException);
    EXPECT_THROW(kept->Throw(), WebCrawlerException);
    EXPECT_THROW(kept->Throw(), CrawlerException);
    try {
        kept->Throw();
    } catch (const CrawlerException& thrown) {
        EXPECT_EQ(thrown.What(), error.What());
        ASSERT_TRUE(thrown.GetMessageInfo());
        EXPECT_EQ(thrown.GetMessageInfo()->GetMessageId(), 13);
    }
}

TEST(CrawlerExceptionTest, CopiesShareTheMessageButNotTheText)
{
    const FileCrawlerException error(Vorsk::MakeMessage(CrawlersMessages::MODULE, CrawlersMessages::LIVE_INDEXING_FAILED,
                                                        "Crawlers\\src\\FileCrawler", 40,
                                                        std::u16string(u"/srv/a, /srv/b")));
    EXPECT_EQ(error.What(), u"Unable to enable real-time indexing for the following addesses: /srv/a, /srv/b.");

    FileCrawlerException copy(error);
    EXPECT_EQ(copy.GetMessageInfo().Get(), error.GetMessageInfo().Get());
    copy.SetWhat(u"changed");
    EXPECT_EQ(error.What(), u"Unable to enable real-time indexing for the following addesses: /srv/a, /srv/b.");

    FileCrawlerException assigned(u"other");
    assigned = error;
    EXPECT_EQ(assigned.What(), error.What());
    EXPECT_EQ(assigned.GetMessageInfo().Get(), error.GetMessageInfo().Get());

    // A copy made through a base keeps the message too.
    const CrawlerException& asBase = error;
    const CrawlerException sliced(asBase);
    EXPECT_EQ(sliced.GetMessageInfo().Get(), error.GetMessageInfo().Get());
}

} // namespace
} // namespace Tolvan
