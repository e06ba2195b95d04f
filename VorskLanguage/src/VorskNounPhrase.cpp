// The noun-phrase and key-phrase records.

#include <VorskLanguage/VorskNounPhrase.h>

namespace VorskLanguage::Quorin {

// Returns phrase records to their empty state for reuse: each Reset first calls that of its base
// class and then clears the fields its own level adds, so a new field needs clearing there.
BaseNounPhrase::~BaseNounPhrase() = default;

void BaseNounPhrase::Reset()
{
    Clear();
    m_BestCapitalization.clear();
}

KeyPhrase::~KeyPhrase() = default;

void KeyPhrase::Reset()
{
    BaseNounPhrase::Reset();
    m_Score = 0.0;
}

NounPhrase::~NounPhrase() = default;

void NounPhrase::Reset()
{
    BaseNounPhrase::Reset();
    m_Abbreviation = m_Head = false;
}

StemmedNounPhrase::~StemmedNounPhrase() = default;

void StemmedNounPhrase::Reset()
{
    NounPhrase::Reset();
    m_FirstOccurence = m_Size = 0;
}

} // namespace VorskLanguage::Quorin
