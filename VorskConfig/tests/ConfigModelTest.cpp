// The configuration model: reading values and definitions documents,
// lookups by path, default sections and default instances.

#include "ConfigTestSupport.h"

#include <gtest/gtest.h>

namespace ConfigModelTests {

using namespace VorskConfig;
using VorskConfigTesting::TestConfig;
using VorskConfigTesting::Tree;
using Vorsk::Testing::Utf8;
using SectionPtr = XMLConfig::SectionPtr;
using ValuePtr = XMLConfig::ValuePtr;
using Names = std::vector<std::string>;

// Default instances stand last among their siblings: the elements after
// an instance element are read in instance syntax.
const std::string DEFINITIONS = R"(<Config Name="Main" version="2">
  <Logs help="logging">
    <Level default="3" type="int" minInclusive="0" maxInclusive="5" unit="level"/>
    <Folder default="/var/log/kyto" type="filePath"/>
    <Ratio default="0.5" type="float" maxInclusive="1"/>
  </Logs>
  <Source Sequence="true">
    <Address default="" type="string" maxLength="100"/>
    <Depth default="2" type="unsignedInt" minInclusive="1" maxInclusive="3000000000"/>
    <Paths>
      <Paths default="" type="filePath"/>
    </Paths>
  </Source>
  <Hosts>
    <Hosts type="hostname"/>
  </Hosts>
  <Group>
    <Item Sequence="true">
      <V type="int" default="1" maxInclusive="9"/>
      <List>
        <List type="int" maxInclusive="9"/>
      </List>
    </Item>
    <Item Instance="one">
      <V value="7"/>
      <List valuesequence="true"><List value="4"/><List value="5"/></List>
    </Item>
  </Group>
  <Source Instance="first">
    <Address value="file:///srv"/>
    <Depth value="5"/>
  </Source>
</Config>)";

const std::string VALUES = R"(<Config Name="Main" version="2" xmlns="urn:kyto" DefaultFile="defs.xml">
  <Logs><Level value=" 4 "/></Logs>
  <Source ID="web"><Address value="http://x"/><Paths valuesequence="true"><Paths value="/a"/><Paths value="/b"/></Paths></Source>
  <Hosts valuesequence="true"><Hosts value="a.example"/><Hosts value="b.example"/></Hosts>
</Config>)";

std::string TextAt(const XMLConfig& config, const std::u16string& path)
{
    return Utf8(config.GetConstValue(path)->WSValue());
}

Names ValueNames(const XMLConfig::Section& section)
{
    Names names;
    for (const auto& [name, value] : section.Values())
        names.push_back(Utf8(name));
    return names;
}

TEST(ConfigModel, ReadsBothDocuments)
{
    const TestConfig config(VALUES, DEFINITIONS);
    EXPECT_EQ(config.GetErrorLog(), u"");
    EXPECT_EQ(Utf8(config.GetVersion()), "2");
    EXPECT_EQ(Utf8(config.GetDefaultsVersion()), "2");
    EXPECT_EQ(Utf8(config.Root()->UniqueID()), "Main");
    EXPECT_EQ(TextAt(config, u"/Main/Logs/Level"), "4");
    EXPECT_EQ(TextAt(config, u"/Main/Logs/Folder"), "/var/log/kyto");
    EXPECT_EQ(TextAt(config, u"/Main/web/Address"), "http://x");
    EXPECT_EQ(TextAt(config, u"/Main/web/Depth"), "2");
    const SectionPtr web = config.GetSection(u"/Main/web/");
    EXPECT_EQ(Utf8(web->Type()), "Source");
    EXPECT_TRUE(web->IsSequence());
    EXPECT_EQ(Utf8(web->DefaultPath()), "/Main/Source/");
    EXPECT_EQ(Utf8(web->ExtendedAttributes().at(u"ID")), "web");
    // Rules and attributes reach the values.
    const ValuePtr level = config.GetValue(u"/Main/Logs/Level");
    ASSERT_FALSE(level->ValidationRule().IsNull());
    EXPECT_THROW(*level = std::int32_t{6}, XMLConfig::InvalidValueException);
    EXPECT_EQ(Utf8(level->ExtendedAttributes().at(u"unit")), "level");
    EXPECT_EQ(level->ExtendedAttributes().count(u"type"), 0U);
    // Value sequences: items named from 0, each with the rule of the value
    // named like its section.
    const SectionPtr hosts = config.GetSection(u"/Main/Hosts");
    EXPECT_EQ(ValueNames(*hosts), (Names{"0", "1"}));
    EXPECT_THROW(*hosts->GetValue(u"0") = u"not a host", XMLConfig::InvalidValueException);
    EXPECT_TRUE(config.GetSection(u"/Main/web/Paths")->IsValueSequence());
    // Everything read is committed.
    XMLConfig::ModificationList records;
    config.GetModifications(records);
    EXPECT_TRUE(records.empty());
}

