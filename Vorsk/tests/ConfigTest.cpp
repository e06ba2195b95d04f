/*
 * Checks the configuration container: named sections of text values, defaults chosen by pattern,
 * copying, merging and the binary stream form. LoadedConfig exposes three tables that the tests
 * compare: the current sections, the defaults, and the original sections recorded at load time.
 * Defaults are copied into a section when it is created or when defaults are loaded, while merging
 * takes the difference between original and current sections as the edits to apply. Section and
 * value handles hold names, not entries, so they can outlive what they refer to. Reads set
 * accessed flags, so the order of checks matters.
 */
#include <VorskCore/VorskConfig.h>
#include <VorskCore/VorskRegularExpression.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Vorsk;
using namespace Vorsk::Testing;

using Sections = Config::SectionTable;
using Values = Config::ValueTable;

// A configuration loaded the way a store-backed one is: sections, then
// defaults, then the original sections recorded.
class LoadedConfig : public Config {
public:
    LoadedConfig() = default;
    LoadedConfig(const Sections& sections, const Sections& defaults = {})
    {
        // The defaults must be filled in before the snapshot is taken. Otherwise a value that came
        // from a default would be present in the current sections but not in the original ones,
        // and a merge would take it for an addition.
        m_Sections = sections;
        LoadDefault(defaults);
        m_OriginalSections = m_Sections;
    }
    using Config::Config;
    // Inheriting constructors does not bring in the base's copy constructor, so copying from a
    // plain Config needs this one.
    explicit LoadedConfig(const Config& other) : Config(other) {}
    using Config::FindDefaults;
    using Config::LoadDefault;

    // Defaults without filling the sections, as a stream may hold them.
    void SetDefaults(const Sections& defaults) { m_Defaults = defaults; }

    const Sections& Current() const { return m_Sections; }
    const Sections& Defaults() const { return m_Defaults; }
    const Sections& Original() const { return m_OriginalSections; }
};

// The entries start with their flags cleared. Names follow the table's case-insensitive order, and
// emplace keeps the first of two equal names.
Values MakeValues(std::initializer_list<std::pair<const char16_t*, const char16_t*>> values)
{
    Values table;
    for (const auto& [name, text] : values)
        table.emplace(name, Config::ValueEntry{text, false});
    return table;
}

std::vector<std::u16string> SectionNames(const Config& config, const std::u16string& prefix = u"")
{
    // The vector starts with an entry that belongs to no configuration, so a comparison fails if
    // enumeration appends to its output instead of replacing it.
    std::vector<std::u16string> names{u"stale"};
    config.EnumSections(names, prefix);
    return names;
}

// Texts of a section, for comparisons that ignore the flags.
std::vector<std::pair<std::u16string, std::u16string>> Texts(const Values& values)
{
    std::vector<std::pair<std::u16string, std::u16string>> texts;
    for (const auto& [name, entry] : values)
        texts.emplace_back(name, entry.text);
    return texts;
}

// Looks at the entries directly, because reading a value through a handle would set the flag being
// tested.
bool AnyAccessed(const Sections& sections)
{
    for (const auto& [name, values] : sections)
        for (const auto& [valueName, entry] : values)
            if (entry.accessed)
                return true;
    return false;
}

TEST(Config, SectionNamesIgnoreCaseAndKeepTheirSpelling)
{
    Config config;
    EXPECT_TRUE(config.Empty());
    config.CreateSection(u"Net");
    EXPECT_TRUE(config.SectionExists(u"NET"));
    EXPECT_FALSE(config.Empty());
    try {
        config.CreateSection(u"net");
        FAIL() << "created twice";
    } catch (const Config::SectionAlreadyExistsException& error) {
        EXPECT_EQ(error.What(), u"The section net already exists.");
    }
    EXPECT_EQ(SectionNames(config), std::vector<std::u16string>{u"Net"});
    // A handle reports the spelling it was asked for, whereas enumeration reports the spelling
    // used at creation, "Net".
    EXPECT_EQ(config[u"nEt"].Name(), u"nEt");

    config.RemoveSection(u"NET");
    EXPECT_FALSE(config.SectionExists(u"Net"));
    try {
        config.RemoveSection(u"Net");
        FAIL() << "removed twice";
    } catch (const Config::CannotFindSectionException& error) {
        EXPECT_EQ(error.What(), u"The section Net does not exist.");
    }
    // Indexing with an unknown name throws, on const and non-const configurations alike, and does
    // not insert an entry as std::map would.
    EXPECT_THROW(config[u"Net"], Config::CannotFindSectionException);
    EXPECT_THROW(std::as_const(config)[u"Net"], Config::CannotFindSectionException);
}

