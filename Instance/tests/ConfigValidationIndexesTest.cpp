// Validating physical indexes: names and identifiers, field types,
// mirrors, slices and their folders, pinned results, collections and field
// aliases.

#include "InstanceValidationSupport.h"

#include <KytoInstance/ConfigHelpers.h>

#include <KeywordIndexEngine/FixedResults.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace Tolvan {
namespace {

using CH = ConfigHelpers;
using namespace Testing;

// Tests describe indexes as PhysicalIndexXml values, Build turns them into a configuration, and
// Validate gives an Outcome: Valid, the error's Text, and the Context of the place it concerns. A
// true second argument to Validate is the skip-names flag. A PhysicalIndexXml left as it is has
// identifier 3 and the name Main, so a second index in one configuration needs its own Id and Name
// or it clashes with the first.
class IndexValidation : public ::testing::Test {
protected:
    // A configuration of the global section and these physical indexes,
    // each with its own slice folder under the scratch folder.
    VorskConfig::XMLConfigPtr Build(const std::vector<PhysicalIndexXml>& indexes, const std::string& globalExtra = "")
    {
        std::string body = GlobalXml(m_Folder.Path(), globalExtra) + "<PhysicalIndexes>";
        // The folder is named after the identifier, slice-3 or slice-4, so indexes with different
        // identifiers do not collide on a default folder.
        for (const PhysicalIndexXml& index : indexes)
            body += index.Xml(m_Folder.File("slice-" + index.Id));
        return Kyto(body + "</PhysicalIndexes>");
    }

    // Gives a path and creates nothing; a test that needs the folder to exist makes it itself.
    std::string Folder(const std::string& name) const { return m_Folder.File(name); }

