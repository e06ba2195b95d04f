/*
 * Maps detected languages to lower-case names and those names to weight bits, and decides whether
 * a document's language is acceptable. One table order ties it together: EntryOf finds a
 * language's position, LANGUAGE_NAME holds the name at that position, and BIT_ENTRIES says which
 * position each bit stands for. Accept turns detection results into a text of zero, one or two
 * names, and LanguageBits searches such a text for the names.
 */
#include <Converter/DocumentLanguage.h>

#include <Converter/CNVException.h>

#include <ZorvoConverters/ZorvoDocumentInfo.h>

#include <VorskDetection/VorskCharsetLanguageDetection.h>

#include <VorskBase/VorskString.h>

namespace Tolvan {

namespace DocumentLanguageDetail {

// The languages of the name entries, in entry order.
constexpr std::array<Vorsk::LANGUAGE, DocumentLanguage::LANGUAGE_COUNT> NAMED_LANGUAGES = {1, 2, 5, 4, 10, 8, 7};

// The name entry of each weight bit, bit 0 first.
constexpr std::array<std::size_t, DocumentLanguage::LANGUAGE_COUNT> BIT_ENTRIES = {0, 1, 2, 3, 4, 6, 5};

DocumentLanguage::LanguageName BuildNames()
{
    DocumentLanguage::LanguageName names;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The detection names are ASCII, so each code unit is its byte.
        const std::u16string& wide = VorskDetection::CharsetLanguageDetection::LanguageName(NAMED_LANGUAGES[i]);
        // Lower case matters because LanguageBits looks for these names with a case-sensitive
        // search.
        for (char16_t c : Vorsk::ToLower(wide))
            names[i].push_back(static_cast<char>(c));
    }
    return names;
}

// The name entry of a language, or LANGUAGE_COUNT.
std::size_t EntryOf(Vorsk::LANGUAGE language)
{
    for (std::size_t i = 0; i < NAMED_LANGUAGES.size(); ++i)
        if (NAMED_LANGUAGES[i] == language)
            return i;
    return DocumentLanguage::LANGUAGE_COUNT;
}

} // namespace DocumentLanguageDetail

const DocumentLanguage::LanguageName DocumentLanguage::LANGUAGE_NAME = DocumentLanguageDetail::BuildNames();

bool DocumentLanguage::IsLanguageSupported(Vorsk::LANGUAGE language)
{
    return DocumentLanguageDetail::EntryOf(language) != LANGUAGE_COUNT;
}

// Leaves name as it was for a language without an entry; Accept relies on this by passing empty
// strings.
void DocumentLanguage::GetLanguageString(Vorsk::LANGUAGE language, std::string& name)
{
    const std::size_t entry = DocumentLanguageDetail::EntryOf(language);
    if (entry != LANGUAGE_COUNT)
        name = LANGUAGE_NAME[entry];
}

std::string DocumentLanguage::Accept(const ZorvoConvertersNS::DocumentInfo& information, std::uint32_t textLength,
                                     std::uint32_t tolerance)
{
    std::string text;
    if (!information.LanguageHasBeenDetected())
        return text;
    if (IsLanguageSupported(information.DetectedLanguage())) {
        GetLanguageString(information.DetectedLanguage(), text);
        return text;
    }
    if (tolerance == 0)
        throw UnsupportedLanguageException(u"");
    // With a tolerance of 100, a length of 100 returns the empty text and 101 goes on to the check
    // of an unsure detection.
    if (tolerance == ALWAYS_ACCEPT || textLength <= tolerance)
        return text;
    const Vorsk::LANGUAGE first = information.FirstDetectedLanguageIfUnsure();
    const Vorsk::LANGUAGE second = information.SecondDetectedLanguageIfUnsure();
    // Only an unsure detection with a high enough first score and at least one supported candidate
    // gets through. The negated comparison also rejects a NaN score.
    if (information.DetectedLanguage() != Vorsk::LANGUAGE_UNSURE ||
        !(information.FirstDetectedScore() >= UNDECIDED_MINIMUM_SCORE) ||
        !(IsLanguageSupported(first) || IsLanguageSupported(second)))
        throw UnsupportedLanguageException(u"");
    std::string secondName;
    GetLanguageString(first, text);
    GetLanguageString(second, secondName);
    // When only one candidate is supported, a leading or trailing space remains, which does not
    // disturb the substring search in LanguageBits.
    text += ' ';
    text += secondName;
    return text;
}

std::uint8_t DocumentLanguage::LanguageBits(const std::string& languageText)
{
    std::uint8_t bits = 0;
    if (languageText.empty())
        return bits;
    // Bits 5 and 6 are crossed: the name at entry 6 sets bit 5 (0x20), the name at entry 5 sets
    // bit 6 (0x40).
    for (std::size_t bit = 0; bit < DocumentLanguageDetail::BIT_ENTRIES.size(); ++bit)
        if (languageText.find(LANGUAGE_NAME[DocumentLanguageDetail::BIT_ENTRIES[bit]]) != std::string::npos)
            bits = static_cast<std::uint8_t>(bits | (1u << bit));
    return bits;
}

} // namespace Tolvan