TEST(Config, EnumerationByPrefix)
{
    Config config;
    for (const char16_t* name : {u"abc", u"AB.x", u"xab", u"b", u"Ab_2"})
        config.CreateSection(name);
    // Ordered by the upper-case fold: "." < "C" < "_".
    EXPECT_EQ(SectionNames(config), (std::vector<std::u16string>{u"AB.x", u"abc", u"Ab_2", u"b", u"xab"}));
    // The prefix is compared without regard to case and only at the start, so "xab" is left out
    // although it contains "ab".
    EXPECT_EQ(SectionNames(config, u"ab"), (std::vector<std::u16string>{u"AB.x", u"abc", u"Ab_2"}));
    EXPECT_EQ(SectionNames(config, u"aB."), std::vector<std::u16string>{u"AB.x"});
    EXPECT_TRUE(SectionNames(config, u"abcd").empty());
    EXPECT_TRUE(SectionNames(config, u"zz").empty());

    const Config::Section section = config[u"b"];
    for (const char16_t* name : {u"abc", u"AB.x", u"xab"})
        section.CreateValue(name);
    std::vector<std::u16string> names{u"stale"};
    section.EnumValues(names, u"");
    EXPECT_EQ(names, (std::vector<std::u16string>{u"AB.x", u"abc", u"xab"}));
    // The vector still holds three names from the previous call; two are expected, so the old
    // content must be dropped.
    section.EnumValues(names, u"ab");
    EXPECT_EQ(names, (std::vector<std::u16string>{u"AB.x", u"abc"}));
}

