#pragma once
// What a hit or a loaded document shows beyond its title: its result
// sentences with their highlights (COMSentences of COMSentence), its
// concepts (COMConcepts of COMConcept) and an excerpt of its best
// sentences (COMExcerpt). Each object copies what it shows when it is made
// and never changes afterwards but for the highlight collection it makes
// on first use; none talks to the instance.

#include <KytoSearch/KytoSearchExport.h>
#include <KytoSearch/KytoSearchIds.h>
#include <KytoSearch/KytoSearchInterfaces.h>

#include "COMHighlights.h"

#include <Tolvan/IndexedDocument.h>
#include <Tolvan/Sentence.h>

#include <VorskCOMHelper/VorskCollections.h>
#include <VorskCOMHelper/VorskDispatchObject.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>

namespace KytoSearch {

class KYTOSEARCH_EXPORT COMSentence : public VorskCOM::DispatchObject<COMSentence, Sentence, ISentence, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMSentence> Create(const Tolvan::Sentence& sentence);

    // Copies the text, the highlights and the score.
    void Initialize(const Tolvan::Sentence& sentence);

    Platform::HRESULT get_Text(Platform::BSTR* text) override;
    Platform::HRESULT get_Highlights(IHighlights** highlights) override;
    Platform::HRESULT get_Score(std::int32_t* score) override;

private:
    std::u16string m_Text;
    Tolvan::HighlightList m_Highlights;
    std::uint32_t m_Score = 0;
    Vorsk::SmartPtr<COMHighlights> m_HighlightsCollection;
};

class KYTOSEARCH_EXPORT COMSentences
    : public VorskCOM::DispatchCollection<COMSentences, Sentences, ISentences, COMSentence, ISentence> {
public:
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMSentences> Create(const Tolvan::SentenceList& sentences);

    // One sentence object per sentence, in order.
    void Initialize(const Tolvan::SentenceList& sentences);
};

class KYTOSEARCH_EXPORT COMConcept : public VorskCOM::DispatchObject<COMConcept, Concept, IConcept, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMConcept> Create(const std::u16string& text);

    Platform::HRESULT get_Text(Platform::BSTR* text) override;

private:
    std::u16string m_Text;
};

class KYTOSEARCH_EXPORT COMConcepts
    : public VorskCOM::DispatchCollection<COMConcepts, Concepts, IConcepts, COMConcept, IConcept> {
public:
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMConcepts> Create(const Tolvan::IndexedDocument& document);

    // One concept object per concept of the document, in order.
    void Initialize(const Tolvan::IndexedDocument& document);
};

// The excerpt: the best `maximum` sentences by score (ties to the earlier
// one), written in input order joined by single spaces (none before the
// second when the text so far is empty), each sentence's spans moved by
// the text before it. `maximum` is compared as an unsigned 32-bit number,
// so a negative count keeps every sentence.
class KYTOSEARCH_EXPORT COMExcerpt : public VorskCOM::DispatchObject<COMExcerpt, Excerpt, IExcerpt, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMExcerpt> Create(std::uint32_t maximum, const Tolvan::SentenceList& sentences);

    void Initialize(std::uint32_t maximum, const Tolvan::SentenceList& sentences);

    const std::u16string& Text() const noexcept { return m_Text; }
    const Tolvan::HighlightList& Highlights() const noexcept { return m_Highlights; }

    Platform::HRESULT get_Text(Platform::BSTR* text) override;
    Platform::HRESULT get_Highlights(IHighlights** highlights) override;

private:
    std::u16string m_Text;
    Tolvan::HighlightList m_Highlights;
    Vorsk::SmartPtr<COMHighlights> m_HighlightsCollection;
};

} // namespace KytoSearch
