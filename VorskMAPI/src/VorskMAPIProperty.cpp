#include <VorskMAPI/VorskMAPIProperty.h>

#include <VorskFile/VorskStaticMemoryBuffer.h>

#include <cstring>

namespace VorskMAPI {

namespace {

bool MultiValued(const Platform::SPropValue& value) { return (value.ulPropTag & Platform::MV_FLAG) != 0; }

std::int16_t ElementOf(const Platform::SShortArray& array, std::uint32_t index) { return array.lpi[index]; }
std::int32_t ElementOf(const Platform::SLongArray& array, std::uint32_t index) { return array.lpl[index]; }
float ElementOf(const Platform::SRealArray& array, std::uint32_t index) { return array.lpflt[index]; }
double ElementOf(const Platform::SDoubleArray& array, std::uint32_t index) { return array.lpdbl[index]; }
double ElementOf(const Platform::SAppTimeArray& array, std::uint32_t index) { return array.lpat[index]; }
Platform::FILETIME ElementOf(const Platform::SDateTimeArray& array, std::uint32_t index) { return array.lpft[index]; }
Platform::LARGE_INTEGER ElementOf(const Platform::SLargeIntegerArray& array, std::uint32_t index)
{
    return array.lpli[index];
}
std::string ElementOf(const Platform::SLPSTRArray& array, std::uint32_t index)
{
    return array.lppszA[index] != nullptr ? array.lppszA[index] : "";
}
std::u16string ElementOf(const Platform::SWStringArray& array, std::uint32_t index)
{
    return array.lppszW[index] != nullptr ? array.lppszW[index] : u"";
}


// Appends the value's one value (read by `single` only for a single
// value: the union holds the array otherwise), or every element of its array.
template <class Container, class Single, class Array>
void CopyValues(const Platform::SPropValue& value, Container& values, const Single& single, const Array& array)
{
    if (!MultiValued(value)) {
        values.push_back(single());
        return;
    }
    if (array.cValues == 0)
        return;
    values.reserve(array.cValues);
    for (std::uint32_t index = 0; index < array.cValues; ++index)
        values.push_back(ElementOf(array, index));
}

} // namespace

Property::~Property() = default;

Property::PropertyType Property::Type(std::uint32_t tag)
{
    switch (Platform::PROP_TYPE(tag)) {
    case Platform::PT_I2:
    case Platform::PT_MV_I2: return TypeShort;
    case Platform::PT_LONG:
    case Platform::PT_MV_LONG: return TypeLong;
    case Platform::PT_R4:
    case Platform::PT_MV_R4: return TypeFloat;
    case Platform::PT_DOUBLE:
    case Platform::PT_MV_DOUBLE: return TypeDouble;
    case Platform::PT_BOOLEAN: return TypeBoolean;
    case Platform::PT_APPTIME:
    case Platform::PT_MV_APPTIME: return TypeApptime;
    case Platform::PT_SYSTIME:
    case Platform::PT_MV_SYSTIME: return TypeSystime;
    case Platform::PT_STRING8:
    case Platform::PT_MV_STRING8: return TypeString;
    case Platform::PT_BINARY:
    case Platform::PT_MV_BINARY: return TypeBinary;
    case Platform::PT_UNICODE:
    case Platform::PT_MV_UNICODE: return TypeWString;
    case Platform::PT_I8:
    case Platform::PT_MV_I8: return TypeLongLong;
    default: return TypeNone;
    }
}

PropertyShort::PropertyShort(const Platform::SPropValue& value) : PropertyValues(value.ulPropTag)
{
    CopyValues(value, m_Values, [&] { return value.Value.i; }, value.Value.MVi);
}

PropertyLong::PropertyLong(const Platform::SPropValue& value) : PropertyValues(value.ulPropTag)
{
    CopyValues(value, m_Values, [&] { return value.Value.l; }, value.Value.MVl);
}

PropertyFloat::PropertyFloat(const Platform::SPropValue& value) : PropertyValues(value.ulPropTag)
{
    CopyValues(value, m_Values, [&] { return value.Value.flt; }, value.Value.MVflt);
}

PropertyDouble::PropertyDouble(const Platform::SPropValue& value) : PropertyValues(value.ulPropTag)
{
    CopyValues(value, m_Values, [&] { return value.Value.dbl; }, value.Value.MVdbl);
}

PropertyBoolean::PropertyBoolean(const Platform::SPropValue& value) : PropertyValues(value.ulPropTag)
{
    m_Values.push_back(value.Value.b);
}

PropertyApptime::PropertyApptime(const Platform::SPropValue& value) : PropertyValues(value.ulPropTag)
{
    CopyValues(value, m_Values, [&] { return value.Value.at; }, value.Value.MVat);
}

PropertySystime::PropertySystime(const Platform::SPropValue& value) : PropertyValues(value.ulPropTag)
{
    CopyValues(value, m_Values, [&] { return value.Value.ft; }, value.Value.MVft);
}

PropertyString::PropertyString(const Platform::SPropValue& value) : PropertyValues(value.ulPropTag)
{
    CopyValues(
        value, m_Values, [&] { return std::string(value.Value.lpszA != nullptr ? value.Value.lpszA : ""); },
        value.Value.MVszA);
}

PropertyWString::PropertyWString(const Platform::SPropValue& value) : PropertyValues(value.ulPropTag)
{
    CopyValues(
        value, m_Values, [&] { return std::u16string(value.Value.lpszW != nullptr ? value.Value.lpszW : u""); },
        value.Value.MVszW);
}

PropertyLongLong::PropertyLongLong(const Platform::SPropValue& value) : PropertyValues(value.ulPropTag)
{
    CopyValues(value, m_Values, [&] { return value.Value.li; }, value.Value.MVli);
}

PropertyBinary::PropertyBinary(const Platform::SPropValue& value) : PropertyValues(value.ulPropTag)
{
    if (!MultiValued(value)) {
        Add(value.Value.bin);
        return;
    }
    m_Copies.reserve(value.Value.MVbin.cValues);
    m_Values.reserve(value.Value.MVbin.cValues);
    for (std::uint32_t index = 0; index < value.Value.MVbin.cValues; ++index)
        Add(value.Value.MVbin.lpbin[index]);
}

PropertyBinary::~PropertyBinary() = default;

void PropertyBinary::Add(const Platform::SBinary& binary)
{
    const std::uint32_t size = binary.lpb != nullptr ? binary.cb : 0;
    m_Copies.push_back(std::make_unique<std::uint8_t[]>(size == 0 ? 1 : size));
    if (size != 0)
        std::memcpy(m_Copies.back().get(), binary.lpb, size);
    const std::uint8_t* copy = m_Copies.back().get();
    m_Values.push_back(BinaryValue(new VorskFile::StaticMemoryBuffer(static_cast<const void*>(copy), size)));
}

PropertyPtr MakeProperty(const Platform::SPropValue& value)
{
    switch (Property::Type(value.ulPropTag)) {
    case Property::TypeShort: return PropertyPtr(new PropertyShort(value));
    case Property::TypeLong: return PropertyPtr(new PropertyLong(value));
    case Property::TypeFloat: return PropertyPtr(new PropertyFloat(value));
    case Property::TypeDouble: return PropertyPtr(new PropertyDouble(value));
    case Property::TypeBoolean: return PropertyPtr(new PropertyBoolean(value));
    case Property::TypeApptime: return PropertyPtr(new PropertyApptime(value));
    case Property::TypeSystime: return PropertyPtr(new PropertySystime(value));
    case Property::TypeString: return PropertyPtr(new PropertyString(value));
    case Property::TypeBinary: return PropertyPtr(new PropertyBinary(value));
    case Property::TypeWString: return PropertyPtr(new PropertyWString(value));
    case Property::TypeLongLong: return PropertyPtr(new PropertyLongLong(value));
    default: return PropertyPtr(new Property(value.ulPropTag));
    }
}

NamedProperty::NamedProperty(const Platform::GUID* propertySet, std::uint32_t platformKind)
    : m_PropertySet(propertySet != nullptr ? *propertySet : Platform::GUID{}),
      m_Kind(platformKind == Platform::MNID_ID       ? NameInteger
             : platformKind == Platform::MNID_STRING ? NameString
                                                     : NameNone)
{
}

NamedProperty::~NamedProperty() = default;

NamedPropertyInteger::NamedPropertyInteger(const Platform::MAPINAMEID& name)
    : NamedProperty(name.lpguid, name.ulKind), m_Name(static_cast<std::uint32_t>(name.Kind.lID))
{
}

NamedPropertyString::NamedPropertyString(const Platform::MAPINAMEID& name)
    : NamedProperty(name.lpguid, name.ulKind),
      m_Name(name.Kind.lpwstrName != nullptr ? name.Kind.lpwstrName : u"")
{
}

} // namespace VorskMAPI
