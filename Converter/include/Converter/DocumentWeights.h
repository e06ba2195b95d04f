#pragma once
// The two ranking inputs the conversion step computes for the index: the
// 16-bit weight of each word of a document (where in the document the word
// stands out) and the 15-byte weight of the document (address quality,
// languages, length, date and identifiers). Their layouts are in
// <Tolvan/RankingWeights.h>.
//
// A word's weight is read from word lookups (VorskLanguage::WordLookup) of
// the document's parts: summary, concepts, title, underlined, big-font and
// bold text, built once per document, and the address text, last directory
// name and home-page host (AddressParts), built per terms section. A
// lookup "has" a word when Lookup does not answer NOT_FOUND.
//
// Classification tables map a value to a class by lower bound: the class
// of a value is the class of the first key not less than it. The converter
// builds two once: the position classes (100, 250, 1000, 0xFFFFFFFF ->
// 0..3) and the document-length classes (32 keys from 16 by factors of
// 1.4, then 0xFFFFFFFF -> 31).
#include <Converter/ConverterExport.h>

#include <Tolvan/RankingWeights.h>

#include <VorskCore/VorskDateTime.h>

#include <cstdint>
#include <map>
#include <string>

namespace VorskLanguage {
class WordLookup;
}

namespace Tolvan {

class Document;

using ClassTable = std::map<std::uint32_t, std::uint8_t>;

// The class of `value`; the last class for a value beyond every key (and
// 0 for an empty table).
CONVERTER_EXPORT std::uint8_t ClassOf(const ClassTable& table, std::uint32_t value);

// The six lookups of a document, shared by its own terms section and by
// those of its custom fields. Not owned.
struct CONVERTER_EXPORT DocumentLookups {
    const VorskLanguage::WordLookup& Summary;
    const VorskLanguage::WordLookup& Concepts;
    const VorskLanguage::WordLookup& Title;
    const VorskLanguage::WordLookup& Underlined;
    const VorskLanguage::WordLookup& BigFont;
    const VorskLanguage::WordLookup& Bold;
};

// The three address lookups of one terms section. Not owned.
struct CONVERTER_EXPORT AddressLookups {
    const VorskLanguage::WordLookup& Address;
    const VorskLanguage::WordLookup& LastDirectory;
    const VorskLanguage::WordLookup& HomePageHost;
};

// The names of a site's home page, whose address counts one quality point
// more: "default.asp", "default.htm", "default.html", "default.shtml",
// "index.asp", "index.htm", "index.html", "index.shtml".
CONVERTER_EXPORT bool IsHomePageName(const std::u16string& lowerCaseName);

// The weight of one word (normalised as the lookups hold it) whose first
// position is `firstPosition` (0xFFFFFFFF for none, class 3). The concept
// number is the concept's index + 1 in 4 bits (the 16th concept gives 0);
// company-server words have more than 3 UTF-16 units.
CONVERTER_EXPORT RankingEngineTermDocWeight CreateTermDocWeight(const std::u16string& word,
                                                                std::uint32_t firstPosition,
                                                                const DocumentLookups& document,
                                                                const AddressLookups& address,
                                                                const ClassTable& positionClasses);

// The document weight:
//   quality      5, 4, 3, 2, 1 for 0 to 4 "/" in the path (`depth`), 0
//                beyond; + 2 for a URI ending in "/" or "\", else + 1 for
//                a URI whose last name is a home-page name (any case);
//   date         `date` as 32-bit seconds;
//   identifiers  the document's collection and source;
//   languages    DocumentLanguage::LanguageBits of `languageText`;
//   length       the class of `distinctWords`;
//   title        `titleWords`, 63 at most;
//   link rank    0 (the index fills it).
CONVERTER_EXPORT RankingEngineDocWeight CreateDocWeight(const Document& document, const Vorsk::DateTime& date,
                                                        std::uint32_t depth, std::uint32_t distinctWords,
                                                        std::uint32_t titleWords, const std::string& languageText,
                                                        const ClassTable& lengthClasses);

} // namespace Tolvan
