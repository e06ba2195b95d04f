// Bringing one configuration in line with another, pruning recorded
// modifications, and the default address pattern of a starting address.

#include <KytoInstance/ConfigHelpers.h>

#include <VorskConfig/VorskXMLConfig.h>
#include <VorskConfig/VorskXMLConfigFile.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#ifndef KYTO_INSTANCE_DEFAULTS
#error "KYTO_INSTANCE_DEFAULTS names the definitions document"
#endif

namespace {

using Tolvan::ConfigHelpers;
using VorskConfig::XMLConfig;

// Lists what was recorded since the last commit and leaves it recorded. The builders below commit
// their work, so a test that calls this afterwards sees just the changes made since.
XMLConfig::ModificationList Modifications(const XMLConfig& config)
{
    XMLConfig::ModificationList modifications;
    config.GetModifications(modifications);
    return modifications;
}

// The values a section shows: its own and those it inherits.
std::map<std::u16string, std::u16string> ShownValues(const XMLConfig::Section& section)
{
    std::vector<std::u16string> names;
    section.EnumValues(names);
    // An ordered map makes the comparison of two sections independent of the order in which their
    // value names are listed.
    std::map<std::u16string, std::u16string> values;
    for (const std::u16string& name : names)
        values[name] = section.GetConstValue(name)->WSValue();
    return values;
}

// Identifiers, types, sequence flags, shown values and subsections equal.
::testing::AssertionResult SameSubtree(const XMLConfig::Section& a, const XMLConfig::Section& b)
{
    // The path of a section ends before its own identifier, so both are needed to name the section
    // in a failure message.
    const std::string where = Platform::NarrowToUtf8(a.Path() + a.UniqueID());
    if (a.UniqueID() != b.UniqueID() || a.Type() != b.Type() || a.IsSequence() != b.IsSequence() ||
        a.IsValueSequence() != b.IsValueSequence())
        return ::testing::AssertionFailure() << where << ": identifier, type or flags differ";
    if (ShownValues(a) != ShownValues(b))
        return ::testing::AssertionFailure() << where << ": values differ";
    // The loop below tests the end of the first container alone, so the sizes must be equal before
    // it starts; otherwise the second iterator could run past its end.
    if (a.Subsections().size() != b.Subsections().size())
        return ::testing::AssertionFailure() << where << ": subsections differ";
    // Children are paired by their place in the order. A child that one side lacks shows up as a
    // pair with different identifiers, which the recursive call reports.
    for (auto childA = a.Subsections().begin(), childB = b.Subsections().begin(); childA != a.Subsections().end();
         ++childA, ++childB) {
        // The innermost failure is handed up unchanged, so the message names the section that
        // differs and not one of its parents.
        const ::testing::AssertionResult same = SameSubtree(*childA->second, *childB->second);
        if (!same)
            return same;
    }
    return ::testing::AssertionSuccess();
}

// /Kyto/PhysicalIndexes with the physical indexes named, each with a name,
// a Collections section holding collection 1 and a value.
void AddPhysicalIndexes(XMLConfig& config, std::initializer_list<const char16_t*> ids)
{
    // PhysicalIndexes is created without a check, so this can be called once for a configuration.
    const XMLConfig::SectionPtr indexes =
        config.Root()->CreateSection(ConfigHelpers::SECTION_NAME_PHYSICAL_INDEXES, u"");
    for (const char16_t* id : ids) {
        const XMLConfig::SectionPtr index = indexes->CreateSection(id, ConfigHelpers::SECTION_TYPE_PHYSICAL_INDEX);
        // Gives "index 1" for the identifier 1. Tests below rely on this exact text, one to change
        // just its letter case and one to repeat it in a default section.
        index->CreateValue(u"Name", std::u16string(u"index ") + id);
        // The nested collection gives each physical index some depth, so a comparison that creates
        // an index has to copy a subtree and not just one section's values.
        const XMLConfig::SectionPtr collection = index->CreateSection(ConfigHelpers::SECTION_TYPE_COLLECTIONS, u"")
                                                     ->CreateSection(u"1", ConfigHelpers::SECTION_TYPE_COLLECTION);
        collection->CreateValue(u"Name", u"docs");
    }
    // Clears the records of the building itself; without it the tests would find them mixed with
    // those of CompareConfig.
    config.CommitModifications();
}

// The two configurations are built separately and share no section, so it is equal content that
// keeps the comparison from writing.
TEST(ConfigComparisonTest, EqualConfigurationsRecordNothing)
{
    XMLConfig target(u"Kyto");
    XMLConfig model(u"Kyto");
    AddPhysicalIndexes(target, {u"1", u"2"});
    AddPhysicalIndexes(model, {u"1", u"2"});
    ConfigHelpers::CompareConfig(target, model);
    EXPECT_TRUE(Modifications(target).empty());
}

// With {1, 2} against {1, 3}, index 2 has to go, index 3 has to be made, and index 1 is on both
// sides and must not be touched.
TEST(ConfigComparisonTest, RemovesBeforeCreatingInIdentifierOrder)
{
    XMLConfig target(u"Kyto");
    XMLConfig model(u"Kyto");
    AddPhysicalIndexes(target, {u"1", u"2"});
    AddPhysicalIndexes(model, {u"1", u"3"});
    ConfigHelpers::CompareConfig(target, model);

    const XMLConfig::ModificationList modifications = Modifications(target);
    // Stops the test here if there are fewer than two records, since the iterator below is read at
    // the first two places.
    ASSERT_GE(modifications.size(), 2U);
    auto record = modifications.begin();
    EXPECT_EQ(XMLConfig::SECTION_REMOVED, record->Type);
    EXPECT_EQ(u"2", record->Name);
    // A section's record holds the path of its parent, with a final "/", and the section's
    // identifier as the name.
    EXPECT_EQ(u"/Kyto/PhysicalIndexes/", record->Path);
    ++record;
    EXPECT_EQ(XMLConfig::SECTION_CREATED, record->Type);
    EXPECT_EQ(u"3", record->Name);
    // The new physical index holds all the model's: sections, values, types.
    EXPECT_TRUE(SameSubtree(*target.Root(), *model.Root()));
    // What follows may only fill the new index 3. rfind from position 0 is a test for a prefix, so
    // a record about index 1 would fail here.
    for (++record; record != modifications.end(); ++record)
        EXPECT_EQ(0U, record->Path.rfind(u"/Kyto/PhysicalIndexes/3/", 0)) << Platform::NarrowToUtf8(record->Path);
}

TEST(ConfigComparisonTest, ChildrenChangeBeforeOwnValues)
{
    XMLConfig target(u"Kyto");
    XMLConfig model(u"Kyto");
    AddPhysicalIndexes(target, {u"1"});
    AddPhysicalIndexes(model, {u"1"});
    // The changes below are made in the model and left uncommitted: the comparison goes by what
    // the model holds, not by what it has recorded.
    const XMLConfig::SectionPtr modelIndex = model.GetSection(u"/Kyto/PhysicalIndexes/1");
    // Differs only in letter case; a new value; a new child.
    *modelIndex->GetValue(u"Name") = u"Index 1";
    modelIndex->CreateValue(u"Another", u"x");
    modelIndex->CreateSection(ConfigHelpers::SECTION_TYPE_MIRRORS, u"")->CreateValue(u"Count", u"0");
    ConfigHelpers::CompareConfig(target, model);

    const XMLConfig::ModificationList modifications = Modifications(target);
    std::vector<std::pair<XMLConfig::ModificationType, std::u16string>> seen;
    for (const auto& modification : modifications)
        seen.emplace_back(modification.Type, modification.Name);
    // The subsection comes first, then the section's values by name, which puts the created
    // Another before the updated Name. The list is exact, so the Count value copied along with the
    // new Mirrors section has no record of its own.
    const std::vector<std::pair<XMLConfig::ModificationType, std::u16string>> expected = {
        {XMLConfig::SECTION_CREATED, u"Mirrors"},
        {XMLConfig::VALUE_CREATED, u"Another"},
        {XMLConfig::VALUE_UPDATED, u"Name"},
    };
    EXPECT_EQ(expected, seen);
    EXPECT_TRUE(SameSubtree(*target.Root(), *model.Root()));
}

// Index 0 is removed and index 1 created before index 2 is compared. There the target shows an
// inherited value that the model cannot supply, and looking it up in the model throws.
TEST(ConfigComparisonTest, InheritedValueTheModelLacksEndsTheComparison)
{
    XMLConfig target(u"Kyto");
    XMLConfig model(u"Kyto");
    AddPhysicalIndexes(target, {u"0", u"2"});
    AddPhysicalIndexes(model, {u"1", u"2"});
    // Physical index 2 of the target inherits "Inherited" from a default.
    const XMLConfig::SectionPtr defaults(new XMLConfig::Section(u"PhysicalIndex", u"PhysicalIndex", u"/", u""));
    defaults->CreateValue(u"Inherited", u"from the definition");
    // Has the same text as the index's own name, which leaves Inherited as the sole difference
    // between the two sections numbered 2.
    defaults->CreateValue(u"Name", u"index 2");
    target.GetSection(u"/Kyto/PhysicalIndexes/2")->DefaultSection(XMLConfig::ConstSectionPtr(defaults.Get()));

    // The exception reaches the caller and nothing is rolled back, so a caller that catches it
    // holds a target that is partly changed.
    EXPECT_THROW(ConfigHelpers::CompareConfig(target, model), XMLConfig::CannotFindValueException);
    // What came before the error stays recorded.
    const XMLConfig::ModificationList modifications = Modifications(target);
    ASSERT_GE(modifications.size(), 2U);
    EXPECT_EQ(XMLConfig::SECTION_REMOVED, modifications.front().Type);
    EXPECT_EQ(u"0", modifications.front().Name);
    EXPECT_EQ(XMLConfig::SECTION_CREATED, std::next(modifications.begin())->Type);
    EXPECT_EQ(u"1", std::next(modifications.begin())->Name);
}

// A configuration of `sources` sources spread over physical indexes and
// collections, each source with values and item sections, made the same
// from the same seed.
void BuildGenerated(XMLConfig& config, unsigned seed, int sources)
{
    // The standard fixes the numbers std::mt19937 gives for a seed, and they are reduced with a
    // plain modulo, so the same configuration results with any library. Adding or moving a draw
    // below changes everything generated after it.
    std::mt19937 random(seed);
    const XMLConfig::SectionPtr root = config.Root();
    const XMLConfig::SectionPtr global = root->CreateSection(ConfigHelpers::SECTION_NAME_GLOBAL, u"");
    global->CreateValue(u"LogFilesPath", u"/var/log/kyto");
    global->CreateValue(u"ReadOnly", u"false");
    const XMLConfig::SectionPtr indexes = root->CreateSection(ConfigHelpers::SECTION_NAME_PHYSICAL_INDEXES, u"");
    // Five sources go to a collection and four collections to an index. For made = 27 the index is
    // 1 + 27 / 20 = 2, the collection 1 + 27 / 5 % 4 = 2 and the source 1 + 27 % 5 = 3. Fifty
    // sources fill two indexes and half of a third.
    for (int made = 0; made < sources; ++made) {
        const std::u16string indexId = Platform::WidenUtf8(std::to_string(1 + made / 20));
        const std::u16string collectionId = Platform::WidenUtf8(std::to_string(1 + made / 5 % 4));
        const std::u16string sourceId = Platform::WidenUtf8(std::to_string(1 + made % 5));
        // Up to twenty sources share an index, so it is created for the first and found again for
        // the others; the collection is treated the same way.
        XMLConfig::SectionPtr index = indexes->SectionExists(indexId)
                                          ? indexes->GetSection(indexId)
                                          : indexes->CreateSection(indexId, ConfigHelpers::SECTION_TYPE_PHYSICAL_INDEX);
        if (!index->SectionExists(ConfigHelpers::SECTION_TYPE_COLLECTIONS))
            index->CreateSection(ConfigHelpers::SECTION_TYPE_COLLECTIONS, u"");
        const XMLConfig::SectionPtr collections = index->GetSection(ConfigHelpers::SECTION_TYPE_COLLECTIONS);
        XMLConfig::SectionPtr collection =
            collections->SectionExists(collectionId)
                ? collections->GetSection(collectionId)
                : collections->CreateSection(collectionId, ConfigHelpers::SECTION_TYPE_COLLECTION);
        if (!collection->SectionExists(ConfigHelpers::SECTION_TYPE_SOURCES))
            collection->CreateSection(ConfigHelpers::SECTION_TYPE_SOURCES, u"");
        // No existence check is needed: no two values of made give the same index, collection and
        // source together.
        const XMLConfig::SectionPtr source = collection->GetSection(ConfigHelpers::SECTION_TYPE_SOURCES)
                                                 ->CreateSection(sourceId, ConfigHelpers::SECTION_TYPE_SOURCE);
        source->CreateValue(u"Name", u"source " + Platform::WidenUtf8(std::to_string(made)));
        source->CreateValue(u"Depth", Platform::WidenUtf8(std::to_string(random() % 10)));
        const XMLConfig::SectionPtr addresses =
            source->CreateSection(ConfigHelpers::SECTION_TYPE_STARTING_ADDRESSES, u"");
        // The number of addresses, one to three, is drawn once in the initialiser. The identifiers
        // count down, so three addresses are created as 3, 2, 1.
        for (unsigned address = 1 + random() % 3; address > 0; --address)
            addresses
                ->CreateSection(Platform::WidenUtf8(std::to_string(address)),
                                ConfigHelpers::SECTION_TYPE_STARTING_ADDRESS)
                ->CreateValue(u"URI", u"http://h/" + Platform::WidenUtf8(std::to_string(random() % 100)));
    }
    config.CommitModifications();
}

// Every section of the subtree, parents first.
void CollectSections(const XMLConfig::SectionPtr& section, std::vector<XMLConfig::SectionPtr>& sections)
{
    sections.push_back(section);
    for (const auto& [id, child] : section->Subsections())
        CollectSections(child, sections);
}

// Sections and values added, removed and changed at random.
void ChangeAtRandom(XMLConfig& config, unsigned seed, int changes)
{
    std::mt19937 random(seed);
    for (int change = 0; change < changes; ++change) {
        // Gathered anew for each change, because the one before may have removed a section with
        // everything below it; a pointer kept from an earlier round could lead to a section no
        // longer in the configuration.
        std::vector<XMLConfig::SectionPtr> sections;
        CollectSections(config.Root(), sections);
        const XMLConfig::SectionPtr section = sections[random() % sections.size()];
        // Drawn for every change, even for a removal that does not use it, so the sequence of
        // draws does not depend on the kind of change.
        const std::u16string suffix = Platform::WidenUtf8(std::to_string(random() % 1000));
        switch (random() % 6) {
        case 0:
            // The same suffix can be drawn again for the same section, and the section is then
            // left as it is.
            if (!section->SectionExists(u"Added" + suffix))
                section->CreateSection(u"Added" + suffix, u"Item")->CreateValue(u"V", suffix);
            break;
        case 1:
            // Children of the root are spared: removing PhysicalIndexes would take all the sources
            // with it in a single step. The test for emptiness must come first, since a modulo by
            // a size of zero is undefined.
            if (!section->Subsections().empty() && section != config.Root())
                section->RemoveSection(
                    std::next(section->Subsections().begin(), random() % section->Subsections().size())->first);
            break;
        case 2:
            section->CreateValue(u"New" + suffix, suffix);
            break;
        case 3:
            if (!section->Values().empty())
                section->RemoveValue(std::next(section->Values().begin(), random() % section->Values().size())->first);
            break;
        // Draws 4 and 5 both end here, so updates are tried twice as often as each of the other
        // kinds.
        default:
            if (!section->Values().empty()) {
                // A text the value's rule refuses changes nothing.
                try {
                    *std::next(section->Values().begin(), random() % section->Values().size())->second =
                        u"changed " + suffix;
                } catch (const XMLConfig::InvalidValueException&) {
                }
            }
            break;
        }
    }
}

// Checks a property instead of fixed records: whatever the differences, one comparison makes the
// target equal to the model and a second finds nothing left to do.
TEST(ConfigComparisonTest, RandomlyChangedCopiesBecomeEqual)
{
    for (unsigned seed = 1; seed <= 8; ++seed) {
        // Swapping the roles makes the comparison undo the random changes instead of repeating
        // them: a section added to the copy is created in one direction and removed in the other.
        for (const bool reverse : {false, true}) {
            XMLConfig original(u"Kyto");
            XMLConfig changed(u"Kyto");
            BuildGenerated(original, seed, 50);
            BuildGenerated(changed, seed, 50);
            // The changes draw from a seed of their own, so they do not replay the numbers used
            // for building, yet a failure can be repeated from the seed in its message.
            ChangeAtRandom(changed, seed * 7919, 60);
            changed.CommitModifications();
            XMLConfig& target = reverse ? changed : original;
            const XMLConfig& model = reverse ? original : changed;
            // Without a difference to begin with, the equality checked after the comparison would
            // prove nothing.
            ASSERT_FALSE(SameSubtree(*target.Root(), *model.Root()));

            ConfigHelpers::CompareConfig(target, model);
            EXPECT_TRUE(SameSubtree(*target.Root(), *model.Root())) << "seed " << seed << " reverse " << reverse;
            EXPECT_FALSE(Modifications(target).empty());
            // In line now: a second comparison records nothing more.
            target.CommitModifications();
            // The commit above emptied the records, so whatever is found now was written by this
            // second call.
            ConfigHelpers::CompareConfig(target, model);
            EXPECT_TRUE(Modifications(target).empty());
        }
    }
}

// The configuration of the definitions document's default instances, with
// `sources` sources spread over three collections of physical index 1.
void BuildFromDefinitions(VorskConfig::XMLConfigFile& config, unsigned seed, int sources)
{
    std::mt19937 random(seed);
    const XMLConfig::SectionPtr root = config.Root();
    root->CreateSection(ConfigHelpers::SECTION_NAME_GLOBAL, u"");
    root->CreateSection(ConfigHelpers::SECTION_NAME_CONVERTERS, u"");
    root->CreateSection(ConfigHelpers::SECTION_NAME_PHYSICAL_INDEXES, u"");
    // Nothing here creates index 1 or its Collections section: they are among the default
    // instances that come with the definitions, so this lookup depends on that document and on
    // PhysicalIndexes having been created above.
    const XMLConfig::SectionPtr collections = config.GetSection(u"/Kyto/PhysicalIndexes/1/Collections");
    // Sources are dealt out in turn: made = 7 becomes source 1 + 7 / 3 = 3 of collection 1 + 7 % 3
    // = 2. Fifty sources give 17, 17 and 16.
    for (int made = 0; made < sources; ++made) {
        const std::u16string collectionId = Platform::WidenUtf8(std::to_string(1 + made % 3));
        // The definitions may already have supplied a section, so each level is looked up before
        // it is created.
        if (!collections->SectionExists(collectionId))
            collections->CreateSection(collectionId, ConfigHelpers::SECTION_TYPE_COLLECTION);
        const XMLConfig::SectionPtr collection = collections->GetSection(collectionId);
        if (!collection->SectionExists(ConfigHelpers::SECTION_TYPE_SOURCES))
            collection->CreateSection(ConfigHelpers::SECTION_TYPE_SOURCES, u"");
        const XMLConfig::SectionPtr source =
            collection->GetSection(ConfigHelpers::SECTION_TYPE_SOURCES)
                ->CreateSection(Platform::WidenUtf8(std::to_string(1 + made / 3)), ConfigHelpers::SECTION_TYPE_SOURCE);
        *source->GetValue(ConfigHelpers::NAME) = u"source " + Platform::WidenUtf8(std::to_string(made));
        const XMLConfig::SectionPtr addresses =
            source->SectionExists(ConfigHelpers::SECTION_TYPE_STARTING_ADDRESSES)
                ? source->GetSection(ConfigHelpers::SECTION_TYPE_STARTING_ADDRESSES)
                : source->CreateSection(ConfigHelpers::SECTION_TYPE_STARTING_ADDRESSES, u"");
        // Identifiers already present are kept, so the drawn number is the least a source ends up
        // with and not always its exact count.
        for (unsigned address = 1 + random() % 3; address > 0; --address) {
            const std::u16string id = Platform::WidenUtf8(std::to_string(address));
            if (!addresses->SectionExists(id))
                addresses->CreateSection(id, ConfigHelpers::SECTION_TYPE_STARTING_ADDRESS);
        }
    }
    config.CommitModifications();
}

// The same property as above, for configurations whose sections can show values they inherit from
// the definitions as well as their own.
TEST(ConfigComparisonTest, RandomlyChangedCopiesOfTheDefinitionsBecomeEqual)
{
    for (unsigned seed = 1; seed <= 4; ++seed) {
        for (const bool reverse : {false, true}) {
            VorskConfig::XMLConfigFile original("", KYTO_INSTANCE_DEFAULTS);
            VorskConfig::XMLConfigFile changed("", KYTO_INSTANCE_DEFAULTS);
            BuildFromDefinitions(original, seed, 50);
            BuildFromDefinitions(changed, seed, 50);
            // Both copies must start equal, so that every difference the comparison meets comes
            // from the random changes and not from the building.
            ASSERT_TRUE(SameSubtree(*original.Root(), *changed.Root()));
            ChangeAtRandom(changed, seed * 104729, 80);
            changed.CommitModifications();
            XMLConfig& target = reverse ? static_cast<XMLConfig&>(changed) : original;
            const XMLConfig& model = reverse ? static_cast<const XMLConfig&>(original) : changed;
            ASSERT_FALSE(SameSubtree(*target.Root(), *model.Root()));

            ConfigHelpers::CompareConfig(target, model);
            EXPECT_TRUE(SameSubtree(*target.Root(), *model.Root())) << "seed " << seed << " reverse " << reverse;
            target.CommitModifications();
            ConfigHelpers::CompareConfig(target, model);
            EXPECT_TRUE(Modifications(target).empty());
        }
    }
}

// Inherited empty passwords stay as they are and record nothing; a clear
// one is scrambled.
TEST(ConfigComparisonTest, CompletionOfTheDefinitionsConfiguration)
{
    VorskConfig::XMLConfigFile config("", KYTO_INSTANCE_DEFAULTS);
    BuildFromDefinitions(config, 1, 4);
    // With four sources, made = 1 is the one placed in collection 2 as source 1, so this path
    // exists.
    const XMLConfig::SectionPtr source = config.GetSection(u"/Kyto/PhysicalIndexes/1/Collections/2/Sources/1");
    *source->GetValue(ConfigHelpers::PASSWORD_NAME) = u"secret";
    // Leaves the clear password in place but unrecorded, so the single record expected below can
    // only come from CompleteConfig.
    config.CommitModifications();

    ConfigHelpers::CompleteConfig(config);
    const XMLConfig::ModificationList modifications = Modifications(config);
    // The count also covers the three other sources: completing them must not write the password
    // they inherit into their own sections.
    ASSERT_EQ(1U, modifications.size());
    EXPECT_EQ(XMLConfig::VALUE_UPDATED, modifications.front().Type);
    EXPECT_EQ(u":BgBzAGUAYwByAGUAdAA=", source->GetConstValue(ConfigHelpers::PASSWORD_NAME)->WSValue());
}

// ---- Cleaning of modification lists ----------------------------------------------

using Record = XMLConfig::XMLConfigModification;

// Value stays unset: these tests tell records apart by type, name and path.
Record Made(XMLConfig::ModificationType type, const std::u16string& name, const std::u16string& path)
{
    Record record;
    record.Type = type;
    record.Name = name;
    record.Path = path;
    return record;
}

// Path and name are joined as they are, so a record whose path lacks the final "/" would read
// "/Kyto/Converters/1Timeout". The order of the list is kept, and the tests compare it too.
std::vector<std::u16string> Remaining(const XMLConfig::ModificationList& list)
{
    std::vector<std::u16string> remaining;
    for (const Record& record : list)
        remaining.push_back(record.Path + record.Name);
    return remaining;
}

// The first record is the position and stays although it lies in the subtree. The next two go,
// with or without a final "/" in their path. Index 31 stays, since sharing the leading "3" does
// not place it below index 3. The removal of index 3 ends the cleaning, so the last record stays
// despite its path.
TEST(CleanModificationListTest, WholeSubtreeStopsAtTheSectionsRemoval)
{
    XMLConfig::ModificationList list = {
        Made(XMLConfig::VALUE_UPDATED, u"Name", u"/Kyto/PhysicalIndexes/3/"),
        Made(XMLConfig::VALUE_UPDATED, u"Path", u"/Kyto/PhysicalIndexes/3/Mirrors/1/Slices/1/"),
        Made(XMLConfig::VALUE_CREATED, u"Depth", u"/Kyto/PhysicalIndexes/3"),
        Made(XMLConfig::VALUE_UPDATED, u"Name", u"/Kyto/PhysicalIndexes/31/"),
        Made(XMLConfig::SECTION_CREATED, u"2", u"/Kyto/PhysicalIndexes/31/Collections/"),
        Made(XMLConfig::VALUE_UPDATED, u"Name", u"/Kyto/Global/"),
        Made(XMLConfig::SECTION_REMOVED, u"3", u"/Kyto/PhysicalIndexes/"),
        Made(XMLConfig::VALUE_UPDATED, u"Name", u"/Kyto/PhysicalIndexes/3/"),
    };
    ConfigHelpers::CleanModificationList(list.begin(), list, u"/Kyto/PhysicalIndexes/3/", true);
    const std::vector<std::u16string> expected = {
        u"/Kyto/PhysicalIndexes/3/Name",
        u"/Kyto/PhysicalIndexes/31/Name",
        u"/Kyto/PhysicalIndexes/31/Collections/2",
        u"/Kyto/Global/Name",
        u"/Kyto/PhysicalIndexes/3",
        u"/Kyto/PhysicalIndexes/3/Name",
    };
    EXPECT_EQ(expected, Remaining(list));
}

// The position is the creation of converter 1. The updated, created and removed values directly in
// that section go, while the record of its subsection, the value inside that subsection and
// converter 11 stay.
TEST(CleanModificationListTest, SectionValuesOnlyWithoutTheFlag)
{
    XMLConfig::ModificationList list = {
        Made(XMLConfig::SECTION_CREATED, u"1", u"/Kyto/Converters/"),
        Made(XMLConfig::VALUE_UPDATED, u"Name", u"/Kyto/Converters/1/"),
        Made(XMLConfig::VALUE_CREATED, u"Timeout", u"/Kyto/Converters/1"),
        Made(XMLConfig::VALUE_REMOVED, u"Old", u"/Kyto/Converters/1"),
        Made(XMLConfig::SECTION_CREATED, u"Sub", u"/Kyto/Converters/1/"),
        Made(XMLConfig::VALUE_UPDATED, u"Name", u"/Kyto/Converters/1/Sub/"),
        Made(XMLConfig::VALUE_UPDATED, u"Name", u"/Kyto/Converters/11/"),
    };
    ConfigHelpers::CleanModificationList(list.begin(), list, u"/Kyto/Converters/1", false);
    const std::vector<std::u16string> expected = {
        u"/Kyto/Converters/1",
        u"/Kyto/Converters/1/Sub",
        u"/Kyto/Converters/1/Sub/Name",
        u"/Kyto/Converters/11/Name",
    };
    EXPECT_EQ(expected, Remaining(list));
}

TEST(CleanModificationListTest, ReadOnlyDropsConvertersSourcesAndAliases)
{
    XMLConfig::ModificationList list = {
        Made(XMLConfig::VALUE_UPDATED, u"Name", u"/Kyto/Other/"),
        Made(XMLConfig::VALUE_UPDATED, ConfigHelpers::READONLY_NAME, u"/Kyto/Global/"),
        Made(XMLConfig::VALUE_UPDATED, u"Name", u"/Kyto/Converters/2/"),
        Made(XMLConfig::SECTION_CREATED, u"4", u"/Kyto/PhysicalIndexes/1/Collections/1/Sources/"),
        Made(XMLConfig::VALUE_UPDATED, u"Name", u"/Kyto/PhysicalIndexes/1/FieldAliases/2/"),
        Made(XMLConfig::VALUE_UPDATED, u"Name", u"/Kyto/PhysicalIndexes/1/"),
        Made(XMLConfig::VALUE_UPDATED, u"LogFilesPath", u"/Kyto/Global/"),
    };
    // A position on the read-only value changes what is dropped: records about converters, sources
    // and field aliases go wherever they are, while LogFilesPath stays although it belongs to the
    // section passed in.
    ConfigHelpers::CleanModificationList(std::next(list.begin()), list, ConfigHelpers::SECTION_GLOBAL, false);
    const std::vector<std::u16string> expected = {
        u"/Kyto/Other/Name",
        u"/Kyto/Global/ReadOnly",
        u"/Kyto/PhysicalIndexes/1/Name",
        u"/Kyto/Global/LogFilesPath",
    };
    EXPECT_EQ(expected, Remaining(list));

    // A later change of the read-only state stops the cleaning.
    list = {
        Made(XMLConfig::VALUE_UPDATED, ConfigHelpers::READONLY_NAME, u"/Kyto/Global/"),
        Made(XMLConfig::VALUE_UPDATED, u"Name", u"/Kyto/Converters/2/"),
        Made(XMLConfig::VALUE_UPDATED, ConfigHelpers::READONLY_NAME, u"/Kyto/Global/"),
        Made(XMLConfig::VALUE_UPDATED, u"Name", u"/Kyto/Converters/3/"),
    };
    // The record of converter 2 lies between the two changes and goes; that of converter 3 follows
    // the second change and is left for it.
    ConfigHelpers::CleanModificationList(list.begin(), list, u"/Kyto/Global/", false);
    const std::vector<std::u16string> stopped = {
        u"/Kyto/Global/ReadOnly",
        u"/Kyto/Global/ReadOnly",
        u"/Kyto/Converters/3/Name",
    };
    EXPECT_EQ(stopped, Remaining(list));
}

// The only record lies in the section given and the flag is set, yet it stays, because the
// cleaning begins behind the position, which here is the end of the list.
TEST(CleanModificationListTest, NothingAfterTheLast)
{
    XMLConfig::ModificationList list = {Made(XMLConfig::VALUE_UPDATED, u"Name", u"/Kyto/Global/")};
    ConfigHelpers::CleanModificationList(list.begin(), list, ConfigHelpers::SECTION_GLOBAL, true);
    EXPECT_EQ(1U, list.size());
}

// ---- Address patterns ---------------------------------------------------------------

TEST(AddressPatternTest, PatternFromStartingAddress)
{
    const std::pair<std::u16string, std::u16string> cases[] = {
        {u"http://h/dir/page.html?q=1", u"http://h/dir/*"},
        {u"http://h", u"http://h*"},
        {u"http://h/", u"http://h/*"},
        {u"http://h/a?b/c", u"http://h/*"},
        {u"file:///srv/share/", u"file:///srv/share/*"},
        {u"file:///srv/share/docs", u"file:///srv/share/*"},
        {u"mapi://Mailbox/Inbox", u"mapi://Mailbox/*"},
        {u"/", u"/*"},
        {u"", u"*"},
    };
    for (const auto& [address, expected] : cases) {
        // Starts with a text that no case expects, so a call that left its output alone would
        // fail, for the empty address as well.
        std::u16string pattern = u"stale";
        ConfigHelpers::MakeAddressPatternFromStartingAddress(address, pattern);
        EXPECT_EQ(expected, pattern) << Platform::NarrowToUtf8(address);
    }
}

} // namespace