TEST(Config, ValidateName)
{
    struct Case {
        std::u16string name;
        bool valid;
    };
    // One character outside the allowed set makes the whole name invalid, as the accented letter
    // at the end of an otherwise good name shows. The null character is built by count, since a
    // literal would be taken as an empty string.
    const Case cases[] = {
        {u"", false},     {u"a.b_1", true}, {u"a-b", false},    {u"a b", false},
        {u"\u00e9", false}, {u"Z9", true},  {u"caf\u00e9", false}, {std::u16string(1, u'\0'), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Config::ValidateName(c.name), c.valid) << Utf8(c.name);
}

TEST(Config, ValuesAndTheirAccessedFlags)
{
    Config config;
    const Config::Section section = config.CreateSection(u"S");
    const Config::Value value = section.CreateValue(u"Port");
    // Creation without a text leaves the flag clear. This check must precede IsEmpty, which counts
    // as a read and sets it.
    EXPECT_FALSE(value.IsAccessed());
    EXPECT_TRUE(section.ValueExists(u"PORT"));
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_TRUE(value.IsAccessed());

    config.ResetAccessedFlags();
    value = u"80";
    EXPECT_TRUE(value.IsAccessed());
    EXPECT_EQ(std::as_const(config)[u"s"][u"port"].AsWString(), u"80");

    try {
        section.CreateValue(u"port");
        FAIL() << "created twice";
    } catch (const Config::ValueAlreadyExistsException& error) {
        EXPECT_EQ(error.What(), u"The value S::port already exists.");
    }
    try {
        // This message gives the value name alone, while the one for a duplicate value is
        // qualified with its section.
        section[u"Host"];
        FAIL() << "found a missing value";
    } catch (const Config::CannotFindValueException& error) {
        EXPECT_EQ(error.What(), u"The value Host does not exist.");
    }

    // Value comparison marks both sides and is case-sensitive.
    const Config::Value other = section.CreateValue(u"Other");
    other = u"80";
    config.ResetAccessedFlags();
    EXPECT_TRUE(value == other);
    EXPECT_TRUE(value.IsAccessed());
    EXPECT_TRUE(other.IsAccessed());
    // The second character is the letter O, not a zero, so the texts differ.
    other = u"8O";
    EXPECT_TRUE(value != other);

    // A value without default is removed.
    section.RemoveValue(u"other");
    EXPECT_FALSE(section.ValueExists(u"Other"));
    // The handle survives the removal: operations that need the entry throw, but Name still
    // answers from the handle itself.
    EXPECT_THROW(other.AsWString(), Config::CannotFindValueException);
    EXPECT_THROW(section.RemoveValue(u"Other"), Config::CannotFindValueException);
    EXPECT_EQ(other.Name(), u"Other");
}

TEST(Config, HandlesLookTheirNamesUpAtEveryOperation)
{
    Config config;
    const Config::Section section = config.CreateSection(u"Net");
    const Config::Value value = section.CreateValue(u"Port");
    config.RemoveSection(u"Net");
    EXPECT_EQ(section.Name(), u"Net");
    // With the section gone, even a query such as ValueExists throws instead of answering false.
    EXPECT_THROW(section.ValueExists(u"Port"), Config::CannotFindSectionException);
    EXPECT_THROW(value.AsWString(), Config::CannotFindSectionException);
    EXPECT_THROW(value = u"1", Config::CannotFindSectionException);

    // Recreated, the old handle finds the new section.
    config.CreateSection(u"NET").CreateValue(u"port", u"81");
    EXPECT_EQ(value.AsWString(), u"81");
    EXPECT_EQ(section.Owner(), &config);

    // A default-constructed handle has no configuration to search and reports this as a missing
    // section.
    const Config::Section unbound;
    EXPECT_THROW(unbound.ValueExists(u"x"), Config::CannotFindSectionException);
}

TEST(Config, DefaultsApplyByWholeCaseSensitivePattern)
{
    // A default key is a regular expression that must match the whole section name. "Server.*"
    // accepts "Server" because .* may match nothing, and rejects "MyServer" because of the text in
    // front.
    LoadedConfig config({}, {{u"Server.*", MakeValues({{u"Port", u"80"}})}});
    for (const char16_t* name : {u"Server1", u"Server", u"MyServer"})
        config.CreateSection(name);
    EXPECT_TRUE(config[u"Server1"].ValueExists(u"Port"));
    EXPECT_TRUE(config[u"Server"].ValueExists(u"Port"));
    EXPECT_FALSE(config[u"MyServer"].ValueExists(u"Port"));
    // Section lookup ignores case but default keys do not, so "server1" receives nothing. A second
    // configuration is needed because "Server1" already exists in the first and the names would
    // collide.
    LoadedConfig lower({}, config.Defaults());
    EXPECT_FALSE(lower.CreateSection(u"server1").ValueExists(u"Port"));
    EXPECT_EQ(config[u"Server1"][u"Port"].AsWString(), u"80");
    EXPECT_TRUE(config[u"Server1"][u"Port"].HasDefault());
}

TEST(Config, FirstMatchingKeyInTableOrderWins)
{
    // The table orders "A.*" before "AB" because "." sorts before "B", not because of the order
    // written here. Both keys match the section AB: X is taken from the first one, and Y, which
    // only the second has, is still added.
    LoadedConfig config({}, {
                                {u"AB", MakeValues({{u"X", u"exact"}, {u"Y", u"only here"}})},
                                {u"A.*", MakeValues({{u"X", u"pattern"}})},
                            });
    config.CreateSection(u"AB");
    EXPECT_EQ(config[u"AB"][u"X"].AsWString(), u"pattern");
    EXPECT_EQ(config[u"AB"][u"Y"].AsWString(), u"only here");
    // A dot matches any character; without special characters the key
    // matches its own name only, in the same case.
    Values found;
    config.FindDefaults(u"ab", found);
    EXPECT_TRUE(found.empty());
    config.FindDefaults(u"AZ", found);
    EXPECT_EQ(Texts(found), (std::vector<std::pair<std::u16string, std::u16string>>{{u"X", u"pattern"}}));
}

TEST(Config, DefaultKeysCoverTheWholeUnicodeRange)
{
    // U+1F600 is a surrogate pair in UTF-16 and one character to the
    // expression, so "." matches it whole.
    LoadedConfig config({}, {{u"x.y", MakeValues({{u"V", u"1"}})}});
    // The name has four UTF-16 units but three characters. An expression working on units would
    // need two dots here and would not match.
    config.CreateSection(u"x\U0001F600y");
    EXPECT_TRUE(config[u"x\U0001F600y"].ValueExists(u"V"));
}

TEST(Config, LoadDefaultFillsOnlyMissingValues)
{
    LoadedConfig config(Sections{{u"Net", MakeValues({{u"Port", u"81"}})}, {u"Other", Values{}}});
    config[u"Net"][u"Port"].AsWString();
    // Port exists already and keeps 81, Host is missing and is added, and the section Other
    // matches no key and stays empty.
    config.LoadDefault({{u"Net", MakeValues({{u"Port", u"80"}, {u"Host", u"localhost"}})}});
    EXPECT_EQ(config[u"Net"][u"Port"].AsWString(), u"81");
    EXPECT_EQ(config[u"Net"][u"Host"].AsWString(), u"localhost");
    EXPECT_FALSE(config[u"Other"].ValueExists(u"Host"));
    EXPECT_EQ(config.Defaults().size(), 1u);
}

TEST(Config, CreateValueMeetsDefaultsOnlyWhenTheSectionReceivedThem)
{
    const Sections defaults{{u"S", MakeValues({{u"X", u"d"}})}};
    LoadedConfig created({}, defaults);
    // Creating S has already filled in X from the defaults, so creating X again is a duplicate.
    EXPECT_THROW(created.CreateSection(u"S").CreateValue(u"X"), Config::ValueAlreadyExistsException);

    // Read from a stream whose section lacks X although a default exists.
    LoadedConfig source(Sections{{u"S", Values{}}});
    // Setting the table directly skips the filling step, which leaves S without X even though a
    // default for it exists.
    source.SetDefaults(defaults);
    ByteStreamBuf buffer(Encode(static_cast<const Config&>(source)));
    LoadedConfig streamed(buffer);
    EXPECT_FALSE(streamed[u"S"].ValueExists(u"X"));
    EXPECT_TRUE(streamed.Defaults().contains(u"S"));
    // Reading a stream does not apply defaults, so X can be created here, and it starts empty
    // instead of taking the default text "d".
    EXPECT_TRUE(streamed[u"S"].CreateValue(u"X").IsEmpty());
}

TEST(Config, RemoveValueAndToDefaultRestoreTheDefault)
{
    LoadedConfig config({}, {{u"S", MakeValues({{u"X", u"default"}})}});
    const Config::Section section = config.CreateSection(u"S");
    section[u"X"] = u"changed";
    config.ResetAccessedFlags();

    // Removing a value that has a default puts the default text back instead of erasing the entry,
    // so "changed" becomes "default" and X still exists.
    section.RemoveValue(u"x");
    EXPECT_TRUE(section.ValueExists(u"X"));
    EXPECT_TRUE(section[u"X"].IsAccessed());
    EXPECT_EQ(section[u"X"].AsWString(), u"default");

    section[u"X"] = u"changed";
    section[u"X"].ToDefault();
    EXPECT_EQ(section[u"X"].AsWString(), u"default");

    const Config::Value plain = section.CreateValue(u"V");
    config.ResetAccessedFlags();
    // Asking whether a default exists leaves the flag clear, but ToDefault sets it even when it
    // throws.
    EXPECT_FALSE(plain.HasDefault());
    EXPECT_FALSE(plain.IsAccessed());
    try {
        plain.ToDefault();
        FAIL() << "reset without default";
    } catch (const Config::ValueHasNoDefaultException& error) {
        EXPECT_EQ(error.What(), u"The value S::V has no initial parameter.");
    }
    EXPECT_TRUE(plain.IsAccessed());
}

TEST(Config, AnInvalidDefaultKeyFailsEveryOperationThatNeedsDefaults)
{
    LoadedConfig config({{u"S", MakeValues({{u"X", u"1"}})}});
    // The unclosed parenthesis makes the key an invalid expression. LoadDefault throws but the key
    // stays in the defaults table, which is why the calls below fail as well.
    EXPECT_THROW(config.LoadDefault({{u"(", MakeValues({{u"X", u"d"}})}}), Vorsk::RegularExpressionException);
    EXPECT_THROW(config.CreateSection(u"T"), Vorsk::RegularExpressionException);
    // The failure must leave no half-made section behind.
    EXPECT_FALSE(config.SectionExists(u"T"));
    EXPECT_THROW(config[u"S"][u"X"].HasDefault(), Vorsk::RegularExpressionException);
    EXPECT_THROW(config[u"S"].RemoveValue(u"X"), Vorsk::RegularExpressionException);
    // The search for a default fails before anything is erased, so X is still there.
    EXPECT_TRUE(config[u"S"].ValueExists(u"X"));
}

TEST(Config, EqualityComparesCurrentSectionsOnly)
{
    LoadedConfig a({{u"S", MakeValues({{u"X", u"1"}, {u"Y", u"2"}})}});
    // The two differ in spelling, in the order written and in their defaults. The pattern .*
    // matches "s", but X is already present, so its default 9 is not used and the current texts
    // are equal.
    LoadedConfig b({{u"s", MakeValues({{u"y", u"2"}, {u"x", u"1"}})}}, {{u".*", MakeValues({{u"X", u"9"}})}});
    b[u"S"][u"X"].AsWString();
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);

    b[u"S"][u"X"] = u"one";
    EXPECT_TRUE(a != b);
    b[u"S"][u"X"] = u"1";
    b[u"S"].CreateValue(u"Z");
    EXPECT_TRUE(a != b);
    // The only default is for X, so Z is really erased here and the next difference comes from the
    // new section alone.
    b[u"S"].RemoveValue(u"Z");
    b.CreateSection(u"T");
    EXPECT_TRUE(a != b);
    // Both sides now have two sections, so this inequality comes from their names and not from
    // their number.
    a.CreateSection(u"U");
    EXPECT_TRUE(a != b);

    // Section handles compare the same way; text comparison is exact.
    Config c;
    c.CreateSection(u"A").CreateValue(u"V", u"x");
    c.CreateSection(u"B").CreateValue(u"V", u"X");
    EXPECT_TRUE(c[u"A"] != c[u"B"]);
}

