#pragma once
// The stand-in for the conversion step, for the tools and benchmarks that
// drive the keyword index before the converters do: HTML pages and plain
// text files made into documents whose converted stream is what the index
// reads, and the same material in plain form for peers (Xapian).
//
// HTML goes through the project's streaming HTML tokenizer: the text
// elements (outside script and style) are read with their character
// references replaced; the <title> is the title, and block elements (p,
// li, headings, table cells...) end paragraphs. A plain text file is read
// as UTF-8; its first non-blank line is its title, blank lines end
// paragraphs.
//
// Words are cut by the language library's word scanner and take the form
// the slice gives a query word: lower-cased with accents folded
// (ligatures spelled out), then stemmed by the slice's stemmer. Stop words
// of the slice's list make no term but keep their position, so that
// phrases and NEAR see the real distances. Each word is one position; each
// term's weight flags the title words, and its position class follows its
// first position (up to 100, 250, 1000, beyond). Summary sentences: the
// body's sentences as written (cut at ".", "!" or "?" before a blank and
// at paragraph ends), the first 128 of 6 words or more (enough to reach
// past a page's navigation into its own text), each cut to about 300
// characters, scored in page order (else the first 30 words, which are
// also the shingle text).
// Spelling words: the lowered words that are not stop words, with their
// counts. The collection is the file's top folder under
// its root (1, 2, ... in order of first appearance over the roots' sorted
// files); the rights are a synthetic group per collection. The document's
// date is the file's modification time; its address is the file's
// canonical "file:" URI (FileURI.h).

#include "ConvertedDocumentWriter.h"
#include "FileURI.h"
#include "FolderWalk.h"

#include <Tolvan/Document.h>
#include <Tolvan/RankingWeights.h>
#include <Tolvan/SecurityAccess.h>
#include <Tolvan/Sentence.h>
#include <Tolvan/Sentence.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskString.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStemmingBase.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskParser/VorskHtmlStreamParser.h>
#include <VorskParser/VorskSGMLDecoder.h>
#include <VorskSecurity/VorskNetworkID.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KeywordIndexCorpus {

struct CorpusDocument {
    std::u16string URI;
    std::u16string Title;
    std::uint16_t Collection = 0;
    std::uint32_t OriginalSize = 0;
    // The file's modification time, seconds since 1970 (UTC): the
    // document's date, which the newest and oldest orders sort by.
    std::int32_t Modified = 0;
    // UTF-8 term (the word's normal form) to its positions, in term order.
    std::map<std::string, std::vector<std::uint32_t>> Terms;
    // The normal forms in position order, a space for each stop word: what
    // a peer stores as the document's data.
    std::string Text;
    Tolvan::Testing::ConvertedDocument Converted;
    Tolvan::SecurityAccess Access;
};

struct CorpusFile {
    std::filesystem::path Path;
    PageKind Kind = PageKind::HTML;
    std::uint16_t Collection = 0;
};

// The normal form the slice gives a word of a query.
class WordForms {
public:
    WordForms(const VorskLanguage::Language& language, const VorskLanguage::StopWords& stopWords)
        : m_Language(language), m_StopWords(stopWords)
    {
    }

    const VorskLanguage::Language& Language() const { return m_Language; }

    // Lower-cases and folds `word` into `lowered`; false for a stop word,
    // else `normal` is its stem (or `lowered` without a stemmer).
    bool Normalize(const std::u16string& word, std::u16string& lowered, std::u16string& normal) const
    {
        lowered.clear();
        VorskLanguage::Language::ToLowerBase(word, lowered, true);
        if (m_StopWords.IsStopWord(lowered))
            return false;
        if (const VorskLanguage::StemmingBase* stemmer = m_Language.GetStemmingAlgo())
            stemmer->StemWord(lowered, normal);
        else
            normal = lowered;
        return !normal.empty();
    }

private:
    const VorskLanguage::Language& m_Language;
    const VorskLanguage::StopWords& m_StopWords;
};

