/*
 * Checks that content type names and identifiers lead to each other and that the name map is
 * walked in sorted order.
 */
#include <VorskNetworkHelper/VorskContentType.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using VorskNetwork::ContentType;

TEST(ContentType, NamesAndIdentifiers)
{
    EXPECT_EQ(ContentType::ContentTypeID("Text/HTML"), ContentType::TEXT_HTML);
    // The lookup ignores case but wants the bare type: a parameter after it makes the name
    // unknown.
    EXPECT_EQ(ContentType::ContentTypeID("text/html; charset=utf-8"), ContentType::UNKNOWN);
    EXPECT_EQ(ContentType::ContentTypeID(""), ContentType::UNKNOWN);
    EXPECT_EQ(ContentType::ContentTypeName(ContentType::APPLICATION_OCTET_STREAM), "application/octet-stream");
    EXPECT_EQ(ContentType::ContentTypeName(ContentType::UNKNOWN), "");
    EXPECT_EQ(ContentType::ContentTypeName(static_cast<ContentType::CONTENT_TYPE>(14)), "");
    // The round trip would fail if two identifiers shared one name.
    for (const auto& [id, name] : ContentType::GetContentTypeIDMap())
        EXPECT_EQ(ContentType::ContentTypeID(*name), id) << *name;
}

TEST(ContentType, NameMapWalksInByteOrder)
{
    std::vector<std::string> names;
    for (const auto& [name, id] : ContentType::GetContentTypeNameMap())
        names.push_back(*name);
    ASSERT_EQ(names.size(), 15u);
    // The empty name belongs to UNKNOWN and is one of the 15 entries.
    EXPECT_EQ(names.front(), "");
    EXPECT_EQ(names[1], "application/msword");
    EXPECT_EQ(names.back(), "video/quicktime");
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(ContentType::GetContentTypeIDMap().size(), 15u);
}

} // namespace
