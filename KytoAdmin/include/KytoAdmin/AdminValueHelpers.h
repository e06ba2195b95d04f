#pragma once
// How every administration object reads and writes the values of its own
// copy of one configuration section, and completes sections from the
// instance's defaults.
//
// The value helpers are templates over the calling class T, so that their
// errors are raised in T's name (AdminHelpers.h). They run under the
// caller's lock and throw VorskCOM::Exception on failure:
//   null out pointer or name          E_POINTER (bare)
//   empty name                        E_INVALIDARG (bare)
//   no section                        E_FAIL (bare)
//   no such value (inherited ones count)  message 17 "The property %1 does
//                                     not exist.", KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST
//   a text the value's rule refuses   E_INVALIDARG with the rule's text
// A value the section only inherits from its default section reads
// through every getter and is copied into the section on its first write.
// A write that changes the stored text appends one change entry to the
// pending change request: Action 4 (value updated), Name = the value's
// name, Path = its section's path, Type empty, IsValueSequence false,
// Value = the stored text after the assignment, ID 0. A refused write
// leaves neither a changed value nor an entry.
//
// Typed reads (GetConfigProperty, GetDefaultConfigValue): a text that is
// an integer (blanks, an optional sign, digits, blanks; blanks are space
// and tab) is a VT_I4, read as a 32-bit number that saturates at
// INT32_MIN/INT32_MAX; a decimal (the same with one point, digits on at
// least one side of it) a VT_R8; anything else the text itself (VT_BSTR).
//
// The section helpers exist once: CopyMissingSections and
// CopyMissingValues complete a section from another without ever
// overwriting what it holds; RemoveAllValues empties one.

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/InstanceConnection.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestChangeConfig.h>

#include <VorskConfig/VorskXMLConfig.h>

#include <VorskBase/VorskSmartPtr.h>

#include <Platform/ComString.h>
#include <Platform/ComVariant.h>

#include <cstdint>
#include <string>

