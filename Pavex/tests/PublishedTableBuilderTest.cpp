// The published row builder on the fake canvas: rows of test records drawn
// by the custom view's table renderer, their property tags, conditions,
// Boolean and date-time texts, samples of the prototype row, tag objects,
// state styles, and a getter that raises.

#include "CustomViewTestSupport.h"
#include "PavexTestSupport.h"

#include <Pavex/PavexCustomViewTableRenderer.h>
#include <Pavex/PavexDateTimeFormat.h>
#include <Pavex/PavexErrorReport.h>
#include <Pavex/PavexGraphicalObjects.h>
#include <Pavex/PavexPublishedTableBuilders.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace PavexPublishedBuilderTest {

// One row's values.
class TRecord : public Pavex::TObject {
    PAVEX_DECLARE_CLASS(TRecord, Pavex::TObject)

public:
    std::string Name() const { return m_Name; }
    std::int32_t Count() const { return m_Count; }
    bool Done() const { return m_Done; }
    bool Active() const { return m_Active; }
    double Started() const { return m_Started; }
    double Ratio() const { return m_Ratio; }
    // Counts the call before throwing, so a test can tell that the getter really ran.
    std::int32_t Broken() const
    {
        ++reads;
        throw std::runtime_error("the value is gone");
    }

    std::string m_Name;
    std::int32_t m_Count = 0;
    bool m_Done = false;
    bool m_Active = false;
    double m_Started = 0;
    double m_Ratio = 0;
    // Static, because the getter is const and the records are copied into vectors, which would
    // split a count kept per record. The fixture sets it back to 0.
    static int reads;
};
int TRecord::reads = 0;

// Every property has a getter only. The names are given in one spelling here, while the tests'
// tags also write them as "name" or "COUNT".
PAVEX_DEFINE_CLASS_PROPERTIES(TRecord, Pavex::Published::String<&TRecord::Name>("Name"),
                              Pavex::Published::Integer<&TRecord::Count>("Count"),
                              Pavex::Published::Bool<&TRecord::Done>("Done"),
                              Pavex::Published::Bool<&TRecord::Active>("Active"),
                              Pavex::Published::DateTime<&TRecord::Started>("Started"),
                              Pavex::Published::Float<&TRecord::Ratio>("Ratio"),
                              Pavex::Published::Integer<&TRecord::Broken>("Broken"))

std::vector<TRecord>* s_Records = nullptr;

// The records by row index.
class TRecordBuilder : public Pavex::TPavexPublishedTableBuilder {
public:
    using TPavexPublishedTableBuilder::TPavexPublishedTableBuilder;

protected:
    // Maps the row index to the record at the same position. With two records, indexes 0 and 1
    // give an object, while 2 or a negative index gives null. The pointer goes into the vector, so
    // it is good only until Show replaces the records.
    Pavex::TObject* GetPublishedObject() override
    {
        if (Item == nullptr || Item->Index < 0 || s_Records == nullptr ||
            Item->Index >= static_cast<std::int32_t>(s_Records->size()))
            return nullptr;
        return &(*s_Records)[static_cast<std::size_t>(Item->Index)];
    }
    // Does not depend on the record, so the class is known even for a row where GetPublishedObject
    // returns null.
    const Pavex::TClass* GetPublishedClass() override { return TRecord::StaticClass(); }
};

// The renderer takes this as a plain function pointer with a fixed signature. That leaves no
// parameter for the records, which is why the builder finds them through s_Records.
std::unique_ptr<Pavex::TPavexCustomViewTableBuilder> MakeRecordBuilder(Pavex::TPavexCustomViewTableItem* item,
                                                                       bool isTip, Pavex::TPavexTable* table)
{
    return std::make_unique<TRecordBuilder>(item, isTip, table);
}

// Global because the error handler is a plain function without a context argument. Each entry
// joins place and message as "where: message".
std::vector<std::string> s_Reports;
void Record(const std::string& where, const std::string& message)
{
    s_Reports.push_back(where + ": " + message);
}

