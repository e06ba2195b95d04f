#pragma once
// The essence of a page table: the kind of page decided from the tree's
// counts, and the text written by the extractor.

#include <Kestrova/KestrovaExport.h>
#include <Kestrova/KestrovaBeautify.h>
#include <Kestrova/KestrovaPartitions.h>
#include <Kestrova/KestrovaTree.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <string>

namespace KestrovaNS {

// A page is made mostly of links when at most this share of its words stand
// outside links and it has at most this many such words per link.
inline constexpr double LINK_LIST_NON_LINK_SHARE = 0.0732258;
inline constexpr double LINK_LIST_WORDS_PER_LINK = 22.7742;

// Decides the kind of the page and appends its essence to `output`: the
// whole text of a page made mostly of links, else the text the ranked
// extractor accepts.
KESTROVA_EXPORT void WriteEssence(const Vorsk::SmartPtr<KTable>& page, Vorsk::BinaryStreamBuf& output,
                                  DocumentType& kind);

// A new page table for the partition, filled from its bytes when it has them
// (HTML or text content, a charset other than -1), whose frame cell (column
// 0, row 2) holds the page tables of its frames in order.
KESTROVA_EXPORT Vorsk::SmartPtr<KTable> BuildPartitionTree(const HtmlDocPartitions& partitions, std::u16string* title);

} // namespace KestrovaNS
