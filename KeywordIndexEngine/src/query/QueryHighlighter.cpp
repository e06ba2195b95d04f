/*
 * Marks the words of a query with tag pairs, either in the query string itself or in the cached
 * copy of a document. Both paths turn the query into groups of words with GetQueryTerms and take
 * tags and stop words from the scheduler's configuration under its read lock. For a document, the
 * copy is loaded and decompressed, a header is written, and an HTML parser then feeds a callback
 * that writes to the same output. HighlightDocument reports the outcome through a status and a
 * message instead of exceptions.
 */
#include <KeywordIndexEngine/QueryHighlighter.h>

#include <Tolvan/CachedDocumentCopy.h>
#include <KeywordIndexEngine/QueryHighlighterCallback.h>
#include <KeywordIndexEngine/QueryHighlighterScheduler.h>

#include "KIEQueryParse.h"
#include "KIEQueryPrinter.h"

#include <Tolvan/Document.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskString.h>
#include <VorskCharset/VorskConv.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskCompression/VorskSeekableCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskDetection/VorskCharsetLanguageDetection.h>
#include <VorskDetection/VorskFileDetection.h>
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskCFileBuffer.h>
#include <VorskFile/VorskDiskBuffer.h>
#include <VorskLanguage/VorskLanguage.h>
#include <VorskParser/VorskHtmlEntities.h>
#include <VorskParser/VorskHtmlStreamParser.h>

#include <filesystem>
#include <string_view>

