// The binary form of a configuration section.

#include "VorskTestSupport.h"

#include <VorskConfig/VorskXMLConfig.h>
#include <VorskConfig/VorskXMLConfigStream.h>

#include <VorskXML/VorskXMLFormatRules.h>
#include <VorskXML/VorskXMLRangeRules.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

namespace ConfigSectionStreamTests {

using namespace VorskConfig;
using namespace std::string_literals;
using Vorsk::Testing::Encode;
using Vorsk::Testing::Utf8;
using Section = XMLConfig::Section;
using SectionPtr = XMLConfig::SectionPtr;

std::string Write(const Section& section)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << section;
    return buffer.Bytes();
}

SectionPtr Read(const std::string& bytes)
{
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    SectionPtr section(new Section);
    stream >> *section;
    EXPECT_TRUE(buffer.EndOfFile());
    return section;
}

// An instance "7" of Source with two subsections, an own value with a
// rule and an inherited value without one.
struct Sample {
    SectionPtr defaults{new Section(u"Source", u"Source", u"/X/", u"")};
    SectionPtr section{new Section(u"7", u"Source", u"/X/", u"/X/Source/")};
    Sample()
    {
        defaults->CreateValue(u"d", u"x"s);
        section->DefaultSection(defaults);
        section->CreateSection(u"b", u"B");
        section->CreateSection(u"a", u"");
        section->CreateValue(u"n", u"1"s)->ValidationRule(new VorskXML::XMLValidationRuleForInt(0, true, 9, true, {}));
    }
};

TEST(ConfigSectionStream, SampleByteForByte)
{
    const Sample sample;
    ASSERT_EQ(sample.section->InternalID(), 3U);
    const std::string bytes = Write(*sample.section);
    std::string expected = Encode(true) + Encode(false) + Encode(u"7"s) + Encode(u"/X/"s) + Encode(u"/X/Source/"s) +
                           Encode(u"Source"s) + Encode(std::uint32_t{3}) + Encode(std::uint32_t{2}) + Encode(u"a"s) +
                           Encode(u"a"s) + Encode(u"b"s) + Encode(u"B"s) + Encode(std::uint32_t{2}) + Encode(u"d"s) +
                           Encode(u"x"s) + Encode(false) + Encode(u"n"s) + Encode(u"1"s) + Encode(true);
    expected += Encode(u"int"s) + Encode(std::int32_t{0}) + Encode(true) + Encode(std::int32_t{9}) + Encode(true) +
                Encode(std::uint32_t{0});
    EXPECT_EQ(Vorsk::Testing::Hex(bytes), Vorsk::Testing::Hex(expected));
    // The first bytes, literally: the flags, then "7" as a one-unit string.
    EXPECT_EQ(Vorsk::Testing::Hex(bytes.substr(0, 6)), "01 00 01 00 37 00");
    // Writing marked the values it read.
    EXPECT_TRUE(sample.defaults->Values().at(u"d")->Accessed());
}

TEST(ConfigSectionStream, ReadBack)
{
    const Sample sample;
    const SectionPtr read = Read(Write(*sample.section));
    EXPECT_EQ(Utf8(read->UniqueID()), "7");
    EXPECT_EQ(Utf8(read->Type()), "Source");
    EXPECT_EQ(Utf8(read->Path()), "/X/");
    EXPECT_EQ(Utf8(read->DefaultPath()), "/X/Source/");
    EXPECT_TRUE(read->IsSequence());
    EXPECT_FALSE(read->IsValueSequence());
    // InternalID plus two subsections and two values.
    EXPECT_EQ(read->InternalID(), 3U + 2U + 2U);
    EXPECT_EQ(read->Modifications().size(), 2U);
    EXPECT_EQ(read->Modifications().front().Type, XMLConfig::SECTION_CREATED);
    // The inherited value is its own now, and there is no default section.
    EXPECT_TRUE(read->DefaultSection().IsNull());
    ASSERT_EQ(read->Values().size(), 2U);
    EXPECT_EQ(Utf8(read->Values().at(u"d")->WSValue()), "x");
    const auto& rule = read->Values().at(u"n")->ValidationRule();
    ASSERT_FALSE(rule.IsNull());
    EXPECT_FALSE(rule->IsDataValid(u"10"));
    EXPECT_TRUE(read->Values().at(u"d")->ValidationRule().IsNull());
    // Subsections come back empty, typed and as sequence instances.
    const SectionPtr b = read->GetSection(u"b");
    EXPECT_EQ(Utf8(b->Type()), "B");
    EXPECT_TRUE(b->IsSequence());
    EXPECT_TRUE(read->GetSection(u"a")->IsSequence());
    EXPECT_TRUE(b->Values().empty());
    EXPECT_EQ(Utf8(b->DefaultPath()), "/X/Source/B/");
    read->CommitModifications();
    EXPECT_TRUE(read->Modifications().empty());
}

