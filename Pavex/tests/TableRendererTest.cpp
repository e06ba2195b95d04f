// The custom view's table renderer on the fake canvas against a test view:
// rows and their cache, metrics in both modes, definitions, hot tracking
// and tips, painting of selected rows, the speed search, the empty view's
// link, canvas errors, expansion keys and the console's row table.

#include "PavexTestSupport.h"
#include "TableRendererTestSupport.h"

#include <Pavex/PavexCustomViewTableRenderer.h>
#include <Pavex/PavexFakeCanvas.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace PavexTableRendererTest {
namespace {

using Pavex::TPavexCustomViewTableRenderer;
using Pavex::TRect;
using Strings = std::vector<std::string>;

// Each test starts with a 400 x 200 view whose renderer shows rows of one 200-pixel column. The
// view points to the host, the selection manager and the renderer, so it is declared last and
// destroyed first.
class TableRendererTest : public PavexTesting::ThrowingContracts {
protected:
    TableRendererTest()
    {
        // The renderer gets its builder and definition first and is attached to the view last,
        // when the view already has its host, selection manager and size.
        m_Renderer.SetItemBuilderClass(&MakeTestRowBuilder);
        m_Renderer.SetTableDefinition("<table><col width=200><tr><td><text></table>");
        m_View.SetHost(&m_Host);
        m_View.SetSelectionManager(&m_Manager);
        m_View.Resize(400, 200);
        m_View.SetRenderer(&m_Renderer);
    }
    // Runs before the members are destroyed, so the view lets go of the renderer while both still
    // exist.
    ~TableRendererTest() override { m_View.SetRenderer(nullptr); }

    // Changing the count on the item table is half the work: ContentChanged then tells the view,
    // whose content height the tests read afterwards. Call it after setting a definition when the
    // test depends on row heights or column widths.
    void SetCount(std::int32_t count)
    {
        m_Renderer.TableItems().SetCount(count);
        m_View.ContentChanged();
    }
    // Goes through the cache by position and not through Row, which would build and cache the rows
    // it is asked for. The result keeps the cache's own order, which the tests expect to be
    // ascending by index.
    std::vector<std::int32_t> CachedIndexes()
    {
        std::vector<std::int32_t> indexes;
        Pavex::TTableItemsCache& cache = m_Renderer.TableItems().Cache();
        for (std::int32_t i = 0; i < cache.Count(); ++i)
            indexes.push_back(cache.RowAt(i)->Index);
        return indexes;
    }
    // A cast to a reference throws std::bad_cast when the tip is of another type, so a wrong tip
    // fails the test at once instead of giving a null pointer.
    Pavex::TStoredCustomViewTip& StoredTip() { return dynamic_cast<Pavex::TStoredCustomViewTip&>(m_Renderer.Tip()); }
    void Move(std::int32_t x, std::int32_t y, Pavex::TShiftState shift = 0) { m_View.MouseMove(shift, x, y); }
    // Returns a copy of the canvas's whole record. The record grows from one paint to the next, so
    // a test that paints twice on one canvas clears Calls in between.
    std::vector<std::string> Paint(Pavex::TFakeCanvas& canvas)
    {
        m_View.Paint(canvas, TRect{0, 0, 400, 200});
        return canvas.Calls;
    }
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The order of the calls is kept, and tests rely on it when they index the result.
    static Strings Matching(const Strings& calls, const std::string& prefix)
    {
        Strings found;
        for (const std::string& call : calls)
            if (call.rfind(prefix, 0) == 0)
                found.push_back(call);
        return found;
    }

