// Document access rights and document information.

#include "TolvanTestSupport.h"

#include <Tolvan/DocumentInformation.h>
#include <Tolvan/SecurityAccess.h>

#include <gtest/gtest.h>

namespace SecurityAccessTests {

using Tolvan::SecurityAccess;
using Tolvan::Testing::UnixGroup;
using Tolvan::Testing::UnixUser;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Decode;
using Vorsk::Testing::Encode;
using Vorsk::Testing::Hex;

// Checks the allowed and denied identity sets of a document's access rights, in memory and as
// bytes, and then the record that carries such rights together with dates, counters and captions.
// Identities come from helpers that build Unix users and groups without looking up accounts, so
// the tests don't depend on the machine. The stream form is the allowed set followed by the denied
// set, with a 32-bit count before each. Reading replaces what the target held, and a read that
// fails midway leaves it partly filled.
TEST(SecurityAccess, EmptyForm)
{
    const SecurityAccess empty;
    EXPECT_TRUE(empty == SecurityAccess());
    // Two 32-bit counts of zero, one for each set, make the 8 bytes.
    EXPECT_EQ(Hex(Encode(empty)), Hex(std::string(8, '\0')));
    EXPECT_EQ(empty.GetStreamedSize(), 8u);
}

// Equality must look at the two sets separately. Comparing their union would make a user who is
// allowed equal to the same user denied.
TEST(SecurityAccess, AllowedAndDeniedAreNotInterchangeable)
{
    SecurityAccess allowed;
    allowed.Allowed.insert(UnixUser(1000));
    SecurityAccess denied;
    denied.Denied.insert(UnixUser(1000));
    EXPECT_FALSE(allowed == denied);
    EXPECT_FALSE(allowed == SecurityAccess());
    SecurityAccess same;
    same.Allowed.insert(UnixUser(1000));
    EXPECT_TRUE(allowed == same);
    // A user and the group with the same number differ.
    SecurityAccess group;
    group.Allowed.insert(UnixGroup(1000));
    EXPECT_FALSE(allowed == group);
}

TEST(SecurityAccess, RoundTripAndSize)
{
    SecurityAccess access;
    access.Allowed.insert(UnixUser(1000));
    access.Allowed.insert(UnixGroup(100));
    access.Allowed.insert(VorskSecurity::NetworkID(u"staff", u"mail01"));
    access.Denied.insert(UnixUser(0));
    const std::string bytes = Encode(access);
    // The announced size has to match the bytes written, here with identities whose names differ
    // in length.
    EXPECT_EQ(bytes.size(), access.GetStreamedSize());
    // The first count is 3, the size of the allowed set, which shows that it is written before the
    // denied set.
    EXPECT_EQ(Hex(bytes.substr(0, 4)), Hex(Bytes({3, 0, 0, 0})));
    const SecurityAccess read = Decode<SecurityAccess>(bytes);
    EXPECT_TRUE(read == access);
    EXPECT_EQ(read.Allowed.size(), 3u);
    EXPECT_EQ(read.Denied.size(), 1u);
}

// The count in the data may be larger than the set that results. Two copies of user 42 are read as
// one member, so writing the object again gives a count of 1 and shorter bytes than those read.
TEST(SecurityAccess, DuplicatesCollapse)
{
    const std::string identity = Encode(UnixUser(42));
    std::string bytes = Bytes({2, 0, 0, 0}) + identity + identity + Bytes({0, 0, 0, 0});
    const SecurityAccess read = Decode<SecurityAccess>(bytes);
    EXPECT_EQ(read.Allowed.size(), 1u);
    EXPECT_EQ(Hex(Encode(read).substr(0, 4)), Hex(Bytes({1, 0, 0, 0})));
}

TEST(SecurityAccess, ReaderReplacesAndStopsAtTheEnd)
{
    SecurityAccess target;
    target.Allowed.insert(UnixUser(7));
    target.Denied.insert(UnixUser(8));
    SecurityAccess source;
    source.Allowed.insert(UnixUser(9));
    Vorsk::ByteStreamBuf buffer(Encode(source));
    Vorsk::BinaryStream stream(buffer);
    // Users 7 and 8 must both be gone afterwards. The highlight and sentence list readers behave
    // differently and append to their target.
    stream >> target;
    EXPECT_TRUE(target == source);

    // Two claimed identities, one present: the set keeps the one read.
    const std::string cut = Bytes({2, 0, 0, 0}) + Encode(UnixUser(5));
    Vorsk::ByteStreamBuf cutBuffer(cut);
    Vorsk::BinaryStream cutStream(cutBuffer);
    SecurityAccess partial;
    partial.Denied.insert(UnixUser(6));
    EXPECT_THROW(cutStream >> partial, Vorsk::BinaryStreamGetEOFException);
    EXPECT_EQ(partial.Allowed.size(), 1u);
    // User 6 was there before the read and the data ends before the denied set is reached, so the
    // reader must have emptied this set too before it failed. A caller that catches the error
    // can't count on the old rights still being there.
    EXPECT_TRUE(partial.Denied.empty());

    // 2^32 - 1 claimed identities over a few bytes end in the EOF error.
    EXPECT_THROW(Decode<SecurityAccess>(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0})), Vorsk::BinaryStreamGetEOFException);
}

