// The console's log rows, 10,000 of them, page by page into a QImage:
//   TableRenderer:  the custom view with the table renderer and the console's
//                   row definition (20/120/*/70 columns: icon, time, comment,
//                   progress); every page's rows are built by a table builder,
//                   laid out by their graphical renderers and painted through
//                   the canvas over QPainter.
//   ElidedText:     QPainter alone drawing the same three texts of each row in
//                   the same column rectangles, each cut with
//                   QFontMetrics::elidedText, on the same background.
// The ratio of the two times is the cost of the library's table machinery.
//
// Run: build/bin/PavexTableRendererBench (offscreen platform by default).

#include <PavexWidgets/PavexQtCanvas.h>
#include <PavexWidgets/PavexQtEnvironment.h>

#include <Pavex/PavexCustomViewTableRenderer.h>

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

constexpr int ROWS = 10000;
constexpr int WIDTH = 800;
constexpr int PAGE_HEIGHT = 600;

// ElidedText repeats these widths by hand, so change both together. The fixed columns take 20 +
// 120 + 70 = 210 pixels, which leaves 590 of the 800 for the star column there.
const char* const DEFINITION =
    "<table border=1><col width=20><col width=120><col width=*><col width=70>"
    "<tr><td><icon><td><property name=datetime datetimeformat=\"ddddd t\"><td><comment>"
    "<td bgcolor=clHighlight><progress></table>";

// Adding 10 keeps minutes in 10..59 and seconds in 10..58, so both have two digits without
// padding. Row 0 gives 12:10:10 and row 50 gives 12:10:11; a text comes back only after 50 * 49 =
// 2450 rows.
std::string TimeText(int row)
{
    return "2024-06-11 12:" + std::to_string(10 + row % 50) + ":" + std::to_string(10 + row % 49);
}

// The row number makes each comment different, so a result cached by text cannot serve another
// row.
std::string CommentText(int row)
{
    return "Document " + std::to_string(row) + " indexed in the collection with its properties and words";
}

// Supplies the cell texts from the row index alone, through the same two functions ElidedText
// uses, so no stored row data is needed and both benchmarks draw equal texts.
class BenchRowBuilder : public Pavex::TPavexCustomViewTableBuilder {
public:
    using TPavexCustomViewTableBuilder::TPavexCustomViewTableBuilder;

protected:
    void GetTagText(Pavex::TBuilderCallbackObject& callback, std::string& text) override
    {
        // The base class runs first, so a tag not handled below, such as the icon, keeps whatever
        // text the base gave it.
        TPavexCustomViewTableBuilder::GetTagText(callback, text);
        if (callback.Content == nullptr || Item == nullptr)
            return;
        // Progress is the index modulo 101, which covers 0% to 100%: row 100 shows 100%, row 101
        // shows 0% again and row 205 shows 3%.
        const std::string tag = callback.Content->Tag();
        if (tag == "property")
            text = TimeText(Item->Index);
        else if (tag == "comment")
            text = CommentText(Item->Index);
        else if (tag == "progress")
            text = std::to_string(Item->Index % 101) + "%";
    }
};

// The renderer gets the address of this function as its builder factory; each builder is handed
// over in a unique_ptr, so the receiver owns it.
std::unique_ptr<Pavex::TPavexCustomViewTableBuilder> MakeBenchBuilder(Pavex::TPavexCustomViewTableItem* item,
                                                                      bool isTip, Pavex::TPavexTable* table)
{
    return std::make_unique<BenchRowBuilder>(item, isTip, table);
}

// Stands in for a window. Repaint, scroll bar and timer requests do nothing, so painting happens
// only where the benchmark calls Paint itself.
class NullHost : public Pavex::ICustomViewHost {
public:
    void Invalidate(const Pavex::TRect*, bool) override {}
    void ScrollBarsChanged() override {}
    void StartTimer(int, int) override {}
    void StopTimer(int) override {}
    bool HasFocus() const override { return true; }
    void SetFocus() override {}
};