TEST(Config, CopyAndAssignment)
{
    LoadedConfig source({{u"S", MakeValues({{u"X", u"1"}})}}, {{u"S", MakeValues({{u"D", u"d"}})}});
    source[u"S"][u"X"] = u"2";

    // A copy records the source's current sections as its original ones,
    // flags included, and starts with every flag cleared.
    const LoadedConfig copy(static_cast<const Config&>(source));
    // The copy starts with its own reference count of zero, whatever counted pointers do with the
    // source.
    EXPECT_EQ(copy.NbRef(), 0);
    EXPECT_TRUE(copy == source);
    EXPECT_EQ(copy.Defaults().size(), 1u);
    EXPECT_EQ(Texts(copy.Original().at(u"S")), Texts(source.Current().at(u"S")));
    // The write above set this flag in the source. It survives in the recorded original sections,
    // while the copy's current sections are cleared.
    EXPECT_TRUE(copy.Original().at(u"S").at(u"X").accessed);
    EXPECT_FALSE(AnyAccessed(copy.Current()));

    // Assignment keeps the target's original sections.
    LoadedConfig target({{u"T", MakeValues({{u"Y", u"y"}})}});
    target[u"T"][u"Y"].AsWString();
    target = source;
    EXPECT_TRUE(target == source);
    EXPECT_TRUE(target.Original().contains(u"T"));
    EXPECT_FALSE(target.Original().contains(u"S"));
    EXPECT_EQ(target.Defaults().size(), 1u);
    EXPECT_FALSE(AnyAccessed(target.Current()));

    // Self-assignment changes nothing, the flags included.
    source = source;
    // The earlier write set this flag. An ordinary assignment clears flags, so finding it still
    // set shows that assigning to itself skips that work.
    EXPECT_TRUE(source[u"S"][u"X"].IsAccessed());
    EXPECT_EQ(source[u"S"][u"X"].AsWString(), u"2");
}

