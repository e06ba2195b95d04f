#include "COMThesaurus.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/ResultDefaultCommand.h>
#include <InstanceHelper/ThesaurusRecords.h>

#include <VorskCOMHelper/VorskSafeArray.h>

#include <mutex>
#include <vector>

namespace KytoAdmin {

// The language library's thesaurus (the coclass takes the plain name).
using Words = VorskLanguage::Thesaurus;

namespace {

using VorskLanguage::ThesaurusException;

// The array a synonyms argument holds: its own (held or by reference), or
// that of the VARIANT it refers to; null for any other type (no synonym).
// A null data pointer is E_INVALIDARG.
Platform::SAFEARRAY* SynonymArray(const Platform::VARIANT& value)
{
    using namespace Platform;
    if (value.vt == (VT_BYREF | VT_VARIANT)) {
        if (value.pvarVal == nullptr)
            ThrowError(E_INVALIDARG);
        return SynonymArray(*value.pvarVal);
    }
    if ((value.vt & VT_ARRAY) == 0)
        return nullptr;
    SAFEARRAY* array = (value.vt & VT_BYREF) != 0 ? (value.pparray != nullptr ? *value.pparray : nullptr) : value.parray;
    if (array == nullptr)
        ThrowError(E_INVALIDARG);
    return array;
}

// The texts of an array: E_INVALIDARG, with no text, when it cannot be
// read as one dimension of BSTRs or VARIANTs.
std::vector<std::u16string> SynonymTexts(Platform::SAFEARRAY* array)
{
    std::vector<std::u16string> texts;
    if (array == nullptr)
        return texts;
    try {
        VorskCOM::BSTRSafeArray::ConvertToVector(array, texts);
    } catch (const VorskCOM::BaseSafeArray::SafeArrayException&) {
        ThrowError(Platform::E_INVALIDARG);
    }
    return texts;
}

// An array of VT_BSTR VARIANTs from 0, handed to `out`.
void HandOutTexts(const std::vector<std::u16string>& texts, Platform::SAFEARRAY** out)
{
    VorskCOM::BSTRSafeArray array(texts);
    if (array.GetSafeArray() == nullptr)
        ThrowError(Platform::E_OUTOFMEMORY);
    *out = array.GetSafeArrayAndRelease();
}

} // namespace

const VorskCOM::DispatchTable& COMThesaurus::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IThesaurus::get_Keywords>(u"Keywords", 1),
        DispatchMethod<&IThesaurus::Synonyms>(u"Synonyms", 2),
        DispatchMethod<&IThesaurus::Replace>(u"Replace", 3).Returns(Platform::VT_BOOL),
        DispatchMethod<&IThesaurus::Bidirectional>(u"Bidirectional", 4).Returns(Platform::VT_BOOL),
        DispatchMethod<&IThesaurus::Generated>(u"Generated", 5).Returns(Platform::VT_BOOL),
        DispatchMethod<&IThesaurus::AddKeyword>(u"AddKeyword", 6).Param(2, Platform::VT_BOOL).Param(3, Platform::VT_BOOL),
        DispatchMethod<&IThesaurus::RemoveKeyword>(u"RemoveKeyword", 7),
        DispatchMethod<&IThesaurus::Save>(u"Save", 8),
    };
    return table;
}

void COMThesaurus::Initialize(const std::string& xml, VorskLanguage::Language::StemmingType stemming,
                              const InstanceConnectionPtr& connection, std::int32_t physicalIndexID)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    m_Thesaurus = VorskLanguage::ThesaurusPtr(new Words(stemming));
    m_Connection = connection;
    m_PhysicalIndexID = physicalIndexID;
    if (!xml.empty())
        m_Thesaurus->LoadFromXMLString(xml);
}

Words::ThesaurusNode COMThesaurus::Lookup(Platform::BSTR keyword, const void* out) const
{
    if (keyword == nullptr || *keyword == u'\0' || Platform::SysStringLen(keyword) == 0 || out == nullptr ||
        m_Thesaurus.IsNull())
        ThrowError(Platform::E_INVALIDARG);
    Words::ThesaurusNode node;
    if (!m_Thesaurus->FindSynonym(std::u16string(keyword, Platform::SysStringLen(keyword)), node))
        ThrowError(Platform::E_INVALIDARG);
    return node;
}

