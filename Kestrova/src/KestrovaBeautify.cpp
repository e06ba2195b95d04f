// Beautify: the essence of a page, from bytes, a parsed tree or partitions,
// into a string or a stream buffer.

#include <Kestrova/KestrovaBeautify.h>
#include <Kestrova/KestrovaStatistics.h>
#include <Kestrova/KestrovaTextExtractor.h>

#include "KestrovaEssence.h"
#include "KestrovaLayoutBuilder.h"

#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskParser/VorskHtmlDocTree.h>

namespace KestrovaNS {

namespace {

// Turns a page into its essence text. Each Beautify form builds a page table from bytes, a parsed
// tree or partitions, then has WriteEssence judge the kind of page from the table's counts and
// write the text. The string forms and the tree-to-stream form gather the essence in a memory
// buffer first, while the byte and partition forms for streams write straight to the caller's
// buffer. GetDocumentTree stops after the first step and hands out the table itself.
constexpr std::uint32_t ESSENCE_BLOCK_SIZE = 4096;

void StoreKind(DocumentType* target, DocumentType kind)
{
    if (target != nullptr)
        *target = kind;
}

// The whole content of a memory buffer as UTF-16 text.
void CopyText(VorskFile::MemoryBuffer& buffer, std::u16string& text)
{
    // Writing and reading share this buffer, so the copy has to start from the beginning
    // explicitly.
    buffer.SeekG(0);
    buffer.Copy(text, buffer.Size());
}

// Writes the page's essence into a buffer of its own and gives the buffer.
std::uint32_t WriteEssenceToMemory(const Vorsk::SmartPtr<KTable>& page, VorskFile::MemoryBuffer& essence,
                                   DocumentType* kind)
{
    DocumentType found = ContentDocument;
    WriteEssence(page, essence, found);
    StoreKind(kind, found);
    return essence.Size();
}

} // namespace

void WriteEssence(const Vorsk::SmartPtr<KTable>& page, Vorsk::BinaryStreamBuf& output, DocumentType& kind)
{
    KStatistics tree;
    page->Statistics(tree, 0xFFFFFFFF);
    const double nonLinkWords = static_cast<std::uint32_t>(tree.Words() - tree.WordsInLinksAndImages());
    const double nonLinkShare = tree.Words() == 0 ? 0.0 : nonLinkWords / tree.Words();
    // A page without links gets 0 here, which passes the per-link limit, so its share of non-link
    // words alone decides.
    const double wordsPerLink = tree.Links() == 0 ? 0.0 : nonLinkWords / tree.Links();
    // Both limits must hold. With 1000 words, 950 of them in links, and 40 links, the share is
    // 0.05 and there are 1.25 words per link: a link list. With 10000 words, 9500 in links, and 20
    // links, the share is again 0.05 but 25 words per link exceed 22.7742: content.
    kind = nonLinkShare <= LINK_LIST_NON_LINK_SHARE && wordsPerLink <= LINK_LIST_WORDS_PER_LINK ? LinkListDocument
                                                                                                : ContentDocument;
    KestrovaTextExtractor(page, kind == LinkListDocument).GetText(&output);
}

bool Beautify(Vorsk::BinaryStreamBuf& input, Vorsk::CHARSET charset, std::u16string& text, std::u16string* title,
              DocumentType* kind)
{
    text.clear();
    VorskFile::MemoryBuffer essence(ESSENCE_BLOCK_SIZE);
    {
        // The inner scope drops this reference to the table before the text is copied, so tree and
        // string need not occupy memory together.
        const Vorsk::SmartPtr<KTable> page = MakePageTable();
        BuildTreeFromStream(input, charset, *page, title);
        WriteEssenceToMemory(page, essence, kind);
    }
    CopyText(essence, text);
    return !text.empty();
}

bool Beautify(VorskParser::HtmlDocTree& tree, std::u16string& text, std::u16string* title, DocumentType* kind)
{
    text.clear();
    VorskFile::MemoryBuffer essence(ESSENCE_BLOCK_SIZE);
    {
        const Vorsk::SmartPtr<KTable> page = MakePageTable();
        BuildTreeFromDocTree(tree, *page, title);
        // Title and kind have been handled by now, so a caller can receive them even when the
        // result is false; `text` stays empty from the clear above.
        if (WriteEssenceToMemory(page, essence, kind) == 0)
            return false;
    }
    CopyText(essence, text);
    return true;
}

bool Beautify(const HtmlDocPartitions& partitions, std::u16string& text, std::u16string* title, DocumentType* kind)
{
    text.clear();
    VorskFile::MemoryBuffer essence(ESSENCE_BLOCK_SIZE);
    // The tree is a temporary that is held until this statement ends, which covers the whole
    // extraction.
    WriteEssenceToMemory(BuildPartitionTree(partitions, title), essence, kind);
    CopyText(essence, text);
    return !text.empty();
}

bool Beautify(VorskParser::HtmlDocTree& tree, Vorsk::BinaryStreamBuf& output, std::u16string* title,
              DocumentType* kind)
{
    VorskFile::MemoryBuffer essence(ESSENCE_BLOCK_SIZE);
    {
        const Vorsk::SmartPtr<KTable> page = MakePageTable();
        BuildTreeFromDocTree(tree, *page, title);
        // Nothing has reached `output` yet, so a page without essence leaves it as it was.
        if (WriteEssenceToMemory(page, essence, kind) == 0)
            return false;
    }
    essence.SeekG(0);
    essence.Copy(output, essence.Size());
    return true;
}

bool Beautify(Vorsk::BinaryStreamBuf& input, Vorsk::CHARSET charset, Vorsk::BinaryStreamBuf& output,
              std::u16string* title, DocumentType* kind)
{
    // WriteEssence needs a reference to fill, while `kind` may be null, hence the local value.
    DocumentType found = ContentDocument;
    {
        const Vorsk::SmartPtr<KTable> page = MakePageTable();
        BuildTreeFromStream(input, charset, *page, title);
        WriteEssence(page, output, found);
    }
    StoreKind(kind, found);
    return output.Size() > 0;
}

bool Beautify(const HtmlDocPartitions& partitions, Vorsk::BinaryStreamBuf& output, std::u16string* title,
              DocumentType* kind)
{
    DocumentType found = ContentDocument;
    WriteEssence(BuildPartitionTree(partitions, title), output, found);
    StoreKind(kind, found);
    return output.Size() > 0;
}

Vorsk::SmartPtr<KTable> GetDocumentTree(Vorsk::BinaryStreamBuf& input, Vorsk::CHARSET charset)
{
    Vorsk::SmartPtr<KTable> page = MakePageTable();
    BuildTreeFromStream(input, charset, *page, nullptr);
    return page;
}

} // namespace KestrovaNS
