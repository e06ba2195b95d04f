// Prints one line per HTML page under a folder (default /usr/share/doc):
// a digest of the tree the document parser builds for it, its node count
// and its path. Run it before and after a change to the parser and compare
// the outputs: equal lines mean equal trees (every node's name, id, offset,
// sizes, text and parameters, the shape, and the page-level data).
//
//   HtmlTreeDigest [folder] > digests.txt

#include <VorskFile/VorskStaticMemoryBuffer.h>
#include <VorskParser/VorskHtmlDocParser.h>
#include <VorskParser/VorskHtmlDocTree.h>
#include <VorskParser/VorskHtmlKeywordTable.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace {

namespace fs = std::filesystem;
using VorskParser::HtmlDocTree;

// 64-bit FNV-1a over everything fed to it; each field is followed by its
// length so that adjacent fields cannot run into each other.
class Digest {
public:
    void Add(const void* data, std::size_t size)
    {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            m_Value ^= bytes[i];
            m_Value *= 0x100000001B3ull;
        }
        AddWord(size);
    }
    void Add(std::string_view text) { Add(text.data(), text.size()); }
    void Add(std::u16string_view text) { Add(text.data(), text.size() * sizeof(char16_t)); }
    void AddWord(std::uint64_t word)
    {
        for (int i = 0; i < 8; ++i) {
            m_Value ^= (word >> (8 * i)) & 0xFF;
            m_Value *= 0x100000001B3ull;
        }
    }
    std::uint64_t Value() const { return m_Value; }

private:
    std::uint64_t m_Value = 0xCBF29CE484222325ull;
};

void AddNodes(Digest& digest, const HtmlDocTree::NodeList& nodes, std::uint64_t& count)
{
    digest.AddWord(nodes.size());
    for (const auto& node : nodes) {
        ++count;
        digest.Add(node->TagName != nullptr ? std::string_view(node->TagName) : std::string_view("<null>"));
        digest.AddWord(node->ID);
        digest.AddWord(node->OffsetFromSource);
        digest.AddWord(node->RawSize);
        digest.AddWord(node->TextSize);
        if (node->Text != nullptr)
            digest.Add(node->Text, node->TextSize);
        if (node->Params) {
            digest.AddWord(node->Params->size());
            for (const auto& [name, value] : *node->Params) {
                digest.Add(name);
                digest.Add(value);
            }
        }
        AddNodes(digest, node->Children, count);
    }
}

std::vector<fs::path> HtmlPages(const fs::path& root)
{
    std::vector<fs::path> pages;
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error))
            continue;
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
        if (extension == ".html" || extension == ".htm")
            pages.push_back(it->path());
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path root = argc > 1 ? argv[1] : "/usr/share/doc";
    const VorskParser::HtmlKeywordTable table(VorskParser::HtmlKeywordTable::DEFAULT_PRT);
    for (const fs::path& path : HtmlPages(root)) {
        std::ifstream file(path, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        HtmlDocTree tree(Vorsk::CHARSET_UTF8);
        VorskFile::StaticMemoryBuffer input(content.data(), static_cast<std::uint32_t>(content.size()));
        VorskParser::HtmlDocParser parser(input, table, tree);
        const bool result = parser.Parse();

        Digest digest;
        std::uint64_t count = 0;
        digest.AddWord(result);
        digest.AddWord(tree.GetNodeNumber());
        AddNodes(digest, HtmlDocTree::NodeList(tree.Begin(), tree.End()), count);
        HtmlDocTree::DocSummaryInformation summary;
        tree.GetSummaryInformation(summary);
        for (const std::u16string* field : {&summary.Title, &summary.Subject, &summary.Author, &summary.Keywords})
            digest.Add(*field);
        std::u16string value;
        tree.GetMetaCharset(value);
        digest.Add(value);
        tree.GetBaseUri(value);
        digest.Add(value);
        tree.GetMetaRedirectUri(value);
        digest.Add(value);
        for (auto meta = tree.GetMetaMapBegin(); meta != tree.GetMetaMapEnd(); ++meta) {
            digest.Add(meta->first);
            digest.Add(meta->second);
        }
        std::printf("%016" PRIx64 " %8" PRIu64 " %s\n", digest.Value(), count, path.c_str());
    }
    return 0;
}
