// The URI store's records: the extended information's stored form and
// cache, the ordering rules, its exceptions, and the shared slice settings
// its files hold.

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/URIStoreRecords.h>

#include "VorskTestSupport.h"

#include <VorskCompression/VorskZLib.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Tolvan::URIStoreRecords;

// The stream form of the identity user or group `id` of this machine.
std::string URIRecordIdentityBytes(bool user, std::uint32_t id)
{
    std::string bytes = Vorsk::Testing::Bytes({0, 1, 0});
    // Strings go in as a two-byte count of code units, then each unit low byte first. The count's
    // high byte is fixed at zero, so this helper only serves texts shorter than 256 units.
    auto wide = [&](const std::u16string& text) {
        bytes += Vorsk::Testing::Bytes({static_cast<int>(text.size()), 0});
        for (char16_t c : text)
            bytes += Vorsk::Testing::Bytes({c & 0xFF, c >> 8});
    };
    wide(user ? u"user" : u"group");
    wide(u"unix");
    bytes += Vorsk::Testing::Bytes({user ? 0 : 1, 0, 0, 0, 16, 0, 1, 1, 2, 0, 0, 0, 0, 0, 22});
    // The id is written low byte first with its upper two bytes zero, so ids must stay below
    // 65536: 1000 becomes E8 03 00 00.
    bytes += Vorsk::Testing::Bytes({user ? 1 : 2, 0, 0, 0, static_cast<int>(id & 0xFF), static_cast<int>(id >> 8),
                                    0, 0});
    return bytes;
}

// Tests compare inflated bytes, so they check the stored content and do not depend on how the
// compressor happens to encode it.
std::string Inflate(const std::string& compressed)
{
    Vorsk::ByteStreamBuf input(compressed), output;
    VorskCompression::ZLib(input, output, 1, 8, 15).Decompress();
    return output.Bytes();
}

std::string Deflate(const std::string& bytes)
{
    Vorsk::ByteStreamBuf input(bytes), output;
    VorskCompression::ZLib(input, output, 1, 8, 15).Compress();
    return output.Bytes();
}

// The record up to the identities takes 28 bytes: 4 for the ETag, 2 + 18 for the URI and 4 for the
// caption. The offsets cut out of the content further down rest on this, so changing a text here
// means changing them too.
TEST(URIStoreRecords, ExtendedInformationStoredForm)
{
    // ETag "e1", URI "file:///d", caption "D", allowed {user 1000, group
    // 100}, denied {}.
    const std::string content = Vorsk::Testing::Bytes({2, 0, 'e', '1', 9, 0, 'f', 0, 'i', 0, 'l', 0, 'e', 0, ':', 0,
                                                       '/', 0, '/', 0, '/', 0, 'd', 0, 1, 0, 'D', 0, 2, 0, 0, 0}) +
                                URIRecordIdentityBytes(true, 1000) + URIRecordIdentityBytes(false, 100) +
                                Vorsk::Testing::Bytes({0, 0, 0, 0});
    CachedExtendedInfo info;
    // The id is set before loading and must survive it, as the stored content does not carry one.
    info.DocumentID = 17;
    info.Load(Deflate(content));
    EXPECT_EQ(info.DocumentID, 17u);
    EXPECT_EQ(info.ETag, "e1");
    EXPECT_EQ(info.DocumentURI, u"file:///d");
    EXPECT_EQ(info.URICaption, u"D");
    EXPECT_EQ(info.Access.Allowed.size(), 2u);
    EXPECT_TRUE(info.Access.Denied.empty());
    // Identities come out in the set's order, which may differ from the
    // order read; the content is the same.
    CachedExtendedInfo again;
    again.Load(info.Save());
    EXPECT_TRUE(again.SameContent(info));
    EXPECT_EQ(Inflate(again.Save()), Inflate(info.Save()));
    // Reordered identities still take the same number of bytes in total, so the size can be
    // compared with the original even where the bytes cannot.
    EXPECT_EQ(Inflate(info.Save()).size(), content.size());

    // With one identity per set the order is fixed: the stored form comes
    // back byte for byte.
    const std::string single = content.substr(0, 28) + Vorsk::Testing::Bytes({1, 0, 0, 0}) +
                               URIRecordIdentityBytes(false, 100) + Vorsk::Testing::Bytes({1, 0, 0, 0}) +
                               URIRecordIdentityBytes(true, 1000);
    // The group is now the allowed identity and the user the denied one, so mixing up the two sets
    // would show.
    CachedExtendedInfo one;
    one.Load(Deflate(single));
    EXPECT_EQ(Vorsk::Testing::Hex(Inflate(one.Save())), Vorsk::Testing::Hex(single));

    // Counts beyond the bytes left are refused before any identity is read.
    const std::string claim = content.substr(0, 28) + Vorsk::Testing::Bytes({0xFF, 0xFF, 0xFF, 0x0F});
    EXPECT_THROW(CachedExtendedInfo().Load(Deflate(claim)), Vorsk::BinaryStreamGetEOFException);
    // 40 bytes end inside the first identity: 28 for the texts, 4 for the allowed count and 8 of
    // the identity itself.
    EXPECT_THROW(CachedExtendedInfo().Load(Deflate(content.substr(0, 40))), Vorsk::BinaryStreamGetEOFException);
}

