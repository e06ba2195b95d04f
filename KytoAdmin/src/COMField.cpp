#include "COMField.h"

#include <KytoInstance/ConfigHelpers.h>

#include <Tolvan/CustomField.h>

#include <VorskCharset/VorskCharsetID.h>
#include <VorskCharset/VorskConvert.h>

#include <string>

namespace KytoAdmin {

using ConfigHelpers = Tolvan::ConfigHelpers;

namespace COMFieldDetail {

const std::u16string METANAME = u"METAName";
const std::u16string TYPE = u"Type";
const std::u16string DEFAULT_VALUE = u"DefaultValue";
const std::u16string INCLUDE_IN_QUERY = u"IncludeInQuery";
const std::u16string INCLUDE_IN_RESULTS = u"IncludeInResults";
const std::u16string MERGE_WITH_LEXICON = u"MergeWithLexicon";
const std::u16string DATE_FORMAT = u"DateFormat";

// The name in UTF-8, as the indexer's system-field table holds names;
// false for a name that has no UTF-8 form (an unpaired surrogate), which
// names no system field.
bool Utf8Name(const std::u16string& name, std::string& utf8)
{
    return VorskCharset::Conv::ConvertFromWide(Vorsk::CHARSET_UTF8, name, utf8) == name.size();
}

} // namespace COMFieldDetail

const VorskCOM::DispatchTable& COMField::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    static const VorskCOM::DispatchTable table{
        DispatchGet<&IField::get_Name>(u"Name", 1),
        DispatchGet<&IField::get_ID>(u"ID", 2),
        DispatchGet<&IField::get_IsSystemField>(u"IsSystemField", 3).Returns(Platform::VT_BOOL),
        DispatchGet<&IField::get_METAName>(u"METAName", 4),
        DispatchPut<&IField::put_METAName>(u"METAName", 4),
        DispatchGet<&IField::get_Description>(u"Description", 5),
        DispatchPut<&IField::put_Description>(u"Description", 5),
        DispatchGet<&IField::get_Type>(u"Type", 6),
        DispatchPut<&IField::put_Type>(u"Type", 6),
        DispatchGet<&IField::get_DefaultValue>(u"DefaultValue", 7),
        DispatchPut<&IField::put_DefaultValue>(u"DefaultValue", 7),
        DispatchGet<&IField::get_IncludeInQuery>(u"IncludeInQuery", 8).Returns(Platform::VT_BOOL),
        DispatchPut<&IField::put_IncludeInQuery>(u"IncludeInQuery", 8).Param(0, Platform::VT_BOOL),
        DispatchGet<&IField::get_IncludeInResults>(u"IncludeInResults", 9).Returns(Platform::VT_BOOL),
        DispatchPut<&IField::put_IncludeInResults>(u"IncludeInResults", 9).Param(0, Platform::VT_BOOL),
        DispatchGet<&IField::get_MergeWithLexicon>(u"MergeWithLexicon", 10).Returns(Platform::VT_BOOL),
        DispatchPut<&IField::put_MergeWithLexicon>(u"MergeWithLexicon", 10).Param(0, Platform::VT_BOOL),
        DispatchGet<&IField::get_CanBeMergedWithLexicon>(u"CanBeMergedWithLexicon", 11).Returns(Platform::VT_BOOL),
        DispatchGet<&IField::get_DateFormat>(u"DateFormat", 12),
        DispatchPut<&IField::put_DateFormat>(u"DateFormat", 12),
        DispatchMethod<&IField::GetDefaultAdvancedProperty>(u"GetDefaultAdvancedProperty", 13),
    };
    return table;
}

Platform::HRESULT COMField::get_Name(Platform::BSTR* name)
{
    return GetTextProperty(ConfigHelpers::NAME, name);
}

Platform::HRESULT COMField::put_Name(Platform::BSTR name)
{
    return PutTextProperty(ConfigHelpers::NAME, name);
}

Platform::HRESULT COMField::get_METAName(Platform::BSTR* name)
{
    return GetTextProperty(COMFieldDetail::METANAME, name);
}

Platform::HRESULT COMField::put_METAName(Platform::BSTR name)
{
    return PutTextProperty(COMFieldDetail::METANAME, name);
}

