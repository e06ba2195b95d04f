// Web sources and their runtime records: the custom-data stream, the lock
// holders of ISInfo, and the URI-to-file mappings that give pages the
// access rights of their files (on files with POSIX access lists).

#include <Crawlers/ISInfo.h>
#include <Crawlers/URIToFileMappingCache.h>
#include <Crawlers/WebCrawlerInformationSource.h>
#include <Crawlers/WebDocument.h>

#include "WebTestSource.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskSecurityID.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace Tolvan {
namespace {

// Checks web sources against bytes, locks and files that the tests set up themselves. Helpers
// build a source from settings and wrap it in a runtime record; documents made for that record
// lead the mapping cache back to the source's key. The stream test compares a source's output with
// a hand-built byte string, then feeds whole, cut and overlong versions to the reading
// constructor. The locker test follows lock state and reference counts, with a second thread
// competing for the write lock. The mapping tests resolve page URIs to files in a temporary
// folder.
struct SourceBytes {
    std::string data;
    SourceBytes& U32(std::uint32_t v) { return Raw(&v, 4); }
    SourceBytes& U8(std::uint8_t v) { return Raw(&v, 1); }
    SourceBytes& Wide(const std::u16string& s)
    {
        // The prefix counts UTF-16 units, not bytes: u"pw" gives the count 2 and then 4 bytes of
        // text. The count has 16 bits, so test strings must stay below 65536 units.
        const auto size = static_cast<std::uint16_t>(s.size());
        Raw(&size, 2);
        return Raw(s.data(), s.size() * 2);
    }
    SourceBytes& Raw(const void* p, std::size_t n)
    {
        // Values are copied as they lie in memory, so U32(30) appends 1E 00 00 00 on a
        // little-endian machine.
        data.append(static_cast<const char*>(p), n);
        return *this;
    }
};

// The letter-case rule belongs to the base source and not to the web settings, so it has its own
// parameter.
WebCrawlerInformationSourcePtr MakeSource(const WebSourceSettings& settings, bool caseSensitive = false)
{
    return WebCrawlerInformationSourcePtr(
        new WebCrawlerInformationSource(Testing::WebTestSource(SourceKey(2, 3, 7), caseSensitive), settings));
}

// The returned pointer holds the only reference to the new record. The counts expected in the
// locker test start from that 1.
ISInfoPtr MakeSourceInfo(const WebCrawlerInformationSourcePtr& source)
{
    return ISInfoPtr(new ISInfo(ISInfo::Idle, SourceInfoDB::RefreshInfoRecordPtr(nullptr), source));
}

std::string WriteSource(const WebCrawlerInformationSource& source)
{
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    source.Data(stream);
    return out.Bytes();
}

TEST(WebSourceTest, CustomDataStreamByteForByte)
{
    WebSourceSettings settings;
    settings.ConnectionTimeout = 30;
    settings.DelayBetweenDownload = 5;
    settings.OutsideCrawling = true;
    settings.MaxPathDepth = 8;
    settings.MaxPathRepetition = 3;
    settings.Password = u"pw";
    settings.ServerNameAlias = u"alias";
    settings.SupportedRobots = 1;
    settings.SupportQuery = true;
    settings.UserName = u"user";
    settings.FormAuthenticationURI = u"http://h/login";
    settings.FormAuthenticationData = u"a=b";
    // Mappings and default pages are set in reverse order on purpose: the expected bytes list /a/
    // before /b/ and default.htm before index.html, so the writer has to sort them.
    settings.URIToFileMappings = {{u"http://h/b/", u"/srv/b/"}, {u"http://h/a/", u"/srv/a/"}};
    settings.DefaultPages = {u"index.html", u"default.htm"};
    settings.DownloadTimeout = 45;
    const WebCrawlerInformationSourcePtr source = MakeSource(settings);

    SourceBytes expected;
    // The stream has no field names or separators, so the order and width of the values are the
    // whole format: four bytes for a number, one for a flag.
    expected.U32(30).U32(5).U8(1).U32(8).U32(3).Wide(u"pw").Wide(u"alias").U32(1).U8(1).Wide(u"user");
    expected.Wide(u"http://h/login").Wide(u"a=b");
    expected.U32(2).Wide(u"http://h/a/").Wide(u"/srv/a/").Wide(u"http://h/b/").Wide(u"/srv/b/");
    expected.U32(2).Wide(u"default.htm").Wide(u"index.html");
    expected.U32(45);
    // Stops the test on a difference, because the reading checks below use the expected bytes as
    // their input.
    ASSERT_EQ(WriteSource(*source), expected.data);

    Vorsk::ByteStreamBuf in(expected.data);
    Vorsk::BinaryStream stream(in);
    // The stream holds neither key nor name, so the reader takes both from the source passed as
    // first argument.
    const WebCrawlerInformationSource read(*source, stream);
    EXPECT_EQ(read.Settings(), settings);
    EXPECT_EQ(read.GetSourceKey(), SourceKey(2, 3, 7));
    EXPECT_EQ(read.Name(), u"Site");

    // Without mappings or default pages: two zero counts, empty containers,
    // then the default download time-out.
    const WebCrawlerInformationSourcePtr plain = MakeSource(WebSourceSettings());
    const std::string bytes = WriteSource(*plain);
    SourceBytes tail;
    // The last 12 bytes are three 32-bit values: mapping count, page count and download time-out.
    tail.U32(0).U32(0).U32(0);
    EXPECT_EQ(bytes.substr(bytes.size() - 12), tail.data);
    Vorsk::ByteStreamBuf plainIn(bytes);
    Vorsk::BinaryStream plainStream(plainIn);
    // The base passed here has two mappings, two pages and a robots value of 1. Empty containers
    // and the value 3 therefore show that the settings come from the stream and not from the base.
    const WebCrawlerInformationSource plainRead(*source, plainStream);
    EXPECT_TRUE(plainRead.URIToFileMappings().empty());
    EXPECT_TRUE(plainRead.DefaultPages().empty());
    EXPECT_EQ(plainRead.SupportedRobots(), 3u);

    // Every cut ends in the end-of-data error; a claimed count of 2^32 - 1
    // reserves nothing.
    for (std::size_t size = 0; size < expected.data.size(); ++size) {
        Vorsk::ByteStreamBuf cut(expected.data.substr(0, size));
        Vorsk::BinaryStream cutStream(cut);
        EXPECT_THROW(WebCrawlerInformationSource(*source, cutStream), Vorsk::BinaryStreamGetEOFException) << size;
    }
    // Drops the three closing values and puts in a huge mapping count followed by one URI without
    // its path, so the reader runs out of data inside the first mapping.
    std::string claimed = bytes.substr(0, bytes.size() - 12);
    SourceBytes huge;
    huge.U32(0xFFFFFFFF).Wide(u"http://h/");
    claimed += huge.data;
    Vorsk::ByteStreamBuf claimedIn(claimed);
    Vorsk::BinaryStream claimedStream(claimedIn);
    EXPECT_THROW(WebCrawlerInformationSource(*source, claimedStream), Vorsk::BinaryStreamGetEOFException);
}

TEST(WebSourceTest, LockersHoldTheirLocksAndAReference)
{
    const ISInfoPtr info = MakeSourceInfo(MakeSource(WebSourceSettings()));
    const ISInfoPtr other = MakeSourceInfo(MakeSource(WebSourceSettings()));
    {
        ISInfoReadLockerPtr reader(new ISInfoReadLocker(info));
        EXPECT_EQ(info->NbRef(), 2);
        EXPECT_TRUE(info->lock.IsReadLockedByMe());
        // Moves the same locker to another record: the first one loses both its read lock and the
        // extra reference, so its count falls from 2 to 1.
        reader->Reset(other);
        EXPECT_FALSE(info->lock.IsReadLockedByMe());
        EXPECT_TRUE(other->lock.IsReadLockedByMe());
        EXPECT_EQ(info->NbRef(), 1);
        // A writer on another thread waits until the last reference to the
        // reader goes.
        std::atomic<bool> written{false};
        std::thread writer([&] {
            const ISInfoWriteLocker locker(other);
            written = true;
        });
        // Both pointers share one locker, so clearing the first releases nothing.
        ISInfoReadLockerPtr copy = reader;
        reader = ISInfoReadLockerPtr();
        // Holds however late the writer thread starts, since this thread still has the read lock.
        EXPECT_FALSE(written);
        EXPECT_TRUE(other->lock.IsReadLockedByMe());
        // The lock must go before the join; the other way round, each thread would wait for the
        // other.
        copy = ISInfoReadLockerPtr();
        writer.join();
        EXPECT_TRUE(written);
    }
    EXPECT_FALSE(other->lock.IsReadLockedByMe());
    {
        const ISInfoWriteLocker writer(info);
        EXPECT_TRUE(info->lock.IsWriteLockedByMe());
        // Taken while this thread holds the write lock, so the refresh locker must not wait for
        // it. Each locker adds a reference: 1 + 2 = 3.
        const ISInfoRefreshLocker refresh(info);
        EXPECT_EQ(info->NbRef(), 3);
    }
    EXPECT_FALSE(info->lock.IsWriteLockedByMe());
    EXPECT_EQ(info->NbRef(), 1);
}

// A folder with files whose access lists the tests set; removed at the end.
class MappingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so the string must be writable, and
        // the root is taken from it only afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "webmapXXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_Root = pattern;
        // The files' readers are those who may pass the folders above them too.
        std::filesystem::permissions(m_Root, std::filesystem::perms(0755));
        std::filesystem::create_directories(m_Root / "site" / "sub");
        // secret.txt lies beside the mapped folder "site", as the target for the URIs that climb
        // out.
        for (const char* name : {"site/page.html", "site/sub/page.html", "site/sub/index.html", "secret.txt"})
            std::ofstream(m_Root / name) << "x";
    }
    void TearDown() override { std::filesystem::remove_all(m_Root); }

    // Sets the access list of `name`; false when the file system has none.
    bool SetAcl(const std::string& name, const std::string& acl)
    {
        // The chmod first leaves reading and writing to the owner alone, so further readers come
        // from the added entries. Both commands must succeed. The arguments stand in single quotes
        // and must not contain one.
        const std::string path = (m_Root / name).string();
        return std::system(("chmod 600 '" + path + "' && setfacl -m '" + acl + "' '" + path + "' 2>/dev/null").c_str()) ==
               0;
    }

    std::u16string Folder() const
    {
        const std::string text = (m_Root / "site").string();
        // Widens character by character, which is right only for ASCII paths.
        return std::u16string(text.begin(), text.end());
    }

    static VorskSecurity::NetworkID User(const std::u16string& name)
    {
        // Names are looked up as accounts of this machine, and the same machine name goes into the
        // network ID.
        const std::u16string& machine = VorskSecurity::SecurityID::GetComputerName();
        return VorskSecurity::NetworkID(VorskSecurity::SecurityIDCache::CreateSecurityID(name, machine), machine);
    }

    WebDocumentPtr Document(const ISInfoPtr& info, const std::u16string& uri, const std::u16string& defaultPage = u"")
    {
        WebDocumentPtr document(new WebDocument(uri, Vorsk::DateTime(), info, 0, 0, 1));
        document->DefaultPageName(defaultPage);
        return document;
    }

    std::filesystem::path m_Root;
};