namespace {

class PublishedBuilderTest : public PavexTesting::ThrowingContracts {
protected:
    // Format settings and error handler are global, so the old ones are kept for the destructor.
    // Fixed formats make the expected date texts independent of the machine's locale.
    PublishedBuilderTest()
    {
        Pavex::TFormatSettings settings;
        // The slash stands for the date separator, so with "." below a date comes out as
        // 12.12.2000.
        settings.ShortDateFormat = "dd/mm/yyyy";
        settings.DateSeparator = ".";
        settings.ShortTimeFormat = "hh:nn";
        settings.LongTimeFormat = "hh:nn:ss";
        m_SavedSettings = Pavex::FormatSettings();
        Pavex::SetFormatSettings(settings);
        m_SavedHandler = Pavex::SetErrorReportHandler(&Record);
        s_Reports.clear();
        TRecord::reads = 0;
        // Points to the vector itself, not to its elements, so it stays right when Show gives the
        // vector new contents.
        s_Records = &m_Records;
        m_Renderer.SetItemBuilderClass(&MakeRecordBuilder);
        m_View.SetHost(&m_Host);
        m_View.SetSelectionManager(&m_Manager);
        m_View.Resize(600, 200);
        m_View.SetRenderer(&m_Renderer);
    }
    ~PublishedBuilderTest() override
    {
        // Detached first, while the records can still be reached through s_Records.
        m_View.SetRenderer(nullptr);
        // The vector dies with the fixture, so the global must not keep its address.
        s_Records = nullptr;
        // The glyphs' pictures are shared: a named one that does not exist
        // would stay for later tests.
        Pavex::ReleaseGlyphImages();
        Pavex::SetErrorReportHandler(m_SavedHandler);
        Pavex::SetFormatSettings(m_SavedSettings);
    }

    // Loads one table definition and one row per record. The records are in place before the row
    // count is set, and the count equals their number, so each row index finds its record.
    // ContentChanged comes last, when definition and rows agree.
    void Show(const std::string& definition, std::vector<TRecord> records)
    {
        m_Records = std::move(records);
        m_Renderer.SetTableDefinition(definition);
        m_Renderer.TableItems().SetCount(static_cast<std::int32_t>(m_Records.size()));
        m_View.ContentChanged();
    }
    // The cast is unchecked. The index must be below the number of records given to the last Show.
    Pavex::TPavexCustomViewTableItem& Row(std::int32_t index)
    {
        return *static_cast<Pavex::TPavexCustomViewTableItem*>(m_Renderer.TableItems().GetItem(index, false, false));
    }
    // The prototype row built over the item table as the renderer measures
    // it (it measures the group table last).
    Pavex::TPavexCustomViewTableItem& Prototype()
    {
        // Each call builds the prototype again, so its texts and objects belong to the definition
        // set last.
        Pavex::TPavexCustomViewTableItem& prototype = *m_Renderer.TableItems().Prototype();
        EXPECT_TRUE(prototype.RowBuilder->Prototype);
        m_Renderer.TableItems().BuildRow(prototype, m_Renderer.ItemTable());
        return prototype;
    }
    // Looks only at the first row of the item table, so the definitions here keep their cells in a
    // single tr. The index counts the td tags from 0. The cell is shared by all rows; what differs
    // per row sits in that row's builder.
    Pavex::TPavexTableCell* Cell(std::int32_t index)
    {
        return m_Renderer.ItemTable().Rows()->Items(0)->Cells()->Items(index);
    }
    std::string Text(Pavex::TPavexCustomViewTableItem& row, std::int32_t cell)
    {
        return row.RowBuilder->CellRenderer(Cell(cell))->Text();
    }
    // Collects the cell's objects of type T in list order and skips the others. The pointers are
    // borrowed from the cell's renderer, so they must not be deleted or kept across a rebuild.
    template <class T>
    std::vector<T*> Objects(Pavex::TPavexCustomViewTableItem& row, std::int32_t cell)
    {
        std::vector<T*> found;
        Pavex::TGraphicalObjectList& list = row.RowBuilder->CellRenderer(Cell(cell))->Objects();
        for (std::int32_t i = 0; i < list.Count(); ++i)
            if (auto* object = dynamic_cast<T*>(list.Items(i)))
                found.push_back(object);
        return found;
    }
    // The remaining fields keep their initial values: not active, and 0 for the date-time and the
    // ratio.
    static TRecord Named(const std::string& name, std::int32_t count = 0, bool done = false)
    {
        TRecord record;
        record.m_Name = name;
        record.m_Count = count;
        record.m_Done = done;
        return record;
    }