TEST(ConfigSectionStream, EverySerializedRuleReadsBack)
{
    SectionPtr section(new Section(u"S", u"S", u"/", u""));
    const XMLConfig::RulePtr rules[] = {
        new VorskXML::XMLValidationRuleForString(1, 5, {u"a", u"bc"}),
        new VorskXML::XMLValidationRuleForUInt(1, false, 4000000000U, true, {}),
        new VorskXML::XMLValidationRuleForFloat(-1.5, true, 2.5, false, {u"0.5"}),
        new VorskXML::XMLValidationRuleForBoolean,
        new VorskXML::XMLValidationRuleForDateTime,
        new VorskXML::XMLValidationRuleForFilePath,
        new VorskXML::XMLValidationRuleForURI,
        new VorskXML::XMLValidationRuleForHostname(0),
        new VorskXML::XMLValidationRuleCustom(u"[a-z]+"),
    };
    int index = 0;
    for (const auto& rule : rules)
        section->CreateValue(u"v" + std::u16string(1, static_cast<char16_t>(u'0' + index++)), u""s)->ValidationRule(rule);
    const SectionPtr read = Read(Write(*section));
    for (const auto& [name, value] : section->Values()) {
        const auto& copy = read->Values().at(name)->ValidationRule();
        ASSERT_FALSE(copy.IsNull()) << Utf8(name);
        std::u16string original;
        std::u16string again;
        value->ValidationRule()->GetRuleInfoString(original);
        copy->GetRuleInfoString(again);
        EXPECT_EQ(again, original);
        EXPECT_EQ(copy->DataType(), value->ValidationRule()->DataType());
    }
}

TEST(ConfigSectionStream, LongTextsTakeTheLongCount)
{
    SectionPtr section(new Section(u"S", u"S", u"/", u""));
    const std::u16string longText(70000, u'z');
    section->CreateValue(u"long", longText);
    const std::string bytes = Write(*section);
    const std::string marker = Encode(u"long"s);
    const std::size_t at = bytes.find(marker) + marker.size();
    EXPECT_EQ(Vorsk::Testing::Hex(bytes.substr(at, 6)), "FF FF 70 11 01 00");
    EXPECT_EQ(Read(bytes)->Values().at(u"long")->WSValue(), longText);
}

TEST(ConfigSectionStream, BadStreams)
{
    const Sample sample;
    const std::string bytes = Write(*sample.section);
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        Vorsk::ByteStreamBuf buffer(bytes.substr(0, size));
        Vorsk::BinaryStream stream(buffer);
        Section section;
        EXPECT_THROW(stream >> section, Vorsk::BinaryStreamGetEOFException) << size;
    }

    // A rule type the reader does not know: named, and nothing after it read.
    SectionPtr section(new Section(u"S", u"S", u"/", u""));
    section->CreateValue(u"v", u"1"s);
    std::string unknown = Write(*section);
    unknown.back() = 1; // the rule flag
    unknown += Encode(u"Int"s) + "trailing";
    Vorsk::ByteStreamBuf buffer(unknown);
    Vorsk::BinaryStream stream(buffer);
    SectionPtr target(new Section);
    try {
        stream >> *target;
        FAIL() << "accepted";
    } catch (const XMLConfig::InvalidConfigException& error) {
        EXPECT_NE(Utf8(error.What()).find("Int"), std::string::npos);
    }
    EXPECT_EQ(buffer.TellG(), unknown.size() - 8);

    // A count far beyond the data reserves nothing.
    std::string huge = Encode(false) + Encode(false) + Encode(u""s) + Encode(u""s) + Encode(u""s) + Encode(u""s) +
                       Encode(std::uint32_t{0}) + Encode(std::uint32_t{0xFFFFFFFF});
    Vorsk::ByteStreamBuf hugeBuffer(huge);
    Vorsk::BinaryStream hugeStream(hugeBuffer);
    Section empty;
    EXPECT_THROW(hugeStream >> empty, Vorsk::BinaryStreamGetEOFException);

    // A subsection ID the section already holds.
    const std::string twice = Write(*sample.section);
    SectionPtr holder(new Section);
    holder->CreateSection(u"a", u"");
    Vorsk::ByteStreamBuf twiceBuffer(twice);
    Vorsk::BinaryStream twiceStream(twiceBuffer);
    EXPECT_THROW(twiceStream >> *holder, XMLConfig::SectionAlreadyExistsException);
}

} // namespace ConfigSectionStreamTests