Platform::HRESULT COMField::get_Description(Platform::BSTR* description)
{
    return GetTextProperty(ConfigHelpers::DESCRIPTION_NAME, description);
}

Platform::HRESULT COMField::put_Description(Platform::BSTR description)
{
    return PutTextProperty(ConfigHelpers::DESCRIPTION_NAME, description);
}

Platform::HRESULT COMField::get_Type(Platform::BSTR* type)
{
    return GetTextProperty(COMFieldDetail::TYPE, type);
}

Platform::HRESULT COMField::put_Type(Platform::BSTR type)
{
    return PutTextProperty(COMFieldDetail::TYPE, type);
}

Platform::HRESULT COMField::get_DefaultValue(Platform::BSTR* value)
{
    return GetTextProperty(COMFieldDetail::DEFAULT_VALUE, value);
}

Platform::HRESULT COMField::put_DefaultValue(Platform::BSTR value)
{
    return PutTextProperty(COMFieldDetail::DEFAULT_VALUE, value);
}

Platform::HRESULT COMField::get_IncludeInQuery(Platform::VARIANT_BOOL* include)
{
    return GetBoolProperty(COMFieldDetail::INCLUDE_IN_QUERY, include);
}

Platform::HRESULT COMField::put_IncludeInQuery(Platform::VARIANT_BOOL include)
{
    return PutBoolProperty(COMFieldDetail::INCLUDE_IN_QUERY, include);
}

Platform::HRESULT COMField::get_IncludeInResults(Platform::VARIANT_BOOL* include)
{
    return GetBoolProperty(COMFieldDetail::INCLUDE_IN_RESULTS, include);
}

Platform::HRESULT COMField::put_IncludeInResults(Platform::VARIANT_BOOL include)
{
    return PutBoolProperty(COMFieldDetail::INCLUDE_IN_RESULTS, include);
}

Platform::HRESULT COMField::get_MergeWithLexicon(Platform::VARIANT_BOOL* merge)
{
    return GetBoolProperty(COMFieldDetail::MERGE_WITH_LEXICON, merge);
}

Platform::HRESULT COMField::put_MergeWithLexicon(Platform::VARIANT_BOOL merge)
{
    return PutBoolProperty(COMFieldDetail::MERGE_WITH_LEXICON, merge);
}

Platform::HRESULT COMField::get_DateFormat(Platform::BSTR* format)
{
    return GetTextProperty(COMFieldDetail::DATE_FORMAT, format);
}

Platform::HRESULT COMField::put_DateFormat(Platform::BSTR format)
{
    return PutTextProperty(COMFieldDetail::DATE_FORMAT, format);
}

Platform::HRESULT COMField::GetDefaultAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value)
{
    return GetDefaultValue(name, value);
}

// ---- The system-field table ----

template <class Ask>
Platform::HRESULT COMField::AskSystemTable(Platform::VARIANT_BOOL* answer, bool unnamed, Ask&& ask)
{
    return MethodBoundary(*this, [&] {
        CheckValid();
        const SectionPtr& section = Section();
        if (section.IsNull())
            ThrowError(Platform::E_FAIL);
        std::u16string name;
        if (section->ValueExists(ConfigHelpers::NAME, true))
            name = section->GetConstValue(ConfigHelpers::NAME)->WSValue();
        std::string utf8;
        const bool found = COMFieldDetail::Utf8Name(name, utf8) ? ask(utf8) : unnamed;
        VorskCOM::CheckPointer(answer);
        *answer = found ? Platform::VARIANT_TRUE : Platform::VARIANT_FALSE;
        return Platform::S_OK;
    });
}

Platform::HRESULT COMField::get_IsSystemField(Platform::VARIANT_BOOL* system)
{
    return AskSystemTable(system, false, [](const std::string& name) { return Tolvan::CustomField::GetIsSystemField(name); });
}

Platform::HRESULT COMField::get_CanBeMergedWithLexicon(Platform::VARIANT_BOOL* can)
{
    return AskSystemTable(can, true,
                          [](const std::string& name) { return Tolvan::CustomField::GetCanBeMergedWithLexicon(name); });
}

} // namespace KytoAdmin