namespace Detail {

inline std::string CorpusUtf8(const std::u16string& text)
{
    std::string out;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, Vorsk::CHARSET_UTF8, text, out);
    return out;
}

inline std::u16string CorpusWide(const std::string& text)
{
    std::u16string out;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UTF8, Vorsk::CHARSET_UCS2LE, text, out);
    return out;
}

inline std::uint16_t CorpusPositionClass(std::uint32_t first)
{
    return first <= 100 ? 0 : first <= 250 ? 1 : first <= 1000 ? 2 : 3;
}

// Replaces the character references of a text element ("&amp;", "&#233;").
inline std::u16string DecodeReferences(const std::u16string& text)
{
    if (text.find(u'&') == std::u16string::npos)
        return text;
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == u'&') {
            std::size_t end = i + 1;
            if (end < text.size() && text[end] == u'#')
                ++end;
            while (end < text.size() && end - i < 12 &&
                   ((text[end] >= u'a' && text[end] <= u'z') || (text[end] >= u'A' && text[end] <= u'Z') ||
                    (text[end] >= u'0' && text[end] <= u'9')))
                ++end;
            const char32_t character = VorskParser::LookupSGMLEntity(std::u16string_view(text).substr(i, end - i));
            if (character != 0 && character < 0x10000) {
                out.push_back(static_cast<char16_t>(character));
                i = end < text.size() && text[end] == u';' ? end + 1 : end;
                continue;
            }
        }
        out.push_back(text[i++]);
    }
    return out;
}

// The text of a page as runs, the title's runs flagged; a run that is
// only "\n\n" ends a paragraph.
struct PageText {
    std::vector<std::pair<std::u16string, bool>> Runs;
    std::u16string Title;
};

inline const std::u16string PARAGRAPH_END = u"\n\n";

// Whether a tag ("<p class=x>", "</li>") opens or closes a block.
inline bool IsBlockTag(const std::u16string& tag)
{
    static const std::set<std::u16string> blocks = {
        u"address", u"article", u"aside", u"blockquote", u"br",  u"caption", u"dd",    u"div",    u"dl",
        u"dt",      u"figure",  u"footer", u"form",      u"h1",  u"h2",      u"h3",    u"h4",     u"h5",
        u"h6",      u"header",  u"hr",     u"li",        u"nav", u"ol",      u"p",     u"pre",    u"section",
        u"table",   u"td",      u"th",     u"tr",        u"ul",  u"body",    u"head",  u"title",
    };
    std::size_t start = 1;
    if (start < tag.size() && tag[start] == u'/')
        ++start;
    std::size_t end = start;
    while (end < tag.size() && end - start < 12 &&
           ((tag[end] >= u'a' && tag[end] <= u'z') || (tag[end] >= u'A' && tag[end] <= u'Z') ||
            (tag[end] >= u'0' && tag[end] <= u'9')))
        ++end;
    return blocks.contains(Vorsk::ToLower(tag.substr(start, end - start)));
}

class HtmlPageText : public VorskParser::HtmlStreamParserCallback {
public:
    explicit HtmlPageText(PageText& page) : m_Page(page) {}

    bool Element(VorskParser::ElementType type, unsigned, unsigned, const std::u16string& text) override
    {
        if (type == VorskParser::ElementTag) {
            const std::u16string tag = Vorsk::ToLower(text.substr(0, std::min<std::size_t>(text.size(), 8)));
            if (tag.starts_with(u"<title"))
                m_InTitle = true;
            else if (tag.starts_with(u"</title"))
                m_InTitle = false;
            if (IsBlockTag(text) && !m_Page.Runs.empty() && m_Page.Runs.back().first != PARAGRAPH_END)
                m_Page.Runs.emplace_back(PARAGRAPH_END, false);
        } else if (type == VorskParser::ElementText) {
            m_Page.Runs.emplace_back(DecodeReferences(text), m_InTitle);
            if (m_InTitle)
                m_Page.Title += m_Page.Runs.back().first;
        }
        return true;
    }

private:
    PageText& m_Page;
    bool m_InTitle = false;
};

