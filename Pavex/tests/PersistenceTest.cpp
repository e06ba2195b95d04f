// Published properties, the stream format, persistent lists and component
// variables.

#include "PavexTestSupport.h"
#include "PersistenceTestClasses.h"

#include <Pavex/PavexComponentVars.h>
#include <Pavex/PavexFiler.h>
#include <Pavex/PavexPersistentFilers.h>
#include <Pavex/PavexPersistentList.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace PavexPersistenceTest {
namespace {

using Pavex::TMemoryStream;

class PersistenceTest : public PavexTesting::ThrowingContracts {
protected:
    PersistenceTest() { RegisterTestClasses(); }
};

bool Holds(const TMemoryStream& stream, const std::string& text)
{
    return stream.DataString().find(text) != std::string::npos;
}

void Fill(TAllKinds& object)
{
    object.SetFlag(false);
    object.SetCount(-70000);
    object.SetRatio(2.5);
    object.SetCaption("caption \xc3\xa9");
    object.SetShade(TShade::shDark);
    object.SetStyles(0b1010);
    object.Note()->SetText("a note");
    static_cast<TCell*>(object.Cells()->Add())->SetWidth(20);
    static_cast<TCell*>(object.Cells()->Add())->SetWidth(120);
    object.SetBlob(std::string("\0\x01\xff", 3));
    object.Extra = "extra bytes";
    object.Custom = 42;
}

void ExpectSame(TAllKinds& a, TAllKinds& b)
{
    EXPECT_EQ(a.Flag(), b.Flag());
    EXPECT_EQ(a.Count(), b.Count());
    EXPECT_EQ(a.Ratio(), b.Ratio());
    EXPECT_EQ(a.Caption(), b.Caption());
    EXPECT_EQ(a.Shade(), b.Shade());
    EXPECT_EQ(a.Styles(), b.Styles());
    EXPECT_EQ(a.Note()->Text(), b.Note()->Text());
    ASSERT_EQ(a.Cells()->Count(), b.Cells()->Count());
    for (std::int32_t i = 0; i < a.Cells()->Count(); ++i)
        EXPECT_EQ(static_cast<TCell*>(a.Cells()->Items(i))->Width(), static_cast<TCell*>(b.Cells()->Items(i))->Width());
    EXPECT_EQ(a.Blob(), b.Blob());
    EXPECT_EQ(a.Extra, b.Extra);
    EXPECT_EQ(a.Custom, b.Custom);
}

TEST_F(PersistenceTest, PropertiesListAncestorsFirstInDeclarationOrder)
{
    std::vector<std::string> names;
    for (const Pavex::TPropInfo* info : Pavex::GetPropList(TAllKinds::StaticClass()))
        names.emplace_back(info->Name);
    EXPECT_EQ(names, (std::vector<std::string>{"Flag", "Count", "Ratio", "Caption", "Shade", "Styles", "Note", "Cells",
                                               "Blob", "Hidden"}));
    EXPECT_EQ(Pavex::GetPropInfo(TAllKinds::StaticClass(), "caption")->Kind, Pavex::TTypeKind::tkString);
    EXPECT_EQ(Pavex::GetPropInfo(TAllKinds::StaticClass(), "Nothing"), nullptr);
}

TEST_F(PersistenceTest, OnePropertyOfEachKindRoundTrips)
{
    TAllKinds source;
    Fill(source);
    source.SetHidden(9);
    TMemoryStream stream;
    Pavex::SaveToStream(&source, stream);
    TAllKinds copy;
    Pavex::LoadFromStream(&copy, stream, true);
    ExpectSame(source, copy);
    EXPECT_EQ(stream.Position(), stream.Size());
    // Not stored: Hidden.
    EXPECT_EQ(copy.Hidden(), 0);
    EXPECT_FALSE(Holds(stream, "Hidden"));
}

TEST_F(PersistenceTest, DefaultsAndUnstoredPropertiesAreNotWritten)
{
    TAllKinds object;
    TMemoryStream stream;
    Pavex::SaveToStream(&object, stream);
    for (const char* name : {"Flag", "Count", "Ratio", "Caption", "Shade", "Styles", "Blob", "Hidden", "Extra",
                             "Custom"})
        EXPECT_FALSE(Holds(stream, name)) << name;
    // Objects are always written: the note and the (empty) collection.
    EXPECT_TRUE(Holds(stream, "Note"));
    EXPECT_TRUE(Holds(stream, "Cells"));
    // The layout: list begin, properties, list end.
    EXPECT_EQ(stream.Bytes().front(), 0x01);
    EXPECT_EQ(stream.Bytes().back(), 0x00);
}

TEST_F(PersistenceTest, AnEmptyPersistentListWritesNoObjectData)
{
    Pavex::TPersistentList list;
    TMemoryStream stream;
    Pavex::SaveToStream(&list, stream);
    EXPECT_FALSE(Holds(stream, "ObjectData"));
    EXPECT_EQ(stream.Size(), 2);  // vaList, vaNull
}

TEST_F(PersistenceTest, ItemsOfTwoClassesReadBackAsTheSame)
{
    Pavex::TPersistentList list;
    auto* first = new TAllKinds;
    Fill(*first);
    list.Add(first);
    auto* note = new TNote;
    note->SetText("second");
    list.Add(note);
    list.Add(new TAllKinds);
    TMemoryStream stream;
    Pavex::SaveToStream(&list, stream);
    EXPECT_TRUE(Holds(stream, "ObjectData"));
    Pavex::TPersistentList copy;
    Pavex::LoadFromStream(&copy, stream);
    ASSERT_EQ(copy.Count(), 3);
    EXPECT_EQ(copy.Items(0)->ClassName(), "TAllKinds");
    EXPECT_EQ(copy.Items(1)->ClassName(), "TNote");
    EXPECT_EQ(copy.Items(2)->ClassName(), "TAllKinds");
    ExpectSame(*first, *static_cast<TAllKinds*>(copy.Items(0)));
    EXPECT_EQ(static_cast<TNote*>(copy.Items(1))->Text(), "second");
    EXPECT_EQ(static_cast<TAllKinds*>(copy.Items(2))->Count(), 5);
}

TEST_F(PersistenceTest, PreallocationEndsTheStreamAtTheLastByteWritten)
{
    for (const int items : {5, 11, 200}) {
        Pavex::TPersistentList list;
        list.SetPreallocate(true);
        for (int i = 0; i < items; ++i) {
            auto* note = new TNote;
            note->SetText(std::string(static_cast<std::size_t>(i % 50), 'x'));
            list.Add(note);
        }
        TMemoryStream stream;
        Pavex::TWriter writer(stream);
        writer.WriteListBegin();
        writer.WriteProperties(&list);
        const std::int64_t end = writer.Position();
        EXPECT_EQ(stream.Size(), end) << items;
        writer.WriteListEnd();
        Pavex::TPersistentList copy;
        Pavex::LoadFromStream(&copy, stream);
        EXPECT_EQ(copy.Count(), items);
    }
}

TEST_F(PersistenceTest, AssignDeepCopiesIntoOwningListsAndSharesOtherwise)
{
    Pavex::TPersistentList source;
    auto* note = new TNote;
    note->SetText("shared?");
    source.Add(note);
    Pavex::TPersistentList owning;
    owning.Assign(&source);
    ASSERT_EQ(owning.Count(), 1);
    EXPECT_NE(owning.Items(0), note);
    EXPECT_EQ(static_cast<TNote*>(owning.Items(0))->Text(), "shared?");
    Pavex::TPersistentList sharing;
    sharing.SetOwnsObjects(false);
    sharing.Assign(&source);
    EXPECT_EQ(sharing.Items(0), note);
    // A source of an unrelated class raises the conversion error.
    TNote other;
    EXPECT_THROW(owning.Assign(&other), Pavex::EConvertError);
}

TEST_F(PersistenceTest, UnknownClassNameKeepsTheItemsReadSoFar)
{
    Pavex::TPersistentList list;
    list.Add(new TNote);
    list.Add(new TNote);
    TMemoryStream stream;
    Pavex::SaveToStream(&list, stream);
    std::string bytes = stream.DataString();
    const std::size_t second = bytes.find("TNote", bytes.find("TNote") + 1);
    bytes[second + 1] = 'X';  // "TXote"
    TMemoryStream damaged;
    damaged.LoadFromBytes(bytes.data(), bytes.size());
    Pavex::TPersistentList copy;
    PAVEX_EXPECT_THROW_TEXT(Pavex::LoadFromStream(&copy, damaged), Pavex::EClassNotFound, "Class TXote not found");
    EXPECT_EQ(copy.Count(), 1);
}

TEST_F(PersistenceTest, TruncatedOrFlippedStreamsRaiseAndNeverCrash)
{
    Pavex::TPersistentList list;
    auto* object = new TAllKinds;
    Fill(*object);
    list.Add(object);
    list.Add(new TNote);
    TMemoryStream stream;
    Pavex::SaveToStream(&list, stream);
    const std::string bytes = stream.DataString();
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        TMemoryStream cut;
        cut.LoadFromBytes(bytes.data(), length);
        Pavex::TPersistentList copy;
        EXPECT_THROW(Pavex::LoadFromStream(&copy, cut), Pavex::EPavexException) << length;
    }
    int raised = 0;
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string flipped = bytes;
            flipped[at] = static_cast<char>(flipped[at] ^ (1 << bit));
            TMemoryStream damaged;
            damaged.LoadFromBytes(flipped.data(), flipped.size());
            Pavex::TPersistentList copy;
            try {
                Pavex::LoadFromStream(&copy, damaged);
            } catch (const Pavex::EPavexException&) {
                ++raised;
            }
        }
    }
    EXPECT_GT(raised, 0);
}