    TableHost m_Host;
    Pavex::TCustomViewIndexSelectionManager m_Manager;
    TPavexCustomViewTableRenderer m_Renderer;
    Pavex::TCustomView m_View;
};

// ---- Rows, cache and metrics ---------------------------------------------------------------------

TEST_F(TableRendererTest, AnEmptyItemTableHasNoRows)
{
    // The definition has a column but no row, so five items still give a content height of 0.
    m_Renderer.SetTableDefinition("<table><col width=100></table>");
    SetCount(5);
    EXPECT_EQ(m_Renderer.TableItems().ItemRowHeight(), 0);
    // Starts at a value that is not expected back, so the 0 below proves that the call wrote it.
    // The height further down starts at 1 for the same reason.
    std::int32_t top = 99;
    EXPECT_EQ(m_Renderer.ItemAtOffset(5, top), -1);
    EXPECT_EQ(top, 0);
    std::int32_t width = 0;
    std::int32_t height = 1;
    m_Renderer.GetContentSize(width, height);
    EXPECT_EQ(height, 0);
}

TEST_F(TableRendererTest, AnOffsetBelowTheLastRowAnswersNoneWithTheLastRowsTop)
{
    SetCount(3);
    const std::int32_t row = m_Renderer.TableItems().ItemRowHeight();
    ASSERT_EQ(row, 14);
    // The rows' tops are 0, 14 and 28 and the content ends at 42. Offset 15 falls in row 1 (14 to
    // 27), while 100 is past the end and answers -1 with the top 28.
    std::int32_t top = 0;
    EXPECT_EQ(m_Renderer.ItemAtOffset(15, top), 1);
    EXPECT_EQ(top, 14);
    EXPECT_EQ(m_Renderer.ItemAtOffset(100, top), -1);
    EXPECT_EQ(top, 2 * row);
    EXPECT_EQ(m_Renderer.ItemAtOffset(-3, top), -1);
    // An index past the end is held to the last row: item 7 of three answers 28 and not 98.
    EXPECT_EQ(m_Renderer.GetItemTop(7), 2 * row);
    EXPECT_EQ(m_View.ContentHeight(), 3 * row);
    // Beyond the table's right edge no row is hit.
    EXPECT_EQ(m_Renderer.HitTest(Pavex::TPoint{199, 20}), 1);
    EXPECT_EQ(m_Renderer.HitTest(Pavex::TPoint{200, 20}), -1);
}

TEST_F(TableRendererTest, AFullCacheEvictsTheFarEnd)
{
    SetCount(20);
    Pavex::TPavexCustomViewTableItems& items = m_Renderer.TableItems();
    // Three rows fill the cache exactly, so each new index below forces one row out.
    items.SetCacheCapacity(3);
    for (const std::int32_t index : {5, 6, 7})
        items.Row(index);
    EXPECT_EQ(CachedIndexes(), (std::vector<std::int32_t>{5, 6, 7}));
    items.Row(2);  // below all: the highest goes
    EXPECT_EQ(CachedIndexes(), (std::vector<std::int32_t>{2, 5, 6}));
    items.Row(9);  // above all: the lowest goes
    EXPECT_EQ(CachedIndexes(), (std::vector<std::int32_t>{5, 6, 9}));
    // A cached row is returned with the new states and not rebuilt.
    const int built = TTestRowBuilder::built;
    Pavex::TCustomViewItem* row = items.GetItem(6, true, true);
    EXPECT_TRUE(row->Selected);
    EXPECT_EQ(TTestRowBuilder::built, built);
}

TEST_F(TableRendererTest, ShrinkingTheCapacityDropsTheHighestRowsFirst)
{
    SetCount(20);
    Pavex::TPavexCustomViewTableItems& items = m_Renderer.TableItems();
    items.SetCacheCapacity(5);
    // The rows are asked for out of order to show that age plays no part: 5 comes after 4, 1 and 3
    // but is among the first to go, and 1 stays although four rows were asked for after it.
    for (const std::int32_t index : {4, 1, 3, 5, 2})
        items.Row(index);
    items.SetCacheCapacity(2);
    EXPECT_EQ(CachedIndexes(), (std::vector<std::int32_t>{1, 2}));
    // The capacity never falls below one row.
    items.SetCacheCapacity(0);
    EXPECT_EQ(items.CacheCapacity(), 1);
    EXPECT_EQ(CachedIndexes(), (std::vector<std::int32_t>{1}));
    items.DropRow(1);
    EXPECT_FALSE(items.IsCached(1));
}

TEST_F(TableRendererTest, ARepeatedSearchOfOneIndexCostsNoComparison)
{
    SetCount(20);
    Pavex::TPavexCustomViewTableItems& items = m_Renderer.TableItems();
    // Starting at 1 makes position and index differ: item 4 lies at position 3, which is what Find
    // returns.
    for (const std::int32_t index : {1, 2, 3, 4, 5, 6})
        items.Row(index);
    Pavex::TTableItemsCache& cache = items.Cache();
    // This first search may compare. It leaves its answer behind, so the count is taken after it
    // and the same search must not raise it.
    EXPECT_GE(cache.Find(4), 0);
    const std::int64_t comparisons = cache.Comparisons();
    EXPECT_EQ(cache.Find(4), 3);
    EXPECT_EQ(cache.Comparisons(), comparisons);
    // Item 11 exists but was never asked for, so the search has to compare before it can answer
    // -1.
    EXPECT_EQ(cache.Find(11), -1);
    EXPECT_GT(cache.Comparisons(), comparisons);
}

TEST_F(TableRendererTest, AnUnboundedCellExtentCountsFiftyPixels)
{
    constexpr std::int32_t MAX = std::numeric_limits<std::int32_t>::max();
    // A right edge at the largest integer stands for a cell without a limit. With the flag set its
    // width becomes 50; without it the extent is returned as it is.
    EXPECT_EQ(Pavex::CellWidthFromContent(TRect{0, 0, MAX, 10}, true), 50);
    EXPECT_EQ(Pavex::CellWidthFromContent(TRect{0, 0, MAX, 10}, false), MAX);
    EXPECT_EQ(Pavex::CellWidthFromContent(TRect{3, 0, 45, 10}, true), 42);
    // The right edge lies left of the left one, 4 - 9 = -5, and the width is held at 0.
    EXPECT_EQ(Pavex::CellWidthFromContent(TRect{9, 0, 4, 10}, true), 0);
    // An auto-sized column takes what the prototype row's cell measures
    // (the prototype stands for no item: "Item -1").
    m_Renderer.SetTableDefinition("<table><col><tr><td><text></table>");
    SetCount(2);
    // Seven characters of seven pixels make 49. The two real items, with six characters each,
    // would give 42.
    EXPECT_EQ(m_Renderer.ItemTable().Columns()->Items(0)->Size, 7 * 7);
}

TEST_F(TableRendererTest, InGroupedModeABoundaryOffsetBelongsToTheLaterRow)
{
    m_Renderer.SetGroupTableDefinition("<table><col width=200><tr height=30><td><text></table>");
    // Items 0 and 3 are groups of 30 pixels and the other four are rows of 14, so the content is 2
    // * 30 + 4 * 14 = 116 pixels high.
    m_Renderer.OnFetchItemType = [](TPavexCustomViewTableRenderer&, std::int32_t index, bool& group) {
        group = index % 3 == 0;
    };
    m_Renderer.SetGrouped(true);
    SetCount(6);
    ASSERT_EQ(m_Renderer.TableItems().GroupRowHeight(), 30);
    // Tops: 0 (group) 30 44 58 (group) 88 102, end 116.
    std::int32_t top = -1;
    // Offset 29 is the last pixel of the first group row, and 30 already belongs to row 1.
    EXPECT_EQ(m_Renderer.ItemAtOffset(29, top), 0);
    EXPECT_EQ(top, 0);
    EXPECT_EQ(m_Renderer.ItemAtOffset(30, top), 1);
    EXPECT_EQ(top, 30);
    EXPECT_EQ(m_Renderer.ItemAtOffset(58, top), 3);
    EXPECT_EQ(top, 58);
    EXPECT_EQ(m_Renderer.ItemAtOffset(115, top), 5);
    // A value no row can have shows that a miss does not write the top. Without groups a miss does
    // write it, with the last row's top.
    top = -7;
    EXPECT_EQ(m_Renderer.ItemAtOffset(116, top), -1);
    EXPECT_EQ(top, -7);  // not found: left alone
    std::int32_t height = 0;
    m_Renderer.GetItemHeight(3, height);
    EXPECT_EQ(height, 30);
    EXPECT_EQ(m_Renderer.GetItemTop(4), 88);
    EXPECT_EQ(m_View.ContentHeight(), 116);
    auto& metrics = dynamic_cast<Pavex::TPavexCustomViewGroupedTableMetrics&>(m_Renderer.Metrics());
    // Read after the queries above have made the tops, so another query at an unused offset must
    // find them ready.
    const std::int32_t rebuilds = metrics.Rebuilds;
    m_Renderer.ItemAtOffset(50, top);
    EXPECT_EQ(metrics.Rebuilds, rebuilds);  // the tops are kept until invalidated
}

// ---- Definitions and tips -------------------------------------------------------------------------

TEST_F(TableRendererTest, SettingADefinitionToItsCurrentTextFiresNothing)
{
    SetCount(3);
    int changes = 0;
    // Both events raise one counter: it stays at 0 while the texts are unchanged and reaches 1
    // when the table definition alone is replaced.
    m_Renderer.OnTableDefinitionChanged = [&](TPavexCustomViewTableRenderer&) { ++changes; };
    m_Renderer.OnTipTableDefinitionChanged = [&](TPavexCustomViewTableRenderer&) { ++changes; };
    // Row 1 is put in the cache so that its staying shows that the unchanged text did not clear
    // the cache.
    m_Renderer.TableItems().Row(1);
    const std::string current = m_Renderer.TableDefinition();
    m_Renderer.SetTableDefinition(current);
    m_Renderer.SetTipTableDefinition(m_Renderer.TipTableDefinition());
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(m_Renderer.TableItems().IsCached(1));
    // A new text: the cache goes, the attributes are read, the event fires.
    m_Renderer.SetTableDefinition("<table alternatebgcolor=clRed gridcolor=nonsense horzgrid><col><tr><td><text></table>");
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(m_Renderer.TableItems().IsCached(1));
    EXPECT_EQ(m_Renderer.AlternateBackgroundColor, Pavex::clRed);
    EXPECT_EQ(m_Renderer.ItemGridColor, Pavex::clBtnFace);  // not a colour: kept
    EXPECT_TRUE(m_Renderer.ItemHorzGrid);
}

TEST_F(TableRendererTest, TheDefaultTipDefinitionMeansPlainTipsOfTheTextUnderTheMouse)
{
    SetCount(3);
    EXPECT_FALSE(m_Renderer.CustomTipsAvailable());
    // Offset 19 lies in row 1 (14 to 27), and x = 5 is inside its text, which is 6 * 7 = 42 pixels
    // wide. At x = 150 the mouse is still in the 200-pixel cell but past the text.
    Move(5, 14 + 5);
    EXPECT_EQ(m_Renderer.HotItem(), 1);
    ASSERT_NE(m_Renderer.HotRenderer(), nullptr);
    EXPECT_EQ(StoredTip().Text(), "Item 1");
    // In the cell, beside its text: the cell is hot, no text is.
    Move(150, 14 + 5);
    EXPECT_NE(m_Renderer.HotCell(), nullptr);
    EXPECT_EQ(m_Renderer.HotRenderer(), nullptr);
    EXPECT_EQ(StoredTip().Text(), "");
    m_Renderer.SetTipTableDefinition("<table><col><tr><td><tip></table>");
    EXPECT_TRUE(m_Renderer.CustomTipsAvailable());
    EXPECT_TRUE(m_Renderer.HasCustomTip(0));
}

TEST_F(TableRendererTest, WithTheItemTriggerMovingBetweenCellsOfOneRowKeepsTheTip)
{
    m_Renderer.SetTableDefinition("<table><col width=100><col width=100><tr><td><text><td><comment></table>");
    m_Renderer.SetTipTableDefinition("<table><col><tr><td><tip></table>");
    m_Renderer.CustomDrawTipTriggerType = Pavex::ctItem;
    SetCount(3);
    // Drops what the set-up recorded, so the lists below hold nothing but the changes the moves
    // cause.
    StoredTip().Texts.clear();
    Move(5, 5);
    // A custom tip is stored as a single dot, since its content is drawn from the tip table. An
    // empty text hides the tip, so the list shows each hiding and showing in turn.
    EXPECT_EQ(StoredTip().Texts, (Strings{"."}));
    Move(105, 5);  // the other cell, same row
    Move(150, 6);
    EXPECT_EQ(StoredTip().Texts, (Strings{"."}));
    Move(105, 14 + 5);  // the next row: hidden, shown again
    EXPECT_EQ(StoredTip().Texts, (Strings{".", "", "."}));
    // The custom tip: measured from the tip table, drawn from the row's tip builder.
    Pavex::TFakeCanvas canvas(7, 14);
    TRect rect;
    m_Renderer.TipCustomDrawGetRect(canvas, rect);
    EXPECT_EQ(m_Renderer.TipItem(), 1);
    // "Tip of item 1" has 13 characters of 7 pixels and one line of 14, and the rectangle is one
    // pixel smaller in both directions: 90 by 13.
    EXPECT_EQ(rect, (TRect{0, 0, 13 * 7 - 1, 14 - 1}));
    m_Renderer.SetTipBackgroundGradientColor2(Pavex::clWhite);
    // The gradient covers this rectangle grown by two pixels on each side, 1 to 95 by 0 to 17. A
    // fifth of those 94 pixels is 18.8, so the first fifth ends at 20 and the last begins at 76.
    m_Renderer.TipCustomDraw(canvas, TRect{3, 2, 3 + 90, 2 + 13});
    const Strings fills = Matching(canvas.Calls, "FillRect");
    ASSERT_GE(fills.size(), 3u);
    EXPECT_EQ(fills[0], "FillRect 1,0,20,17 $E1FFFF");   // the first fifth in colour 1
    EXPECT_EQ(fills[1], "FillRect 76,0,95,17 $FFFFFF");  // from four fifths on in colour 2
    const Strings pieces = Matching(canvas.Calls, "DrawText");
    ASSERT_FALSE(pieces.empty());
    EXPECT_EQ(pieces.front().rfind("DrawText 3,2,", 0), 0u);
    std::string drawn;
    // The text may be drawn in several calls. Joining what stands between the first and last quote
    // of each call checks the whole text without fixing where it is split.
    for (const std::string& piece : pieces)
        drawn += piece.substr(piece.find('\'') + 1, piece.rfind('\'') - piece.find('\'') - 1);
    EXPECT_EQ(drawn, "Tip of item 1");
    // The tip shows over no row: emptied.
    m_Renderer.TipShow(Pavex::TPoint{5, 150});
    EXPECT_EQ(StoredTip().Text(), "");
}

TEST_F(TableRendererTest, CtrlClearsEveryHotStateUntilTheNextMoveWithoutIt)
{
    SetCount(3);
    Strings events;
    // These handlers record the event and leave their last argument alone, so no refresh is asked
    // for and no row is rebuilt during the test.
    m_Renderer.OnHotTrackEnterItem = [&](TPavexCustomViewTableRenderer&, std::int32_t i, bool&) {
        events.push_back("enter item " + std::to_string(i));
    };
    m_Renderer.OnHotTrackLeaveItem = [&](TPavexCustomViewTableRenderer&, std::int32_t i, bool&) {
        events.push_back("leave item " + std::to_string(i));
    };
    m_Renderer.OnHotTrackEnterCell = [&](TPavexCustomViewTableRenderer&, std::int32_t, Pavex::TPavexTableCell*, bool&) {
        events.push_back("enter cell");
    };
    m_Renderer.OnHotTrackLeaveCell = [&](TPavexCustomViewTableRenderer&, std::int32_t, Pavex::TPavexTableCell*, bool&) {
        events.push_back("leave cell");
    };
    m_Renderer.OnHotTrackEnterGraphicalRenderer =
        [&](TPavexCustomViewTableRenderer&, std::int32_t, Pavex::TPavexTableCell*, Pavex::TPoint, bool&) {
            events.push_back("enter text");
        };
    m_Renderer.OnHotTrackOverGraphicalRenderer =
        [&](TPavexCustomViewTableRenderer&, std::int32_t, Pavex::TPavexTableCell*, Pavex::TPoint, bool&) {
            events.push_back("over text");
        };
    m_Renderer.OnHotTrackLeaveGraphicalRenderer =
        [&](TPavexCustomViewTableRenderer&, std::int32_t, Pavex::TPavexTableCell*, Pavex::TPoint, bool&) {
            events.push_back("leave text");
        };
    Move(5, 5);
    Move(6, 5);
    // Entering goes from the outside in: item, cell, text. The second move stays within the same
    // text and gives one more event, "over text".
    EXPECT_EQ(events, (Strings{"enter item 0", "enter cell", "enter text", "over text"}));
    events.clear();
    Move(6, 5, Pavex::ssCtrl);
    // Leaving goes the other way, from the text out to the item, so a cell is never left after its
    // row.
    EXPECT_EQ(events, (Strings{"leave text", "leave cell", "leave item 0"}));
    EXPECT_EQ(m_Renderer.HotItem(), -1);
    EXPECT_EQ(m_Renderer.HotCell(), nullptr);
    events.clear();
    Move(7, 5, Pavex::ssCtrl);
    // Nothing is hot any more, so a second move with Ctrl has nothing to leave.
    EXPECT_TRUE(events.empty());
    Move(7, 5);
    EXPECT_EQ(events, (Strings{"enter item 0", "enter cell", "enter text"}));
    // Pressing Ctrl over the view clears it too; the mouse leaving as well.
    events.clear();
    // A key press carries no mouse position. The host's cursor and keyboard state are set to say
    // that the mouse is over item 0 with Ctrl down.
    m_Host.cursor = {7, 5};
    m_Host.shift = Pavex::ssCtrl;
    m_View.KeyDown(Pavex::VK_CONTROL, Pavex::ssCtrl);
    EXPECT_EQ(events, (Strings{"leave text", "leave cell", "leave item 0"}));
    m_Host.shift = 0;
    Move(7, 5);
    events.clear();
    m_View.MouseLeave();
    EXPECT_EQ(events, (Strings{"leave text", "leave cell", "leave item 0"}));
}

TEST_F(TableRendererTest, RefreshRequestsRepaintOnlyTheirRowsAndDropTheirCache)
{
    SetCount(3);
    // Asking for a refresh on entering an item makes the renderer repaint that row and build it
    // again, in the middle of the same mouse move.
    m_Renderer.OnHotTrackEnterItem = [](TPavexCustomViewTableRenderer&, std::int32_t, bool& refresh) { refresh = true; };
    // Rows 0 and 2 are cached beforehand: the refresh of row 0 must leave row 2 alone.
    m_Renderer.TableItems().Row(0);
    m_Renderer.TableItems().Row(2);
    m_Host.invalidated.clear();
    Move(5, 5);
    EXPECT_EQ(m_Host.invalidated, (std::vector<TRect>{TRect{0, 0, 200, 14}}));
    EXPECT_TRUE(m_Renderer.TableItems().IsCached(2));
    // The hot text's row was rebuilt: the renderer comes from the new row.
    ASSERT_NE(m_Renderer.HotRenderer(), nullptr);
    EXPECT_EQ(m_Renderer.HotRenderer()->Text(), "Item 0");
    // Dropped by the refresh and cached again, because finding the hot text needed the row.
    EXPECT_TRUE(m_Renderer.TableItems().IsCached(0));
}

// ---- Painting --------------------------------------------------------------------------------------------

TEST_F(TableRendererTest, AdjacentSelectedRowsOfAnUnfocusedViewShareOneFrameAndNoGridLine)
{
    m_Renderer.SetTableDefinition("<table horzgrid><col width=100><tr><td><text></table>");
    SetCount(3);
    m_View.SelectItem(0, true, false);
    m_View.SelectItem(1, true, false);
    m_Host.focused = false;
    Pavex::TFakeCanvas canvas(7, 14);
    const Strings calls = Paint(canvas);
    // Rows of 14 + 1 (grid): the first frame reaches into the second row.
    EXPECT_EQ(Matching(calls, "FrameRect"),
              (Strings{"FrameRect 0,0,100,16 " + std::string("$6A240A"), "FrameRect 0,15,100,29 $6A240A"}));
    // No line at 14, between the two selected rows: the lines are those under row 1 and row 2.
    EXPECT_EQ(Matching(calls, "Line"), (Strings{"Line 0,29-100,29 $C8D0D4", "Line 0,44-100,44 $C8D0D4"}));
    // The selected rows' background: 70 % the view colour, 30 % the button face.
    EXPECT_EQ(Matching(calls, "FillRect")[1], "FillRect 0,0,100,15 $EEF0F1");
    // Focused: no frames, the highlight blend and a focus rectangle on the focused row.
    m_Host.focused = true;
    m_View.SetFocusedItem(1, false);
    canvas.Calls.clear();
    const Strings focused = Paint(canvas);
    EXPECT_TRUE(Matching(focused, "FrameRect").empty());
    // The row spans 15 to 30, but the rectangle ends at 29 and leaves out the grid line.
    EXPECT_EQ(Matching(focused, "FocusRect"), (Strings{"FocusRect 0,15,100,29"}));
}

TEST_F(TableRendererTest, AlternateRowsAndFillColours)
{
    m_Renderer.SetTableDefinition("<table><col width=100><col width=50><tr><td><text><td fillcolor=clRed><comment></table>");
    SetCount(2);
    Pavex::TFakeCanvas canvas(7, 14);
    const Strings fills = Matching(Paint(canvas), "FillRect");
    // Background, row 0, its filled cell, row 1 (alternate: 80 % window, 20 % the default alternate colour).
    ASSERT_EQ(fills.size(), 5u);
    EXPECT_EQ(fills[1], "FillRect 0,0,150,14 $FFFFFF");
    // Colours are written with blue in the high byte and red in the low one, so red is $0000FF.
    EXPECT_EQ(fills[2], "FillRect 100,0,150,14 $0000FF");
    EXPECT_EQ(fills[3], "FillRect 0,14,150,28 $F0FAFE");
}

TEST_F(TableRendererTest, ACellRaisingAnInvalidOperationIsSkippedAndReportedOnce)
{
    m_Renderer.SetTableDefinition("<table><col width=100><col width=100><col width=100><tr><td><text><td><comment><td><text></table>");
    SetCount(3);
    std::vector<std::string> reports;
    m_Renderer.OnCanvasError = [&](TPavexCustomViewTableRenderer&, Pavex::TRendererItemType type, const std::string& text) {
        EXPECT_EQ(type, Pavex::ritItem);
        reports.push_back(text);
    };
    Pavex::TFakeCanvas canvas(7, 14);
    // The canvas raises its error on this text, which row 1 draws in its first and third cells.
    // Two failing cells in one paint still give a single report.
    canvas.FailOnText = "Item 1";
    const Strings texts = Matching(Paint(canvas), "DrawText");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].empty());
    // The cell between the two failing ones is drawn, and so are both texts of the next row: an
    // error costs its own cell and does not end the paint.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& c) { return c.find("Comment 1") != std::string::npos; }), 1);
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& c) { return c.find("Item 2") != std::string::npos; }), 2);
    // Without a handler the error is swallowed; other errors pass on.
    m_Renderer.OnCanvasError = nullptr;
    canvas.Calls.clear();
    EXPECT_NO_THROW(Paint(canvas));
    m_Renderer.OnBuilderGetTagText = [](Pavex::TPavexTableBuilder&, Pavex::TBuilderCallbackObject&, std::string&) {
        throw std::runtime_error("no data");
    };
    // The rows cached by the earlier paints already hold their texts. They have to go, so that
    // painting builds them again and reaches the handler that throws.
    m_Renderer.InvalidateView();
    EXPECT_THROW(Paint(canvas), std::runtime_error);
}

