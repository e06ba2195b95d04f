#pragma once
// COMThesaurus: the thesaurus of one physical index, held whole in memory
// (a VorskLanguage::Thesaurus) by an object that IPhysicalIndex::
// get_Thesaurus makes anew for every call from the instance's answer to
// code 33. Scripts list its keywords and read, add and remove mappings;
// nothing reaches the instance until Save sends the whole thesaurus as XML
// (code 34), outside the root's pending changes. No section, no validity:
// the object answers for as long as a client holds it.
//
// Lookups prepare the keyword as the thesaurus does (letter case and
// accents ignored, words stemmed by the index's stemming type). Every
// operation holds the object's lock; Save takes the connection's after it.

#include <KytoAdmin/InstanceConnection.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminIndexInterfaces.h>

#include <VorskLanguage/VorskThesaurus.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

#include <cstdint>
#include <memory>
#include <string>

namespace KytoAdmin {

class KYTOADMIN_EXPORT COMThesaurus : public VorskCOM::DispatchObject<COMThesaurus, Thesaurus, IThesaurus, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    // Replaces the thesaurus by one of `stemming` loaded from `xml` (none
    // when empty): a text the reader refuses raises its
    // VorskLanguage::ThesaurusException and the object keeps the empty one.
    // The connection and the index ID (its low 16 bits are sent) serve Save.
    void Initialize(const std::string& xml, VorskLanguage::Language::StemmingType stemming,
                    const InstanceConnectionPtr& connection, std::int32_t physicalIndexID);

    // Every keyword, generated ones included, in the thesaurus's order.
    Platform::HRESULT get_Keywords(Platform::SAFEARRAY** keywords) override;
    // The four lookups: E_INVALIDARG, with no error text, for a null or
    // empty keyword, a null out or a keyword without entry.
    Platform::HRESULT Synonyms(Platform::BSTR keyword, Platform::SAFEARRAY** synonyms) override;
    Platform::HRESULT Replace(Platform::BSTR keyword, Platform::VARIANT_BOOL* replace) override;
    Platform::HRESULT Bidirectional(Platform::BSTR keyword, Platform::VARIANT_BOOL* bidirectional) override;
    Platform::HRESULT Generated(Platform::BSTR keyword, Platform::VARIANT_BOOL* generated) override;
    // `synonyms`: an array of BSTR or VARIANT (elements taken as text),
    // itself or through a VARIANT by reference; anything else is no
    // synonym. A replace mapping only for exactly VARIANT_TRUE; any nonzero
    // `bidirectional` is true. The thesaurus's refusals: E_INVALIDARG with
    // its message, nothing changed.
    Platform::HRESULT AddKeyword(Platform::BSTR keyword, Platform::VARIANT synonyms, Platform::VARIANT_BOOL replace,
                                 Platform::VARIANT_BOOL bidirectional) override;
    // The mapping and, bidirectional, its generated entries; a keyword
    // without entry: E_INVALIDARG with the thesaurus's message 7.
    Platform::HRESULT RemoveKeyword(Platform::BSTR keyword) override;
    // Code 34 with the whole thesaurus; the instance's error, or a broken
    // pipe, is E_FAIL with its text. The object keeps its thesaurus.
    Platform::HRESULT Save() override;

private:
    // The entry of `keyword`, under the lock: E_INVALIDARG for a null or
    // empty keyword, a null `out` or no entry.
    VorskLanguage::Thesaurus::ThesaurusNode Lookup(Platform::BSTR keyword, const void* out) const;

    VorskLanguage::ThesaurusPtr m_Thesaurus;
    InstanceConnectionPtr m_Connection;
    std::int32_t m_PhysicalIndexID = 0;
};

} // namespace KytoAdmin
