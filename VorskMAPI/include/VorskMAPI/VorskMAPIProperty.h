#pragma once
// Typed copies of property values and the names of named properties.
//
// A Property keeps the tag it was read with; the typed classes keep their
// values in order (one, or every element of a multi-valued property) in
// memory of their own, so they stay valid after the platform's value
// array is freed. Property::Type tells which class a tag builds:
//
//   1 PropertyShort      PT_I2        7 PropertySystime   PT_SYSTIME
//   2 PropertyLong       PT_LONG      8 PropertyString    PT_STRING8
//   3 PropertyFloat      PT_R4        9 PropertyBinary    PT_BINARY
//   4 PropertyDouble     PT_DOUBLE   10 PropertyWString   PT_UNICODE
//   5 PropertyBoolean    PT_BOOLEAN  11 PropertyLongLong  PT_I8
//   6 PropertyApptime    PT_APPTIME   0 Property itself   anything else
//
// (each with its multi-valued form, except PT_BOOLEAN). Value(index) does
// not test the index against Size().

#include <VorskMAPI/VorskMAPIExport.h>

#include <PlatformMAPI/MAPIDefs.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskVector.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VorskFile {
class StaticMemoryBuffer;
}

namespace VorskMAPI {

class VORSKMAPI_EXPORT Property : public Vorsk::RefCounted {
public:
    enum PropertyType : std::int32_t {
        TypeNone = 0,
        TypeShort = 1,
        TypeLong = 2,
        TypeFloat = 3,
        TypeDouble = 4,
        TypeBoolean = 5,
        TypeApptime = 6,
        TypeSystime = 7,
        TypeString = 8,
        TypeBinary = 9,
        TypeWString = 10,
        TypeLongLong = 11,
    };

    explicit Property(std::uint32_t tag) noexcept : m_Tag(tag) {}
    ~Property() override;

    std::uint32_t Tag() const { return m_Tag; }
    std::uint32_t ID() const { return ID(m_Tag); }
    static std::uint32_t ID(std::uint32_t tag) { return tag >> 16; }
    PropertyType Type() const { return Type(m_Tag); }
    static PropertyType Type(std::uint32_t tag);

private:
    std::uint32_t m_Tag;
};

using PropertyPtr = Vorsk::SmartPtr<Property>;

// The values of one typed property, in the container of its kind.
template <class T, class Container = Vorsk::FastVector<T>>
class PropertyValues : public Property {
public:
    std::size_t Size() const { return m_Values.size(); }
    const T& Value(std::size_t index) const { return m_Values[index]; }

protected:
    explicit PropertyValues(std::uint32_t tag) : Property(tag) {}
    Container m_Values;
};

class VORSKMAPI_EXPORT PropertyShort : public PropertyValues<std::int16_t> {
public:
    explicit PropertyShort(const Platform::SPropValue& value);
};

class VORSKMAPI_EXPORT PropertyLong : public PropertyValues<std::int32_t> {
public:
    explicit PropertyLong(const Platform::SPropValue& value);
};

class VORSKMAPI_EXPORT PropertyFloat : public PropertyValues<float> {
public:
    explicit PropertyFloat(const Platform::SPropValue& value);
};

class VORSKMAPI_EXPORT PropertyDouble : public PropertyValues<double> {
public:
    explicit PropertyDouble(const Platform::SPropValue& value);
};

class VORSKMAPI_EXPORT PropertyBoolean : public PropertyValues<std::uint16_t> {
public:
    explicit PropertyBoolean(const Platform::SPropValue& value);
};

// OLE automation dates.
class VORSKMAPI_EXPORT PropertyApptime : public PropertyValues<double> {
public:
    explicit PropertyApptime(const Platform::SPropValue& value);
};

class VORSKMAPI_EXPORT PropertySystime : public PropertyValues<Platform::FILETIME> {
public:
    explicit PropertySystime(const Platform::SPropValue& value);
};

class VORSKMAPI_EXPORT PropertyString : public PropertyValues<std::string, std::vector<std::string>> {
public:
    explicit PropertyString(const Platform::SPropValue& value);
};

class VORSKMAPI_EXPORT PropertyWString : public PropertyValues<std::u16string, std::vector<std::u16string>> {
public:
    explicit PropertyWString(const Platform::SPropValue& value);
};

class VORSKMAPI_EXPORT PropertyLongLong : public PropertyValues<Platform::LARGE_INTEGER> {
public:
    explicit PropertyLongLong(const Platform::SPropValue& value);
};

// Each value a read-only buffer over a copy the property owns.
using BinaryValue = Vorsk::RefCount<VorskFile::StaticMemoryBuffer>;

class VORSKMAPI_EXPORT PropertyBinary : public PropertyValues<BinaryValue, std::vector<BinaryValue>> {
public:
    explicit PropertyBinary(const Platform::SPropValue& value);
    ~PropertyBinary() override;

private:
    void Add(const Platform::SBinary& binary);
    std::vector<std::unique_ptr<std::uint8_t[]>> m_Copies;
};

// A new typed property of the value's class (a plain Property for type 0).
VORSKMAPI_EXPORT PropertyPtr MakeProperty(const Platform::SPropValue& value);

class VORSKMAPI_EXPORT NamedProperty : public Vorsk::RefCounted {
public:
    enum PropertyType : std::int32_t { NameNone = 0, NameInteger = 1, NameString = 2 };

    // `propertySet` may be null (a zero GUID); MNID_ID gives kind 1,
    // MNID_STRING kind 2, any other kind 0.
    NamedProperty(const Platform::GUID* propertySet, std::uint32_t platformKind);
    ~NamedProperty() override;

    const Platform::GUID& GetPropertySet() const { return m_PropertySet; }
    PropertyType GetPropertyType() const { return m_Kind; }

private:
    Platform::GUID m_PropertySet;
    PropertyType m_Kind;
};

using NamedPropertyPtr = Vorsk::SmartPtr<NamedProperty>;

class VORSKMAPI_EXPORT NamedPropertyInteger : public NamedProperty {
public:
    explicit NamedPropertyInteger(const Platform::MAPINAMEID& name);
    std::uint32_t GetPropertyName() const { return m_Name; }

private:
    std::uint32_t m_Name;
};

class VORSKMAPI_EXPORT NamedPropertyString : public NamedProperty {
public:
    explicit NamedPropertyString(const Platform::MAPINAMEID& name);
    const std::u16string& GetPropertyName() const { return m_Name; }

private:
    std::u16string m_Name;
};

} // namespace VorskMAPI
