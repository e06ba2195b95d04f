#pragma once
// COMHighlight (IHighlight): one span of a text, offset and length in
// UTF-16 code units. COMHighlights (IHighlights): a read-only ordered
// collection of them, filled once by the object that makes it (a search
// result, a document, a sentence or an excerpt) before it hands it out;
// the text the spans belong to is that producer's. A collection copies the
// spans: it stays valid and unchanged after its producer is gone.

#include <KytoSearch/KytoSearchExport.h>
#include <KytoSearch/KytoSearchIds.h>
#include <KytoSearch/KytoSearchInterfaces.h>

#include <Tolvan/Sentence.h>

#include <VorskCOMHelper/VorskCollections.h>
#include <VorskCOMHelper/VorskDispatchObject.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>

namespace KytoSearch {

class KYTOSEARCH_EXPORT COMHighlight : public VorskCOM::DispatchObject<COMHighlight, Highlight, IHighlight, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();
    // A new highlight (offset and length 0) with one reference.
    static Vorsk::SmartPtr<COMHighlight> Create();

    // Set once, right after creation; the unsigned values are kept as
    // they are in the signed members.
    void Set(std::uint32_t offset, std::uint32_t length) noexcept;

    Platform::HRESULT get_Offset(std::int32_t* offset) override;
    Platform::HRESULT get_Length(std::int32_t* length) override;

private:
    std::int32_t m_Offset = 0;
    std::int32_t m_Length = 0;
};

class KYTOSEARCH_EXPORT COMHighlights
    : public VorskCOM::DispatchCollection<COMHighlights, Highlights, IHighlights, COMHighlight, IHighlight> {
public:
    static const VorskCOM::DispatchTable& Table();
    // A new, empty collection with one reference.
    static Vorsk::SmartPtr<COMHighlights> Create();
    // A new collection of `highlights`.
    static Vorsk::SmartPtr<COMHighlights> Create(const Tolvan::HighlightList& highlights);

    // Appends one element per highlight, in order (the vector reserved
    // once for the whole list).
    void SetHighlights(const Tolvan::HighlightList& highlights);
};

} // namespace KytoSearch
