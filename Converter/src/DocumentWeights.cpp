/*
 * Computes two ranking weights, one for a word within a document and one for the document as a
 * whole. The word's weight comes mostly from testing whether the word occurs in prepared lookups,
 * such as title or bold text. The document's weight combines the shape of its address with date,
 * identifiers, language bits and lengths. Both use ClassOf to reduce a 32-bit number to a small
 * class through a table the caller supplies, and no state is kept between calls.
 */
#include <Converter/DocumentWeights.h>

#include <Converter/DocumentLanguage.h>

#include <Tolvan/Document.h>

#include <VorskLanguage/VorskWordLookup.h>

#include <VorskBase/VorskString.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace Tolvan {

namespace DocumentWeightsDetail {

// Entries are in lower case and compared exactly, so callers must convert the name first, as
// CreateDocWeight does.
constexpr std::array<std::u16string_view, 8> HOME_PAGE_NAMES = {
    u"default.asp", u"default.htm", u"default.html", u"default.shtml",
    u"index.asp",   u"index.htm",   u"index.html",   u"index.shtml"};

// Address quality by the number of "/" in the path.
constexpr std::array<std::uint8_t, 5> DEPTH_QUALITY = {5, 4, 3, 2, 1};

constexpr std::uint32_t MAXIMUM_TITLE_LENGTH = 63;

// An empty lookup answers false without being searched.
bool Has(const VorskLanguage::WordLookup& lookup, const std::u16string& word)
{
    return lookup.NumberOfWords() != 0 && lookup.Lookup(word) != VorskLanguage::WordLookup::NOT_FOUND;
}

} // namespace DocumentWeightsDetail

// Keys are inclusive upper bounds. With keys 100 and 250 for classes 0 and 1, value 100 gives 0
// and 101 gives 1. A value above the last key gets the last class, and an empty table gives 0.
std::uint8_t ClassOf(const ClassTable& table, std::uint32_t value)
{
    const auto found = table.lower_bound(value);
    if (found != table.end())
        return found->second;
    return table.empty() ? 0 : table.rbegin()->second;
}

bool IsHomePageName(const std::u16string& lowerCaseName)
{
    const auto& names = DocumentWeightsDetail::HOME_PAGE_NAMES;
    return std::find(names.begin(), names.end(), std::u16string_view(lowerCaseName)) != names.end();
}

RankingEngineTermDocWeight CreateTermDocWeight(const std::u16string& word, std::uint32_t firstPosition,
                                               const DocumentLookups& document, const AddressLookups& address,
                                               const ClassTable& positionClasses)
{
    using DocumentWeightsDetail::Has;
    RankingEngineTermDocWeight weight;
    weight.IsInSummary(Has(document.Summary, word));
    const std::uint32_t conceptIndex = document.Concepts.Lookup(word);
    // Concept numbers start at 1: index 0 gives 1 and index 14 gives 15, the largest value the
    // mask lets through.
    if (conceptIndex != VorskLanguage::WordLookup::NOT_FOUND)
        weight.ConceptNumber(static_cast<std::uint8_t>((conceptIndex + 1) & 0x0F));
    weight.IsInTitle(Has(document.Title, word));
    weight.IsUnderlined(Has(document.Underlined, word));
    weight.IsBigFont(Has(document.BigFont, word));
    weight.IsBold(Has(document.Bold, word));
    weight.IsPartOfURI(Has(address.Address, word));
    weight.IsLastDirInURI(Has(address.LastDirectory, word));
    weight.TermPosition(ClassOf(positionClasses, firstPosition));
    // Words of up to three code units, such as "www" or "com", are never flagged as the server's
    // name.
    weight.IsCompanyServer(word.size() > 3 && Has(address.HomePageHost, word));
    return weight;
}

RankingEngineDocWeight CreateDocWeight(const Document& document, const Vorsk::DateTime& date, std::uint32_t depth,
                                       std::uint32_t distinctWords, std::uint32_t titleWords,
                                       const std::string& languageText, const ClassTable& lengthClasses)
{
    using namespace DocumentWeightsDetail;
    RankingEngineDocWeight weight;

    // Ranges from 0 to 7: depth 0 with a trailing separator gives 5 + 2, while depth 2 with a last
    // part of "Index.HTM" gives 3 + 1. A depth of 5 or more starts at 0.
    std::uint32_t quality = depth < DEPTH_QUALITY.size() ? DEPTH_QUALITY[depth] : 0;
    const std::u16string& uri = document.URI();
    if (!uri.empty() && (uri.back() == u'/' || uri.back() == u'\\')) {
        quality += 2;
    } else {
        const std::size_t separator = uri.find_last_of(u"/\\");
        if (separator != std::u16string::npos && separator + 1 < uri.size() &&
            IsHomePageName(Vorsk::ToLower(uri.substr(separator + 1))))
            quality += 1;
    }
    weight.SetDocQuality(static_cast<std::uint8_t>(quality));
    weight.SetDocumentDate(static_cast<std::uint32_t>(date.UTCTime()));
    weight.SetCollectionID(document.GetCollectionID());
    weight.SetSourceID(document.GetSourceID());
    weight.SetLanguage(DocumentLanguage::LanguageBits(languageText));
    weight.SetDocumentLength(ClassOf(lengthClasses, distinctWords));
    // Longer titles are capped, so 70 words are stored as 63.
    weight.SetTitleLength(static_cast<std::uint8_t>(std::min(titleWords, MAXIMUM_TITLE_LENGTH)));
    return weight;
}

} // namespace Tolvan