TEST(ConfigModel, RootFoundInsideOtherElements)
{
    const TestConfig config(R"(<Outer><Skipped value="1"/><Config><A value="x"/></Config></Outer>)", "");
    EXPECT_EQ(Utf8(config.Root()->UniqueID()), "Config");
    EXPECT_EQ(TextAt(config, u"/Config/A"), "x");
    EXPECT_FALSE(config.ValueExists(u"/Config/Skipped", true));
    EXPECT_THROW(TestConfig("<Config><Inner><Config/></Inner></Config>", ""), XMLConfig::InvalidConfigException);
    try {
        TestConfig("<Config><Config/></Config>", "");
    } catch (const XMLConfig::InvalidConfigException& error) {
        EXPECT_TRUE(error.What().empty());
    }
    EXPECT_EQ(Utf8(TestConfig(R"(<Config ID="byid"/>)", "").Root()->UniqueID()), "byid");
}

TEST(ConfigModel, TextsAndValueSequences)
{
    std::string items;
    for (int i = 0; i < 12; ++i)
        items += "<L value=\"" + std::to_string(i) + "\"/>";
    const TestConfig config("<Config><V value=\" 5 \"/><N valuesequence=\"True\"><N value=\"1\"/></N>"
                            "<L valuesequence=\"true\">" + items + "<Other value=\"x\"/></L></Config>",
                            "");
    EXPECT_EQ(TextAt(config, u"/Config/V"), "5");
    EXPECT_FALSE(config.GetSection(u"/Config/N")->IsValueSequence());
    const SectionPtr list = config.GetSection(u"/Config/L");
    EXPECT_EQ(list->Values().size(), 13U);
    EXPECT_EQ(Utf8(list->Values().at(u"11")->WSValue()), "11");
    EXPECT_EQ(Utf8(list->Values().at(u"12")->WSValue()), "x");
    EXPECT_EQ(Utf8(config.GetErrorLog()), "Invalid valuesequence format for : /Config/L/Other\n");
}

TEST(ConfigModel, FacetsAndTheErrorLog)
{
    const std::string definitions = R"(<Config Name="D">
  <E default="a" type="string" enumeration=";a;;b;"/>
  <Odd default="x" type="strange"/>
  <NoType default="anything" type=""/>
  <Min default="0" type="int" minInclusive="abc"/>
  <BadEnum default="1" type="int" enumeration="1;x"/>
  <F type="float"/>
  <Empty default="" type="int"/>
  <Bad default="12" type="int" maxExclusive="10"/>
  <Big type="unsignedInt" minInclusive="3000000000"/>
</Config>)";
    const TestConfig config("", definitions);
    const auto rule = [&](const char16_t* name) {
        ValuePtr value;
        EXPECT_TRUE(config.FindValue(std::u16string(), std::u16string(u"/D/") + name, value,
                                     XMLConfig::SECTION_TYPE_DEFAULTS))
            << Utf8(name);
        return value ? value->ValidationRule() : XMLConfig::RulePtr();
    };
    auto info = [](const XMLConfig::RulePtr& r) {
        std::u16string text;
        r->GetRuleInfoString(text);
        return Utf8(text);
    };
    EXPECT_EQ(info(rule(u"E")), " type = \"string\" enumeration = \"a;b\"");
    EXPECT_TRUE(rule(u"Odd").IsNull());
    EXPECT_TRUE(rule(u"NoType").IsNull());
    EXPECT_EQ(info(rule(u"Min")), " type = \"int\" minInclusive = \"0\"");
    EXPECT_FALSE(config.ValueExists(u"/D/BadEnum", true));
    EXPECT_TRUE(rule(u"F")->IsDataValid(u"0"));
    EXPECT_TRUE(rule(u"F")->IsDataValid(u"-12.5"));
    EXPECT_TRUE(rule(u"Big")->IsDataValid(u"3000000001"));
    EXPECT_FALSE(rule(u"Big")->IsDataValid(u"2999999999"));
    EXPECT_EQ(Utf8(config.GetErrorLog()),
              "Invalid data type specified for : /D/Odd (DataType : strange)\n"
              "Invalid enumeration value for : /D/BadEnum x) (Criteria : type = \"int\")\n"
              "Invalid default value for : /D/Bad (Value : 12) (Criteria : type = \"int\" maxExclusive = \"10\")\n");
}