TEST_F(PersistenceTest, StringLengthsAreBoundedByTheBytesLeft)
{
    // vaList, a property "Caption", vaString with a length of 4 GB, 3 bytes.
    const std::string bytes = std::string("\x01\x07" "Caption\x07\xff\xff\xff\xff" "abc", 16);
    TMemoryStream stream;
    stream.LoadFromBytes(bytes.data(), bytes.size());
    TAllKinds object;
    PAVEX_EXPECT_THROW_TEXT(Pavex::LoadFromStream(&object, stream), Pavex::EReadError, "Stream read error");
    const std::string unknown = std::string("\x01\x07" "Unknown\x09\x00", 11);
    stream.LoadFromBytes(unknown.data(), unknown.size());
    PAVEX_EXPECT_THROW_TEXT(Pavex::LoadFromStream(&object, stream), Pavex::EReadError,
                            "Error reading TAllKinds.Unknown: Property Unknown does not exist");
    const std::string badTag = std::string("\x01\x04" "Flag\x7f\x00", 8);
    stream.LoadFromBytes(badTag.data(), badTag.size());
    PAVEX_EXPECT_THROW_TEXT(Pavex::LoadFromStream(&object, stream), Pavex::EReadError, "Invalid property value");
    const std::string badIdent = std::string("\x01\x05" "Shade\x08\x04" "shXX\x00", 13);
    stream.LoadFromBytes(badIdent.data(), badIdent.size());
    PAVEX_EXPECT_THROW_TEXT(Pavex::LoadFromStream(&object, stream), Pavex::EReadError, "Invalid property value");
}