    Pavex::TFormatSettings m_SavedSettings;
    Pavex::TErrorReportHandler m_SavedHandler = nullptr;
    std::vector<TRecord> m_Records;
    // Host, manager and renderer are declared before the view that uses them. Members are
    // destroyed in reverse order, so the view goes first.
    PavexTesting::RecordingHost m_Host;
    Pavex::TCustomViewIndexSelectionManager m_Manager;
    Pavex::TPavexCustomViewTableRenderer m_Renderer;
    Pavex::TCustomView m_View;
};

TEST_F(PublishedBuilderTest, PropertyTagsShowTheValuesOfTheRowsObject)
{
    TRecord first = Named("alpha", 42, true);
    first.m_Started = Pavex::TPavexPublishedTableBuilder::SAMPLE_DATE_TIME;
    first.m_Ratio = 0.25;
    // The tags spell the names as name, COUNT and started, so the test also shows that letter case
    // does not matter in the lookup.
    Show("<table><col width=100><col width=100><col width=100><col width=100><col width=100>"
         "<tr><td><property name=name><td><property name=COUNT><td><property name=Done>"
         "<td><property name=started datetimeformat=\"ddddd t\"><td><property name=Ratio></table>",
         {first, Named("beta", -7, false)});
    EXPECT_EQ(Text(Row(0), 0), "alpha");
    EXPECT_EQ(Text(Row(0), 1), "42");
    EXPECT_EQ(Text(Row(0), 2), "Yes");
    // In the format "ddddd t" the first part is the short date and the second the short time. With
    // the fixture's settings that gives 12.12.2000 and 23:49, without seconds.
    EXPECT_EQ(Text(Row(0), 3), "12.12.2000 23:49");
    EXPECT_EQ(Text(Row(0), 4), "0.25");
    EXPECT_EQ(Text(Row(1), 0), "beta");
    EXPECT_EQ(Text(Row(1), 1), "-7");
    EXPECT_EQ(Text(Row(1), 2), "No");
}

TEST_F(PublishedBuilderTest, EmptyValuesShowEmptyTextOrNotAvailable)
{
    // Two empty values, a date-time of 0 and an empty name, are each shown once with an emptytext
    // and once without.
    Show("<table><col width=100><col width=100><col width=100><col width=100>"
         "<tr><td><property name=started emptytext=\"never\"><td><property name=started>"
         "<td><property name=name emptytext=\"\"><td><property name=name></table>",
         {Named("")});
    // A date-time of 0 is no date.
    EXPECT_EQ(Text(Row(0), 0), "never");
    // Without an emptytext attribute the fallback text is "n/a".
    EXPECT_EQ(Text(Row(0), 1), "n/a");
    // An empty emptytext counts.
    EXPECT_EQ(Text(Row(0), 2), "");
    EXPECT_EQ(Text(Row(0), 3), "n/a");
}

TEST_F(PublishedBuilderTest, VisibleConditionsOnCellsAndTags)
{
    // The three cells put a condition around plain text, on a property tag, and on a name that
    // TRecord does not publish.
    Show("<table><col width=100><col width=100><col width=100>"
         "<tr><td visible=\"not name\">unnamed<td><property name=count visible=done><td visible=nothing>kept</table>",
         {Named("alpha", 5, false), Named("", 6, true)});
    // "not <string>": hidden when the text is not empty.
    EXPECT_EQ(Text(Row(0), 0), "");
    EXPECT_EQ(Text(Row(1), 0), "unnamed");
    // Done is false in the first row, which hides the count of 5. It is true in the second, which
    // shows 6.
    EXPECT_EQ(Text(Row(0), 1), "");
    EXPECT_EQ(Text(Row(1), 1), "6");
    // An unknown property takes the default (visible).
    EXPECT_EQ(Text(Row(0), 2), "kept");
    // The prototype shows everything.
    EXPECT_EQ(Text(Prototype(), 0), "unnamed");
    EXPECT_FALSE(Text(Prototype(), 1).empty());
}

TEST_F(PublishedBuilderTest, ThePrototypeMeasuresSamples)
{
    Show("<table><col width=100><col width=100><col width=100><col width=100><col width=100><col width=100>"
         "<col width=100><col width=100>"
         "<tr><td><property name=count><td><property name=done><td><property name=started datetimeformat=\"ddddd t\">"
         "<td><property name=started><td><property name=ratio><td><property name=name>"
         "<td><property name=name lengthreference=\"WWWW\"><td><property name=missing></table>",
         {Named("alpha", 1, false)});
    // The real record holds "alpha", 1 and false. None of these may appear below, since the
    // prototype shows sample values instead.
    Pavex::TPavexCustomViewTableItem& prototype = Prototype();
    EXPECT_EQ(Text(prototype, 0), std::string(21, '9'));
    EXPECT_EQ(Text(prototype, 1), "Yes");
    // The sample is the formatted sample date with an "X" appended. The next cell has no
    // datetimeformat and gets the long time, with seconds.
    EXPECT_EQ(Text(prototype, 2), "12.12.2000 23:49X");
    EXPECT_EQ(Text(prototype, 3), "12.12.2000 23:49:58X");
    // The first three bytes are an en dash in UTF-8. The literal is split because a hex escape
    // takes in every hex digit that follows, so the 9 after \x93 would otherwise become part of
    // it.
    EXPECT_EQ(Text(prototype, 4), "\xE2\x80\x93" "922337203685477.5808");
    EXPECT_EQ(Text(prototype, 5).size(), 814u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(Text(prototype, 5).rfind("Lorem ipsum dolor sit amet, consectetaur adipisicing elit", 0), 0u);
    // The lengthreference text replaces the long sample that the same property gives in the cell
    // before.
    EXPECT_EQ(Text(prototype, 6), "WWWW");
    // An unknown property: its sample in the prototype, nothing in real rows.
    EXPECT_EQ(Text(prototype, 7).size(), 814u);
    EXPECT_EQ(Text(Row(0), 7), "");
}

TEST_F(PublishedBuilderTest, AlternateBackgroundFromTheItemTableOnly)
{
    // The attribute is a condition evaluated for each row: Done is true for "a" and false for "b".
    Show("<table alternatebg=done><col width=100><tr><td><property name=name></table>",
         {Named("a", 0, true), Named("b", 0, false)});
    EXPECT_TRUE(Row(0).AlternateBackground);
    EXPECT_FALSE(Row(1).AlternateBackground);
    // Conditions on cells all hold in the prototype, but this flag stays false there.
    EXPECT_FALSE(Prototype().AlternateBackground);

    // On the tip table it changes nothing.
    Show("<table><col width=100><tr><td><property name=name></table>", {Named("a", 0, true), Named("b", 0, false)});
    // "not done" holds for row 1, so the flag would turn true if the tip table had a say in it.
    m_Renderer.SetTipTableDefinition("<table alternatebg=\"not done\"><col width=100><tr><td><property name=name></table>");
    Pavex::TPavexCustomViewTableItem& row = Row(1);
    ASSERT_NE(row.TipBuilder, nullptr);
    // The tip is built explicitly, so the check below runs after its table's attributes have been
    // processed.
    row.TipBuilder->Build();
    EXPECT_FALSE(row.AlternateBackground);
}

TEST_F(PublishedBuilderTest, TheAlphabeticallyLaterTrueBooleanStyleWins)
{
    TRecord both = Named("both", 0, true);
    both.m_Active = true;
    TRecord active = Named("active");
    active.m_Active = true;
    Show("<table><col width=100><tr><td activecolor=clRed donecolor=clBlue><property name=name></table>",
         {both, active, Named("none")});
    // Reads the font colour of state 1 in the first cell. When the row has no such state the
    // result is -1, which differs from both colours under test.
    auto colorOf = [&](Pavex::TPavexCustomViewTableItem& row) {
        const Pavex::TCanvasState* state = row.RowBuilder->CellRenderer(Cell(0))->States().FindState(1);
        return state != nullptr ? state->StateFont.FontColor : Pavex::Color(-1);
    };
    // "Done" sorts after "Active".
    EXPECT_EQ(colorOf(Row(0)), Pavex::clBlue);
    EXPECT_EQ(colorOf(Row(1)), Pavex::clRed);
    EXPECT_NE(colorOf(Row(2)), Pavex::clRed);
    EXPECT_NE(colorOf(Row(2)), Pavex::clBlue);
    // Every state style applies to the prototype, in the same order.
    EXPECT_EQ(colorOf(Prototype()), Pavex::clBlue);
}

TEST_F(PublishedBuilderTest, TagsOfObjects)
{
    TRecord record = Named("x", 64, true);
    // The words progressbar, checkbox and groupbutton turn a property tag from text into a
    // graphical object that carries the value.
    Show("<table><col width=100><col width=100><col width=100><col width=100>"
         "<tr><td><property name=count progressbar dropshadow><td><property name=done checkbox>"
         "<td><property name=done groupbutton GroupGlyphResName=PLUS GroupGlyphLowColorResName=PLUS16>"
         "<td><separator orientation=soVertical style=ssBlank size=7></table>",
         {record});
    const auto bars = Objects<Pavex::TProgressGraphicalObject>(Row(0), 0);
    // The size is asserted, not just expected, because the next lines index element 0.
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0]->Position, 64);
    EXPECT_TRUE(bars[0]->DropShadow);
    // No text for the object tags.
    EXPECT_EQ(Text(Row(0), 0), "");
    const auto checks = Objects<Pavex::TCheckmarkObject>(Row(0), 1);
    ASSERT_EQ(checks.size(), 1u);
    // Checked and Expanded are compared as numbers; a true property arrives as 1.
    EXPECT_EQ(checks[0]->Checked, 1);
    const auto glyphs = Objects<Pavex::TGroupGlyph>(Row(0), 2);
    ASSERT_EQ(glyphs.size(), 1u);
    EXPECT_EQ(glyphs[0]->Expanded, 1);
    EXPECT_EQ(glyphs[0]->ResName, "PLUS");
    EXPECT_EQ(glyphs[0]->LowColorResName, "PLUS16");
    const auto separators = Objects<Pavex::TSeparatorGraphicalObject>(Row(0), 3);
    ASSERT_EQ(separators.size(), 1u);
    EXPECT_EQ(separators[0]->Orientation(), Pavex::TSeparatorGraphicalObjectOrientation::soVertical);
    EXPECT_EQ(separators[0]->Style, Pavex::TSeparatorGraphicalObjectStyle::ssBlank);
    EXPECT_EQ(separators[0]->Size, 7);
    // The prototype has its objects too, without values.
    const auto sample = Objects<Pavex::TProgressGraphicalObject>(Prototype(), 0);
    ASSERT_EQ(sample.size(), 1u);
    // The record's count is 64, so 0 shows that the prototype did not read it.
    EXPECT_EQ(sample[0]->Position, 0);
}