TEST(ConfigModel, ValueWithChildrenStopsTheRead)
{
    EXPECT_THROW(TestConfig("<Config><V value=\"1\"><Child/></V></Config>", ""),
                 XMLConfig::CannotFindSectionException);
    EXPECT_THROW(TestConfig("<Config><S/><S/></Config>", ""), XMLConfig::SectionAlreadyExistsException);
}

TEST(ConfigModel, Lookups)
{
    TestConfig config(VALUES, DEFINITIONS);
    SectionPtr found;
    EXPECT_FALSE(config.FindSection(u"Logs", u"/Main", found, XMLConfig::SECTION_TYPE_VALUES));
    EXPECT_TRUE(config.FindSection(u"Logs", u"/Main/", found, XMLConfig::SECTION_TYPE_VALUES));
    EXPECT_EQ(config.GetSection(u"/Main/Logs").Get(), config.GetSection(u"/Main/Logs/").Get());
    EXPECT_EQ(config.GetSection(u"/").Get(), config.Root().Get());
    EXPECT_FALSE(config.SectionExists(u"/Other/Logs"));
    // A section only the definitions hold.
    EXPECT_FALSE(config.SectionExists(u"/Main/Group"));
    EXPECT_THROW(config.GetSection(u"/Main/Group"), XMLConfig::CannotFindSectionException);
    EXPECT_EQ(config.GetConstSection(u"/Main/Group").Get(), config.DefaultsRoot()->GetSection(u"Group").Get());
    try {
        config.GetSection(u"/Main/None/");
    } catch (const XMLConfig::CannotFindSectionException& error) {
        EXPECT_EQ(Utf8(error.What()), "/Main/None/");
    }
    // A value only the definitions declare: read as the definition, or made.
    EXPECT_EQ(TextAt(config, u"/Main/Logs/Ratio"), "0.5");
    EXPECT_TRUE(config.ValueExists(u"/Main/Logs/Ratio", false));
    EXPECT_FALSE(config.ValueExists(u"/Main/Nope", true));
    EXPECT_THROW(config.GetConstValue(u"/Main/Nope"), XMLConfig::CannotFindValueException);
    EXPECT_THROW(config.GetValue(u"/Main/Group/Nope"), XMLConfig::CannotFindValueException);
}

TEST(ConfigModel, ValueMadeFromItsDefinition)
{
    // A values section that does not inherit: GetConstValue answers the
    // definition, GetValue makes the value with the definition's text, rule
    // and attributes, recording its creation.
    TestConfig config(VALUES, DEFINITIONS);
    const SectionPtr logs = config.GetSection(u"/Main/Logs");
    logs->DefaultSection(XMLConfig::ConstSectionPtr());
    EXPECT_FALSE(config.ValueExists(u"/Main/Logs/Folder", false));
    EXPECT_TRUE(config.ValueExists(u"/Main/Logs/Folder", true));
    const XMLConfig::ConstValuePtr definition = config.GetConstValue(u"/Main/Logs/Folder");
    EXPECT_EQ(definition.Get(), config.DefaultsRoot()->GetSection(u"Logs")->Values().at(u"Folder").Get());
    const ValuePtr made = config.GetValue(u"/Main/Logs/Folder");
    EXPECT_EQ(made->Owner(), logs.Get());
    EXPECT_EQ(Utf8(made->WSValue()), "/var/log/kyto");
    EXPECT_EQ(made->ValidationRule().Get(), definition->ValidationRule().Get());
    ASSERT_EQ(logs->Modifications().size(), 1U);
    EXPECT_EQ(logs->Modifications().front().Type, XMLConfig::VALUE_CREATED);
}

