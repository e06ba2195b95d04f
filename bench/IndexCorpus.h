#pragma once
// The corpus of the index-file benchmarks: real pages (the HTML of
// python3.11-doc, or the pages of a folder given) made into converted
// documents as the conversion step leaves them for the index, and the same
// material in plain form for peers (Xapian).
//
// Each page goes through the project's streaming HTML tokenizer: the text
// elements (outside script and style) are cut into lower-case words, each
// word a position; words of the <title> are flagged as such, and each
// term's position class follows its first position (up to 100, 250, 1000,
// beyond). Summary: the first 30 words. The collection is the page's top
// folder under the corpus root (1, 2, ... in name order); the rights are a
// synthetic group per collection. Spelling words: the words with their
// counts.

#include "../KeywordIndexEngine/tests/support/ConvertedDocumentWriter.h"

#include <Tolvan/Document.h>
#include <Tolvan/RankingWeights.h>
#include <Tolvan/SecurityAccess.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskString.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskParser/VorskHtmlStreamParser.h>
#include <VorskSecurity/VorskNetworkID.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace IndexBench {

struct CorpusDocument {
    std::u16string URI;
    std::u16string Title;
    std::uint16_t Collection = 0;
    std::uint32_t OriginalSize = 0;
    // UTF-8 term to its positions, in term order.
    std::map<std::string, std::vector<std::uint32_t>> Terms;
    // The page's text, what a peer stores as the document's data.
    std::string Text;
    Tolvan::Testing::ConvertedDocument Converted;
    Tolvan::SecurityAccess Access;
};

namespace Detail {

// Collects the words of the text elements and of the title.
class CorpusWords : public VorskParser::HtmlStreamParserCallback {
public:
    bool Element(VorskParser::ElementType type, unsigned, unsigned, const std::u16string& text) override
    {
        if (type == VorskParser::ElementTag) {
            const std::u16string tag = Vorsk::ToLower(text.substr(0, std::min<std::size_t>(text.size(), 8)));
            if (tag.starts_with(u"<title"))
                m_InTitle = true;
            else if (tag.starts_with(u"</title"))
                m_InTitle = false;
            return true;
        }
        if (type != VorskParser::ElementText)
            return true;
        std::u16string word;
        const auto flush = [&] {
            if (word.empty())
                return;
            if (m_InTitle)
                title.push_back(word);
            words.push_back(Vorsk::ToLower(word));
            word.clear();
        };
        for (char16_t c : text) {
            const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                                (c >= 0xC0 && c != 0xD7 && c != 0xF7 && c < 0x2000);
            if (letter)
                word.push_back(c);
            else
                flush();
        }
        flush();
        return true;
    }

    std::vector<std::u16string> words;
    std::vector<std::u16string> title;

private:
    bool m_InTitle = false;
};

inline std::string CorpusUtf8(const std::u16string& text)
{
    std::string out;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, Vorsk::CHARSET_UTF8, text, out);
    return out;
}

inline std::uint16_t CorpusPositionClass(std::uint32_t first)
{
    return first <= 100 ? 0 : first <= 250 ? 1 : first <= 1000 ? 2 : 3;
}

} // namespace Detail

inline const char* DEFAULT_CORPUS = "/usr/share/doc/python3.11/html";

// The documents of every .html page under `root`, in path order.
inline std::vector<CorpusDocument> LoadCorpus(const std::string& root)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file() && entry.path().extension() == ".html")
            paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    std::map<std::string, std::uint16_t> collections;
    std::vector<CorpusDocument> corpus;
    for (const fs::path& path : paths) {
        std::ifstream input(path, std::ios::binary);
        std::stringstream content;
        content << input.rdbuf();
        const std::string page = content.str();
        Vorsk::ByteStreamBuf buffer(page);
        VorskParser::HtmlStreamParserT<char> parser(Vorsk::CHARSET_UTF8, buffer);
        Detail::CorpusWords words;
        parser.Parse(words);

        CorpusDocument document;
        const fs::path relative = fs::relative(path, root);
        const std::string top = relative.has_parent_path() ? relative.begin()->string() : std::string(".");
        document.Collection = collections.emplace(top, static_cast<std::uint16_t>(collections.size() + 1)).first->second;
        const std::string uri = "file://" + path.string();
        document.URI.assign(uri.begin(), uri.end());
        for (const std::u16string& word : words.title)
            document.Title += (document.Title.empty() ? u"" : u" ") + word;
        document.OriginalSize = static_cast<std::uint32_t>(page.size());

        std::map<std::string, std::uint32_t> counts;
        std::set<std::string> titleWords;
        for (const std::u16string& word : words.title)
            titleWords.insert(Detail::CorpusUtf8(Vorsk::ToLower(word)));
        std::u16string summary;
        for (std::uint32_t position = 0; position < words.words.size(); ++position) {
            const std::string term = Detail::CorpusUtf8(words.words[position]);
            document.Terms[term].push_back(position);
            if (position < 30)
                summary += (summary.empty() ? u"" : u" ") + words.words[position];
            document.Text += term;
            document.Text += ' ';
        }
        Tolvan::Testing::ConvertedDocument& converted = document.Converted;
        for (const auto& [term, positions] : document.Terms) {
            Tolvan::RankingEngineTermDocWeight weight;
            weight.IsInTitle(titleWords.contains(term));
            weight.TermPosition(static_cast<std::uint8_t>(Detail::CorpusPositionClass(positions.front())));
            converted.Terms.push_back({term, weight.GetBits(), positions});
            std::u16string wide;
            VorskCharset::Conv::Convert(Vorsk::CHARSET_UTF8, Vorsk::CHARSET_UCS2LE, term, wide);
            converted.SpellingWords.emplace_back(wide, static_cast<std::uint32_t>(positions.size()));
        }
        converted.ShingleText = summary;
        converted.Weight.SetCollectionID(document.Collection);
        converted.Sentences.emplace_back(summary, static_cast<std::uint16_t>(std::min<std::size_t>(30, words.words.size())),
                                         0);
        document.Access.Allowed.insert(
            VorskSecurity::NetworkID(u"readers-" + std::u16string(1, char16_t(u'a' + document.Collection % 26)), u"corpus"));
        corpus.push_back(std::move(document));
    }
    return corpus;
}

// A crawled document carrying the converted stream, as the index receives it.
inline Vorsk::SmartPtr<Tolvan::Document> MakeIndexDocument(const CorpusDocument& source)
{
    Vorsk::SmartPtr<Tolvan::Document> document(new Tolvan::Document);
    document->URI(source.URI);
    document->Title(source.Title);
    document->SetCollectionID(source.Collection);
    document->SetSourceID(1);
    document->OriginalSize(source.OriginalSize);
    document->GenerateContextualExcerpt(true);
    document->DocumentSecurity(source.Access);
    Tolvan::Testing::SetConvertedDocument(*document, source.Converted);
    return document;
}

} // namespace IndexBench