// ---- The empty view ------------------------------------------------------------------------------------------

TEST_F(TableRendererTest, TheEmptyViewsLinkIsDrawnLowerAndClickedOnlyInside)
{
    SetCount(0);
    m_Renderer.SetEmptyText("Nothing here yet");
    m_Renderer.SetEmptyTextLinkText("Open log");
    int clicks = 0;
    m_Renderer.OnEmptyTextLinkTextClick = [&](TPavexCustomViewTableRenderer&) { ++clicks; };
    Pavex::TFakeCanvas canvas(7, 14);
    const Strings texts = Matching(Paint(canvas), "DrawText");
    ASSERT_EQ(texts.size(), 2u);
    // The text gets the view's area less 10 pixels on each side. The link's area starts 20 pixels
    // lower and ends 20 higher, from 30 to 170.
    EXPECT_EQ(texts[0], "DrawText 10,10,390,190 $8810 $808080 'Nothing here yet'");
    EXPECT_EQ(texts[1], "DrawText 10,30,390,170 $8810 $FF0000 'Open log'");
    // The clickable part is the measured text and not the area it is drawn in: 8 characters of 7
    // pixels end at 66, and one line of 14 ends at 44.
    EXPECT_EQ(m_Renderer.LinkRect(), (TRect{10, 30, 10 + 8 * 7, 44}));
    m_View.MouseDown(Pavex::TMouseButton::mbLeft, Pavex::ssLeft, 20, 35);
    m_View.MouseDown(Pavex::TMouseButton::mbLeft, Pavex::ssLeft, 66, 44);  // bounds included
    m_View.MouseDown(Pavex::TMouseButton::mbLeft, Pavex::ssLeft, 20, 15);  // the text, not the link
    m_View.MouseDown(Pavex::TMouseButton::mbRight, Pavex::ssRight, 20, 35);
    // Of the four presses the first two count. The third is above the link and the fourth uses the
    // right button.
    EXPECT_EQ(clicks, 2);
    m_Host.cursors.clear();
    Move(20, 35);
    Move(200, 35);
    EXPECT_EQ(m_Host.cursors, (std::vector<Pavex::TCursorKind>{Pavex::TCursorKind::HandPoint, Pavex::TCursorKind::Default}));
    // Without the empty text the link starts at the area's top.
    m_Renderer.SetEmptyText("");
    canvas.Calls.clear();
    Paint(canvas);
    EXPECT_EQ(m_Renderer.LinkRect().Top, 10);
}