TEST(DocumentInformation, DefaultsAndSetters)
{
    Tolvan::DocumentInformation information;
    EXPECT_EQ(information.GetModifiedDate().UTCTime(), 0);
    EXPECT_EQ(information.GetRetrievedDate().UTCTime(), 0);
    EXPECT_FALSE(information.GetIsReference());
    EXPECT_FALSE(information.GetConversionFailed());
    EXPECT_EQ(information.GetDeleteCount(), 0);
    EXPECT_EQ(information.GetDepth(), 0u);
    // With no rights set, the getter still gives a value that can be compared, equal to an empty
    // object.
    EXPECT_TRUE(information.GetSecurityAccess() == SecurityAccess());
    EXPECT_EQ(information.GetCRC(), 0u);
    EXPECT_TRUE(information.GetETag().empty());
    EXPECT_TRUE(information.GetURICaption().empty());
    EXPECT_TRUE(information.GetOriginalCasingURI().empty());

    SecurityAccess access;
    access.Allowed.insert(UnixUser(1));
    information.SetModifiedDate(Vorsk::DateTime(10));
    information.SetRetrievedDate(Vorsk::DateTime(20));
    information.SetIsReference(true);
    information.SetConversionFailed(true);
    // 65535 is the largest 16-bit value, and it must not come back as -1 through a signed 16-bit
    // type.
    information.SetDeleteCount(65535);
    information.SetDepth(3);
    information.SetSecurityAccess(access);
    information.SetCRC(0xDEADBEEF);
    // The quotation marks are part of the tag and must be kept.
    information.SetETag("\"abc\"");
    information.SetURICaption(u"Caption");
    information.SetOriginalCasingURI(u"File:///A");
    EXPECT_EQ(information.GetModifiedDate().UTCTime(), 10);
    EXPECT_EQ(information.GetRetrievedDate().UTCTime(), 20);
    EXPECT_TRUE(information.GetIsReference());
    EXPECT_TRUE(information.GetConversionFailed());
    EXPECT_EQ(information.GetDeleteCount(), 65535);
    EXPECT_EQ(information.GetDepth(), 3u);
    EXPECT_TRUE(information.GetSecurityAccess() == access);
    EXPECT_EQ(information.GetCRC(), 0xDEADBEEFu);
    EXPECT_EQ(information.GetETag(), "\"abc\"");
    EXPECT_EQ(information.GetURICaption(), u"Caption");
    EXPECT_EQ(information.GetOriginalCasingURI(), u"File:///A");

    // The copy is taken while the rights are filled in, so it has to carry them along with the
    // plain fields.
    const Tolvan::DocumentInformation copy = information;
    EXPECT_TRUE(copy.GetSecurityAccess() == access);

    // Setting empty rights or empty strings must bring the fields back to what a new object
    // reports, not leave the earlier values in place.
    information.SetSecurityAccess(SecurityAccess());
    EXPECT_TRUE(information.GetSecurityAccess() == SecurityAccess());
    information.SetETag("");
    information.SetURICaption(u"");
    information.SetOriginalCasingURI(u"");
    EXPECT_TRUE(information.GetETag().empty());
    EXPECT_TRUE(information.GetURICaption().empty());
    EXPECT_TRUE(information.GetOriginalCasingURI().empty());
    // Hands the getter's result straight back to the setter, which must cope with an argument that
    // may be its own stored value.
    information.SetSecurityAccess(information.GetSecurityAccess());
    EXPECT_TRUE(information.GetSecurityAccess() == SecurityAccess());
}

} // namespace SecurityAccessTests