TEST(ConfigModel, NamesAndAccessedFlags)
{
    EXPECT_FALSE(XMLConfig::ValidateName(u""));
    for (const char16_t* bad : {u"a\\b", u"a/b", u"a:b", u"a;b"})
        EXPECT_FALSE(XMLConfig::ValidateName(bad)) << Utf8(bad);
    EXPECT_TRUE(XMLConfig::ValidateName(u"with blank"));

    TestConfig config(VALUES, DEFINITIONS);
    config.GetConstValue(u"/Main/Logs/Level")->AsInt();
    config.GetConstValue(u"/Main/Hosts/0")->AsWString();
    const auto definition = config.DefaultsRoot()->GetSection(u"Logs")->GetConstValue(u"Folder");
    definition->AsWString();
    config.ResetAccessedFlags();
    EXPECT_FALSE(config.GetSection(u"/Main/Logs")->Values().at(u"Level")->Accessed());
    EXPECT_FALSE(config.GetSection(u"/Main/Hosts")->Values().at(u"0")->Accessed());
    EXPECT_TRUE(definition->Accessed());
}

TEST(ConfigModel, DefaultInstances)
{
    const TestConfig config(VALUES, DEFINITIONS);
    // The instance registered at the root's level.
    const XMLConfig::ConstSectionPtr holder = config.GetConstInstancesSection(u"/Main/");
    ASSERT_EQ(holder->Subsections().size(), 1U);
    const SectionPtr first = holder->Subsections().at(u"first");
    EXPECT_EQ(Utf8(first->Type()), "Source");
    EXPECT_TRUE(first->IsSequence());
    EXPECT_EQ(Utf8(first->Values().at(u"Address")->WSValue()), "file:///srv");
    // Its values carry the template's rules.
    ASSERT_FALSE(first->Values().at(u"Depth")->ValidationRule().IsNull());
    EXPECT_FALSE(first->Values().at(u"Depth")->ValidationRule()->IsDataValid(u"0"));
    // Items of a value sequence inside an instance are named from 1.
    const XMLConfig::ConstSectionPtr groupInstances = config.GetConstInstancesSection(u"/Main/Group/");
    const SectionPtr list = groupInstances->Subsections().at(u"one")->GetSection(u"List");
    EXPECT_EQ(ValueNames(*list), (Names{"1", "2"}));
    ASSERT_FALSE(list->Values().at(u"1")->ValidationRule().IsNull());

    // The defaults of an ordinary definition: a new section of its own.
    const XMLConfig::ConstSectionPtr logs = config.GetConstInstancesSection(u"/Main/Logs/");
    EXPECT_EQ(Utf8(logs->DefaultPath()), "/Main/Logs/");
    EXPECT_EQ(ValueNames(*logs), (Names{"Folder", "Level", "Ratio"}));
    EXPECT_EQ(Utf8(logs->Values().at(u"Level")->WSValue()), "3");
    *logs->Values().at(u"Level") = u"1";
    EXPECT_EQ(TextAt(config, u"/Main/Logs/Level"), "4");
    EXPECT_EQ(Utf8(config.DefaultsRoot()->GetSection(u"Logs")->GetConstValue(u"Level")->WSValue()), "3");
    EXPECT_THROW(config.GetConstInstancesSection(u"/Main/None/"), XMLConfig::CannotFindSectionException);
}