// The text with every run of blanks made one space, trimmed.
inline std::u16string Collapsed(const std::u16string& text)
{
    std::u16string out;
    for (char16_t c : text) {
        const bool blank = c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v' ||
                           c == 0xA0;
        if (!blank)
            out.push_back(c);
        else if (!out.empty() && out.back() != u' ')
            out.push_back(u' ');
    }
    if (!out.empty() && out.back() == u' ')
        out.pop_back();
    return out;
}

// Cuts the body's text into summary sentences; with `textSentences`, the
// sentences past the summary's are kept as the conversion keeps the rest of
// a text (Tolvan::SummarySentence::TEXT_SCORE), at most 65535 in all.
class SentenceCutter {
public:
    static constexpr std::size_t MAX_SENTENCES = 128;
    static constexpr std::size_t MAX_LENGTH = 300;
    static constexpr std::uint32_t MIN_WORDS = 6;
    static constexpr std::size_t MAX_STORED_SENTENCES = 0xFFFF;

    explicit SentenceCutter(const VorskLanguage::Language& language, bool textSentences = false)
        : m_Language(language), m_TextSentences(textSentences)
    {
    }

    void Add(const std::u16string& run)
    {
        if (run == PARAGRAPH_END) {
            End();
            return;
        }
        for (std::size_t i = 0; i < run.size(); ++i) {
            m_Current.push_back(run[i]);
            const bool stop = run[i] == u'.' || run[i] == u'!' || run[i] == u'?';
            if (stop && (i + 1 == run.size() || run[i + 1] == u' ' || run[i + 1] == u'\n' || run[i + 1] == u'\t'))
                End();
        }
    }

    void End()
    {
        std::u16string sentence = Collapsed(m_Current);
        m_Current.clear();
        if (m_Sentences.size() >= MAX_SENTENCES) {
            if (m_TextSentences && !sentence.empty() && m_Sentences.size() < MAX_STORED_SENTENCES)
                m_Sentences.emplace_back(sentence,
                                         static_cast<std::uint16_t>(std::min<std::uint32_t>(
                                             m_Language.CountWords(sentence), 0xFFFF)),
                                         Tolvan::SummarySentence::TEXT_SCORE);
            return;
        }
        if (sentence.size() > MAX_LENGTH) {
            const std::size_t cut = sentence.rfind(u' ', MAX_LENGTH);
            sentence.resize(cut == std::u16string::npos ? MAX_LENGTH : cut);
        }
        const std::uint32_t words = m_Language.CountWords(sentence);
        if (words >= MIN_WORDS)
            m_Sentences.emplace_back(sentence, static_cast<std::uint16_t>(std::min<std::uint32_t>(words, 0xFFFF)),
                                     static_cast<std::uint16_t>(m_Sentences.size()));
    }

    std::vector<Tolvan::SummarySentence>& Sentences() { return m_Sentences; }

private:
    const VorskLanguage::Language& m_Language;
    const bool m_TextSentences;
    std::u16string m_Current;
    std::vector<Tolvan::SummarySentence> m_Sentences;
};

