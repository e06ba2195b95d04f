#pragma once
// Beautify: the essence of a web page as text. From the page's layout-table
// tree it writes the part that carries its content, leaving out the tables
// and cells made mostly of links, and tells which kind of page it saw: a
// page made mostly of links (few non-link words, few of them per link) is
// written whole.
//
// The page comes as bytes with their charset, as a tree the caller parsed,
// or as partitions (a page and its frames); the essence goes to a wide
// string or into a stream buffer (UTF-16, low byte first). The optional
// `title` receives the page's title when it has one; the optional `kind`
// receives the kind of page. Each call builds and frees its own tree;
// exceptions of the parser and of the buffers reach the caller. Calls may
// run on any number of threads at once.

#include <Kestrova/KestrovaExport.h>
#include <Kestrova/KestrovaPartitions.h>
#include <Kestrova/KestrovaTree.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskCharset/VorskCharsetID.h>

#include <cstdint>
#include <string>

namespace VorskParser {
class HtmlDocTree;
}

namespace KestrovaNS {

enum DocumentType : std::int32_t {
    LinkListDocument = 0, // made mostly of links: the whole text is written
    ContentDocument = 1,  // has content: only the accepted part is written
};

// The essence replaces `text`; true when it is not empty.
KESTROVA_EXPORT bool Beautify(Vorsk::BinaryStreamBuf& input, Vorsk::CHARSET charset, std::u16string& text,
                              std::u16string* title = nullptr, DocumentType* kind = nullptr);
KESTROVA_EXPORT bool Beautify(VorskParser::HtmlDocTree& tree, std::u16string& text, std::u16string* title = nullptr,
                              DocumentType* kind = nullptr);
KESTROVA_EXPORT bool Beautify(const HtmlDocPartitions& partitions, std::u16string& text,
                              std::u16string* title = nullptr, DocumentType* kind = nullptr);

// Appends the essence to `output` at its write position when it is not
// empty; true then, false (and the output untouched) otherwise.
KESTROVA_EXPORT bool Beautify(VorskParser::HtmlDocTree& tree, Vorsk::BinaryStreamBuf& output,
                              std::u16string* title = nullptr, DocumentType* kind = nullptr);

// Write the essence straight into `output` (which must also be readable and
// seekable); true when the output holds at least one byte afterwards, also
// when it held some before.
KESTROVA_EXPORT bool Beautify(Vorsk::BinaryStreamBuf& input, Vorsk::CHARSET charset, Vorsk::BinaryStreamBuf& output,
                              std::u16string* title = nullptr, DocumentType* kind = nullptr);
KESTROVA_EXPORT bool Beautify(const HtmlDocPartitions& partitions, Vorsk::BinaryStreamBuf& output,
                              std::u16string* title = nullptr, DocumentType* kind = nullptr);

// The page table of the parsed input: a table with no parent, 1 column and 3
// rows whose cell (0, 1) holds the page's content.
KESTROVA_EXPORT Vorsk::SmartPtr<KTable> GetDocumentTree(Vorsk::BinaryStreamBuf& input, Vorsk::CHARSET charset);

} // namespace KestrovaNS
