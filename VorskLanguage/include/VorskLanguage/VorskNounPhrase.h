#pragma once
// The records that carry a phrase through the key-phrase pipeline: noun
// phrases as extracted (NounPhrase), grouped by stem (StemmedNounPhrase),
// and the chosen key phrases (KeyPhrase). Each holds the phrase's best
// capitalization (the spelling shown) and its occurrences (aliases); copies
// are deep.

#include <VorskLanguage/VorskLanguageExport.h>

#include <VorskBase/VorskVector.h>

#include <cstdint>
#include <string>

namespace VorskLanguage::Quorin {

class VORSKLANGUAGE_EXPORT BaseNounPhrase {
public:
    // One occurrence: token indexes from the analysed window's first token,
    // the end just after the phrase, and the sentence number of its first
    // word.
    class BaseNounPhraseAlias {
    public:
        BaseNounPhraseAlias() = default;
        BaseNounPhraseAlias(std::uint32_t start, std::uint32_t end, std::uint32_t sentence)
            : m_StartToken(start), m_EndToken(end), m_SentenceNumber(sentence)
        {
        }
        std::uint32_t StartToken() const { return m_StartToken; }
        std::uint32_t EndToken() const { return m_EndToken; }
        std::uint32_t SentenceNumber() const { return m_SentenceNumber; }
        bool operator==(const BaseNounPhraseAlias&) const = default;

    private:
        std::uint32_t m_StartToken = 0;
        std::uint32_t m_EndToken = 0;
        std::uint32_t m_SentenceNumber = 0;
    };

    BaseNounPhrase() = default;
    BaseNounPhrase(const BaseNounPhrase&) = default;
    BaseNounPhrase& operator=(const BaseNounPhrase&) = default;
    virtual ~BaseNounPhrase();

    // Frees the aliases and empties the best capitalization.
    virtual void Reset();

    const std::u16string& GetBestCapitalization() const { return m_BestCapitalization; }
    void SetBestCapitalization(const std::u16string& text) { m_BestCapitalization = text; }

    std::uint32_t AliasCount() const { return static_cast<std::uint32_t>(m_Aliases.size()); }
    const BaseNounPhraseAlias* AliasBegin() const { return m_Aliases.begin(); }
    const BaseNounPhraseAlias* AliasEnd() const { return m_Aliases.end(); }
    // The index is not checked.
    BaseNounPhraseAlias& operator[](std::uint32_t index) { return m_Aliases[index]; }
    const BaseNounPhraseAlias& operator[](std::uint32_t index) const { return m_Aliases[index]; }

    void Add(std::uint32_t start, std::uint32_t end, std::uint32_t sentence) { m_Aliases.push_back({start, end, sentence}); }
    void Add(const BaseNounPhraseAlias& alias) { m_Aliases.push_back(alias); }
    // Frees the aliases; the best capitalization stays.
    void Clear() { m_Aliases = Vorsk::FastVector<BaseNounPhraseAlias>(); }

private:
    std::u16string m_BestCapitalization;
    Vorsk::FastVector<BaseNounPhraseAlias> m_Aliases;
};

class VORSKLANGUAGE_EXPORT KeyPhrase : public BaseNounPhrase {
public:
    KeyPhrase() = default;
    KeyPhrase(const KeyPhrase&) = default;
    KeyPhrase& operator=(const KeyPhrase&) = default;
    ~KeyPhrase() override;

    void Reset() override;
    double GetScore() const { return m_Score; }
    void SetScore(double score) { m_Score = score; }

private:
    double m_Score = 0.0;
};

class VORSKLANGUAGE_EXPORT NounPhrase : public BaseNounPhrase {
public:
    NounPhrase() = default;
    NounPhrase(const NounPhrase&) = default;
    NounPhrase& operator=(const NounPhrase&) = default;
    ~NounPhrase() override;

    void Reset() override;
    // The single-word phrase of the head word of a run of nouns.
    bool GetHeadFlag() const { return m_Head; }
    void SetHeadFlag(bool value) { m_Head = value; }
    // Exempts the phrase from the length test of the key-phrase filter.
    bool GetAbbreviationFlag() const { return m_Abbreviation; }
    void SetAbbreviationFlag(bool value) { m_Abbreviation = value; }

private:
    bool m_Abbreviation = false;
    bool m_Head = false;
};

class VORSKLANGUAGE_EXPORT StemmedNounPhrase : public NounPhrase {
public:
    StemmedNounPhrase() = default;
    StemmedNounPhrase(const StemmedNounPhrase&) = default;
    StemmedNounPhrase& operator=(const StemmedNounPhrase&) = default;
    ~StemmedNounPhrase() override;

    void Reset() override;
    // The smallest start token among the grouped phrases (the exported
    // names keep their spelling).
    std::uint32_t GetFirstOccurence() const { return m_FirstOccurence; }
    void SetFirstOccurence(std::uint32_t value) { m_FirstOccurence = value; }
    // Words of the phrase.
    std::uint32_t GetSize() const { return m_Size; }
    void SetSize(std::uint32_t value) { m_Size = value; }

private:
    std::uint32_t m_FirstOccurence = 0;
    std::uint32_t m_Size = 0;
};

} // namespace VorskLanguage::Quorin
