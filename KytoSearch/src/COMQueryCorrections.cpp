/*
 * Turns correction records into objects that a COM caller can walk, from the list of proposals
 * down to the single replaced word. Creating the outer collection makes one COMQueryCorrection per
 * record straight away, but its word corrections become objects only when first asked for. That
 * late step writes to the object, so it runs under the object lock like the other getters. The
 * Initialize methods take no lock and belong before the object is handed out.
 */
#include "COMQueryCorrections.h"

#include "SearchValues.h"

namespace KytoSearch {

// ---- COMWordCorrection ----

const VorskCOM::DispatchTable& COMWordCorrection::Table()
{
    using VorskCOM::DispatchGet;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IWordCorrection::get_Offset>(u"Offset", 1),
        DispatchGet<&IWordCorrection::get_Length>(u"Length", 2),
        DispatchGet<&IWordCorrection::get_QueryWord>(u"QueryWord", 3),
        DispatchGet<&IWordCorrection::get_CorrectedWord>(u"CorrectedWord", 4),
    };
    return table;
}

Vorsk::SmartPtr<COMWordCorrection> COMWordCorrection::Create(const Tolvan::WordCorrection& correction)
{
    Vorsk::SmartPtr<COMWordCorrection> object = MakeObject<COMWordCorrection>();
    object->Initialize(correction);
    return object;
}

// The record's first number is the offset and its second the length. Both land in unsigned 32-bit
// fields, so the compiler would not notice if they were swapped.
void COMWordCorrection::Initialize(const Tolvan::WordCorrection& correction)
{
    m_Offset = correction.GetFirstValue();
    m_Length = correction.GetSecondValue();
    m_QueryWord = correction.GetWord();
    m_CorrectedWord = correction.GetCorrectedWord();
    m_StemmedCorrectedWord = correction.GetStemmedCorrectedWord();
}

Platform::HRESULT COMWordCorrection::get_Offset(std::int32_t* offset)
{
    // The record counts unsigned, the interface signed: values up to 2147483647 pass unchanged.
    return MethodBoundary(ObjectLock(), [&] { return PutValue(offset, static_cast<std::int32_t>(m_Offset)); });
}

Platform::HRESULT COMWordCorrection::get_Length(std::int32_t* length)
{
    return MethodBoundary(ObjectLock(), [&] { return PutValue(length, static_cast<std::int32_t>(m_Length)); });
}

Platform::HRESULT COMWordCorrection::get_QueryWord(Platform::BSTR* word)
{
    return MethodBoundary(ObjectLock(), [&] { return PutText(word, m_QueryWord); });
}

Platform::HRESULT COMWordCorrection::get_CorrectedWord(Platform::BSTR* word)
{
    return MethodBoundary(ObjectLock(), [&] { return PutText(word, m_CorrectedWord); });
}

// ---- COMWordCorrections ----

const VorskCOM::DispatchTable& COMWordCorrections::Table()
{
    static const VorskCOM::DispatchTable table(VorskCOM::CollectionMembers<IWordCorrections>(), {});
    return table;
}

Vorsk::SmartPtr<COMWordCorrections> COMWordCorrections::Create(const Tolvan::QueryCorrection& correction)
{
    Vorsk::SmartPtr<COMWordCorrections> collection = MakeObject<COMWordCorrections>();
    collection->Initialize(correction);
    return collection;
}

// Appends to m_coll and does not clear it first, so a second call would add its objects after the
// existing ones.
void COMWordCorrections::Initialize(const Tolvan::QueryCorrection& correction)
{
    const Tolvan::WordCorrectionList& words = correction.GetCorrectedWordV();
    m_coll.reserve(m_coll.size() + words.size());
    // Null entries are skipped, so the collection can be shorter than the record's list: with
    // three entries and the second null, the third becomes the second object.
    for (const Tolvan::WordCorrectionPtr& word : words)
        if (word)
            m_coll.push_back(COMWordCorrection::Create(*word));
}

// ---- COMQueryCorrection ----

const VorskCOM::DispatchTable& COMQueryCorrection::Table()
{
    using VorskCOM::DispatchGet;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IQueryCorrection::get_CorrectedQuery>(u"CorrectedQuery", 1),
        DispatchGet<&IQueryCorrection::get_WordCorrections>(u"WordCorrections", 2),
    };
    return table;
}

Vorsk::SmartPtr<COMQueryCorrection> COMQueryCorrection::Create(const Tolvan::QueryCorrection& correction)
{
    Vorsk::SmartPtr<COMQueryCorrection> object = MakeObject<COMQueryCorrection>();
    object->Initialize(correction);
    return object;
}

// Has to run before the first read of WordCorrections: a collection already made is kept and would
// not follow a new record.
void COMQueryCorrection::Initialize(const Tolvan::QueryCorrection& correction)
{
    m_Correction = correction;
}

Platform::HRESULT COMQueryCorrection::get_CorrectedQuery(Platform::BSTR* query)
{
    return MethodBoundary(ObjectLock(), [&] { return PutText(query, m_Correction.CorrectedQuery()); });
}

Platform::HRESULT COMQueryCorrection::get_WordCorrections(IWordCorrections** corrections)
{
    // The lock covers both the test and the store, so two threads asking at once cannot each make
    // a collection. Later calls hand out the same object.
    return MethodBoundary(ObjectLock(), [&] {
        // Comes first, so that a null pointer does not cause the collection to be made.
        CheckOut(corrections);
        if (!m_WordCorrections)
            m_WordCorrections = COMWordCorrections::Create(m_Correction);
        return HandOut(m_WordCorrections, corrections);
    });
}

// ---- COMQueryCorrections ----

const VorskCOM::DispatchTable& COMQueryCorrections::Table()
{
    static const VorskCOM::DispatchTable table(VorskCOM::CollectionMembers<IQueryCorrections>(), {});
    return table;
}

Vorsk::SmartPtr<COMQueryCorrections> COMQueryCorrections::Create(
    const std::vector<Tolvan::QueryCorrection>& corrections)
{
    Vorsk::SmartPtr<COMQueryCorrections> collection = MakeObject<COMQueryCorrections>();
    collection->Initialize(corrections);
    return collection;
}

// Keeps the order of the records. An empty vector adds nothing, and the caller then gets an empty
// collection.
void COMQueryCorrections::Initialize(const std::vector<Tolvan::QueryCorrection>& corrections)
{
    m_coll.reserve(m_coll.size() + corrections.size());
    for (const Tolvan::QueryCorrection& correction : corrections)
        m_coll.push_back(COMQueryCorrection::Create(correction));
}

} // namespace KytoSearch
