#pragma once
// The thesaurus: keywords (single words or phrases) mapped to lists of
// synonyms. The index engine's query expansion looks query words up with
// FindSynonym; the administration objects edit it with AddKeyword and
// RemoveKeyword; it lives on disk and travels between processes as one XML
// text (SaveToXML, LoadFromXMLString, the constructor from a file).
//
// A thesaurus is built for one stemming type. Every keyword is stored and
// looked up under its prepared form: folded (lower case, no accents,
// ligatures spelled out), every character that is not a word character
// turned into a space, runs of spaces joined and trimmed, and each word
// stemmed. 'Car', 'car' and 'CAR!' are one keyword; so are 'New-York' and
// 'new  york', and word forms the stemmer reduces to one stem. A keyword
// whose prepared form is empty (punctuation only, another script) is
// refused.
//
// A mapping is "or" (the synonyms are alternatives) or "replace" (its one
// synonym stands in the keyword's place), and may be bidirectional: each
// synonym then also becomes a keyword (a reverse entry) that leads back to
// the mapping's keyword only.
//
// XML form (written in Windows-1252 under the declaration "iso-8859-1"):
//   <mappings>
//     <mapping keyword="car" type="or">            bidirectional="false" when so
//       <synonyms><synonym value="auto"/>...</synonyms>
//     </mapping>
//   </mappings>
// Reverse entries are not written: the reader rebuilds them. Element names
// are compared in lower case, attribute names exactly; "type" defaults to
// "or" and "bidirectional" to "true".
//
// Every error raises ThesaurusException with a message of the library's
// catalogue. A rejected AddKeyword or RemoveKeyword changes nothing; a load
// first empties the thesaurus and keeps the mappings added before a
// failure.
//
// The const operations may run in parallel; changes and loads must not run
// in parallel with anything else on the same thesaurus. The reference
// count is atomic.

#include <VorskLanguage/VorskLanguageExport.h>
#include <VorskLanguage/VorskLanguage.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VorskLanguage {

VORSK_DECLARE_EXCEPTION(ThesaurusException, LanguageException);

class VORSKLANGUAGE_EXPORT Thesaurus : public Vorsk::RefCounted {
public:
    enum NodeType : std::int32_t {
        Or = 0,       // written "or"
        Replace = 1,  // written "replace"
    };

    struct ThesaurusNode {
        std::vector<std::u16string> synonyms;  // as given, in the given order
        NodeType type = Or;
        bool bidirectional = false;
        bool reverse = false;  // made as the reverse of a bidirectional mapping

        bool operator==(const ThesaurusNode&) const = default;
    };

    // (prepared form, keyword as given) -> node; ordered by the prepared
    // form, then by the keyword, code unit by code unit.
    using ThesaurusMap = std::map<std::pair<std::u16string, std::u16string>, ThesaurusNode>;

    // An empty thesaurus of stemming type 4: its language object has no
    // stemmer, so its keywords are prepared without stemming.
    Thesaurus();
    explicit Thesaurus(Language::StemmingType type);
    // Then loads the XML file at `path` when it is not empty (UTF-8 path).
    // A missing or unreadable file raises the file library's exception.
    Thesaurus(const std::string& path, Language::StemmingType type);
    ~Thesaurus() override;

    Thesaurus(const Thesaurus&) = delete;
    Thesaurus& operator=(const Thesaurus&) = delete;

    bool IsEmpty() const { return m_Map.empty(); }
    const Language& GetLanguage() const { return *m_Language; }
    Language::StemmingType GetStemmingType() const { return m_StemmingType; }
    const ThesaurusMap& GetThesaurusMap() const { return m_Map; }

    // True (node set from the entry) when the word's prepared form is a
    // keyword; otherwise false and `node` untouched.
    bool FindSynonym(const std::u16string& word, ThesaurusNode& node) const;

    // Adds a mapping (and, bidirectional, its reverse entries) after
    // checking, in this order: replace and bidirectional (10), an empty
    // keyword (1), no synonym (9), replace with several synonyms (11), a
    // keyword that prepares to nothing (1); per synonym: empty (2), the
    // keyword's prepared form (6), preparing to nothing (2), and when
    // bidirectional, already a keyword (6, naming the synonym) or repeated
    // (0); the keyword already present (6).
    void AddKeyword(const std::u16string& keyword, const std::vector<std::u16string>& synonyms, NodeType type,
                    bool bidirectional);
    // Removes a keyword, and the reverse entries of a bidirectional
    // mapping. A missing keyword raises message 7 unless ignoreMissing.
    void RemoveKeyword(const std::u16string& keyword, bool ignoreMissing);

    // The document text, replacing `out`.
    void SaveToXML(std::string& out) const;
    // Replaces the content with the mappings of the document.
    void LoadFromXMLString(const std::string& xml);

private:
    // Reads the file at `path` (the constructor's load).
    void LoadFromXMLPath(const std::string& path);
    // The reader proper.
    void LoadFromXMLBuffer(Vorsk::BinaryStreamBuf& buffer);

    void PrepareString(const std::u16string& text, std::u16string& out) const;
    // The entry of a prepared form, or end.
    ThesaurusMap::const_iterator Find(const std::u16string& prepared) const;
    bool KeywordExists(const std::u16string& keyword) const;

    ThesaurusMap m_Map;
    std::unique_ptr<Language> m_Language;
    Language::StemmingType m_StemmingType;
};

using ThesaurusPtr = Vorsk::SmartPtr<Thesaurus>;

} // namespace VorskLanguage