// ---- Speed search, keys, names -------------------------------------------------------------------------

TEST_F(TableRendererTest, SpeedSearchCharStartsAfterTheFocusedItemWrapping)
{
    SetCount(3);
    const Strings names = {"apple", "avocado", "axe"};
    m_Renderer.OnFetchItemSpeedSearchText = [&](TPavexCustomViewTableRenderer&, std::int32_t index, std::string& text) {
        text = names[static_cast<std::size_t>(index)];
    };
    EXPECT_TRUE(m_Renderer.SpeedSearchChar("a"));  // nothing focused: from the first
    EXPECT_EQ(m_View.FocusedIndex(), 0);
    m_View.SetFocusedItem(2, false);
    EXPECT_TRUE(m_Renderer.SpeedSearchChar("a"));  // the last focused: from the first
    EXPECT_EQ(m_View.FocusedIndex(), 0);
    EXPECT_TRUE(m_Renderer.SpeedSearchChar("a"));
    EXPECT_EQ(m_View.FocusedIndex(), 1);
    // A match is selected as well as focused, and the selection of the item found before is gone.
    EXPECT_EQ(m_View.SelectedCount(), 1);
    EXPECT_FALSE(m_Renderer.SpeedSearchChar("z"));
    // Unlike the search by character, this one begins at the focused item itself. Item 1,
    // "avocado", does not match, so the focus moves on to "axe".
    EXPECT_TRUE(m_Renderer.SpeedSearchText("AX"));  // without case, from the focused item
    EXPECT_EQ(m_View.FocusedIndex(), 2);
    EXPECT_EQ(m_Host.cursors.back(), Pavex::TCursorKind::Default);
    m_Renderer.OnFetchItemSpeedSearchText = nullptr;
    EXPECT_FALSE(m_Renderer.SpeedSearchChar("a"));
    // Plus and minus never start a search.
    std::string key = "+";
    m_Renderer.HookKeyPress(key);
    // The hook empties the key to show that it has dealt with it.
    EXPECT_TRUE(key.empty());
}