TEST(ConfigModel, DefaultInstancesReachNewSections)
{
    TestConfig config(VALUES, DEFINITIONS);
    const SectionPtr group = config.Root()->CreateSection(u"Group", u"");
    ASSERT_TRUE(group->SectionExists(u"one"));
    const SectionPtr one = group->GetSection(u"one");
    EXPECT_EQ(Utf8(one->Type()), "Item");
    EXPECT_EQ(Utf8(one->GetConstValue(u"V")->WSValue()), "7");
    // Made from a default instance, and still checked.
    EXPECT_THROW(*one->GetValue(u"V") = u"x", XMLConfig::InvalidValueException);
    EXPECT_THROW(*one->GetValue(u"V") = std::int32_t{10}, XMLConfig::InvalidValueException);
    *one->GetValue(u"V") = std::int32_t{8};
    EXPECT_EQ(ValueNames(*one->GetSection(u"List")), (Names{"1", "2"}));
    EXPECT_THROW(*one->GetSection(u"List")->GetValue(u"1") = u"12", XMLConfig::InvalidValueException);
    // A new instance of the sequence inherits from the template.
    const SectionPtr two = group->CreateSection(u"two", u"Item");
    EXPECT_EQ(Utf8(two->GetConstValue(u"V")->WSValue()), "1");
}

TEST(ConfigModel, InstanceWithoutTemplate)
{
    EXPECT_THROW(TestConfig("", "<Config><Lonely Instance=\"x\"/></Config>"), XMLConfig::InvalidConfigException);
    EXPECT_THROW(TestConfig("", "<Config><T Sequence=\"1\"/><T Instance=\"a\"/><T Instance=\"a\"/></Config>"),
                 XMLConfig::SectionAlreadyExistsException);
}

TEST(ConfigModel, StoredValuesAreChecked)
{
    try {
        TestConfig("<Config Name=\"Main\"><Logs><Level value=\"abc\"/></Logs></Config>", DEFINITIONS);
        FAIL() << "accepted";
    } catch (const XMLConfig::InvalidValueException& error) {
        EXPECT_EQ(Utf8(error.What()), "/Main/Logs/Level (Value : abc)  (Criteria : type = \"int\" minInclusive = "
                                      "\"0\" maxInclusive = \"5\")");
    }
}

TEST(ConfigModel, EmptyDefaultPathKeepsNoDefaults)
{
    TestConfig config(VALUES, DEFINITIONS);
    const SectionPtr logs = config.GetSection(u"/Main/Logs");
    EXPECT_FALSE(logs->DefaultSection().IsNull());
    // A section made with no definition path below a section without one.
    const SectionPtr loose(new XMLConfig::Section(u"L", u"L", u"/", u""));
    loose->CreateSection(u"Logs", u"");
    EXPECT_TRUE(loose->GetSection(u"Logs")->DefaultSection().IsNull());
}

TEST(ConfigModel, RootNamesThatDiffer)
{
    // The values document names its root otherwise: its tree moves under
    // the definitions' name, and the definitions apply.
    const TestConfig config("<Config Name=\"Old\"><Logs><Level value=\"2\"/></Logs></Config>", DEFINITIONS);
    EXPECT_EQ(Utf8(config.Root()->UniqueID()), "Main");
    const SectionPtr logs = config.GetSection(u"/Main/Logs");
    EXPECT_EQ(Utf8(logs->Path()), "/Main/");
    EXPECT_EQ(Utf8(logs->DefaultPath()), "/Main/Logs/");
    EXPECT_EQ(Utf8(logs->Values().at(u"Level")->Path()), "/Main/Logs/");
    EXPECT_FALSE(logs->DefaultSection().IsNull());
    EXPECT_EQ(TextAt(config, u"/Main/Logs/Folder"), "/var/log/kyto");
    EXPECT_THROW(*config.GetValue(u"/Main/Logs/Level") = std::int32_t{9}, XMLConfig::InvalidValueException);
}

TEST(ConfigModel, FromADOMTree)
{
    const auto tree = Tree(VALUES);
    const XMLConfig fromTree(*tree);
    EXPECT_EQ(TextAt(fromTree, u"/Main/Logs/Level"), "4");
    const XMLConfig fromNode(*tree->Root());
    EXPECT_EQ(Utf8(fromNode.GetSection(u"/Main/web")->Type()), "Source");
    XMLConfig::ModificationList records;
    fromTree.GetModifications(records);
    EXPECT_TRUE(records.empty());

    XMLConfig cleared(*tree);
    cleared.Clear();
    EXPECT_TRUE(cleared.Empty());
    EXPECT_EQ(Utf8(cleared.Root()->UniqueID()), "Main");
}

} // namespace ConfigModelTests
