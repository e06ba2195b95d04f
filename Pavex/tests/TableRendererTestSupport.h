#pragma once
// A row builder that fills the console's tags with an item's data, a host
// that also reports a cursor, the keyboard and cursor changes, and a view
// set up with a table renderer, for the table renderer's tests.

#include "CustomViewTestSupport.h"

#include <Pavex/PavexCustomViewTableRenderer.h>

#include <memory>
#include <string>
#include <vector>

namespace PavexTableRendererTest {

// "text" gives "Item N", "comment" "Comment N", "property" "12:0N",
// "progress" "50%"; odd rows take the alternate background.
class TTestRowBuilder : public Pavex::TPavexCustomViewTableBuilder {
public:
    using TPavexCustomViewTableBuilder::TPavexCustomViewTableBuilder;
    static int built;

protected:
    void GetTagText(Pavex::TBuilderCallbackObject& callback, std::string& text) override;
    void CellReady(Pavex::TBuilderCallbackObject& callback) override;
};

std::unique_ptr<Pavex::TPavexCustomViewTableBuilder> MakeTestRowBuilder(Pavex::TPavexCustomViewTableItem* item,
                                                                        bool isTip, Pavex::TPavexTable* table);

class TableHost : public PavexTesting::RecordingHost {
public:
    Pavex::TPoint CursorPos() const override { return cursor; }
    Pavex::TShiftState KeyboardShift() const override { return shift; }
    void SetCursor(Pavex::TCursorKind kind) override { cursors.push_back(kind); }

    Pavex::TPoint cursor{-1, -1};
    Pavex::TShiftState shift = 0;
    std::vector<Pavex::TCursorKind> cursors;
};

// The console's row table.
inline const char* const CONSOLE_ROW_DEFINITION =
    "<table border=1><col width=20><col width=120><col width=*><col width=70>"
    "<tr><td><icon><td><property name=datetime datetimeformat=\"ddddd t\"><td><comment>"
    "<td bgcolor=clHighlight><progress></table>";

} // namespace PavexTableRendererTest