Platform::HRESULT COMThesaurus::get_Keywords(Platform::SAFEARRAY** keywords)
{
    return MethodBoundary(*this, [&] {
        if (keywords == nullptr)
            ThrowError(Platform::E_INVALIDARG);
        std::vector<std::u16string> texts;
        if (!m_Thesaurus.IsNull())
            for (const auto& [key, node] : m_Thesaurus->GetThesaurusMap())
                texts.push_back(key.second);
        HandOutTexts(texts, keywords);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMThesaurus::Synonyms(Platform::BSTR keyword, Platform::SAFEARRAY** synonyms)
{
    return MethodBoundary(*this, [&] {
        const Words::ThesaurusNode node = Lookup(keyword, synonyms);
        HandOutTexts(node.synonyms, synonyms);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMThesaurus::Replace(Platform::BSTR keyword, Platform::VARIANT_BOOL* replace)
{
    return MethodBoundary(*this, [&] {
        *replace = Lookup(keyword, replace).type == Words::Replace ? Platform::VARIANT_TRUE : Platform::VARIANT_FALSE;
        return Platform::S_OK;
    });
}

Platform::HRESULT COMThesaurus::Bidirectional(Platform::BSTR keyword, Platform::VARIANT_BOOL* bidirectional)
{
    return MethodBoundary(*this, [&] {
        *bidirectional = Lookup(keyword, bidirectional).bidirectional ? Platform::VARIANT_TRUE : Platform::VARIANT_FALSE;
        return Platform::S_OK;
    });
}

Platform::HRESULT COMThesaurus::Generated(Platform::BSTR keyword, Platform::VARIANT_BOOL* generated)
{
    return MethodBoundary(*this, [&] {
        *generated = Lookup(keyword, generated).reverse ? Platform::VARIANT_TRUE : Platform::VARIANT_FALSE;
        return Platform::S_OK;
    });
}

Platform::HRESULT COMThesaurus::AddKeyword(Platform::BSTR keyword, Platform::VARIANT synonyms,
                                           Platform::VARIANT_BOOL replace, Platform::VARIANT_BOOL bidirectional)
{
    return MethodBoundary(*this, [&] {
        if (keyword == nullptr || m_Thesaurus.IsNull())
            ThrowError(Platform::E_INVALIDARG);
        const std::vector<std::u16string> texts = SynonymTexts(SynonymArray(synonyms));
        try {
            m_Thesaurus->AddKeyword(std::u16string(keyword, Platform::SysStringLen(keyword)), texts,
                                    replace == Platform::VARIANT_TRUE ? Words::Replace : Words::Or,
                                    bidirectional != 0);
        } catch (const ThesaurusException& refused) {
            KytoAdmin::ReportError<COMThesaurus>(refused.What(), Platform::E_INVALIDARG);
        }
        return Platform::S_OK;
    });
}

Platform::HRESULT COMThesaurus::RemoveKeyword(Platform::BSTR keyword)
{
    return MethodBoundary(*this, [&] {
        if (keyword == nullptr || *keyword == u'\0' || Platform::SysStringLen(keyword) == 0 || m_Thesaurus.IsNull())
            ThrowError(Platform::E_INVALIDARG);
        try {
            m_Thesaurus->RemoveKeyword(std::u16string(keyword, Platform::SysStringLen(keyword)), false);
        } catch (const ThesaurusException& refused) {
            KytoAdmin::ReportError<COMThesaurus>(refused.What(), Platform::E_INVALIDARG);
        }
        return Platform::S_OK;
    });
}

Platform::HRESULT COMThesaurus::Save()
{
    return MethodBoundary(*this, [&] {
        Tolvan::RequestSaveThesaurus request;
        request.PhysicalIndexID(static_cast<std::uint16_t>(m_PhysicalIndexID & 0xFFFF));
        std::string xml;
        try {
            if (!m_Thesaurus.IsNull())
                m_Thesaurus->SaveToXML(xml);
        } catch (const ThesaurusException& failed) {
            KytoAdmin::ReportError<COMThesaurus>(failed.What(), Platform::E_FAIL);
        }
        request.ThesaurusAsXML(xml);
        Tolvan::ResultDefaultCommand result;
        try {
            SendInstanceRequest(Tolvan::InstanceMessages::SaveThesaurus, request, result, this, m_Connection);
        } catch (const VorskCOM::Exception& failed) {
            // A broken pipe is the save's failure: its text stays the error
            // description.
            if (failed.Error() == KYTOADMIN_E_PIPE_FAILED)
                ThrowError(Platform::E_FAIL);
            throw;
        }
        std::u16string error;
        if (result.GetError(error))
            KytoAdmin::ReportError<COMThesaurus>(error, Platform::E_FAIL);
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