TEST(Config, CountedObject)
{
    // The smart pointer takes one reference when it receives the object; each copy adds one and
    // gives it back at the end of its scope, so the count goes 1, 2, 1.
    SmartPtr<Config> held(new Config);
    EXPECT_EQ(held->NbRef(), 1);
    {
        const SmartPtr<Config> second = held;
        EXPECT_EQ(held->NbRef(), 2);
    }
    EXPECT_EQ(held->NbRef(), 1);
}

// The edits made to "other" after loading are what a merge carries over. Values in "target" use
// their own texts, such as "mine", so a result shows which side it came from.
class MergeTest : public ::testing::Test {
protected:
    // The other configuration as loaded, before its edits.
    LoadedConfig other{{
        {u"Kept", MakeValues({{u"Changed", u"old"}, {u"Removed", u"r"}, {u"Same", u"s"}, {u"Absent", u"a"}})},
        {u"Dropped", MakeValues({{u"V", u"v"}})},
    }};
    LoadedConfig target{{
        {u"Kept", MakeValues({{u"Changed", u"mine"}, {u"Removed", u"mine"}, {u"Same", u"mine"}, {u"Own", u"o"}})},
        {u"Dropped", MakeValues({{u"V", u"mine"}})},
        {u"Added", MakeValues({{u"Old", u"o"}})},
        {u"Untouched", MakeValues({{u"U", u"u"}})},
    }};
};