namespace KytoAdmin {

using SectionPtr = VorskConfig::XMLConfig::SectionPtr;
using ValuePtr = VorskConfig::XMLConfig::ValuePtr;
using ChangeRequestPtr = Vorsk::SmartPtr<Tolvan::RequestChangeConfig>;

// ---- Number texts ----

// Whether the whole text is an integer, a decimal (see above).
KYTOADMIN_EXPORT bool IsIntegerText(const std::u16string& text) noexcept;
KYTOADMIN_EXPORT bool IsDecimalText(const std::u16string& text) noexcept;
// The text as a typed VARIANT: VT_I4, VT_R8 or VT_BSTR (a new BSTR).
KYTOADMIN_EXPORT Platform::VARIANT TypedConfigText(const std::u16string& text);

// ---- Section helpers ----

// Completes `target` from `source`, recursively: each subsection of the
// source, in the source's order, is taken from the target or created in
// it (an element of a sequence with its type), then completed likewise
// and given the values it lacks (CopyMissingValues). The pair itself gets
// only its subsections: callers follow with CopyMissingValues.
KYTOADMIN_EXPORT void CopyMissingSections(const VorskConfig::XMLConfig::ConstSectionPtr& source,
                                          const SectionPtr& target);
// Creates in `target` every value of `source` it lacks (inheritance
// included), with the source's text and rule.
KYTOADMIN_EXPORT void CopyMissingValues(const VorskConfig::XMLConfig::ConstSectionPtr& source,
                                        const SectionPtr& target);
KYTOADMIN_EXPORT void RemoveAllValues(const SectionPtr& section);

// Appends the change entry of an updated value (Action 4) for `value`'s
// stored text.
KYTOADMIN_EXPORT void RecordValueUpdate(const ChangeRequestPtr& changes, const VorskConfig::XMLConfig::Value& value);

// Assigns `assign`'s new content to `value` and answers whether its stored
// text changed. A refusal of its rule (InvalidValueException) restores the
// old text when the library had changed it, then raises E_INVALIDARG with
// the rule's text in the name of T.
template <class T, class Assign>
bool AssignConfigValue(VorskConfig::XMLConfig::Value& value, Assign&& assign)
{
    const std::u16string old = value.WSValue();
    std::u16string refusal;
    try {
        assign(value);
        return value.WSValue() != old;
    } catch (const VorskConfig::XMLConfig::InvalidValueException& error) {
        refusal = error.What();
    }
    if (value.WSValue() != old) {
        try {
            value = old;
        } catch (...) {
        }
    }
    KytoAdmin::ReportError<T>(refusal, Platform::E_INVALIDARG);
    return false;
}

namespace ValueHelpersDetail {

inline void CheckName(const char16_t* name)
{
    if (name == nullptr)
        ThrowError(Platform::E_POINTER);
    if (*name == u'\0')
        ThrowError(Platform::E_INVALIDARG);
}

inline void CheckSection(const SectionPtr& section)
{
    if (section.IsNull())
        ThrowError(Platform::E_FAIL);
}

// Message 17 when the section has no value of the name (inheritance included).
template <class T>
void CheckValueExists(const VorskConfig::XMLConfig::Section& section, const std::u16string& name)
{
    if (!section.ValueExists(name, true))
        KytoAdmin::ReportError<T>(KYTOADMIN_MESSAGE(Messages::PROPERTY_DOES_NOT_EXIST, name), KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
}

inline Platform::BSTR NewBstr(const std::u16string& text)
{
    Platform::BSTR result = Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    if (result == nullptr)
        ThrowError(Platform::E_OUTOFMEMORY);
    return result;
}

inline std::u16string BstrText(Platform::BSTR text)
{
    return std::u16string(text != nullptr ? text : u"", Platform::SysStringLen(text));
}

// The text a VARIANT argument writes, for a value with `rule` (see
// PutConfigProperty).
KYTOADMIN_EXPORT bool TextOfArgument(const Platform::VARIANT& argument, const VorskXML::XMLValidationRule* rule,
                                     std::u16string& text);

} // namespace ValueHelpersDetail

// ---- Value helpers ----

template <class T>
void GetConfigValue(const SectionPtr& section, const std::u16string& name, const T* caller, Platform::BSTR* text)
{
    static_cast<void>(caller);
    VorskCOM::CheckPointer(text);
    ValueHelpersDetail::CheckSection(section);
    ValueHelpersDetail::CheckValueExists<T>(*section, name);
    *text = ValueHelpersDetail::NewBstr(section->GetConstValue(name)->WSValue());
}

template <class T>
void PutConfigValue(const SectionPtr& section, const ChangeRequestPtr& changes, const std::u16string& name,
                    const T* caller, Platform::BSTR text)
{
    static_cast<void>(caller);
    VorskCOM::CheckPointer(text);
    ValueHelpersDetail::CheckSection(section);
    ValueHelpersDetail::CheckValueExists<T>(*section, name);
    const ValuePtr value = section->GetValue(name);
    const std::u16string given = ValueHelpersDetail::BstrText(text);
    if (AssignConfigValue<T>(*value, [&](VorskConfig::XMLConfig::Value& target) { target = given; }))
        RecordValueUpdate(changes, *value);
}

template <class T>
void GetConfigInt(const SectionPtr& section, const std::u16string& name, const T* caller, std::int32_t* number)
{
    static_cast<void>(caller);
    VorskCOM::CheckPointer(number);
    ValueHelpersDetail::CheckSection(section);
    ValueHelpersDetail::CheckValueExists<T>(*section, name);
    *number = section->GetConstValue(name)->AsInt();
}

template <class T>
void PutConfigInt(const SectionPtr& section, const ChangeRequestPtr& changes, const std::u16string& name,
                  const T* caller, std::int32_t number)
{
    static_cast<void>(caller);
    ValueHelpersDetail::CheckSection(section);
    ValueHelpersDetail::CheckValueExists<T>(*section, name);
    const ValuePtr value = section->GetValue(name);
    // A stored text that is no number (an empty default) differs from any.
    bool changed = true;
    try {
        changed = value->AsInt() != number;
    } catch (const VorskConfig::XMLConfig::InvalidConversionException&) {
    }
    AssignConfigValue<T>(*value, [&](VorskConfig::XMLConfig::Value& target) { target = number; });
    if (changed)
        RecordValueUpdate(changes, *value);
}

template <class T>
void GetConfigBool(const SectionPtr& section, const std::u16string& name, const T* caller, Platform::VARIANT_BOOL* flag)
{
    static_cast<void>(caller);
    VorskCOM::CheckPointer(flag);
    ValueHelpersDetail::CheckSection(section);
    ValueHelpersDetail::CheckValueExists<T>(*section, name);
    *flag = section->GetConstValue(name)->AsBool() ? Platform::VARIANT_TRUE : Platform::VARIANT_FALSE;
}

template <class T>
void PutConfigBool(const SectionPtr& section, const ChangeRequestPtr& changes, const std::u16string& name,
                   const T* caller, Platform::VARIANT_BOOL flag)
{
    static_cast<void>(caller);
    ValueHelpersDetail::CheckSection(section);
    ValueHelpersDetail::CheckValueExists<T>(*section, name);
    const ValuePtr value = section->GetValue(name);
    const bool wanted = flag != 0;
    const bool changed = value->AsBool() != wanted;
    AssignConfigValue<T>(*value, [&](VorskConfig::XMLConfig::Value& target) { target = wanted; });
    if (changed)
        RecordValueUpdate(changes, *value);
}

template <class T>
void GetConfigProperty(const SectionPtr& section, Platform::BSTR name, const T* caller, Platform::VARIANT* result)
{
    static_cast<void>(caller);
    ValueHelpersDetail::CheckName(name);
    VorskCOM::CheckPointer(result);
    ValueHelpersDetail::CheckSection(section);
    const std::u16string key = ValueHelpersDetail::BstrText(name);
    ValueHelpersDetail::CheckValueExists<T>(*section, key);
    *result = TypedConfigText(section->GetConstValue(key)->AsWString());
}

// The new text comes from the VARIANT: an empty or object argument
// (VT_EMPTY, VT_DISPATCH, and the by-reference forms of these) needs the
// value's rule, is read as text (an object through its default property)
// and converted to the rule's type ("float" VT_R4, "int" VT_INT,
// "unsignedInt" VT_UINT, "boolean" VT_BOOL written "True"/"False"); any
// other argument is formatted as text. A conversion that fails gives
// E_INVALIDARG and changes nothing.
template <class T>
void PutConfigProperty(const SectionPtr& section, const ChangeRequestPtr& changes, Platform::BSTR name,
                       const T* caller, const Platform::VARIANT& argument)
{
    static_cast<void>(caller);
    ValueHelpersDetail::CheckName(name);
    ValueHelpersDetail::CheckSection(section);
    const std::u16string key = ValueHelpersDetail::BstrText(name);
    ValueHelpersDetail::CheckValueExists<T>(*section, key);
    // The rule as the value has it, inherited or not.
    const auto current = section->GetConstValue(key);
    std::u16string text;
    if (!ValueHelpersDetail::TextOfArgument(argument, current->ValidationRule().Get(), text))
        ThrowError(Platform::E_INVALIDARG);
    const ValuePtr value = section->GetValue(key);
    if (AssignConfigValue<T>(*value, [&](VorskConfig::XMLConfig::Value& target) { target = text; }))
        RecordValueUpdate(changes, *value);
}

// The value's default from the instance: code 4 with the section's
// definitions path, answered by the defaults section, typed as
// GetConfigProperty types. Without a connection KYTOADMIN_E_NOT_CONNECTED;
// an error answer gives its text with E_FAIL; a default without the value,
// message 17.
template <class T>
void GetDefaultConfigValue(const SectionPtr& section, const InstanceConnectionPtr& connection, Platform::BSTR name,
                           const T* caller, Platform::VARIANT* result)
{
    ValueHelpersDetail::CheckName(name);
    VorskCOM::CheckPointer(result);
    ValueHelpersDetail::CheckSection(section);
    if (connection.IsNull())
        ThrowError(KYTOADMIN_E_NOT_CONNECTED);
    const std::u16string key = ValueHelpersDetail::BstrText(name);
    Tolvan::RequestRetrieveDefaultsAndInstances request;
    request.SetSection(section->DefaultPath());
    Tolvan::ResultRetrieveConfigSection answer;
    SendInstanceRequest(Tolvan::InstanceMessages::RetrieveDefaultsAndInstances, request, answer, caller, connection);
    std::u16string error;
    if (answer.GetError(error))
        KytoAdmin::ReportError<T>(error, Platform::E_FAIL);
    const SectionPtr& defaults = answer.Section();
    if (defaults.IsNull() || !defaults->ValueExists(key, true))
        KytoAdmin::ReportError<T>(KYTOADMIN_MESSAGE(Messages::PROPERTY_DOES_NOT_EXIST, key), KYTOADMIN_E_PROPERTY_DOES_NOT_EXIST);
    *result = TypedConfigText(defaults->GetConstValue(key)->AsWString());
}

} // namespace KytoAdmin