TEST_F(TableRendererTest, ExpansionKeysReachTheSelectedGroupItems)
{
    m_Renderer.OnFetchItemType = [](TPavexCustomViewTableRenderer&, std::int32_t index, bool& group) {
        group = index % 2 == 0;
    };
    m_Renderer.SetGrouped(true);
    SetCount(4);
    // Selected out of order and with item 1, which is not a group. The events below come in index
    // order and leave item 1 out.
    for (const std::int32_t index : {2, 0, 1})
        m_View.SelectItem(index, true, false);
    Strings events;
    m_Renderer.OnExpansionChangeBegin = [&](TPavexCustomViewTableRenderer&) { events.push_back("begin"); };
    m_Renderer.OnExpansionChangeEnd = [&](TPavexCustomViewTableRenderer&) { events.push_back("end"); };
    m_Renderer.OnItemExpand = [&](TPavexCustomViewTableRenderer&, std::int32_t i) { events.push_back("expand " + std::to_string(i)); };
    // Throws on the first group, to show that the end event still follows the begin event when a
    // handler fails. The exception then reaches the caller.
    m_Renderer.OnItemCollapse = [&](TPavexCustomViewTableRenderer&, std::int32_t) { throw std::runtime_error("collapse"); };
    std::uint16_t key = TPavexCustomViewTableRenderer::VK_ADD;
    m_Renderer.HookKeyDown(key, 0);
    EXPECT_EQ(events, (Strings{"begin", "expand 0", "expand 2", "end"}));
    events.clear();
    key = Pavex::VK_LEFT;
    EXPECT_THROW(m_Renderer.HookKeyDown(key, 0), std::runtime_error);
    EXPECT_EQ(events, (Strings{"begin", "end"}));
}