TEST(URIStoreRecords, CacheDropsTheLeastRecentlyUsed)
{
    // Capacity three with four entries forces exactly one eviction. From oldest to newest, the
    // order goes 1 2 3, then 2 3 1 after the hit, then 3 1 4 once 4 pushes out 2.
    ExtendedInfoCache cache(3);
    EXPECT_EQ(ExtendedInfoCache().Capacity(), 65535u);
    std::vector<Vorsk::SmartPtr<CachedExtendedInfo>> infos;
    for (std::uint32_t id = 1; id <= 4; ++id) {
        infos.emplace_back(new CachedExtendedInfo);
        infos.back()->DocumentID = id;
    }
    cache.Insert(infos[0]);
    cache.Insert(infos[1]);
    cache.Insert(infos[2]);
    // A hit makes 1 the most recently used, so 2 goes.
    EXPECT_EQ(cache.Find(1), infos[0]);
    cache.Insert(infos[3]);
    EXPECT_EQ(cache.Size(), 3u);
    EXPECT_TRUE(cache.Find(2).IsNull());
    // This lookup is a hit too and moves 3 to the recent end, leaving 1 4 3; the drop checked
    // below depends on it.
    EXPECT_EQ(cache.Find(3), infos[2]);
    // Holders keep an entry alive after it leaves.
    EXPECT_EQ(infos[1]->NbRef(), 1);
    // Re-inserting an entry refreshes it: 4 is now the oldest.
    cache.Insert(infos[0]);
    // The dropped entry is handed back to the caller, and an empty cache gives a null pointer
    // instead, as the last check shows.
    EXPECT_EQ(cache.DropLeastRecentlyUsed(), infos[3]);
    cache.Erase(3);
    EXPECT_EQ(cache.Size(), 1u);
    cache.Clear();
    EXPECT_TRUE(cache.DropLeastRecentlyUsed().IsNull());
}

// The folder may come with or without its closing slash, and both forms must give the same
// answers.
TEST(URIStoreRecords, OrderingRules)
{
    for (const char* folder : {"docs", "docs/"}) {
        EXPECT_TRUE(IsDirectChild(folder, "docs/a.doc"));
        // A slash after the question mark belongs to the query and does not make the document a
        // grandchild.
        EXPECT_TRUE(IsDirectChild(folder, "docs/a.asp?p=x/y"));
        EXPECT_FALSE(IsDirectChild(folder, "docs/sub/b.doc"));
        // A shared prefix is not enough: the folder name has to end at a slash.
        EXPECT_FALSE(IsDirectChild(folder, "docsx/a.doc"));
        EXPECT_FALSE(IsDirectChild(folder, "other/a.doc"));
    }
    std::vector<std::u16string> names = {u"b", u"B", u"a"};
    SortChildDirectories(names);
    // Capitals sort before small letters, as in code unit order (B is 0x42, a is 0x61); an order
    // that ignored case would put "a" first.
    EXPECT_EQ(names, (std::vector<std::u16string>{u"B", u"a", u"b"}));

    const Tolvan::DocumentCollectionSourceURI deleted{7, Tolvan::SourceKey(1, 2, 3), "docs/a.doc"};
    EXPECT_EQ(deleted.Key.GetCollectionID(), 2);
}

TEST(URIStoreRecords, ExceptionsCarryTheirTexts)
{
    const Tolvan::KIEDocumentNotFound notFound(KIE_MESSAGE(Tolvan::KIEMessages::DOCUMENT_NOT_FOUND, "docs/a.doc"));
    const std::unique_ptr<Vorsk::BaseException> copy(notFound.Copy());
    // The copy has to keep the derived type; a copy made as the base class would no longer match
    // handlers for the specific exception.
    EXPECT_EQ(typeid(*copy), typeid(Tolvan::KIEDocumentNotFound));
    EXPECT_EQ(copy->What(), u"The document was not found: docs/a.doc");
    EXPECT_EQ(Tolvan::KIETooManyDocuments(KIE_MESSAGE(Tolvan::KIEMessages::TOO_MANY_DOCUMENTS)).What(),
              u"There are too many documents in the index. Try using the Compact Index option.");
    EXPECT_EQ(Tolvan::KIENoSpaceLeft(KIE_MESSAGE(Tolvan::KIEMessages::NO_SPACE_LEFT)).What(),
              u"There is no space left on device.");
    EXPECT_EQ(Tolvan::KIECannotAddDocumentToFileURI(KIE_MESSAGE(Tolvan::KIEMessages::URL_TOO_LONG, "http://x/y"))
                  .What(),
              u"Document cannot be added to the index because its URL is too long (http://x/y).");
}

// Assigning new settings through the shared pointer changes what the other holders see, but must
// leave the reference count alone: the count belongs to the object, not to its values. Were it
// overwritten, the object could be freed while still held, or never freed.
TEST(URIStoreRecords, SharedSettingsKeepTheirCount)
{
    Vorsk::SmartPtr<Tolvan::KeywordIndexEngineInternalConfig> slice(new Tolvan::KeywordIndexEngineInternalConfig);
    const Vorsk::SmartPtr<Tolvan::KeywordIndexEngineInternalConfig> postings = slice, documents = slice;
    ASSERT_EQ(slice->NbRef(), 3);
    Tolvan::KeywordIndexEngineConfig changed(4, 5, 6);
    *slice = changed;
    EXPECT_EQ(slice->NbRef(), 3);
    EXPECT_EQ(documents->GetSliceID(), 6);
    // A copy is a new object that no smart pointer holds yet, so it starts at zero and not at the
    // three of its source.
    const Tolvan::KeywordIndexEngineInternalConfig copy(*slice);
    EXPECT_EQ(copy.NbRef(), 0);
}

} // namespace