TEST_F(MergeTest, AppliesTheOtherConfigurationsEdits)
{
    const Config::Section kept = other[u"Kept"];
    kept[u"Changed"] = u"new";
    // The target has no value of this name, so the changed text has nowhere to go: a change
    // updates an existing value and does not create one.
    kept[u"Absent"] = u"changed but absent in the target";
    kept.RemoveValue(u"Removed");
    kept.CreateValue(u"New", u"n");
    other.RemoveSection(u"Dropped");
    // The section is missing from the original sections of "other", so it counts as added even
    // though the target has one of the same name.
    other.CreateSection(u"Added").CreateValue(u"Fresh", u"f");
    // Sets a flag in a value the merge does not otherwise touch, so the final check shows that its
    // flags are cleared too.
    target[u"Kept"][u"Own"].AsWString();

    target.Merge(other);

    const Sections& result = target.Current();
    // "Same" keeps the target's text because the other side never edited it, although the two
    // texts differ. "Removed" is gone although the target held a different text for it.
    EXPECT_EQ(Texts(result.at(u"Kept")), (std::vector<std::pair<std::u16string, std::u16string>>{
                                             {u"Changed", u"new"}, {u"New", u"n"}, {u"Own", u"o"}, {u"Same", u"mine"}}));
    EXPECT_FALSE(result.contains(u"Dropped"));
    // An added section replaces the target's section of that name whole.
    EXPECT_EQ(Texts(result.at(u"Added")),
              (std::vector<std::pair<std::u16string, std::u16string>>{{u"Fresh", u"f"}}));
    EXPECT_TRUE(result.contains(u"Untouched"));
    EXPECT_FALSE(AnyAccessed(result));
    // The other configuration and the target's original sections stay.
    EXPECT_TRUE(other.SectionExists(u"Added"));
    EXPECT_TRUE(target.Original().at(u"Kept").contains(u"Removed"));
}

