// The thesaurus: prepared forms, look-ups, additions and removals.

#include "VorskThesaurusRaise.h"

#include <VorskLanguage/VorskStemmingBase.h>

#include <VorskBase/VorskString.h>

namespace VorskLanguage {

// Keeps keywords with their synonyms in a map keyed by the prepared form together with the text as
// given. Additions, look-ups and removals all run their text through PrepareString first and
// search with Find, so different spellings with the same prepared form meet in one entry. A
// bidirectional keyword also gets a reverse entry for each synonym, which AddKeyword creates and
// RemoveKeyword takes away again.
VORSK_DEFINE_EXCEPTION(VorskLanguage::ThesaurusException)

using ThesaurusDetail::Raise;
namespace Messages = LanguageMessages;

Thesaurus::Thesaurus() : Thesaurus(static_cast<Language::StemmingType>(4)) {}

Thesaurus::Thesaurus(Language::StemmingType type) : m_Language(std::make_unique<Language>(type)), m_StemmingType(type)
{
}

// The delegated constructor runs first, because loading adds keywords and preparing them needs
// m_Language.
Thesaurus::Thesaurus(const std::string& path, Language::StemmingType type) : Thesaurus(type)
{
    if (!path.empty())
        LoadFromXMLPath(path);
}

Thesaurus::~Thesaurus() = default;

void Thesaurus::PrepareString(const std::u16string& text, std::u16string& out) const
{
    std::u16string folded;
    Language::Fold(text, folded);
    for (char16_t& c : folded)
        if (!Language::IsWordCharacter(c, false))
            c = u' ';
    std::u16string tidy;
    Vorsk::BeautifyString(folded, tidy, true, true);
    // Leaves out as the caller passed it. The callers here pass a fresh string, so they see an
    // empty result, which Find treats as not found and AddKeyword rejects.
    if (tidy.empty())
        return;
    if (const StemmingBase* stemmer = m_Language->GetStemmingAlgo())
        stemmer->StemPhrase(tidy, out);
    else
        out = std::move(tidy);
}

Thesaurus::ThesaurusMap::const_iterator Thesaurus::Find(const std::u16string& prepared) const
{
    if (prepared.empty())
        return m_Map.end();
    // The empty second part sorts before any other text, so the search lands on the first entry
    // with this prepared form, whatever its original spelling.
    const auto found = m_Map.lower_bound({prepared, std::u16string()});
    return found != m_Map.end() && found->first.first == prepared ? found : m_Map.end();
}

bool Thesaurus::KeywordExists(const std::u16string& keyword) const
{
    std::u16string prepared;
    PrepareString(keyword, prepared);
    return Find(prepared) != m_Map.end();
}

// Copies the node out and leaves it untouched when nothing is found. A synonym of a bidirectional
// keyword is found too, through its reverse entry, and yields the keyword as its only synonym.
bool Thesaurus::FindSynonym(const std::u16string& word, ThesaurusNode& node) const
{
    std::u16string prepared;
    PrepareString(word, prepared);
    const auto found = Find(prepared);
    if (found == m_Map.end())
        return false;
    node = found->second;
    return true;
}

// Every check raises before the first emplace, so a rejected call leaves the map as it was. Keep
// new checks above that point.
void Thesaurus::AddKeyword(const std::u16string& keyword, const std::vector<std::u16string>& synonyms, NodeType type,
                           bool bidirectional)
{
    if (type == Replace && bidirectional)
        Raise(Messages::THESAURUS_REPLACE_BIDIRECTIONAL, __LINE__, keyword);
    if (keyword.empty())
        Raise(Messages::THESAURUS_EMPTY_KEYWORD, __LINE__);
    if (synonyms.empty())
        Raise(Messages::THESAURUS_NO_SYNONYM, __LINE__, keyword);
    if (type == Replace && synonyms.size() > 1)
        Raise(Messages::THESAURUS_REPLACE_SYNONYMS, __LINE__, keyword);
    std::u16string preparedKeyword;
    PrepareString(keyword, preparedKeyword);
    // The text can be non-empty and still have nothing left once it is prepared.
    if (preparedKeyword.empty())
        Raise(Messages::THESAURUS_EMPTY_KEYWORD, __LINE__);

    std::vector<std::u16string> preparedSynonyms;
    preparedSynonyms.reserve(synonyms.size());
    for (const std::u16string& synonym : synonyms) {
        if (synonym.empty())
            Raise(Messages::THESAURUS_EMPTY_SYNONYM, __LINE__, keyword);
        std::u16string prepared;
        PrepareString(synonym, prepared);
        if (prepared == preparedKeyword)
            Raise(Messages::THESAURUS_KEYWORD_EXISTS, __LINE__, keyword);
        if (prepared.empty())
            Raise(Messages::THESAURUS_EMPTY_SYNONYM, __LINE__, keyword);
        // Each synonym is about to become a key of its own, so it must be new to the map and
        // unique within the list. One-way synonyms are not keys and skip these checks.
        if (bidirectional) {
            if (Find(prepared) != m_Map.end())
                Raise(Messages::THESAURUS_KEYWORD_EXISTS, __LINE__, synonym);
            for (const std::u16string& earlier : preparedSynonyms)
                if (earlier == prepared)
                    Raise(Messages::THESAURUS_SAME_SYNONYMS, __LINE__, keyword);
        }
        preparedSynonyms.push_back(std::move(prepared));
    }
    if (Find(preparedKeyword) != m_Map.end())
        Raise(Messages::THESAURUS_KEYWORD_EXISTS, __LINE__, keyword);

    m_Map.emplace(std::make_pair(preparedKeyword, keyword), ThesaurusNode{synonyms, type, bidirectional, false});
    // For keyword "car" with synonym "auto", the map gets "car" with the list "auto", and "auto"
    // with the list "car" marked as reverse. Reverse nodes are not bidirectional, so removing one
    // does not recurse.
    if (bidirectional)
        for (std::size_t i = 0; i < synonyms.size(); ++i)
            m_Map.emplace(std::make_pair(preparedSynonyms[i], synonyms[i]), ThesaurusNode{{keyword}, Or, false, true});
}

void Thesaurus::RemoveKeyword(const std::u16string& keyword, bool ignoreMissing)
{
    std::u16string prepared;
    PrepareString(keyword, prepared);
    const auto found = Find(prepared);
    if (found == m_Map.end()) {
        if (!ignoreMissing)
            Raise(Messages::THESAURUS_KEYWORD_NOT_FOUND, __LINE__, keyword);
        return;
    }
    if (found->second.bidirectional) {
        // Copies of the list and key, since the recursive calls erase from the map while the loop
        // runs.
        const std::vector<std::u16string> synonyms = found->second.synonyms;
        const auto key = found->first;
        // Missing entries are ignored because a reverse entry may already have been removed by
        // itself.
        for (const std::u16string& synonym : synonyms)
            RemoveKeyword(synonym, true);
        m_Map.erase(key);
        return;
    }
    m_Map.erase(found);
}

} // namespace VorskLanguage