// The bytes of the file open as `descriptor` from its start, and its
// modification time (seconds since 1970, UTC), read through that one
// descriptor (left open; reads must block). Anything but a regular file, or
// a failed read, raises std::system_error naming `name`.
inline std::string ReadOpenFile(int descriptor, const std::string& name, std::int64_t& modified)
{
    struct stat status {};
    if (::fstat(descriptor, &status) != 0)
        throw std::system_error(errno, std::generic_category(), name);
    if (!S_ISREG(status.st_mode))
        throw std::system_error(EINVAL, std::generic_category(), name + ": not a regular file");
    modified = status.st_mtim.tv_sec;
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size())
            bytes.resize(bytes.size() + 65536); // the file grew
        const ::ssize_t got = ::read(descriptor, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw std::system_error(errno, std::generic_category(), name);
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

// The same of the file at `path`, opened without blocking on a FIFO.
inline std::string ReadWholeFile(const std::filesystem::path& path, std::int64_t& modified)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        throw std::system_error(errno, std::generic_category(), path.string());
    struct Closer {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{descriptor};
    return ReadOpenFile(descriptor, path.string(), modified);
}

inline std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::int64_t modified = 0;
    return ReadWholeFile(path, modified);
}

} // namespace Detail

inline const char* DEFAULT_CORPUS = "/usr/share/doc/python3.11/html";
inline const char* LINUX_DOC_CORPUS = "/usr/share/doc/linux-doc-6.1/html";

// The pages under each root (see FolderWalk.h; a file named as a root is
// taken whatever its name), sorted by path within a root, roots in the
// order given; each with its collection. What cannot be walked is left out.
inline std::vector<CorpusFile> ListCorpusFiles(const std::vector<std::string>& roots, const CorpusKinds& kinds = {})
{
    namespace fs = std::filesystem;
    const FolderWalk walk = WalkFolders(std::vector<fs::path>(roots.begin(), roots.end()), kinds);
    std::vector<const WalkedFile*> found;
    for (const WalkedFile& file : walk.Files)
        found.push_back(&file);
    std::stable_sort(found.begin(), found.end(),
                     [](const WalkedFile* a, const WalkedFile* b) { return a->Root < b->Root; });
    std::vector<CorpusFile> files;
    std::map<std::string, std::uint16_t> collections;
    for (const WalkedFile* file : found) {
        const std::string& root = roots[file->Root];
        std::error_code error;
        const fs::path top = fs::canonical(fs::absolute(root), error);
        const fs::path relative = fs::is_directory(top) ? file->Path.lexically_relative(top) : file->Path.filename();
        const std::string key = root + "|" + (relative.has_parent_path() ? relative.begin()->string() : ".");
        files.push_back({file->Path, file->Kind,
                         collections.emplace(key, static_cast<std::uint16_t>(collections.size() + 1)).first->second});
    }
    return files;
}

// The address a file's document gets (see FileURI.h).
inline std::u16string CorpusURI(const std::filesystem::path& path)
{
    return Detail::CorpusWide(FileURI(path));
}