TEST_F(MergeTest, AnAddedValueReplacesTheTargetsValueOfThatName)
{
    other[u"Kept"].CreateValue(u"OWN", u"theirs");
    target[u"Kept"][u"Own"].AsWString();
    target.Merge(other);
    const Values& kept = target.Current().at(u"Kept");
    EXPECT_EQ(kept.begin()->first, u"Changed");
    // Both text and spelling come from the other configuration, so the entry is replaced as a
    // whole; assigning only the text would have kept the old name "Own".
    EXPECT_EQ(kept.at(u"own").text, u"theirs");
    EXPECT_EQ(kept.find(u"own")->first, u"OWN");
}

TEST_F(MergeTest, AnUnchangedCopyChangesOnlyTheFlags)
{
    // A copy records its current sections as its original ones, so it carries no edits, although
    // its texts differ from the target's.
    const LoadedConfig unchanged(static_cast<const Config&>(other));
    const LoadedConfig before(static_cast<const Config&>(target));
    target[u"Kept"][u"Own"].AsWString();
    target.Merge(unchanged);
    EXPECT_TRUE(target == before);
    EXPECT_FALSE(AnyAccessed(target.Current()));
}

TEST_F(MergeTest, MergingIntoItself)
{
    target[u"Kept"][u"Own"] = u"edited";
    target.RemoveSection(u"Untouched");
    target.CreateSection(u"Brand").CreateValue(u"B", u"b");
    const LoadedConfig before(static_cast<const Config&>(target));
    // Source and target are the same tables here, and the edits are already in place. Applying
    // them again must cope with a section that is already gone and must not lose "Brand" while
    // replacing it with itself.
    target.Merge(target);
    EXPECT_TRUE(target == before);
    EXPECT_FALSE(AnyAccessed(target.Current()));
}

// ---- Stream form ---------------------------------------------------------------

std::string Encoded(const Config& config)
{
    // The parameter type makes derived configurations encode as a plain Config.
    return Encode(config);
}

TEST(ConfigStream, EmptyConfigurationIsTwelveZeroBytes)
{
    // Three tables are written, each starting with a 32-bit count: 3 × 4 = 12 bytes.
    EXPECT_EQ(Encoded(Config()), std::string(12, '\0'));
}

TEST(ConfigStream, ExactEncoding)
{
    Config config;
    config.CreateSection(u"S").CreateValue(u"V", u"x");
    config[u"S"][u"V"].IsAccessed();
    // Counts are 32-bit and little-endian. A short string is a 16-bit length in UTF-16 units
    // followed by the units, and each value ends with one flag byte. The defaults and the original
    // sections follow the current ones.
    const std::string expected = Bytes({
        0x01, 0x00, 0x00, 0x00,             // one section
        0x01, 0x00, 'S', 0x00,              // its name
        0x01, 0x00, 0x00, 0x00,             // one value
        0x01, 0x00, 'V', 0x00,              // its name
        0x01, 0x00, 'x', 0x00,              // its text
        0x01,                               // accessed by the typed creation
        0x00, 0x00, 0x00, 0x00,             // no defaults
        0x00, 0x00, 0x00, 0x00,             // no original sections
    });
    EXPECT_EQ(Hex(Encoded(config)), Hex(expected));
}