    Vorsk::Testing::ScratchDirectory m_Folder;
};

TEST_F(IndexValidation, ValidIndexesPass)
{
    PhysicalIndexXml second;
    second.Id = "4";
    second.Name = "Archive";
    const Outcome outcome = Validate(*Build({PhysicalIndexXml(), second}));
    EXPECT_TRUE(outcome.Valid) << N(outcome.Text) << " at " << N(outcome.Context);
}

TEST_F(IndexValidation, MirrorsAndCollectionsAreRequired)
{
    PhysicalIndexXml noMirrors;
    noMirrors.WithMirrors = false;
    PhysicalIndexXml noCollections;
    noCollections.WithCollections = false;
    for (const PhysicalIndexXml& index : {noMirrors, noCollections}) {
        const auto config = Build({index});
        const std::u16string group = index.WithMirrors ? u"Collections" : u"Mirrors";
        // The expected text comes from the configuration model itself, by asking for the same
        // absent section. Validation has to pass that error on unchanged, and the test does not
        // depend on its wording.
        const std::u16string modelText =
            ErrorText([&] { config->GetConstSection(u"/Kyto/PhysicalIndexes/3")->GetConstSection(group); });
        const Outcome outcome = Validate(*config);
        EXPECT_FALSE(outcome.Valid);
        EXPECT_EQ(outcome.Text, modelText);
    }
}

TEST_F(IndexValidation, EmptyMirrorsAndSlicesNameTheIdentifier)
{
    PhysicalIndexXml index;
    // One blank leaves the Mirrors section in place but without a mirror, unlike the test above,
    // where the section itself is absent.
    index.Mirrors = " ";
    Outcome outcome = Validate(*Build({index}));
    EXPECT_EQ(outcome.Text, u"The physical index 3 must have at least one mirror.");
    EXPECT_EQ(outcome.Context, u"/Kyto/PhysicalIndexes/3");
    // With the skip-names flag an index without mirrors is accepted, and below a mirror without
    // slices too.
    EXPECT_TRUE(Validate(*Build({index}), true).Valid);

    // The mirror exists now, so the check goes one level down, and the context ends at the mirror
    // instead of the index.
    index.Mirrors = MirrorXml("7", "");
    outcome = Validate(*Build({index}));
    EXPECT_EQ(outcome.Text, u"The mirror 7 must have at least one slice.");
    EXPECT_EQ(outcome.Context, u"/Kyto/PhysicalIndexes/3/Mirrors/7");
    EXPECT_TRUE(Validate(*Build({index}), true).Valid);
}

TEST_F(IndexValidation, DuplicateDisplayNames)
{
    // Text and Context describe the second bearer of the name, since the first one is accepted
    // when it is met.
    struct Case {
        const char* What;
        std::vector<PhysicalIndexXml> Indexes;
        const char16_t* Text;
        const char16_t* Context;
    };
    PhysicalIndexXml a;
    PhysicalIndexXml b;
    b.Id = "4";
    PhysicalIndexXml mirrors;
    // The slices lie in separate folders, m1 and m2; on one folder the path check could fail in
    // place of the name check.
    mirrors.Mirrors =
        MirrorXml("1", SliceXml("1", Folder("m1")), "Twin") + MirrorXml("2", SliceXml("1", Folder("m2")), "Twin");
    PhysicalIndexXml slices;
    slices.Mirrors = MirrorXml("1", SliceXml("1", Folder("s1"), "Twin") + SliceXml("2", Folder("s2"), "Twin"));
    PhysicalIndexXml collections;
    SourceXml other;
    // Gives the second collection's source an identifier of its own, so that the collection name
    // is the sole repetition under test.
    other.Id = "2";
    collections.Collections = CollectionXml("1", SourceXml().Xml(), "Twin") + CollectionXml("2", other.Xml(), "Twin");
    const Case cases[] = {
        {"physical indexes", {a, b}, u"The name Main is already used.", u"/Kyto/PhysicalIndexes/4"},
        {"mirrors", {mirrors}, u"The name Twin is already used.", u"/Kyto/PhysicalIndexes/3/Mirrors/2"},
        {"slices", {slices}, u"The name Twin is already used.", u"/Kyto/PhysicalIndexes/3/Mirrors/1/Slices/2"},
        {"collections", {collections}, u"The name Twin is already used.", u"/Kyto/PhysicalIndexes/3/Collections/2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const auto config = Build(c.Indexes);
        const Outcome outcome = Validate(*config);
        EXPECT_FALSE(outcome.Valid);
        EXPECT_EQ(outcome.Text, c.Text);
        EXPECT_EQ(outcome.Context, c.Context);
        // Passing with the flag shows that the repeated name is the sole fault of the
        // configuration.
        EXPECT_TRUE(Validate(*config, true).Valid) << N(Validate(*config, true).Text);
    }
}

// Identifiers are compared as the numbers they read as, not as texts, and the error calls the
// identifier a name. The refused pairs below differ as texts and agree as numbers.
TEST_F(IndexValidation, IdentifiersThatReadAsOneNumber)
{
    PhysicalIndexXml three;
    PhysicalIndexXml zeroThree;
    zeroThree.Id = "03";
    zeroThree.Name = "Other";
    const Outcome outcome = Validate(*Build({three, zeroThree}));
    EXPECT_EQ(outcome.Text, u"The name 03 is already used.");
    // Also with the skip-names flag: the two would run as one index.
    EXPECT_FALSE(Validate(*Build({three, zeroThree}), true).Valid);

    PhysicalIndexXml one;
    one.Id = "1";
    PhysicalIndexXml two;
    two.Id = "2";
    two.Name = "Other";
    EXPECT_TRUE(Validate(*Build({one, two})).Valid);

    PhysicalIndexXml mirrors;
    // 65537 is 65536 + 1, so cut to 16 bits it reads as 1, the identifier of the first mirror.
    mirrors.Mirrors = MirrorXml("1", SliceXml("1", Folder("a"))) + MirrorXml("65537", SliceXml("1", Folder("b")));
    EXPECT_EQ(Validate(*Build({mirrors})).Text, u"The name 65537 is already used.");
    PhysicalIndexXml slices;
    slices.Mirrors = MirrorXml("1", SliceXml("2", Folder("a")) + SliceXml("002", Folder("b")));
    EXPECT_EQ(Validate(*Build({slices})).Text, u"The name 002 is already used.");
    PhysicalIndexXml collections;
    SourceXml other;
    other.Id = "2";
    collections.Collections = CollectionXml("1", SourceXml().Xml()) + CollectionXml("01", other.Xml());
    EXPECT_EQ(Validate(*Build({collections})).Text, u"The name 01 is already used.");
}

TEST_F(IndexValidation, FieldTypesAgreeWithinAnIndex)
{
    SourceXml first;
    first.Fields = FieldXml("1", "Author", "string");
    SourceXml second;
    second.Id = "2";
    // The types differ in letter case alone, and that is enough for a disagreement.
    second.Fields = FieldXml("1", "Author", "String");
    PhysicalIndexXml index;
    index.Collections = CollectionXml("1", first.Xml() + second.Xml());
    const Outcome outcome = Validate(*Build({index}));
    EXPECT_EQ(outcome.Text, u"In the index, two fields with the same name must be of same types (Author).");
    EXPECT_EQ(outcome.Context, u"/Kyto/PhysicalIndexes/3");

    // The same name with two types in two indexes passes.
    second.Fields = FieldXml("1", "Author", "long");
    PhysicalIndexXml other;
    other.Id = "4";
    other.Name = "Other";
    other.Collections = CollectionXml("1", second.Xml());
    // Takes the second source out of this index again, so that Author has one type per index:
    // string in 3 and long in 4.
    index.Collections = CollectionXml("1", first.Xml());
    EXPECT_TRUE(Validate(*Build({index, other})).Valid) << N(Validate(*Build({index, other})).Text);
}

TEST_F(IndexValidation, SliceFolders)
{
    // On the instance's own crawler folder, in other letter case.
    {
        PhysicalIndexXml index;
        // Slice at CRAWLER, crawler files at crawler: the comparison ignores letter case, and the
        // message quotes the slice's own spelling.
        const std::string folder = Folder("CRAWLER");
        index.Mirrors = MirrorXml("1", SliceXml("1", folder));
        const auto config = Build({index});
        *config->GetSection(CH::SECTION_GLOBAL)->GetValue(CH::CRAWLER_FILES_PATH) = Folder("crawler");
        const Outcome outcome = Validate(*config);
        EXPECT_EQ(outcome.Text, W("The path " + folder + " is used by another component."));
        EXPECT_EQ(outcome.Context, u"/Kyto/PhysicalIndexes/3/Mirrors/1/Slices/1");
    }
    // Two slices of two indexes on one folder (that does not exist): the second fails.
    {
        PhysicalIndexXml a;
        a.Mirrors = MirrorXml("1", SliceXml("1", Folder("shared")));
        PhysicalIndexXml b = a;
        b.Id = "4";
        b.Name = "Other";
        // Letter case and the final slash both differ from the first slice's folder, yet it is the
        // same folder to the check. The message shows the path without the slash.
        b.Mirrors = MirrorXml("1", SliceXml("1", Folder("Shared/")));
        const Outcome outcome = Validate(*Build({a, b}));
        EXPECT_EQ(outcome.Text, W("The path " + Folder("Shared") + " is used by another component."));
        EXPECT_EQ(outcome.Context, u"/Kyto/PhysicalIndexes/4/Mirrors/1/Slices/1");
    }
    // A link to another slice's folder is that folder.
    {
        const std::string real = Folder("real");
        const std::string link = Folder("link");
        ASSERT_EQ(::mkdir(real.c_str(), 0755), 0);
        // The link gets its target in place first, so it can be resolved when the slices are
        // compared. The message still names the link and not what it leads to.
        ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
        PhysicalIndexXml index;
        index.Mirrors = MirrorXml("1", SliceXml("1", real) + SliceXml("2", link));
        const Outcome outcome = Validate(*Build({index}));
        EXPECT_EQ(outcome.Text, W("The path " + link + " is used by another component."));
        EXPECT_EQ(outcome.Context, u"/Kyto/PhysicalIndexes/3/Mirrors/1/Slices/2");
    }
    // A read-only folder fails CheckPath.
    {
        const std::string locked = Folder("locked");
        ASSERT_EQ(::mkdir(locked.c_str(), 0555), 0);
        // The process umask can take bits out of the mode given to mkdir; chmod sets 0555 exactly,
        // so write permission alone is absent.
        ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
        PhysicalIndexXml index;
        index.Mirrors = MirrorXml("1", SliceXml("1", locked));
        EXPECT_EQ(Validate(*Build({index})).Text, W(locked + " must be in read/write mode."));
    }
}

std::string Pinned(const std::string& id, const std::vector<std::string>& queries,
                   const std::vector<std::string>& uris)
{
    // Queries and results are numbered from 1 by position, and an empty list leaves an empty
    // group. Texts go into the attributes as they are, so a caller must escape characters such as
    // a double quote.
    std::string xml = "<FixedResult ID=\"" + id + "\"><Enabled value=\"true\"/><Queries>";
    for (std::size_t i = 0; i < queries.size(); ++i)
        xml += "<Query ID=\"" + std::to_string(i + 1) + "\"><Value value=\"" + queries[i] + "\"/></Query>";
    xml += "</Queries><Results>";
    for (std::size_t i = 0; i < uris.size(); ++i)
        xml += "<Result ID=\"" + std::to_string(i + 1) + "\"><URI value=\"" + uris[i] +
               "\"/><CollectionID value=\"1\"/><SourceID value=\"1\"/><Rank value=\"1\"/></Result>";
    return xml + "</Results></FixedResult>";
}

TEST_F(IndexValidation, PinnedResults)
{
    const std::string doc = "file:///srv/share/a.txt";
    struct Case {
        const char* What;
        std::string FixedResults;
        const char16_t* Text; // null: valid
        // The identifier of the FixedResult at fault, alone and not a path as in the tests above.
        const char16_t* Context;
    };
    // "Apple  Pie" and "apple pie" have the same printed form, so blanks and letter case do not
    // tell queries apart, but the message quotes both as written. The conflict is found within one
    // pinned result and between two of an index, and is reported at the later one. An absent
    // Queries group or Value counts as an empty query, not as an error of the configuration model.
    const Case cases[] = {
        {"valid", Pinned("1", {"apple pie"}, {doc}) + Pinned("2", {"pear"}, {doc}), nullptr, nullptr},
        {"one printed form twice in one",
         Pinned("1", {"apple pie", "Apple  Pie"}, {doc}),
         u"The query Apple  Pie conflicts with the query apple pie.", u"1"},
        {"across two of one index", Pinned("1", {"apple pie"}, {doc}) + Pinned("2", {"APPLE PIE"}, {doc}),
         u"The query APPLE PIE conflicts with the query apple pie.", u"2"},
        {"empty address", Pinned("1", {"apple"}, {""}), u"A result cannot be empty.", u"1"},
        {"no result", Pinned("1", {"apple"}, {}), u"A result cannot be empty.", u"1"},
        {"empty query", Pinned("1", {""}, {doc}), u"The query must not be empty.", u"1"},
        {"no query", Pinned("1", {}, {doc}), u"The query must not be empty.", u"1"},
        {"no Queries", "<FixedResult ID=\"5\"><Results/></FixedResult>", u"The query must not be empty.", u"5"},
        {"no Value", "<FixedResult ID=\"5\"><Queries><Query ID=\"1\"/></Queries></FixedResult>",
         u"The query must not be empty.", u"5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        PhysicalIndexXml index;
        index.Extra = "<FixedResults>" + c.FixedResults + "</FixedResults>";
        const auto config = Build({index});
        const Outcome outcome = Validate(*config);
        EXPECT_EQ(outcome.Valid, c.Text == nullptr) << N(outcome.Text);
        if (c.Text != nullptr) {
            EXPECT_EQ(outcome.Text, c.Text);
            EXPECT_EQ(outcome.Context, c.Context);
            // Not looked at with the skip-names flag.
            EXPECT_TRUE(Validate(*config, true).Valid);
        }
    }
    // The same query in two indexes passes.
    PhysicalIndexXml a;
    a.Extra = "<FixedResults>" + Pinned("1", {"apple pie"}, {doc}) + "</FixedResults>";
    PhysicalIndexXml b = a;
    b.Id = "4";
    b.Name = "Other";
    EXPECT_TRUE(Validate(*Build({a, b})).Valid);
}

TEST_F(IndexValidation, UnreadableQueryIsComparedByItsText)
{
    // A query the parser cannot read has no printed form.
    std::string unreadable;
    // Which of these the parser refuses is found out here instead of assumed: the first candidate
    // with an empty printed form is taken.
    for (const char* candidate : {"(", "\"", "AND", "OR", ")", "NOT"}) {
        std::u16string form;
        FixedResults::GetPrintedQuery(W(candidate), VorskLanguage::Language::PORTER_STEMMING, form);
        if (form.empty()) {
            unreadable = candidate;
            break;
        }
    }
    if (unreadable.empty())
        GTEST_SKIP() << "every candidate query parses";
    const std::string doc = "file:///srv/share/a.txt";
    // A bare double quote would end the XML attribute that Pinned puts it in.
    const std::string escaped = unreadable == "\"" ? "&quot;" : unreadable;
    // After a query that parses, it never takes that query's printed form.
    PhysicalIndexXml index;
    // Had the readable query's form been carried over to the unreadable one, the two would
    // conflict and validation would fail.
    index.Extra = "<FixedResults>" + Pinned("1", {"apple", escaped}, {doc}) + "</FixedResults>";
    EXPECT_TRUE(Validate(*Build({index})).Valid) << N(Validate(*Build({index})).Text);
    // Two such queries compare by their lower-cased texts.
    index.Extra = "<FixedResults>" + Pinned("1", {escaped + " ", escaped + " "}, {doc}) + "</FixedResults>";
    EXPECT_FALSE(Validate(*Build({index})).Valid);
}

TEST_F(IndexValidation, FieldAliases)
{
    SourceXml source;
    source.Fields = FieldXml("1", "title", "string");
    // Each call builds a new configuration around the same source, whose one user field is title.
    const auto build = [&](const std::string& name, const std::string& mapTo) {
        PhysicalIndexXml index;
        index.Collections = CollectionXml("1", source.Xml());
        index.Extra = "<FieldAliases><FieldAlias ID=\"1\"><Name value=\"" + name + "\"/><MapTo value=\"" + mapTo +
                      "\"/></FieldAlias></FieldAliases>";
        return Build({index});
    };
    // An alias named like a user field would hide it.
    Outcome outcome = Validate(*build("Title", "author"));
    EXPECT_EQ(outcome.Text, u"The name specified for the user field (title) is already used for another user or "
                            u"system field (as a name or an alias).");
    // The context is left as the checks before wrote it.
    EXPECT_EQ(outcome.Context, u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1/Fields/1");
    EXPECT_EQ(Validate(*build("auth_or", "writer")).Text, u"The field name auth_or is invalid.");
    EXPECT_TRUE(Validate(*build("author", "writer")).Valid);
    // Another name of a user field.
    EXPECT_TRUE(Validate(*build("heading", "Title")).Valid) << N(Validate(*build("heading", "Title")).Text);
    EXPECT_TRUE(Validate(*build("", "writer")).Valid);
}

} // namespace
} // namespace Tolvan
