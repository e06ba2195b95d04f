#pragma once
// The list of words that indexing and querying drop: the built-in default
// list (63 common English and French words, shared by every list that uses
// it), or a list of its own, usually loaded from the instance's stop-word
// file. Words are stored and looked up folded (lower case, no accents,
// ligatures spelled out); callers fold a word the same way before asking.
//
// Stop-word file: Windows-1252 text; of each line only the first word
// counts, as the language object's scanner finds it after folding.
//
// Binary form: useDefaultList (1 byte); for an own list then the count
// (uint32) and each word (length prefix, UTF-16LE), in ascending order.

#include <VorskLanguage/VorskLanguageExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <set>
#include <string>

namespace VorskLanguage {

class VORSKLANGUAGE_EXPORT StopWords {
public:
    using WordSet = std::set<std::u16string>;

    // The built-in list.
    StopWords();
    // The built-in list (true) or an empty list of its own (false).
    explicit StopWords(bool useDefaultList);
    // A list of its own loaded from a file (see LoadFromFile).
    explicit StopWords(const std::string& path);

    // Replaces the content with the words of the file; the list becomes a
    // list of its own. A file that cannot be read raises
    // VorskFile::FileNotFoundException and leaves the list empty.
    void LoadFromFile(const std::string& path);

    // Exact, case-sensitive membership in the list in use.
    bool IsStopWord(const std::u16string& word) const;
    // Membership in the built-in list, whatever the list in use.
    static bool IsDefaultStopWord(const std::u16string& word);

    bool UsesDefaultList() const { return m_UseDefaultList; }
    // The words of the list in use (the built-in words for the default list).
    const WordSet& Words() const;

    // Equal when both use the built-in list or their words are the same.
    bool operator==(const StopWords& other) const;
    bool operator!=(const StopWords& other) const { return !(*this == other); }

    friend VORSKLANGUAGE_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const StopWords& list);
    // Reading replaces the content; a list of words grows as they arrive.
    friend VORSKLANGUAGE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, StopWords& list);

private:
    bool m_UseDefaultList = true;
    WordSet m_Words;
};

} // namespace VorskLanguage