TEST(ConfigStream, RoundTripKeepsTablesAndFlags)
{
    // A text of 70000 units does not fit a 16-bit length, so this covers the longer length form.
    // The temporary string lives until the end of the declaration, so its pointer is still valid
    // while the table is built.
    LoadedConfig config({{u"Net", MakeValues({{u"Port", u"80"}, {u"Long", std::u16string(70000, u'z').c_str()}})}},
                        {{u"N.*", MakeValues({{u"Host", u"h"}})}});
    config[u"Net"][u"Port"].AsWString();
    // Adds a section after loading, so the current and original tables differ and mixing them up
    // in the stream would be noticed.
    config.CreateSection(u"Other");

    ByteStreamBuf buffer;
    BinaryStream stream(buffer);
    stream << config;
    // The stream constructor rewinds the buffer first.
    std::uint8_t skipped[5];
    buffer.Read(skipped, sizeof skipped);
    const LoadedConfig read(buffer);

    // The equality operator ignores flags and the case of names, so this compares both exactly.
    // The sizes must be checked first, because the two iterators advance together and only one is
    // tested for the end.
    auto same = [](const Sections& a, const Sections& b) {
        if (a.size() != b.size())
            return false;
        for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
            if (i->first != j->first || i->second.size() != j->second.size())
                return false;
            for (auto v = i->second.begin(), w = j->second.begin(); v != i->second.end(); ++v, ++w)
                if (v->first != w->first || v->second.text != w->second.text ||
                    v->second.accessed != w->second.accessed)
                    return false;
        }
        return true;
    };
    EXPECT_TRUE(same(read.Current(), config.Current()));
    EXPECT_TRUE(same(read.Defaults(), config.Defaults()));
    EXPECT_TRUE(same(read.Original(), config.Original()));
    EXPECT_TRUE(read[u"Net"][u"Port"].IsAccessed());
    EXPECT_FALSE(read[u"Net"][u"Host"].IsAccessed());
}

TEST(ConfigStream, ReadingReplacesContentAndKeepsTheFirstOfDuplicateNames)
{
    // "v" and "V" are one name to the table, as are "S" and "s". The later entries must still be
    // read in full to stay in step with the bytes, but they are dropped: the text stays "1", and
    // the empty second section does not clear the first.
    const std::string bytes = Bytes({
        0x02, 0x00, 0x00, 0x00,                        // two sections, the same name
        0x01, 0x00, 'S', 0x00, 0x02, 0x00, 0x00, 0x00, // "S": two values
        0x01, 0x00, 'v', 0x00, 0x01, 0x00, '1', 0x00, 0x00,
        0x01, 0x00, 'V', 0x00, 0x01, 0x00, '2', 0x00, 0x01,
        0x01, 0x00, 's', 0x00, 0x00, 0x00, 0x00, 0x00, // "s": none
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    });
    Config config;
    config.CreateSection(u"Old");
    ByteStreamBuf buffer(bytes);
    BinaryStream stream(buffer);
    stream >> config;
    EXPECT_EQ(SectionNames(config), std::vector<std::u16string>{u"S"});
    EXPECT_EQ(config[u"S"][u"V"].AsWString(), u"1");
    std::vector<std::u16string> names;
    config[u"S"].EnumValues(names, u"");
    EXPECT_EQ(names, std::vector<std::u16string>{u"v"});
}

TEST(ConfigStream, TruncatedDataAndCountsThatClaimTooMuch)
{
    Config config;
    config.CreateSection(u"S").CreateValue(u"V", u"text");
    const std::string bytes = Encoded(config);
    // Tries each proper prefix, from nothing at all up to one byte short, so the data ends once
    // inside each field, including the trailing counts.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        ByteStreamBuf buffer(bytes.substr(0, cut));
        EXPECT_THROW(Config{buffer}, BinaryStreamGetEOFException) << cut;
    }

    // Counts and lengths near 2^32 with nothing behind them fail at once
    // instead of reserving what they claim.
    const std::string claims[] = {
        Bytes({0xFF, 0xFF, 0xFF, 0xFF}),
        Bytes({0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 'S', 0x00, 0xFF, 0xFF, 0xFF, 0xFF}),
        Bytes({0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
    };
    // The claims inflate, in turn, the section count, a value count and a name length. In the last
    // one a 16-bit length of FFFF announces that a 32-bit length follows.
    for (const std::string& claim : claims) {
        ByteStreamBuf buffer(claim);
        BinaryStream stream(buffer);
        Config read;
        EXPECT_THROW(stream >> read, BinaryStreamGetEOFException);
    }
}

} // namespace
