#pragma once
// Did-you-mean proposals as automation objects: COMQueryCorrections of
// COMQueryCorrection (a corrected form of the whole query, with its word
// corrections as a COMWordCorrections collection made on first use), each
// COMWordCorrection saying which word was replaced by which and where the
// replacement stands in the corrected query (UTF-16 units, as the record
// gives them). The objects copy what the records hold and never talk to
// the instance.

#include <KytoSearch/KytoSearchExport.h>
#include <KytoSearch/KytoSearchIds.h>
#include <KytoSearch/KytoSearchInterfaces.h>

#include <Tolvan/QueryCorrection.h>

#include <VorskCOMHelper/VorskCollections.h>
#include <VorskCOMHelper/VorskDispatchObject.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>
#include <vector>

namespace KytoSearch {

class KYTOSEARCH_EXPORT COMWordCorrection
    : public VorskCOM::DispatchObject<COMWordCorrection, WordCorrection, IWordCorrection, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMWordCorrection> Create(const Tolvan::WordCorrection& correction);

    // Copies the offset, the length and the three texts.
    void Initialize(const Tolvan::WordCorrection& correction);

    Platform::HRESULT get_Offset(std::int32_t* offset) override;
    Platform::HRESULT get_Length(std::int32_t* length) override;
    Platform::HRESULT get_QueryWord(Platform::BSTR* word) override;
    Platform::HRESULT get_CorrectedWord(Platform::BSTR* word) override;

private:
    std::uint32_t m_Offset = 0;
    std::uint32_t m_Length = 0;
    std::u16string m_QueryWord;
    std::u16string m_CorrectedWord;
    std::u16string m_StemmedCorrectedWord;
};

class KYTOSEARCH_EXPORT COMWordCorrections
    : public VorskCOM::DispatchCollection<COMWordCorrections, WordCorrections, IWordCorrections, COMWordCorrection,
                                          IWordCorrection> {
public:
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMWordCorrections> Create(const Tolvan::QueryCorrection& correction);

    // One object per word correction of the record, in order.
    void Initialize(const Tolvan::QueryCorrection& correction);
};

class KYTOSEARCH_EXPORT COMQueryCorrection
    : public VorskCOM::DispatchObject<COMQueryCorrection, QueryCorrection, IQueryCorrection, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMQueryCorrection> Create(const Tolvan::QueryCorrection& correction);

    // Copies both texts and shares the word-correction records.
    void Initialize(const Tolvan::QueryCorrection& correction);

    Platform::HRESULT get_CorrectedQuery(Platform::BSTR* query) override;
    Platform::HRESULT get_WordCorrections(IWordCorrections** corrections) override;

private:
    Tolvan::QueryCorrection m_Correction;
    Vorsk::SmartPtr<COMWordCorrections> m_WordCorrections;
};

class KYTOSEARCH_EXPORT COMQueryCorrections
    : public VorskCOM::DispatchCollection<COMQueryCorrections, QueryCorrections, IQueryCorrections, COMQueryCorrection,
                                          IQueryCorrection> {
public:
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMQueryCorrections> Create(const std::vector<Tolvan::QueryCorrection>& corrections);

    // One object per correction, in order.
    void Initialize(const std::vector<Tolvan::QueryCorrection>& corrections);
};

} // namespace KytoSearch
