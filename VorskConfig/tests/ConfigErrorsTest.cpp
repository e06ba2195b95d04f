// The configuration errors: catalogue, texts, copies and the family tree.

#include "VorskTestSupport.h"

#include <VorskConfig/VorskConfigException.h>
#include <VorskConfig/VorskConfigMessageIds.h>
#include <VorskConfig/VorskXMLConfig.h>

#include <VorskXML/VorskXMLRangeRules.h>

#include <VorskBase/VorskMessages.h>

#include <gtest/gtest.h>

#include <memory>

namespace ConfigErrorsTests {

using namespace VorskConfig;
using namespace std::string_literals;
using Vorsk::Testing::Utf8;
using Section = XMLConfig::Section;

// The position in the array is the message id, so its order has to follow the catalogue.
TEST(ConfigErrors, Catalogue)
{
    using Vorsk::VorskMessages;
    const std::string module = ConfigMessages::MODULE;
    EXPECT_EQ(module, "VORSKCONFIG");
    const char* expected[] = {
        "The current version (%1) of the configuration is different from the default settings (%2).",
        "The specified value %1 is out of range or invalid.",
        "The specified %1 %2 contains an invalid character or has an invalid length.",
    };
    for (int id = 0; id < 3; ++id) {
        EXPECT_EQ(Utf8(VorskMessages::ReadMessage(module, id)), expected[id]);
        // Asking for Spanish is expected to give the same texts as the default language.
        EXPECT_EQ(Utf8(VorskMessages::ReadMessage(module, id, VorskMessages::SPANISH)), expected[id]);
    }
}

TEST(ConfigErrors, PathTexts)
{
    const Vorsk::SmartPtr<Section> root(new Section(u"X", u"Config", u"/", u"/X/"));
    const auto s = root->CreateSection(u"S", u"");
    s->CreateValue(u"v", u"1"s);
    // Returns the error's text, or a marker that equals none of the expected paths when nothing
    // was thrown. Exceptions from outside the XMLConfigException family escape and fail the test.
    auto textOf = [](auto&& call) {
        try {
            call();
        } catch (const XMLConfig::XMLConfigException& error) {
            return Utf8(error.What());
        }
        return std::string("no exception");
    };
    // Whichever operation fails, the text is the full path of the missing item: the section's path
    // "/X/S/" followed by the name asked for.
    EXPECT_EQ(textOf([&] { s->GetValue(u"w"); }), "/X/S/w");
    EXPECT_EQ(textOf([&] { s->GetConstValue(u"w"); }), "/X/S/w");
    EXPECT_EQ(textOf([&] { s->RemoveValue(u"w"); }), "/X/S/w");
    EXPECT_EQ(textOf([&] { s->GetSection(u"T"); }), "/X/S/T");
    EXPECT_EQ(textOf([&] { s->GetConstSection(u"T"); }), "/X/S/T");
    EXPECT_EQ(textOf([&] { s->RemoveSection(u"T"); }), "/X/S/T");
    // Here the item exists already, and the duplicate is the one named.
    EXPECT_EQ(textOf([&] { root->CreateSection(u"S", u""); }), "/X/S");
    s->CreateValue(u"n", u"abc"s);
    // A failed conversion adds the stored text after two colons, which tells it apart from a
    // failed lookup.
    EXPECT_EQ(textOf([&] { s->GetValue(u"n")->AsInt(); }), "/X/S/n::abc");

    // A lookup that went on into the default section names the last one searched.
    const Vorsk::SmartPtr<Section> defaults(new Section(u"D", u"D", u"/Defaults/", u""));
    s->DefaultSection(defaults);
    EXPECT_EQ(textOf([&] { s->GetConstValue(u"w"); }), "/Defaults/D/w");
}

TEST(ConfigErrors, RejectedValues)
{
    const Vorsk::SmartPtr<Section> root(new Section(u"X", u"Config", u"/", u""));
    const auto number = root->CreateValue(u"n", u"5"s);
    // The value already holds 5, which lies within the rule's bounds of 0 and 10; the assignment
    // of 11 goes past the upper one.
    number->ValidationRule(new VorskXML::XMLValidationRuleForInt(0, true, 10, true, {}));
    try {
        *number = 11;
        FAIL() << "accepted";
    } catch (const XMLConfig::InvalidValueException& error) {
        EXPECT_EQ(Utf8(error.What()), "The specified value 11 is out of range or invalid.");
        ASSERT_NE(error.GetMessageInfo().Get(), nullptr);
        EXPECT_STREQ(error.GetMessageInfo()->GetContextFile(), "VorskXMLConfigValue");
    }
    // A text assignment to a value with a numeric rule is refused as well, not only one that
    // starts from a number.
    EXPECT_THROW(*number = u"x", XMLConfig::InvalidValueException);
    const auto text = root->CreateValue(u"t", u"ab"s);
    text->ValidationRule(new VorskXML::XMLValidationRuleForString(1, 3, {}));
    try {
        *text = u"";
        FAIL() << "accepted";
    } catch (const XMLConfig::InvalidValueException& error) {
        // The rule's data type "string" fills %1 and the refused text fills %2. An empty parameter
        // is shown by a placeholder, so the message has no gap.
        EXPECT_EQ(error.What(), u"The specified string " + Vorsk::MessageInfo::EMPTY_PARAM_VALUE +
                                    u" contains an invalid character or has an invalid length.");
    }
    // The refused assignment threw before the text was replaced, so the old one is still there.
    EXPECT_EQ(Utf8(text->WSValue()), "ab");
}

TEST(ConfigErrors, CopiesAndFamilies)
{
    // The next checks go through a base class pointer: Copy must keep the concrete type and the
    // text, though the original has no message record to pass on.
    const XMLConfig::CannotFindValueException original(u"/X/v");
    const std::unique_ptr<Vorsk::BaseException> copy(original.Copy());
    ASSERT_NE(dynamic_cast<XMLConfig::CannotFindValueException*>(copy.get()), nullptr);
    EXPECT_EQ(Utf8(copy->What()), "/X/v");
    EXPECT_EQ(copy->GetMessageInfo().Get(), nullptr);
    try {
        // Throw has to raise the concrete type, or the handler below would not match and the
        // exception would leave the test.
        copy->Throw();
    } catch (const XMLConfig::CannotFindValueException& thrown) {
        EXPECT_EQ(Utf8(thrown.What()), "/X/v");
    }

    const XMLConfig::InvalidValueException withRecord(Vorsk::MakeMessage(
        ConfigMessages::MODULE, ConfigMessages::VALUE_OUT_OF_RANGE, "VorskXMLConfigValue", 1, u"7"));
    // Copy construction drops the message record, whereas the assignment below shares the same
    // record with its source.
    EXPECT_EQ(XMLConfig::InvalidValueException(withRecord).GetMessageInfo().Get(), nullptr);
    XMLConfig::XMLConfigException assigned;
    assigned = withRecord;
    EXPECT_EQ(assigned.GetMessageInfo().Get(), withRecord.GetMessageInfo().Get());

    // ConfigException does not catch the XML configuration's errors.
    bool caughtByConfig = false;
    bool caughtByBase = false;
    try {
        // Two nested blocks show which handler matches: the inner one is passed over, and the
        // error reaches the handler for the common base.
        try {
            throw XMLConfig::InvalidValueException(u"x");
        } catch (const ConfigException&) {
            caughtByConfig = true;
        }
    } catch (const Vorsk::Exception&) {
        caughtByBase = true;
    }
    EXPECT_FALSE(caughtByConfig);
    EXPECT_TRUE(caughtByBase);
    // ConfigException belongs to the same base, so a handler for Vorsk::Exception catches both
    // families.
    EXPECT_THROW(throw ConfigException(u"root"), Vorsk::Exception);
}

} // namespace ConfigErrorsTests