void TableRenderer(benchmark::State& state)
{
    // Host, manager and renderer are declared before the view, which receives their addresses;
    // being destroyed in reverse order, they outlive it.
    NullHost host;
    Pavex::TCustomViewIndexSelectionManager manager;
    Pavex::TPavexCustomViewTableRenderer renderer;
    renderer.SetItemBuilderClass(&MakeBenchBuilder);
    renderer.SetTableDefinition(DEFINITION);
    Pavex::TCustomView view;
    view.SetHost(&host);
    view.SetSelectionManager(&manager);
    view.Resize(WIDTH, PAGE_HEIGHT);
    view.SetRenderer(&renderer);
    renderer.TableItems().SetCount(ROWS);
    view.ContentChanged();
    QImage image(WIDTH, PAGE_HEIGHT, QImage::Format_RGB32);
    std::int64_t painted = 0;
    for (auto _ : state) {
        // Without the return to the top, a later iteration would start at the last page and leave
        // the loop after painting it.
        view.SetVertPosition(0);
        renderer.InvalidateView();  // every row is built again
        for (;;) {
            QPainter painter(&image);
            PavexWidgets::TQtCanvas canvas(painter);
            view.Paint(canvas, Pavex::TRect{0, 0, WIDTH, PAGE_HEIGHT});
            // Both ends are inclusive, hence the + 1: rows 0 to 29 are 30 rows. A row visible on
            // two successive pages counts twice, since it is painted twice.
            painted += view.LastVisible() - view.FirstVisible() + 1;
            // The test follows the painting, so the page that shows the last row is still drawn
            // before the loop ends.
            if (view.LastVisible() >= ROWS - 1)
                break;
            view.VerticalScroll(Pavex::SB_PAGEDOWN);
        }
    }
    // kIsRate divides the total by the elapsed time, so the counter reads as rows painted per
    // second.
    state.counters["rows"] = benchmark::Counter(static_cast<double>(painted), benchmark::Counter::kIsRate);
    state.counters["rowHeight"] = renderer.TableItems().ItemRowHeight();
}

void ElidedText(benchmark::State& state)
{
    // The same geometry: the row height the renderer measured for the font.
    Pavex::TPavexCustomViewTableRenderer probe;
    probe.SetTableDefinition(DEFINITION);
    probe.RefreshTable();
    // The lower bound of 1 keeps successive rows at different heights even if the measured height
    // were 0.
    const int rowHeight = std::max(1, probe.TableItems().ItemRowHeight());
    QImage image(WIDTH, PAGE_HEIGHT, QImage::Format_RGB32);
    // Pairs of left edge and width: the third column starts at 140 and is 590 wide, so it ends at
    // 730, where the last one begins.
    const int columns[4][2] = {{0, 20}, {20, 120}, {140, WIDTH - 210}, {WIDTH - 70, 70}};
    std::int64_t painted = 0;
    for (auto _ : state) {
        // The row number carries on from page to page; only y starts again at 0.
        int row = 0;
        while (row < ROWS) {
            QPainter painter(&image);
            const QFontMetrics metrics = painter.fontMetrics();
            painter.fillRect(image.rect(), Qt::white);
            for (int y = 0; y + rowHeight <= PAGE_HEIGHT + rowHeight && row < ROWS; y += rowHeight, ++row) {
                painter.fillRect(QRect(0, y, WIDTH, rowHeight), Qt::white);
                painter.fillRect(QRect(columns[3][0], y, columns[3][1], rowHeight), QColor(0, 120, 215));
                const QString texts[3] = {QString::fromStdString(TimeText(row)), QString::fromStdString(CommentText(row)),
                                          QString::number(row % 101) + QLatin1Char('%')};
                // Column 0 holds the icon and has no text here, so text c - 1 belongs to column c.
                for (int c = 1; c < 4; ++c) {
                    // One pixel is left free on each side: the time cell starts at x = 21 and is
                    // 118 wide.
                    const QRect cell(columns[c][0] + 1, y + 1, columns[c][1] - 2, rowHeight - 2);
                    painter.drawText(cell, Qt::AlignLeft | Qt::AlignTop,
                                     metrics.elidedText(texts[c - 1], Qt::ElideRight, cell.width()));
                }
                ++painted;
            }
        }
    }
    state.counters["rows"] = benchmark::Counter(static_cast<double>(painted), benchmark::Counter::kIsRate);
}

BENCHMARK(TableRenderer)->Unit(benchmark::kMillisecond);
BENCHMARK(ElidedText)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen only if the caller set none, and it must be set before QApplication
    // is constructed, which reads it.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication must exist before fonts and painters are used. It also takes its own options
    // out of argc and argv, leaving the rest for the benchmark library.
    QApplication application(argc, argv);
    PavexWidgets::InstallQtEnvironment();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