// One page made into a document with the slice's word forms; with
// `textSentences`, its record keeps the rest of its text's sentences.
inline CorpusDocument LoadCorpusDocument(const CorpusFile& file, const WordForms& forms, bool textSentences = false)
{
    std::int64_t modified = 0;
    const std::string bytes = Detail::ReadWholeFile(file.Path, modified);
    Detail::PageText page;
    if (file.Kind == PageKind::HTML) {
        Vorsk::ByteStreamBuf buffer(bytes);
        VorskParser::HtmlStreamParserT<char> parser(Vorsk::CHARSET_UTF8, buffer);
        Detail::HtmlPageText callback(page);
        parser.Parse(callback);
    } else {
        const std::u16string text = Detail::CorpusWide(bytes);
        const std::size_t start = text.find_first_not_of(u" \t\r\n\f\v");
        if (start != std::u16string::npos) {
            const std::size_t end = text.find(u'\n', start);
            const std::size_t stop = end == std::u16string::npos ? text.size() : end;
            page.Title = text.substr(0, stop);
            page.Runs.emplace_back(page.Title, true);
            page.Runs.emplace_back(Detail::PARAGRAPH_END, false);
            // Blank lines end paragraphs.
            std::size_t from = stop;
            while (from < text.size()) {
                std::size_t blank = text.find(u"\n\n", from);
                if (blank == std::u16string::npos)
                    blank = text.size();
                page.Runs.emplace_back(text.substr(from, blank - from), false);
                page.Runs.emplace_back(Detail::PARAGRAPH_END, false);
                from = blank + 2;
            }
        }
    }

    CorpusDocument document;
    document.Collection = file.Collection;
    document.URI = CorpusURI(file.Path);
    document.OriginalSize = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), 0xFFFFFFFF));
    document.Modified = std::clamp<std::int64_t>(modified, 0, 0x7FFFFFFF);

    document.Title = Detail::Collapsed(page.Title);
    std::set<std::string> titleTerms;
    std::map<std::u16string, std::uint32_t> spelling;
    std::u16string shingles;
    std::uint32_t position = 0;
    std::uint16_t shingleWords = 0;
    Detail::SentenceCutter sentences(forms.Language(), textSentences);
    std::u16string word;
    std::u16string lowered;
    std::u16string normal;
    for (const auto& [text, inTitle] : page.Runs) {
        if (!inTitle)
            sentences.Add(text);
        const char16_t* current = text.data();
        const char16_t* const end = current + text.size();
        while (current < end) {
            forms.Language().FindWord(current, end, word);
            if (word.empty())
                break;
            if (shingleWords < 30) {
                shingles += (shingles.empty() ? u"" : u" ") + word;
                ++shingleWords;
            }
            if (forms.Normalize(word, lowered, normal)) {
                const std::string term = Detail::CorpusUtf8(normal);
                document.Terms[term].push_back(position);
                if (inTitle)
                    titleTerms.insert(term);
                ++spelling[lowered];
                document.Text += term;
            }
            document.Text += ' ';
            ++position;
        }
    }

    Tolvan::Testing::ConvertedDocument& converted = document.Converted;
    for (const auto& [term, positions] : document.Terms) {
        Tolvan::RankingEngineTermDocWeight weight;
        weight.IsInTitle(titleTerms.contains(term));
        weight.TermPosition(static_cast<std::uint8_t>(Detail::CorpusPositionClass(positions.front())));
        converted.Terms.push_back({term, weight.GetBits(), positions});
    }
    for (const auto& [lower, count] : spelling)
        converted.SpellingWords.emplace_back(lower, count);
    sentences.End();
    converted.ShingleText = shingles;
    converted.Weight.SetCollectionID(document.Collection);
    converted.Weight.SetDocumentDate(static_cast<std::uint32_t>(document.Modified));
    converted.Sentences = std::move(sentences.Sentences());
    if (converted.Sentences.empty() && shingleWords > 0)
        converted.Sentences.emplace_back(shingles, shingleWords, 0);
    document.Access.Allowed.insert(VorskSecurity::NetworkID(
        u"readers-" + std::u16string(1, char16_t(u'a' + document.Collection % 26)), u"corpus"));
    return document;
}

// The word forms of a slice with the default settings: no stemming, the
// built-in stop words.
inline const WordForms& DefaultWordForms()
{
    static const VorskLanguage::Language language(static_cast<VorskLanguage::Language::StemmingType>(4));
    static const VorskLanguage::StopWords stopWords;
    static const WordForms forms(language, stopWords);
    return forms;
}

// The documents of every HTML page under `root`, in path order.
inline std::vector<CorpusDocument> LoadCorpus(const std::string& root, bool textSentences = false)
{
    std::vector<CorpusDocument> corpus;
    for (const CorpusFile& file : ListCorpusFiles({root}))
        corpus.push_back(LoadCorpusDocument(file, DefaultWordForms(), textSentences));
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
    document->ModifiedDate(Vorsk::DateTime(source.Modified));
    document->GenerateContextualExcerpt(true);
    document->DocumentSecurity(source.Access);
    document->State(Tolvan::Document::CONVERTED);
    Tolvan::Testing::SetConvertedDocument(*document, source.Converted);
    return document;
}

} // namespace KeywordIndexCorpus