TEST_F(TableRendererTest, TheNarrateCellNamesTheItem)
{
    m_Renderer.SetTableDefinition("<table><col><col><tr><td><comment><td narrate><text></table>");
    SetCount(2);
    std::string name;
    m_Renderer.GetItemName(1, name);
    EXPECT_EQ(name, "Item 1");
    m_Renderer.SetTableDefinition("<table><col><tr><td><text></table>");
    m_Renderer.RefreshTable();
    // The variable still holds "Item 1", so the empty result shows that a table without a narrate
    // cell clears the name instead of leaving it.
    m_Renderer.GetItemName(1, name);
    EXPECT_EQ(name, "");
    m_Renderer.GetItemValue(1, name);
    EXPECT_EQ(name, "");
}

// ---- The console's row table --------------------------------------------------------------------------------

TEST_F(TableRendererTest, TheConsolesRowTableOverThreeItems)
{
    m_Renderer.SetTableDefinition(CONSOLE_ROW_DEFINITION);
    SetCount(3);
    Pavex::TPavexTableColumnCollection* columns = m_Renderer.ItemTable().Columns();
    ASSERT_EQ(columns->Count(), 4);
    EXPECT_EQ(columns->Items(0)->Size, 20);
    EXPECT_EQ(columns->Items(1)->Size, 120);
    EXPECT_EQ(columns->Items(3)->Size, 70);
    // The star column takes what the fixed ones leave of the view's 400 pixels; the 1 is the
    // border at the right edge.
    EXPECT_EQ(columns->Items(2)->Origin + columns->Items(2)->Size + columns->Items(3)->Size + 1, 400);
    const std::int32_t row = m_Renderer.TableItems().ItemRowHeight();
    EXPECT_GT(row, 14);
    EXPECT_EQ(m_View.ContentHeight(), 3 * row);
    EXPECT_TRUE(m_Renderer.FitsClientWidth());
    // The cache holds about two screens of rows and follows the client height.
    EXPECT_EQ(m_Renderer.TableItems().CacheCapacity(), (200 / row + 1) * 2);
    m_View.Resize(400, 500);
    EXPECT_EQ(m_Renderer.TableItems().CacheCapacity(), (500 / row + 1) * 2);
    Pavex::TFakeCanvas canvas(7, 14);
    const Strings texts = Matching(Paint(canvas), "DrawText");
    EXPECT_EQ(texts.size(), 9u);  // three texts per row; the icon cell is empty
}

TEST_F(TableRendererTest, PrepareGivesTheTipTheViewAndWindowCreationGivesItAgain)
{
    EXPECT_EQ(StoredTip().ParentView, &m_View);
    EXPECT_EQ(StoredTip().AutomaticDelay, 2 * Pavex::SystemDoubleClickTime());
    // Cleared by hand, since attaching the renderer in the fixture has already set it; otherwise
    // the check after WindowCreated would prove nothing.
    StoredTip().ParentView = nullptr;
    m_View.WindowCreated();
    EXPECT_EQ(StoredTip().ParentView, &m_View);
    int scrolls = 0;
    m_Renderer.OnScroll = [&](TPavexCustomViewTableRenderer&) { ++scrolls; };
    // Fifty rows of 14 pixels are 700 high in a view of 200, so there is room to scroll by a line.
    SetCount(50);
    m_View.VerticalScroll(Pavex::SB_LINEDOWN);
    EXPECT_EQ(scrolls, 1);
}

} // namespace
} // namespace PavexTableRendererTest
