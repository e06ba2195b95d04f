#pragma once
// The languages the index accepts, their names, and the acceptance of one
// converted document's language, which runs before its converted-document
// record is written (ConvertedRecordWriter).
//
// Seven languages are supported: English, French, German, Spanish, Italian,
// Portuguese and Dutch (Vorsk::LANGUAGE 1, 2, 4, 5, 7, 8, 10). Their names
// are the detection library's names in lower case, kept in the order the
// index has always used: entries 0 to 6 name the languages 1, 2, 5, 4, 10,
// 8 and 7. The document weight's language bits follow their own order
// (LanguageBits).
//
// A document's language text is empty, one name, or two names separated by
// a blank (the detection could not choose between two candidates; a
// candidate without name leaves its side empty, the blank stays).
#include <Converter/ConverterExport.h>

#include <VorskBase/VorskLanguageID.h>

#include <array>
#include <cstdint>
#include <string>

namespace ZorvoConvertersNS {
class DocumentInfo;
}

namespace Tolvan {

class CONVERTER_EXPORT DocumentLanguage {
public:
    static constexpr std::size_t LANGUAGE_COUNT = 7;
    using LanguageName = std::array<std::string, LANGUAGE_COUNT>;

    // "english", "french", "spanish", "german", "dutch", "portuguese",
    // "italian", built from the detection library's names when the library
    // loads.
    static const LanguageName LANGUAGE_NAME;

    // The text length (UTF-16 units) beyond which a text in an unsupported
    // language is refused: 0 refuses every such text, ALWAYS_ACCEPT none.
    static constexpr std::uint32_t ALWAYS_ACCEPT = 0xFFFFFFFF;
    // The least first-candidate score of an undecided detection that still
    // names the two candidates (single precision, as the detection scores).
    static constexpr float UNDECIDED_MINIMUM_SCORE = 3.6f;

    DocumentLanguage() = delete;

    static bool IsLanguageSupported(Vorsk::LANGUAGE language);
    // Assigns the language's name; leaves `name` alone for a language
    // without one.
    static void GetLanguageString(Vorsk::LANGUAGE language, std::string& name);

    // Decides whether a document whose main text is `textLength` UTF-16
    // units long may be indexed in the language its conversion detected,
    // and returns its language text. Throws UnsupportedLanguageException
    // (empty text) when it may not:
    //   - nothing detected: accepted, empty text;
    //   - a supported language: its name;
    //   - otherwise, with tolerance 0: refused; with ALWAYS_ACCEPT or a text
    //     no longer than the tolerance: accepted, empty text;
    //   - a longer text: accepted only when the detection was undecided
    //     (language 0) with a first score of at least 3.6 and one of its two
    //     candidates supported; the text names both candidates.
    static std::string Accept(const ZorvoConvertersNS::DocumentInfo& information, std::uint32_t textLength,
                              std::uint32_t tolerance);

    // The document weight's language bits: bit 0 English, 1 French,
    // 2 Spanish, 3 German, 4 Dutch, 5 Italian, 6 Portuguese, each set when
    // the language text contains that name.
    static std::uint8_t LanguageBits(const std::string& languageText);
};

} // namespace Tolvan