namespace Tolvan {

namespace HighlighterDetail {

// The cached copy waits in memory up to this size, in a temporary file
// beyond.
constexpr std::uint32_t COPY_CHUNK_BYTES = 65536;
// This is 1,048,576 bytes, or sixteen chunks of COPY_CHUNK_BYTES.
constexpr std::uint32_t COPY_MEMORY_BYTES = 1u << 20;
// The header file's character set is detected over its first bytes.
constexpr unsigned HEADER_DETECTION_BYTES = 65536;
// The highlighted query string's room beyond its current length.
constexpr std::size_t QUERY_STRING_RESERVE = 1024;

// The charset name is written between the two parts. The content value opens with a single quote
// here, which META_END closes.
constexpr std::u16string_view META_START = u"<meta http-equiv='Content-Type' content='text/html; charset=";
constexpr std::u16string_view META_END = u"'>\n";

bool HasWildcard(const std::u16string& word)
{
    return word.find_first_of(u"*?") != std::u16string::npos;
}

// The tag pairs of a request: its own, else the settings' default ones,
// else the built-in pair. The settings' read lock is held by the caller.
const QueryHighlighterConfig::TagPairs& ChooseTags(const QueryHighlighterConfig::UserPrefs& preferences,
                                                     const QueryHighlighterConfig& config,
                                                     Vorsk::RefCount<QueryHighlighterConfig::TagPairs>& holder)
{
    // The holder shares ownership of the list, so the returned reference stays good after the lock
    // is released, for as long as the caller keeps the holder.
    holder = preferences.HighlightTags;
    if (holder.IsNull() || holder->empty())
        holder = config.DefaultUserPrefs().HighlightTags;
    // An empty list counts as no list. The result therefore has at least one pair, which
    // BuildHighlightedQueryString needs when it divides by the number of pairs.
    if (holder.IsNull() || holder->empty())
        return QueryHighlighter::DEFAULT_TAGS();
    return *holder;
}

} // namespace HighlighterDetail

const QueryHighlighter::TagPairs& QueryHighlighter::DEFAULT_TAGS()
{
    // Being static, the list needs no holder to stay alive.
    static const TagPairs tags{{u"<b>", u"</b>"}};
    return tags;
}

QueryHighlighter::QueryHighlighter(const QueryHighlighterConfig::UserPrefs& preferences, const std::u16string& query,
                                   const std::u16string& uri, const SourceKey& key, const Identities& identities,
                                   const Container& container, Vorsk::BinaryStreamBuf& output)
    : m_Preferences(preferences),
      m_Query(query),
      m_URI(uri),
      m_Key(key),
      m_Identities(identities),
      m_Container(container),
      m_Output(output)
{
}

QueryHighlighter::~QueryHighlighter() = default;

void QueryHighlighter::GetQueryAST(const std::u16string& query, const VorskLanguage::Language& language,
                                   bool wildcards, KIEQueryTree& tree)
{
    // Wildcard characters survive preprocessing only when wildcards are
    // wanted; a query that does not parse highlights nothing.
    try {
        ParseQueryTree(query, language, QueryCharacters(wildcards), tree);
    } catch (...) {
        // The tree may be half built when the parser throws. It is dropped whole, whereas
        // EvaluateQueryText goes on with such a part.
        tree.Release();
    }
}

void QueryHighlighter::GetQueryTerms(const std::u16string& query, std::uint16_t physicalID,
                                     const Identities& identities, const Container& container, bool wildcards,
                                     Groups& groups)
{
    groups.clear();
    if (query.empty())
        return;
    // The query is parsed without stemming whatever the settings say; Highlight hands the stemming
    // type to the callback instead.
    const VorskLanguage::Language language(VorskLanguage::Language::NO_STEMMING);
    KIEQueryTree tree;
    GetQueryAST(query, language, wildcards, tree);
    if (!tree)
        return;
    Groups lists;
    KIEQueryPrinter::ConvertQuery(tree.Root(), lists);
    tree.Release();

    for (Group& list : lists) {
        if (list.empty())
            continue;
        if (list.front().starts_with(u'@')) {
            // A field condition: only the value words of a rankable text
            // field are in the document's text.
            const std::string field = KIEQueryNarrowText(list.front());
            // The first entry is the field name and is left out: {"@title", "red", "car"} gives
            // the group {"red", "car"}. A condition on another kind of field, or one without value
            // words, adds no group.
            if (container->GetCustomFieldType(physicalID, field) == 0 &&
                container->IsCustomFieldRankable(physicalID, field) && list.size() > 1)
                groups.emplace_back(list.begin() + 1, list.end());
        } else if (wildcards && std::any_of(list.begin(), list.end(), HighlighterDetail::HasWildcard)) {
            // A wildcard breaks the list up into groups of one word. If "ca*" expands to "car" and
            // "cat", then {"red", "ca*"} becomes {"red"}, {"car"} and {"cat"}; a wildcard without
            // expansions adds nothing.
            for (std::u16string& word : list) {
                if (!HighlighterDetail::HasWildcard(word)) {
                    groups.push_back(Group{std::move(word)});
                    continue;
                }
                std::vector<std::u16string> expansions;
                container->ExpandWildcardTerm(physicalID, word, identities, expansions);
                for (std::u16string& expansion : expansions)
                    groups.push_back(Group{std::move(expansion)});
            }
        } else {
            groups.push_back(std::move(list));
        }
    }
    // Trimming comes last so that it also covers field values and expanded wildcards.
    for (Group& group : groups)
        for (std::u16string& word : group) {
            Vorsk::StripLeadingBlanks(word);
            Vorsk::StripTrailingBlanks(word);
        }
}

void QueryHighlighter::BuildHighlightedQueryString(const Groups& groups, const TagPairs& tags, std::u16string& result)
{
    // Text is appended to what the result already holds, so a caller that wants only the query
    // must pass an empty string.
    result.reserve(result.size() + HighlighterDetail::QUERY_STRING_RESERVE);
    const VorskParser::HtmlEntities* entities = VorskParser::HtmlEntities::GetInstance();
    for (std::size_t i = 0; i < groups.size(); ++i) {
        if (i > 0)
            result += u' ';
        // Pairs are reused in turn: with two pairs, groups 0 and 2 get the first and group 1 the
        // second. The list must not be empty.
        const QueryHighlighterConfig::TagPair& pair = tags[i % tags.size()];
        result += pair.first;
        for (std::size_t w = 0; w < groups[i].size(); ++w) {
            if (w > 0)
                result += u' ';
            // The words are escaped but the tags around them are not, since the tags are meant as
            // markup.
            entities->Escape(groups[i][w], result, true, true);
        }
        result += pair.second;
    }
}

void QueryHighlighter::HighlightQuery(const QueryHighlighterConfig::UserPrefs& preferences,
                                      const std::u16string& query, std::uint16_t physicalID,
                                      const Identities& identities, const Container& container,
                                      std::u16string& result)
{
    // Cleared up front, so a query without terms gives an empty string.
    result.clear();
    Groups groups;
    GetQueryTerms(query, physicalID, identities, container, preferences.UseWildcards, groups);
    if (groups.empty())
        return;
    Vorsk::RefCount<TagPairs> tagsHolder;
    const TagPairs* tags = nullptr;
    Vorsk::RefCount<VorskLanguage::StopWords> stopWords;
    {
        // The lock covers only this block. The tag holder and the stop words are declared outside
        // it, so they remain valid for the calls that follow.
        const QueryHighlighterConfig& config = QueryHighlighterScheduler::GetInstance()->Config();
        QueryHighlighterConfigReadLock lock(config);
        tags = &HighlighterDetail::ChooseTags(preferences, config, tagsHolder);
        if (preferences.UseStopWords)
            stopWords = config.SettingsForPhysical(physicalID).StopWords;
    }
    // CleanQuery takes a reference, so an object must exist even when stop words are switched off
    // or the index has none.
    if (stopWords.IsNull())
        stopWords = Vorsk::RefCount<VorskLanguage::StopWords>(new VorskLanguage::StopWords(false));
    Groups cleaned;
    QueryHighlighterCallback::CleanQuery(groups, *stopWords, cleaned);
    BuildHighlightedQueryString(cleaned, *tags, result);
}

void QueryHighlighter::FillPlaceholders(const std::u16string& text, const std::u16string& uri,
                                        const std::u16string& queryTerms, std::u16string& result)
{
    const std::u16string_view url = URL_PLACEHOLDER;
    const std::u16string_view terms = QUERY_TERMS_PLACEHOLDER;
    std::u16string escapedURI;
    const VorskParser::HtmlEntities* entities = VorskParser::HtmlEntities::GetInstance();
    for (char16_t c : uri) {
        // The address may stand in an attribute quoted either way.
        if (c == u'\'')
            escapedURI += u"&#39;";
        else
            entities->Escape(c, escapedURI, true, true);
    }
    result.reserve(result.size() + text.size());
    const std::u16string_view source = text;
    std::size_t copied = 0;
    // Only the template is searched, never the inserted values, so a placeholder that happens to
    // occur in the address or the query terms is not filled in. The query terms go in unescaped
    // because they already contain tags.
    for (std::size_t at = source.find(u"%%"); at != std::u16string_view::npos; at = source.find(u"%%", at)) {
        const std::u16string_view rest = source.substr(at);
        if (rest.starts_with(url)) {
            result.append(source.substr(copied, at - copied));
            result += escapedURI;
            at += url.size();
            copied = at;
        } else if (rest.starts_with(terms)) {
            result.append(source.substr(copied, at - copied));
            result += queryTerms;
            at += terms.size();
            copied = at;
        } else {
            // The step is a single character because a placeholder may begin at the second of
            // three percent signs. The skipped text is not lost: `copied` stays behind and the
            // next append picks it up.
            ++at;
        }
    }
    // Adds what follows the last placeholder, or the whole text if there was none.
    result.append(source.substr(copied));
}

bool QueryHighlighter::ReadHeaderFile(const std::string& headerPath, std::u16string& text)
{
    std::error_code error;
    // With the error code overload, a path that cannot be examined counts as no header file
    // instead of throwing.
    if (headerPath.empty() || !std::filesystem::is_regular_file(headerPath, error))
        return false;
    VorskFile::CFileT<unsigned int> handle(headerPath);
    handle.Open(VorskFile::CFileT<unsigned int>::MODE_READ);
    VorskFile::ICFileBufferT<unsigned int> file(&handle, HighlighterDetail::HEADER_DETECTION_BYTES);
    if (VorskDetection::FileDetection::GetType(file).type != VorskDetection::DOC_HTML)
        return false;
    Vorsk::CHARSET charset = Vorsk::CHARSET_UNSURE;
    // Without a definite charset the text cannot be converted, so the file is passed over just
    // like one that is not HTML.
    if (VorskDetection::CharsetLanguageDetection::DetectCharset(file, charset,
                                                                HighlighterDetail::HEADER_DETECTION_BYTES) !=
            VorskDetection::DETECTION_DONE ||
        charset == Vorsk::CHARSET_UNSUPPORTED || charset == Vorsk::CHARSET_UNSURE)
        return false;
    // Detection has been reading the same buffer, so conversion must start again from the
    // beginning.
    file.SeekG(0);
    VorskCharset::Conv::Convert(charset, Vorsk::CHARSET_UCS2LE, file, text);
    return true;
}

void QueryHighlighter::BuildResultHeader(const std::string& headerPath, const Groups& groups, const TagPairs& tags,
                                         Vorsk::BinaryStreamBuf& output, Vorsk::CHARSET charset) const
{
    std::u16string meta(HighlighterDetail::META_START);
    meta += VorskCharset::Conv::CharsetName(charset);
    meta += HighlighterDetail::META_END;
    // Written before the header file is looked at, so the result names its charset even when there
    // is no usable file.
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, charset, meta, output);
    try {
        // The file is read and filled in completely before any of it is converted to the output.
        // If reading throws, only the meta line has been written.
        std::u16string text;
        if (ReadHeaderFile(headerPath, text)) {
            std::u16string queryTerms;
            BuildHighlightedQueryString(groups, tags, queryTerms);
            std::u16string filled;
            FillPlaceholders(text, m_URI, queryTerms, filled);
            VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, charset, filled, output);
        }
    } catch (const Vorsk::Exception&) {
        // An unreadable header file leaves the header where it stopped.
    }
    output.Flush();
}

