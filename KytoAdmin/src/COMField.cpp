#include "COMField.h"

namespace KytoAdmin {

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

Platform::HRESULT COMField::get_Name(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMField::get_IsSystemField(Platform::VARIANT_BOOL*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMField::get_METAName(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMField::put_METAName(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMField::get_Description(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMField::put_Description(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMField::get_Type(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMField::put_Type(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMField::get_DefaultValue(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMField::put_DefaultValue(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMField::get_IncludeInQuery(Platform::VARIANT_BOOL*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMField::put_IncludeInQuery(Platform::VARIANT_BOOL)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMField::get_IncludeInResults(Platform::VARIANT_BOOL*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMField::put_IncludeInResults(Platform::VARIANT_BOOL)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMField::get_MergeWithLexicon(Platform::VARIANT_BOOL*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMField::put_MergeWithLexicon(Platform::VARIANT_BOOL)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMField::get_CanBeMergedWithLexicon(Platform::VARIANT_BOOL*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMField::get_DateFormat(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMField::put_DateFormat(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMField::GetDefaultAdvancedProperty(Platform::BSTR, Platform::VARIANT*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT COMField::put_Name(Platform::BSTR)
{
    return Platform::E_NOTIMPL;
}

} // namespace KytoAdmin
