// Builds the layout-table tree of arbitrary bytes read as a UTF-8 page and
// selects its winning tables; checks the tree's counts on the way.

#include "KestrovaLayoutBuilder.h"
#include "KestrovaWinnerSelection.h"

#include <Kestrova/KestrovaStatistics.h>

#include <VorskFile/VorskStaticMemoryBuffer.h>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace KestrovaNS;
    if (size > (1u << 20))
        return 0;
    VorskFile::StaticMemoryBuffer input(data, static_cast<std::uint32_t>(size));
    const Vorsk::SmartPtr<KTable> page = MakePageTable();
    std::u16string title;
    BuildTreeFromStream(input, Vorsk::CHARSET_UTF8, *page, &title);

    KStatistics tree;
    page->Statistics(tree, 0xFFFFFFFF);
    if (tree.WordsInLinksAndImages() > tree.Words())
        std::abort();
    const Vorsk::SmartPtr<KRankParameters> parameters(new KRankParameters());
    parameters->Init(0.212131, 0.596276, 0.436295, 0.453539);
    KWinnerTables winners;
    SelectionTrace trace;
    SelectWinningTables(*page, tree, parameters, winners, &trace);
    if (trace.RankComputations != trace.Candidates || winners.size() > trace.Candidates)
        std::abort();
    return 0;
}
