// Page partitions, and the page tables built from them.

#include <Kestrova/KestrovaPartitions.h>

#include "KestrovaEssence.h"
#include "KestrovaLayoutBuilder.h"

#include <utility>

namespace KestrovaNS {

HtmlDocPartitions::~HtmlDocPartitions()
{
    // A frame held only here would free its own frames in its destructor,
    // and so on down: take them over first, so that each one is freed with
    // no frames left.
    Children pending;
    pending.swap(m_Children);
    while (!pending.empty()) {
        PartitionRef child = std::move(pending.back());
        pending.pop_back();
        if (child.NbRef() == 1) {
            for (PartitionRef& grandchild : child->m_Children)
                pending.push_back(std::move(grandchild));
            child->m_Children.clear();
        }
    }
}

HtmlDocPartitions& HtmlDocPartitions::AddChild()
{
    m_Children.emplace_back(new HtmlDocPartitions());
    return *m_Children.back();
}

namespace {

// The page table of one partition with its empty frame cell.
Vorsk::SmartPtr<KTable> BuildPartitionPage(const HtmlDocPartitions& partition, std::u16string* title,
                                           KCell*& frameCell)
{
    Vorsk::SmartPtr<KTable> page = MakePageTable();
    const bool readable = partition.GetContentType() == HtmlDocPartitions::HtmlContent ||
                          partition.GetContentType() == HtmlDocPartitions::TextContent;
    if (readable && partition.GetStream() && partition.GetCharset() != Vorsk::CHARSET_UNSUPPORTED)
        BuildTreeFromStream(*partition.GetStream(), partition.GetCharset(), *page, title);
    frameCell = page->CreateCell(0, 2).Get();
    return page;
}

} // namespace

Vorsk::SmartPtr<KTable> BuildPartitionTree(const HtmlDocPartitions& partitions, std::u16string* title)
{
    // Frames within frames, depth first in frame order, on an explicit stack.
    struct OpenPartition {
        const HtmlDocPartitions* Partition;
        KCell* FrameCell;
        std::size_t NextChild;
    };
    KCell* rootFrames = nullptr;
    Vorsk::SmartPtr<KTable> root = BuildPartitionPage(partitions, title, rootFrames);
    std::vector<OpenPartition> open{{&partitions, rootFrames, 0}};
    while (!open.empty()) {
        OpenPartition& top = open.back();
        const HtmlDocPartitions::Children& children = top.Partition->GetChildren();
        if (top.NextChild == children.size()) {
            open.pop_back();
            continue;
        }
        const HtmlDocPartitions& child = *children[top.NextChild++];
        KCell* frames = top.FrameCell;
        KCell* childFrames = nullptr;
        const Vorsk::SmartPtr<KTable> childPage = BuildPartitionPage(child, nullptr, childFrames);
        frames->AddCellItem()->Table(childPage);
        frames->AddTables(1);
        open.push_back({&child, childFrames, 0});
    }
    return root;
}

} // namespace KestrovaNS
