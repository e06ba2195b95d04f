// Configuration sections: lookups through default sections, recorded
// changes, commit and rollback, equality.

#include "VorskTestSupport.h"

#include <VorskConfig/VorskXMLConfig.h>

#include <VorskXML/VorskXMLRangeRules.h>

#include <gtest/gtest.h>

namespace ConfigSectionTests {

using namespace VorskConfig;
using namespace std::string_literals;
using Vorsk::Testing::Utf8;
using Section = XMLConfig::Section;
using SectionPtr = XMLConfig::SectionPtr;
using ValuePtr = XMLConfig::ValuePtr;
using Names = std::vector<std::string>;

// Drives a section tree through lookups, changes, commits and rollbacks and compares the outcome
// as plain text. Every test but Construction builds its own Chain, whose values section falls back
// on two definition sections, so no state passes between tests. The helpers turn UTF-16 names and
// pending records into narrow strings that gtest can compare and print. Chain commits its root
// before a test starts; without that, the records of the set-up would mix with those a test
// expects.
Names Narrow(const std::vector<std::u16string>& names)
{
    Names narrow;
    for (const std::u16string& name : names)
        narrow.push_back(Utf8(name));
    return narrow;
}

// EnumValues also lists names found in the default sections, unless the section is marked as a
// value sequence, so this can return more names than Values() holds.
Names ValueNames(const Section& section)
{
    std::vector<std::u16string> names;
    section.EnumValues(names);
    return Narrow(names);
}

// Each line is "type name path". The types expected below are 1 for a section created, 2 for a
// section removed, 3 for a value created and 4 for a value updated. GetModifications also gathers
// the records of subsections, so a call on the root covers the tree.
Names Records(const Section& section)
{
    XMLConfig::ModificationList records;
    section.GetModifications(records);
    Names lines;
    for (const auto& record : records)
        lines.push_back(std::to_string(record.Type) + " " + Utf8(record.Name) + " " + Utf8(record.Path));
    return lines;
}

// A definition chain: D2 <- D1 <- the values section S (all committed).
struct Chain {
    SectionPtr d2{new Section(u"S", u"S", u"/X/", u"")};
    SectionPtr d1{new Section(u"S", u"S", u"/X/", u"")};
    // The id "X" differs from the type "Config"; paths of children are built from the id, which is
    // why they begin with "/X/".
    SectionPtr root{new Section(u"X", u"Config", u"/", u"/X/")};
    SectionPtr s;
    Chain()
    {
        d2->CreateValue(u"deep", u"from d2"s)->ValidationRule(new VorskXML::XMLValidationRuleForString(0, 20, {}));
        // "shared" stands in both definitions with different texts, so a lookup shows which of the
        // two is asked first.
        d2->CreateValue(u"shared", u"d2"s);
        d1->CreateValue(u"shared", u"d1"s);
        d1->CreateValue(u"near", u"from d1"s)->ExtendedAttributes()[u"hint"] = u"h";
        d1->ExtendedAttributes()[u"label"] = u"L";
        d1->DefaultSection(d2);
        s = root->CreateSection(u"S", u"");
        s->DefaultSection(d1);
        s->CreateValue(u"own", u"mine"s);
        root->CommitModifications();
    }
};

TEST(ConfigSection, Construction)
{
    const Section plain;
    EXPECT_TRUE(plain.UniqueID().empty());
    EXPECT_TRUE(plain.IsNew());
    EXPECT_FALSE(plain.IsSequence());
    EXPECT_EQ(plain.InternalID(), 0U);
    EXPECT_TRUE(Section(u"7", u"Source", u"/X/", u"").IsSequence());
    EXPECT_FALSE(Section(u"Source", u"Source", u"/X/", u"").IsSequence());

    SectionPtr root(new Section(u"X", u"Config", u"/", u"/X/"));
    // With an empty type the section takes its id as type, and equal id and type mean it is no
    // sequence.
    const SectionPtr plainChild = root->CreateSection(u"Logs", u"");
    EXPECT_EQ(Utf8(plainChild->Type()), "Logs");
    EXPECT_FALSE(plainChild->IsSequence());
    // Path() is the parent's path plus the parent's id: "/" and "X/" give "/X/". DefaultPath()
    // goes one step further and ends with the section's own type.
    EXPECT_EQ(Utf8(plainChild->Path()), "/X/");
    EXPECT_EQ(Utf8(plainChild->DefaultPath()), "/X/Logs/");
    const SectionPtr instance = root->CreateSection(u"7", u"Source");
    EXPECT_EQ(Utf8(instance->Type()), "Source");
    EXPECT_TRUE(instance->IsSequence());
    // The type goes into the default path, not the id 7, so another Source instance under this
    // root would get the same one.
    EXPECT_EQ(Utf8(instance->DefaultPath()), "/X/Source/");
    const SectionPtr grandChild = instance->CreateSection(u"Paths", u"");
    EXPECT_EQ(Utf8(grandChild->Path()), "/X/7/");
    EXPECT_EQ(Utf8(grandChild->CreateValue(u"v", u""s)->Path()), "/X/7/Paths/");
    std::vector<std::u16string> ids;
    root->EnumSections(ids);
    EXPECT_EQ(Narrow(ids), (Names{"7", "Logs"}));
    ids.clear();
    root->EnumSections(ids, u"Source");
    EXPECT_EQ(Narrow(ids), Names{"7"});
}

TEST(ConfigSection, DefaultChain)
{
    Chain chain;
    EXPECT_TRUE(chain.s->ValueExists(u"deep", true));
    EXPECT_FALSE(chain.s->ValueExists(u"deep", false));
    EXPECT_FALSE(chain.s->ValueExists(u"none", true));
    // A const read takes the object of the chain and copies nothing.
    const auto deep = chain.s->GetConstValue(u"deep");
    EXPECT_EQ(deep.Get(), chain.d2->Values().at(u"deep").Get());
    // d1 is asked before d2, so its text hides the one further down the chain.
    EXPECT_EQ(Utf8(chain.s->GetConstValue(u"shared")->WSValue()), "d1");
    EXPECT_EQ(chain.s->Values().size(), 1U);
    // Names of the section and of both definitions are merged; "shared" appears once although two
    // sections hold it.
    EXPECT_EQ(ValueNames(*chain.s), (Names{"deep", "near", "own", "shared"}));

    // A write access copies it in, rule included, without a record.
    const ValuePtr copy = chain.s->GetValue(u"deep");
    EXPECT_NE(copy.Get(), deep.Get());
    EXPECT_EQ(Utf8(copy->WSValue()), "from d2");
    EXPECT_EQ(copy->ValidationRule().Get(), deep->ValidationRule().Get());
    EXPECT_EQ(Utf8(copy->Path()), "/X/S/");
    EXPECT_EQ(chain.s->Values().size(), 2U);
    EXPECT_TRUE(chain.s->Modifications().empty());
    // The copy is made once: a second write access finds it in the section and returns the same
    // object.
    EXPECT_EQ(chain.s->GetValue(u"deep").Get(), copy.Get());
    EXPECT_THROW(chain.s->GetValue(u"none"), XMLConfig::CannotFindValueException);

    std::u16string text;
    EXPECT_TRUE(chain.s->GetExtendedAttribute(u"label", text));
    EXPECT_EQ(Utf8(text), "L");
    EXPECT_FALSE(chain.s->GetExtendedAttribute(u"missing", text));
    // A created value takes the definition's rule and attributes.
    chain.s->RemoveValue(u"deep");
    const ValuePtr created = chain.s->CreateValue(u"near", u"x"s);
    EXPECT_EQ(Utf8(created->ExtendedAttributes().at(u"hint")), "h");

    // A value sequence lists only its own names, so "shared" drops out. "deep" had to be removed
    // above, because its copy would still count as an own value.
    chain.s->IsValueSequence(true);
    EXPECT_EQ(ValueNames(*chain.s), (Names{"near", "own"}));
}

TEST(ConfigSection, CreateValueOfAPresentName)
{
    Chain chain;
    // The s suffix makes the text a std::u16string, and that overload returns a present value
    // untouched. A plain literal picks an overload that assigns, as the next test shows.
    const ValuePtr first = chain.s->CreateValue(u"own", u"other"s);
    EXPECT_EQ(Utf8(first->WSValue()), "mine");
}

TEST(ConfigSection, TypedCreationAssigns)
{
    Chain chain;
    // A typed creation validates with the rule the definition gives and
    // records the assignment in a committed section.
    const ValuePtr deep = chain.s->CreateValue(u"deep", u"short");
    EXPECT_EQ(Utf8(deep->WSValue()), "short");
    // Creation and assignment are two steps with a record each. The creation carries the section's
    // full path without a closing slash, the update the value's own path with one.
    EXPECT_EQ(Records(*chain.s), (Names{"3 deep /X/S", "4 deep /X/S/"}));
    chain.d1->CreateValue(u"limited", u""s)->ValidationRule(new VorskXML::XMLValidationRuleForInt(0, true, 9, true, {}));
    // 50 lies outside 0 to 9, so the assignment is refused, but by then the value has been created
    // and stays with an empty text. Code that catches the exception must expect the new entry.
    EXPECT_THROW(chain.s->CreateValue(u"limited", std::int32_t{50}), XMLConfig::InvalidValueException);
    ASSERT_TRUE(chain.s->ValueExists(u"limited", false));
    EXPECT_TRUE(chain.s->GetConstValue(u"limited")->WSValue().empty());
    EXPECT_EQ(Utf8(chain.s->CreateValue(u"count", std::uint32_t{7})->WSValue()), "7");
    EXPECT_EQ(Utf8(chain.s->CreateValue(u"flag", true)->WSValue()), "true");
    EXPECT_EQ(Utf8(chain.s->CreateValue(u"ratio", 0.25)->WSValue()), "0.25");
    EXPECT_EQ(Utf8(chain.s->CreateValue(u"narrow", std::string("n"))->WSValue()), "n");
}

TEST(ConfigSection, RecordsCommitAndRollback)
{
    Chain chain;
    const ValuePtr own = chain.s->GetValue(u"own");
    const std::uint32_t before = chain.s->InternalID();
    *own = u"changed";
    chain.s->CreateValue(u"added", u"1"s);
    const SectionPtr child = chain.s->CreateSection(u"C", u"");
    child->CreateValue(u"inner", u"i"s);
    chain.root->CreateSection(u"T", u"");
    // Counts the three changes made directly in s: the assignment, the value "added" and the
    // section C. Neither "inner" in C nor T in the root raises it.
    EXPECT_EQ(chain.s->InternalID(), before + 3);
    // The root's own records come before those of s, so T leads although it was made last. "inner"
    // has no record because C itself is uncommitted, and undoing C takes its content along.
    EXPECT_EQ(Records(*chain.root), (Names{"1 T /X/", "4 own /X/S/", "3 added /X/S", "1 C /X/S/"}));

    chain.root->RollbackModifications();
    EXPECT_FALSE(chain.root->SectionExists(u"T"));
    EXPECT_FALSE(chain.s->SectionExists(u"C"));
    EXPECT_FALSE(chain.s->ValueExists(u"added", false));
    EXPECT_EQ(Utf8(chain.s->GetConstValue(u"own")->WSValue()), "mine");
    // A reference to the changed value keeps the new text.
    EXPECT_EQ(Utf8(own->WSValue()), "changed");
    EXPECT_TRUE(Records(*chain.root).empty());

    *chain.s->GetValue(u"own") = u"kept";
    // The commit makes "kept" the new base, so the rollback after it finds nothing to undo. The
    // assignment above fetches the value anew, since own no longer refers to the object in the
    // section.
    chain.root->CommitModifications();
    chain.root->RollbackModifications();
    EXPECT_EQ(Utf8(chain.s->GetConstValue(u"own")->WSValue()), "kept");
}

TEST(ConfigSection, RemoveAndCreateAgain)
{
    Chain chain;
    chain.s->RemoveValue(u"own");
    // A removed value counts as absent at once, before any commit.
    EXPECT_THROW(chain.s->RemoveValue(u"own"), XMLConfig::CannotFindValueException);
    chain.s->CreateValue(u"own", u"new text"s);
    // The removal and the creation fold into one update record. It still leads back to the removed
    // value, so the rollback gives "mine" and not an empty place.
    EXPECT_EQ(Records(*chain.s), Names{"4 own /X/S"});
    chain.root->RollbackModifications();
    EXPECT_EQ(Utf8(chain.s->GetConstValue(u"own")->WSValue()), "mine");

    // A removed value comes back on rollback.
    chain.s->RemoveValue(u"own");
    chain.root->RollbackModifications();
    EXPECT_EQ(Utf8(chain.s->GetConstValue(u"own")->WSValue()), "mine");
}

TEST(ConfigSection, SubsectionsCreatedAndRemoved)
{
    Chain chain;
    // Created and removed before a commit: no record left.
    chain.s->CreateSection(u"tmp", u"");
    chain.s->RemoveSection(u"tmp");
    EXPECT_TRUE(chain.s->Modifications().empty());

    // Removing a committed subsection undoes its pending changes first.
    const SectionPtr kept = chain.s->CreateSection(u"K", u"");
    kept->CreateValue(u"k", u"committed"s);
    chain.root->CommitModifications();
    *kept->GetValue(u"k") = u"pending";
    chain.s->RemoveSection(u"K");
    EXPECT_EQ(Utf8(kept->GetConstValue(u"k")->WSValue()), "committed");
    // The undone change of "k" leaves no record; only the removal of K remains.
    EXPECT_EQ(Records(*chain.s), Names{"2 K /X/S/"});
    chain.root->RollbackModifications();
    ASSERT_TRUE(chain.s->SectionExists(u"K"));
    // The very same object returns, so pointers taken before the removal refer to the live section
    // again.
    EXPECT_EQ(chain.s->GetSection(u"K").Get(), kept.Get());
    // A present subsection makes creation throw, whereas creating a present value from a
    // std::u16string hands back the old one.
    EXPECT_THROW(chain.s->CreateSection(u"K", u"x"), XMLConfig::SectionAlreadyExistsException);
}

TEST(ConfigSection, RollbackSkipsRecordsWhoseEntryIsGone)
{
    Chain chain;
    // An assignment through a reference to a value already removed records
    // an update of a name the section no longer holds.
    const ValuePtr own = chain.s->GetValue(u"own");
    chain.s->RemoveValue(u"own");
    *own = u"x";
    chain.s->CreateValue(u"a", u"1"s);
    // The stray update has a removal before it and a creation after it. Both must be undone, so
    // the rollback may not stop at the record it cannot apply.
    EXPECT_NO_THROW(chain.root->RollbackModifications());
    EXPECT_FALSE(chain.s->ValueExists(u"a", false));
    EXPECT_EQ(Utf8(chain.s->GetConstValue(u"own")->WSValue()), "mine");
}

TEST(ConfigSection, RemovalKeepsTheCommittedState)
{
    Chain chain;
    // "mine" and "next" have four characters and fit the limit; "too long" has eight, so its
    // refusal below proves that the rule came back with the text.
    chain.s->GetValue(u"own")->ValidationRule(new VorskXML::XMLValidationRuleForString(0, 4, {}));
    chain.root->CommitModifications();
    // Changed, then removed: the rollback brings back the committed text,
    // rule included.
    *chain.s->GetValue(u"own") = u"next";
    chain.s->RemoveValue(u"own");
    chain.root->RollbackModifications();
    const ValuePtr restored = chain.s->GetValue(u"own");
    EXPECT_EQ(Utf8(restored->WSValue()), "mine");
    EXPECT_THROW(*restored = u"too long", XMLConfig::InvalidValueException);

    // A committed section removed, made again and removed again comes back.
    const SectionPtr kept = chain.s->CreateSection(u"K", u"");
    chain.root->CommitModifications();
    chain.s->RemoveSection(u"K");
    chain.s->CreateSection(u"K", u"");
    chain.s->RemoveSection(u"K");
    chain.root->RollbackModifications();
    // The second K was never committed, so the rollback has to bring back the first object and not
    // the latest one removed.
    EXPECT_EQ(chain.s->GetSection(u"K").Get(), kept.Get());
}

TEST(ConfigSection, Equality)
{
    Chain one;
    Chain two;
    // The two chains share no objects, so equality must come from content and not from pointers.
    EXPECT_TRUE(*one.root == *two.root);
    *two.s->GetValue(u"own") = u"other";
    EXPECT_TRUE(*one.root != *two.root);
    *two.s->GetValue(u"own") = u"mine";
    // By now the second s has pending records and a higher InternalID than its counterpart;
    // equality looks at neither.
    EXPECT_TRUE(*one.root == *two.root);
    two.s->CreateSection(u"extra", u"");
    EXPECT_FALSE(*one.root == *two.root);
    // Types, paths and flags are not compared.
    const Section a(u"id", u"A", u"/p/", u"");
    const Section b(u"id", u"B", u"/q/", u"/d/");
    EXPECT_TRUE(a == b);
}

TEST(ConfigSection, CopiesShareValuesAndSubsections)
{
    Chain chain;
    const Section copy(*chain.s);
    // The copy is shallow: an assignment through its value would change the original's value too.
    EXPECT_EQ(copy.Values().at(u"own").Get(), chain.s->Values().at(u"own").Get());
    EXPECT_EQ(copy.DefaultSection().Get(), chain.s->DefaultSection().Get());
    // The reference count belongs to the object and is not copied, although the source is held by
    // pointers.
    EXPECT_EQ(copy.NbRef(), 0);
    EXPECT_TRUE(copy == *chain.s);
}

} // namespace ConfigSectionTests
