#include "PlatformValues.h"

#include "TextForms.h"

#include <PlatformMAPI/MAPICodes.h>
#include <PlatformMAPI/MAPIFunctions.h>

#include <VorskBase/VorskString.h>

#include <algorithm>
#include <cstring>

namespace Platform::MailModel {

namespace {

// Space for `count` elements of T in the owner's chain; null on failure.
template <class T>
T* MoreSpace(std::size_t count, void* owner)
{
    void* block = nullptr;
    if (FAILED(MAPIAllocateMore(static_cast<std::uint32_t>(count * sizeof(T) + 1), owner, &block)))
        return nullptr;
    return static_cast<T*>(block);
}

char* CopyText8(const Bytes& bytes, void* owner)
{
    char* copy = MoreSpace<char>(bytes.size() + 1, owner);
    if (copy != nullptr)
        std::memcpy(copy, bytes.data(), bytes.size());
    return copy;
}

char16_t* CopyText(const std::u16string& text, void* owner)
{
    char16_t* copy = MoreSpace<char16_t>(text.size() + 1, owner);
    if (copy != nullptr) {
        std::memcpy(copy, text.data(), text.size() * sizeof(char16_t));
        copy[text.size()] = 0;
    }
    return copy;
}

bool CopyBinary(const Bytes& bytes, SBinary& out, void* owner)
{
    out.cb = static_cast<std::uint32_t>(bytes.size());
    out.lpb = reinterpret_cast<std::uint8_t*>(MoreSpace<char>(bytes.size(), owner));
    if (out.lpb == nullptr)
        return false;
    std::memcpy(out.lpb, bytes.data(), bytes.size());
    return true;
}

FILETIME FileTimeOf(std::int64_t units)
{
    const auto bits = static_cast<std::uint64_t>(units);
    return FILETIME{static_cast<std::uint32_t>(bits & 0xFFFFFFFF), static_cast<std::uint32_t>(bits >> 32)};
}

std::int64_t UnitsOf(const FILETIME& time)
{
    return static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
}

// Copies a multi-valued value's elements with `copy` (element, slot).
template <class T, class Array, class Copy>
bool CopyElements(const Value& value, Array& array, T*& slots, void* owner, Copy copy)
{
    array.cValues = static_cast<std::uint32_t>(value.elements.size());
    slots = MoreSpace<T>(value.elements.size(), owner);
    if (slots == nullptr)
        return false;
    for (std::size_t index = 0; index < value.elements.size(); ++index)
        if (!copy(value.elements[index], slots[index]))
            return false;
    return true;
}

} // namespace

HRESULT CopyValueOut(const Value& value, std::uint32_t tag, SPropValue& out, void* owner)
{
    std::memset(&out, 0, sizeof out);
    out.ulPropTag = CHANGE_PROP_TYPE(tag, value.type);
    PV& pv = out.Value;
    bool copied = true;
    switch (value.type) {
    case PT_I2: pv.i = static_cast<std::int16_t>(value.integer); break;
    case PT_LONG: pv.l = static_cast<std::int32_t>(value.integer); break;
    case PT_BOOLEAN: pv.b = value.integer != 0 ? 1 : 0; break;
    case PT_ERROR: pv.err = static_cast<SCODE>(value.integer); break;
    case PT_I8: pv.li.QuadPart = value.integer; break;
    case PT_CURRENCY: pv.cur.int64 = value.integer; break;
    case PT_SYSTIME: pv.ft = FileTimeOf(value.integer); break;
    case PT_R4: pv.flt = static_cast<float>(value.real); break;
    case PT_DOUBLE: pv.dbl = value.real; break;
    case PT_APPTIME: pv.at = value.real; break;
    case PT_STRING8: copied = (pv.lpszA = CopyText8(value.bytes, owner)) != nullptr; break;
    case PT_UNICODE: copied = (pv.lpszW = CopyText(value.text, owner)) != nullptr; break;
    case PT_BINARY: copied = CopyBinary(value.bytes, pv.bin, owner); break;
    case PT_CLSID:
        pv.lpguid = MoreSpace<GUID>(1, owner);
        copied = pv.lpguid != nullptr;
        if (copied)
            std::memcpy(pv.lpguid, value.bytes.data(), std::min<std::size_t>(value.bytes.size(), sizeof(GUID)));
        break;
    case PT_MV_I2:
        copied = CopyElements(value, pv.MVi, pv.MVi.lpi, owner, [](const Value& element, std::int16_t& slot) {
            slot = static_cast<std::int16_t>(element.integer);
            return true;
        });
        break;
    case PT_MV_LONG:
        copied = CopyElements(value, pv.MVl, pv.MVl.lpl, owner, [](const Value& element, std::int32_t& slot) {
            slot = static_cast<std::int32_t>(element.integer);
            return true;
        });
        break;
    case PT_MV_I8:
        copied = CopyElements(value, pv.MVli, pv.MVli.lpli, owner, [](const Value& element, LARGE_INTEGER& slot) {
            slot.QuadPart = element.integer;
            return true;
        });
        break;
    case PT_MV_SYSTIME:
        copied = CopyElements(value, pv.MVft, pv.MVft.lpft, owner, [](const Value& element, FILETIME& slot) {
            slot = FileTimeOf(element.integer);
            return true;
        });
        break;
    case PT_MV_R4:
        copied = CopyElements(value, pv.MVflt, pv.MVflt.lpflt, owner, [](const Value& element, float& slot) {
            slot = static_cast<float>(element.real);
            return true;
        });
        break;
    case PT_MV_DOUBLE:
    case PT_MV_APPTIME:
        copied = CopyElements(value, pv.MVdbl, pv.MVdbl.lpdbl, owner, [](const Value& element, double& slot) {
            slot = element.real;
            return true;
        });
        break;
    case PT_MV_STRING8:
        copied = CopyElements(value, pv.MVszA, pv.MVszA.lppszA, owner, [owner](const Value& element, char*& slot) {
            return (slot = CopyText8(element.bytes, owner)) != nullptr;
        });
        break;
    case PT_MV_UNICODE:
        copied = CopyElements(value, pv.MVszW, pv.MVszW.lppszW, owner,
                              [owner](const Value& element, char16_t*& slot) {
                                  return (slot = CopyText(element.text, owner)) != nullptr;
                              });
        break;
    case PT_MV_BINARY:
        copied = CopyElements(value, pv.MVbin, pv.MVbin.lpbin, owner, [owner](const Value& element, SBinary& slot) {
            return CopyBinary(element.bytes, slot, owner);
        });
        break;
    default:
        // A type no read gives (objects, nulls): reported as missing.
        out.ulPropTag = PROP_TAG(PT_ERROR, PROP_ID(tag));
        pv.err = MAPI_E_NOT_FOUND;
        break;
    }
    return copied ? S_OK : E_OUTOFMEMORY;
}

HRESULT NewValueArray(const std::vector<std::uint32_t>& tags, const std::vector<Value>& values, SPropValue** out)
{
    void* block = nullptr;
    const HRESULT allocated =
        MAPIAllocateBuffer(static_cast<std::uint32_t>(sizeof(SPropValue) * (tags.empty() ? 1 : tags.size())), &block);
    if (FAILED(allocated))
        return allocated;
    auto* array = static_cast<SPropValue*>(block);
    for (std::size_t index = 0; index < tags.size(); ++index) {
        const HRESULT copied = CopyValueOut(values[index], tags[index], array[index], block);
        if (FAILED(copied)) {
            MAPIFreeBuffer(block);
            return copied;
        }
    }
    *out = array;
    return S_OK;
}

HRESULT NewTagArray(const std::vector<std::uint32_t>& tags, SPropTagArray** out)
{
    void* block = nullptr;
    const HRESULT allocated =
        MAPIAllocateBuffer(static_cast<std::uint32_t>(CbNewSPropTagArray(static_cast<std::uint32_t>(tags.size()))),
                           &block);
    if (FAILED(allocated))
        return allocated;
    auto* array = static_cast<SPropTagArray*>(block);
    array->cValues = static_cast<std::uint32_t>(tags.size());
    if (!tags.empty())
        std::memcpy(array->aulPropTag, tags.data(), tags.size() * sizeof(std::uint32_t));
    *out = array;
    return S_OK;
}

std::vector<std::uint32_t> TagsOf(const SPropTagArray* tags)
{
    if (tags == nullptr)
        return {};
    return std::vector<std::uint32_t>(tags->aulPropTag, tags->aulPropTag + tags->cValues);
}

Value ValueFrom(const SPropValue& value)
{
    const PV& pv = value.Value;
    switch (PROP_TYPE(value.ulPropTag)) {
    case PT_I2: return IntegerValue(PT_I2, pv.i);
    case PT_LONG: return IntegerValue(PT_LONG, pv.l);
    case PT_BOOLEAN: return IntegerValue(PT_BOOLEAN, pv.b != 0 ? 1 : 0);
    case PT_I8: return IntegerValue(PT_I8, pv.li.QuadPart);
    case PT_SYSTIME: return IntegerValue(PT_SYSTIME, UnitsOf(pv.ft));
    case PT_ERROR: return ErrorValue(pv.err);
    case PT_R4: return RealValue(PT_R4, pv.flt);
    case PT_DOUBLE: return RealValue(PT_DOUBLE, pv.dbl);
    case PT_APPTIME: return RealValue(PT_APPTIME, pv.at);
    case PT_STRING8: return Text8Value(pv.lpszA != nullptr ? pv.lpszA : "");
    case PT_UNICODE: return TextValue(pv.lpszW != nullptr ? pv.lpszW : u"");
    case PT_BINARY:
        return BinaryValue(pv.bin.lpb != nullptr ? Bytes(reinterpret_cast<const char*>(pv.bin.lpb), pv.bin.cb) : Bytes());
    default: return ErrorValue(MAPI_E_NOT_FOUND);
    }
}

int CompareValues(const Value& a, const Value& b)
{
    switch (a.type) {
    case PT_UNICODE:
        if (Vorsk::WNoCase::IsEqual(a.text, b.text))
            return 0;
        return Vorsk::WNoCase()(a.text, b.text) ? -1 : 1;
    case PT_STRING8:
        if (Vorsk::NoCase::IsEqual(a.bytes, b.bytes))
            return 0;
        return Vorsk::NoCase()(a.bytes, b.bytes) ? -1 : 1;
    case PT_BINARY: return a.bytes < b.bytes ? -1 : (a.bytes == b.bytes ? 0 : 1);
    case PT_R4:
    case PT_DOUBLE:
    case PT_APPTIME: return a.real < b.real ? -1 : (a.real == b.real ? 0 : 1);
    default: return a.integer < b.integer ? -1 : (a.integer == b.integer ? 0 : 1);
    }
}

bool MeetsRestriction(const SRestriction& restriction, const std::function<Value(std::uint32_t)>& column)
{
    switch (restriction.rt) {
    case RES_AND:
        for (std::uint32_t index = 0; index < restriction.res.resAnd.cRes; ++index)
            if (!MeetsRestriction(restriction.res.resAnd.lpRes[index], column))
                return false;
        return true;
    case RES_OR:
        for (std::uint32_t index = 0; index < restriction.res.resOr.cRes; ++index)
            if (MeetsRestriction(restriction.res.resOr.lpRes[index], column))
                return true;
        return false;
    case RES_NOT:
        return restriction.res.resNot.lpRes != nullptr && !MeetsRestriction(*restriction.res.resNot.lpRes, column);
    case RES_EXIST:
        return column(restriction.res.resExist.ulPropTag).type != PT_ERROR;
    case RES_BITMASK: {
        const SBitMaskRestriction& bits = restriction.res.resBitMask;
        const Value value = column(bits.ulPropTag);
        if (value.type == PT_ERROR)
            return false;
        const bool set = (static_cast<std::uint64_t>(value.integer) & bits.ulMask) != 0;
        return bits.relBMR == BMR_NEZ ? set : !set;
    }
    case RES_PROPERTY: {
        const SPropertyRestriction& property = restriction.res.resProperty;
        if (property.lpProp == nullptr)
            return false;
        Value wanted = ValueFrom(*property.lpProp);
        const Value value = column(property.ulPropTag);
        if (value.type == PT_ERROR || wanted.type == PT_ERROR)
            return false;
        if (value.type != wanted.type) {
            // The two forms of a text compare as Unicode.
            if (value.type == PT_UNICODE && wanted.type == PT_STRING8)
                wanted = TextValue(WideFrom1252(wanted.bytes));
            else
                return false;
        }
        const int order = CompareValues(value, wanted);
        switch (property.relop) {
        case RELOP_LT: return order < 0;
        case RELOP_LE: return order <= 0;
        case RELOP_GT: return order > 0;
        case RELOP_GE: return order >= 0;
        case RELOP_EQ: return order == 0;
        case RELOP_NE: return order != 0;
        default: return false;
        }
    }
    default:
        return false;
    }
}

} // namespace Platform::MailModel
