// Typed property copies and named property names.

#include <VorskMAPI/VorskMAPIProperty.h>

#include <PlatformMAPI/MAPIFunctions.h>

#include <VorskFile/VorskStaticMemoryBuffer.h>

#include <gtest/gtest.h>

#include <cstring>

namespace VorskMAPIPropertyTests {

using namespace VorskMAPI;

TEST(PropertyTest, TypesByTag)
{
    const struct {
        std::uint32_t type;
        Property::PropertyType expected;
    } cases[] = {
        {Platform::PT_I2, Property::TypeShort},       {Platform::PT_MV_I2, Property::TypeShort},
        {Platform::PT_LONG, Property::TypeLong},      {Platform::PT_MV_LONG, Property::TypeLong},
        {Platform::PT_R4, Property::TypeFloat},       {Platform::PT_DOUBLE, Property::TypeDouble},
        {Platform::PT_BOOLEAN, Property::TypeBoolean}, {Platform::PT_MV_BOOLEAN, Property::TypeNone},
        {Platform::PT_APPTIME, Property::TypeApptime}, {Platform::PT_SYSTIME, Property::TypeSystime},
        {Platform::PT_STRING8, Property::TypeString},  {Platform::PT_MV_BINARY, Property::TypeBinary},
        {Platform::PT_UNICODE, Property::TypeWString}, {Platform::PT_I8, Property::TypeLongLong},
        {Platform::PT_ERROR, Property::TypeNone},      {Platform::PT_CURRENCY, Property::TypeNone},
        {Platform::PT_OBJECT, Property::TypeNone},     {Platform::PT_CLSID, Property::TypeNone},
    };
    for (const auto& each : cases)
        EXPECT_EQ(Property::Type(Platform::PROP_TAG(each.type, 0x1234)), each.expected) << std::hex << each.type;
    const Property plain(0x0037000A);
    EXPECT_EQ(plain.ID(), 0x0037u);
    EXPECT_EQ(Property::ID(0x8027u), 0u);
}

TEST(PropertyTest, PlainPropertyForUnclassifiedValues)
{
    Platform::SPropValue value{};
    value.ulPropTag = Platform::PROP_TAG(Platform::PT_MV_BOOLEAN, 0x4000);
    const PropertyPtr made = MakeProperty(value);
    EXPECT_EQ(made->Type(), Property::TypeNone);
    EXPECT_EQ(typeid(*made), typeid(Property));
    value.ulPropTag = Platform::PROP_TAG(Platform::PT_ERROR, 0x0037);
    EXPECT_EQ(typeid(*MakeProperty(value)), typeid(Property));
}

TEST(PropertyTest, MultiValuedLongKeepsOrder)
{
    std::int32_t numbers[] = {7, -3, 42};
    Platform::SPropValue value{};
    value.ulPropTag = Platform::PROP_TAG(Platform::PT_MV_LONG, 0x8001);
    value.Value.MVl = {3, numbers};
    const PropertyPtr made = MakeProperty(value);
    const auto& longs = dynamic_cast<const PropertyLong&>(*made);
    ASSERT_EQ(longs.Size(), 3u);
    EXPECT_EQ(longs.Value(0), 7);
    EXPECT_EQ(longs.Value(1), -3);
    EXPECT_EQ(longs.Value(2), 42);

    char16_t first[] = u"one";
    char16_t second[] = u"two";
    char16_t* texts[] = {first, second};
    value.ulPropTag = Platform::PROP_TAG(Platform::PT_MV_UNICODE, 0x8002);
    value.Value.MVszW = {2, texts};
    const PropertyWString words(value);
    ASSERT_EQ(words.Size(), 2u);
    EXPECT_EQ(words.Value(1), u"two");

    value.ulPropTag = Platform::PROP_TAG(Platform::PT_BOOLEAN, 0x8003);
    value.Value.b = 1;
    const PropertyBoolean flag(value);
    EXPECT_EQ(flag.Size(), 1u);
    EXPECT_EQ(flag.Value(0), 1);
}

TEST(PropertyTest, BinaryOutlivesThePlatformValue)
{
    void* block = nullptr;
    ASSERT_EQ(MAPIAllocateBuffer(sizeof(Platform::SPropValue), &block), Platform::S_OK);
    auto* value = static_cast<Platform::SPropValue*>(block);
    value->ulPropTag = Platform::PROP_TAG(Platform::PT_BINARY, 0x0FF9);
    void* bytes = nullptr;
    ASSERT_EQ(MAPIAllocateMore(4, block, &bytes), Platform::S_OK);
    std::memcpy(bytes, "\x01\x02\x03\x04", 4);
    value->Value.bin = {4, static_cast<std::uint8_t*>(bytes)};
    const PropertyBinary binary(*value);
    MAPIFreeBuffer(block);
    ASSERT_EQ(binary.Size(), 1u);
    std::string read;
    binary.Value(0)->Copy(read, 100);
    EXPECT_EQ(read, std::string("\x01\x02\x03\x04", 4));
}

TEST(NamedPropertyTest, KindsAndNames)
{
    const Platform::GUID set = {0x00062003, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    Platform::MAPINAMEID name{};
    name.lpguid = const_cast<Platform::GUID*>(&set);
    name.ulKind = Platform::MNID_ID;
    name.Kind.lID = 0x8105;
    const NamedPropertyInteger integer(name);
    EXPECT_EQ(integer.GetPropertyType(), NamedProperty::NameInteger);
    EXPECT_EQ(integer.GetPropertyName(), 0x8105u);
    EXPECT_TRUE(integer.GetPropertySet() == set);
    char16_t text[] = u"Keywords";
    name.ulKind = Platform::MNID_STRING;
    name.Kind.lpwstrName = text;
    const NamedPropertyString named(name);
    EXPECT_EQ(named.GetPropertyType(), NamedProperty::NameString);
    EXPECT_EQ(named.GetPropertyName(), u"Keywords");
    EXPECT_EQ(NamedProperty(&set, 2).GetPropertyType(), NamedProperty::NameNone);
    EXPECT_TRUE(NamedProperty(nullptr, 0).GetPropertySet() == Platform::GUID{});
}

} // namespace VorskMAPIPropertyTests