void QueryHighlighter::HighlightDocument()
{
    // Exceptions from Highlight end here. Part of the result may already be in the output by then,
    // so callers must look at the status before using it.
    try {
        Highlight();
    } catch (const Vorsk::BaseException& exception) {
        m_ErrorMessage = exception.What();
        m_Status = FAILED;
    } catch (...) {
        // Other exception types offer no text to keep, so the message is emptied.
        m_ErrorMessage.clear();
        m_Status = FAILED;
    }
}

void QueryHighlighter::Highlight()
{
    VorskFile::DiskBuffer copy(Document::GetTemporaryPath(), HighlighterDetail::COPY_CHUNK_BYTES,
                               HighlighterDetail::COPY_MEMORY_BYTES);
    // Nothing has been written to the output at this point, nor at the two early exits below,
    // which count as DONE with an empty result.
    if (!m_Container->LoadCachedDocument(m_URI, m_Key, m_Identities, copy)) {
        m_Status = NOT_LOADED;
        return;
    }
    copy.SeekG(0);
    // The header comes off the front first: it yields the charset, and the compressed text starts
    // where it ends.
    const Vorsk::CHARSET charset = CachedDocumentCopy::ReadHeader(copy);
    // A copy of nothing (a header alone, or no byte at all).
    if (copy.TellG() >= copy.Size()) {
        m_Status = DONE;
        return;
    }
    VorskCompression::ZLib zlib(1, 8, 15);
    VorskCompression::ISeekableCompressedBuffer text(&copy, &zlib, 1);
    if (text.Size() == 0) {
        m_Status = DONE;
        return;
    }

    // The settings are read once; the lists taken are shared, so a later
    // change does not reach this job.
    Vorsk::RefCount<TagPairs> tagsHolder;
    const TagPairs* tags = nullptr;
    Vorsk::RefCount<VorskLanguage::StopWords> stopWords;
    VorskLanguage::Language::StemmingType stemming = VorskLanguage::Language::NO_STEMMING;
    std::string headerPath;
    {
        // What is needed later is taken out inside this block, so the lock is not held while the
        // document is parsed.
        const QueryHighlighterConfig& config = QueryHighlighterScheduler::GetInstance()->Config();
        QueryHighlighterConfigReadLock lock(config);
        tags = &HighlighterDetail::ChooseTags(m_Preferences, config, tagsHolder);
        const QueryHighlighterConfig::PhysicalIndexSettings& settings =
            config.SettingsForPhysical(m_Key.GetPhysicalIndexID());
        stopWords = settings.StopWords;
        stemming = settings.Stemming;
        headerPath = config.ResultHeaderPath();
    }
    // The preference can only switch stemming off; which kind is used is up to the index's
    // settings.
    if (!m_Preferences.UseStemming)
        stemming = VorskLanguage::Language::NO_STEMMING;
    // The callback is given a stop word list in every case, so a separate one stands in when the
    // preference is off or the index has no list.
    if (!m_Preferences.UseStopWords || stopWords.IsNull())
        stopWords = Vorsk::RefCount<VorskLanguage::StopWords>(new VorskLanguage::StopWords(false));

    Groups groups;
    GetQueryTerms(m_Query, m_Key.GetPhysicalIndexID(), m_Identities, m_Container, m_Preferences.UseWildcards,
                  groups);
    BuildResultHeader(headerPath, groups, *tags, m_Output, charset);

    // The tags and stop words are passed by dereferencing, so their holders above must live until
    // parsing is over.
    QueryHighlighterCallback callback(m_Output, charset, groups, *tags, stemming, *stopWords,
                                      m_Preferences.IgnoreAccents);
    // The size was asked for earlier, so the position is set explicitly before parsing.
    text.SeekG(0);
    // The cached text is parsed as UTF-8 whatever the copy's charset; that one goes to the header
    // and the callback.
    VorskParser::HtmlStreamParserT<char> parser(Vorsk::CHARSET_UTF8, text);
    parser.Parse(callback);
    // Set only after parsing has finished, so an exception on the way ends as FAILED in
    // HighlightDocument.
    m_Status = DONE;
}

} // namespace Tolvan