TEST_F(MappingTest, ReadEntriesOfTheMatchingMappingBecomeTheRights)
{
    // In the subfolder's page nobody may read and daemon may only write; in the upper page daemon
    // may read. The different lists show which file was consulted.
    if (!SetAcl("site/sub/page.html", "u:nobody:r,u:daemon:w") || !SetAcl("site/page.html", "u:daemon:r"))
        GTEST_SKIP() << "no POSIX access lists here";
    const ISInfoPtr info = MakeSourceInfo(MakeSource(WebSourceSettings()));
    URIToFileMappingCache cache;
    const SourceKey key = info->source->GetSourceKey();
    cache.SetMappings(key,
                      {{u"http://WWW.Example.com/Site", Folder()},
                       {u"http://www.example.com/site/sub", Folder() + u"/sub/"},
                       {u"", u"/x"},
                       {u"http://www.example.com/none", u""}},
                      false);

    // The subfolder's mapping wins; reading entries only; a query is cut;
    // the capital letters of the mapping match the lower-cased key URI.
    using Rights = URIToFileMappingCache::Rights;
    SecurityAccess access;
    // Without its query the URI leads to site/sub/page.html on disk.
    ASSERT_EQ(cache.GetDocumentSecurity(*Document(info, u"http://www.example.com/SITE/sub/page.html?x=1"), access),
              Rights::READ);
    EXPECT_EQ(access.Allowed.count(User(u"nobody")), 1u);
    EXPECT_EQ(access.Allowed.count(User(u"root")), 1u);
    EXPECT_EQ(access.Allowed.count(User(u"daemon")), 0u);
    // A write-only entry is no denial: daemon appears in neither set.
    EXPECT_EQ(access.Denied.count(User(u"daemon")), 0u);

    SecurityAccess folderAccess;
    ASSERT_EQ(cache.GetDocumentSecurity(*Document(info, u"http://www.example.com/site/page.html"), folderAccess),
              Rights::READ);
    EXPECT_EQ(folderAccess.Allowed.count(User(u"daemon")), 1u);
    EXPECT_EQ(folderAccess.Allowed.count(User(u"nobody")), 0u);

    // The default page name completes the path of a folder URI.
    SecurityAccess defaultAccess;
    EXPECT_EQ(cache.GetDocumentSecurity(*Document(info, u"http://www.example.com/site/sub/", u"index.html"),
                                        defaultAccess),
              Rights::READ);

    // No match, the prefix without its '/': no file's page. A missing
    // file, a climb out: a file's page whose rights are unknown, and why.
    struct Case {
        std::u16string uri;
        Rights rights;
        std::u16string reason;
    };
    // %2e is an encoded dot in either letter case, so "%2e%2E" means "..". In the last case two
    // steps up from site/sub reach the root folder. As secret.txt exists there, the refusal comes
    // from the climb and not from a missing file.
    const Case cases[] = {
        {u"http://other.example.com/site/page.html", Rights::NOT_MAPPED, u""},
        {u"http://www.example.com/site", Rights::NOT_MAPPED, u""},
        {u"http://www.example.com/site/missing.html", Rights::UNREADABLE, Folder() + u"/missing.html"},
        {u"http://www.example.com/site/../secret.txt", Rights::UNREADABLE, u"climbs out"},
        {u"http://www.example.com/site/%2e%2E/secret.txt", Rights::UNREADABLE, u"climbs out"},
        {u"http://www.example.com/site/sub/.%2e/../secret.txt", Rights::UNREADABLE, u"climbs out"},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(std::string(entry.uri.begin(), entry.uri.end()));
        SecurityAccess untouched;
        // An entry set beforehand shows that calls without a READ result neither add to the
        // caller's rights nor clear them.
        untouched.Denied.insert(User(u"root"));
        std::u16string reason;
        EXPECT_EQ(cache.GetDocumentSecurity(*Document(info, entry.uri), untouched, &reason), entry.rights);
        EXPECT_NE(reason.find(entry.reason), std::u16string::npos) << std::string(reason.begin(), reason.end());
        EXPECT_TRUE(untouched.Allowed.empty());
        EXPECT_EQ(untouched.Denied.size(), 1u);
    }

    cache.RemoveMappings(key);
    SecurityAccess removed;
    // The same URI gave READ before its source's mappings were removed.
    EXPECT_EQ(cache.GetDocumentSecurity(*Document(info, u"http://www.example.com/site/page.html"), removed),
              Rights::NOT_MAPPED);
}

TEST_F(MappingTest, CaseSensitiveSourcesMatchExactly)
{
    const ISInfoPtr info = MakeSourceInfo(MakeSource(WebSourceSettings(), true));
    URIToFileMappingCache cache;
    // The flag matches the source's own case rule; the test above passes false for both.
    cache.SetMappings(info->source->GetSourceKey(), {{u"http://www.example.com/Site/", Folder()}}, true);
    using Rights = URIToFileMappingCache::Rights;
    SecurityAccess access;
    EXPECT_EQ(cache.GetDocumentSecurity(*Document(info, u"http://www.example.com/site/page.html"), access),
              Rights::NOT_MAPPED);
    // Mapped, but no such file: the letter case names another one.
    EXPECT_EQ(cache.GetDocumentSecurity(*Document(info, u"http://www.example.com/Site/Page.html"), access),
              Rights::UNREADABLE);
    // The file has no access list beyond its ordinary permission bits, and these are enough for
    // READ.
    EXPECT_EQ(cache.GetDocumentSecurity(*Document(info, u"http://www.example.com/Site/page.html"), access),
              Rights::READ);
}

} // namespace
} // namespace Tolvan