// ---- Component variables -----------------------------------------------------------

class ComponentVarsTest : public PavexTesting::ThrowingContracts {};

TEST_F(ComponentVarsTest, PlaceholdersExpand)
{
    Pavex::TPavexComponentVars& vars = Pavex::ComponentVars();
    vars.SetVar("APPNAME", "First");
    vars.SetVar("appname", "Kyto Console");
    std::string value;
    ASSERT_TRUE(vars.GetVar("AppName", value));
    EXPECT_EQ(value, "Kyto Console");
    EXPECT_FALSE(vars.GetVar("NOSUCHVAR", value));
    struct Case {
        const char* text;
        const char* expanded;
    };
    const Case cases[] = {
        {"About %APPNAME%", "About Kyto Console"},
        {"About %appname%", "About Kyto Console"},
        {"%NOSUCH% %APPNAME%", "%NOSUCH% Kyto Console"},
        {"%NOSUCH%APPNAME%", "%NOSUCHKyto Console"},
        {"100%% sure", "100%% sure"},
        {"50% off", "50% off"},
        {"%", "%"},
        {"", ""},
        {"%%APPNAME%", "%Kyto Console"},
        {"%APPNAME%%APPNAME%", "Kyto ConsoleKyto Console"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vars.Expand(c.text), c.expanded) << c.text;
    PAVEX_EXPECT_THROW_TEXT(vars.Free(), Pavex::EPavexAssertionFailed, "Class is a Singleton. Do not destroy directly.");
}

TEST_F(ComponentVarsTest, TheComponentReaderExpandsTextProperties)
{
    RegisterTestClasses();
    Pavex::ComponentVars().SetVar("APPNAME", "Kyto Console");
    TNote note;
    note.SetText("About %APPNAME%");
    TMemoryStream stream;
    Pavex::SaveToStream(&note, stream);
    stream.SetPosition(0);
    TNote read;
    Pavex::TPavexComponentReader reader(stream);
    reader.ReadObject(&read);
    EXPECT_EQ(read.Text(), "About Kyto Console");
}

} // namespace
} // namespace PavexPersistenceTest