TEST_F(PublishedBuilderTest, AGetterThatRaisesIsReportedOnceAndItsTagShowsTheEmptyText)
{
    // The failing property stands twice in each row, with and without an emptytext, and a working
    // one sits between them to show that the rest of the row is still built.
    Show("<table><col width=100><col width=100><col width=100>"
         "<tr><td><property name=broken emptytext=\"?\"><td><property name=name><td><property name=broken></table>",
         {Named("alpha"), Named("beta")});
    EXPECT_EQ(Text(Row(0), 0), "?");
    EXPECT_EQ(Text(Row(0), 1), "alpha");
    EXPECT_EQ(Text(Row(0), 2), "n/a");
    EXPECT_EQ(Text(Row(1), 1), "beta");
    // A lower bound only, at least one read for each of the two rows. The exact number of reads is
    // left open.
    EXPECT_GE(TRecord::reads, 2);
    // One report per row build, naming the property and the error.
    ASSERT_EQ(s_Reports.size(), 2u);
    // Two rows with two failing tags each give two reports, not four. Both searches look in the
    // same "where: message" string.
    EXPECT_NE(s_Reports[0].find("Broken"), std::string::npos) << s_Reports[0];
    EXPECT_NE(s_Reports[0].find("the value is gone"), std::string::npos) << s_Reports[0];
}

} // namespace
} // namespace PavexPublishedBuilderTest
