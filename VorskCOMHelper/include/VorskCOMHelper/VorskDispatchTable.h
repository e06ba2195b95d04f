#pragma once
// Late binding without a type library: a static table of an interface's
// members, from which IDispatch is answered.
//
// Each member has a name, a dispatch identifier, a kind (method, property
// get, put or put by reference), its parameter types and the type of its
// result, and an invoker deduced from the member function pointer:
//
//     static const DispatchTable& Table()
//     {
//         static const DispatchTable table{
//             DispatchMethod<&IThing::Add>(u"Add", 1),
//             DispatchGet<&IThing::get_Name>(u"Name", 2),
//             DispatchPut<&IThing::put_Name>(u"Name", 2),
//             DispatchGet<&IThing::get_Visible>(u"Visible", 3).Returns(Platform::VT_BOOL),
//         };
//         return table;
//     }
//
// Parameter types come from the C++ types: std::int32_t VT_I4,
// std::uint32_t VT_UI4, std::int16_t VT_I2, std::uint16_t VT_UI2,
// std::uint8_t VT_UI1, std::int64_t VT_I8, double VT_R8, float VT_R4, BSTR
// VT_BSTR, VARIANT (taken as given), IDispatch* VT_DISPATCH, IUnknown*
// VT_UNKNOWN. A last parameter that points to one of these is the result;
// results may also be SAFEARRAY* (VT_ARRAY | VT_VARIANT) and a pointer to
// an interface derived from IDispatch (VT_DISPATCH).
// VARIANT_BOOL and DATE share C++ types with VT_I2 and VT_R8: Param and
// Returns name them.
//
// Invoke: names match without regard to letter case; the argument count
// is checked (DISP_E_BADPARAMCOUNT, DISP_E_PARAMNOTOPTIONAL); every
// argument is converted with VariantChangeType (DISP_E_TYPEMISMATCH, or
// DISP_E_OVERFLOW, with the argument's index); a put needs the named
// argument DISPID_PROPERTYPUT; an unknown identifier or kind answers
// DISP_E_MEMBERNOTFOUND. A method that fails answers DISP_E_EXCEPTION with
// EXCEPINFO holding its code and the source and description of the
// thread's error information (or the code's text), as scripts expect. The
// invoker runs in the method guard: no exception crosses it.

#include <VorskCOMHelper/VorskCOMObject.h>

#include <VorskCore/VorskVariant.h>

#include <Platform/ComInterfaces.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace VorskCOM {

enum class MemberKind : std::uint32_t {
    METHOD = Platform::INVOKE_FUNC,
    GET = Platform::INVOKE_PROPERTYGET,
    PUT = Platform::INVOKE_PROPERTYPUT,
    PUTREF = Platform::INVOKE_PROPERTYPUTREF,
};

// Calls the member on `face` (the interface pointer) with `arguments`
// (converted to the parameter types, in parameter order) and `result` (an
// empty VARIANT whose value the member fills).
using MemberInvoker = Platform::HRESULT (*)(void* face, Platform::VARIANT* arguments, Platform::VARIANT* result);

struct DispatchMember {
    std::u16string name;
    Platform::DISPID id = 0;
    MemberKind kind = MemberKind::METHOD;
    std::vector<Platform::VARTYPE> parameters; // VT_VARIANT: taken as given
    Platform::VARTYPE result = Platform::VT_EMPTY;
    std::uint32_t optional = 0;           // trailing parameters that may be left out
    std::vector<Vorsk::Variant> defaults; // for the trailing parameters, last ones last
    MemberInvoker invoke = nullptr;

    // The type of parameter `index` (VT_BOOL, VT_DATE...).
    DispatchMember& Param(std::size_t index, Platform::VARTYPE type)
    {
        parameters.at(index) = type;
        return *this;
    }
    DispatchMember& Returns(Platform::VARTYPE type)
    {
        result = type;
        return *this;
    }
    // The last `count` parameters may be left out: a VARIANT parameter then
    // receives VT_ERROR with DISP_E_PARAMNOTFOUND, a typed one the matching
    // value of `values` (aligned on the last parameter) or its empty value.
    DispatchMember& Optional(std::uint32_t count, std::vector<Vorsk::Variant> values = {})
    {
        optional = count;
        defaults = std::move(values);
        return *this;
    }
};

namespace DispatchDetail {

// C++ parameter types and their VARIANT slots.
template <class T>
struct ComType;

#define VORSK_COM_TYPE(Type, VarType, Field)                                         \
    template <>                                                                      \
    struct ComType<Type> {                                                           \
        static constexpr Platform::VARTYPE vt = Platform::VarType;                   \
        static Type From(Platform::VARIANT& slot) { return slot.Field; }             \
        static Type* Out(Platform::VARIANT& slot) { return &slot.Field; }            \
    }
VORSK_COM_TYPE(std::int32_t, VT_I4, lVal);
VORSK_COM_TYPE(std::uint32_t, VT_UI4, ulVal);
VORSK_COM_TYPE(std::int16_t, VT_I2, iVal);
VORSK_COM_TYPE(std::uint16_t, VT_UI2, uiVal);
VORSK_COM_TYPE(std::uint8_t, VT_UI1, bVal);
VORSK_COM_TYPE(std::int64_t, VT_I8, llVal);
VORSK_COM_TYPE(double, VT_R8, dblVal);
VORSK_COM_TYPE(float, VT_R4, fltVal);
VORSK_COM_TYPE(Platform::BSTR, VT_BSTR, bstrVal);
VORSK_COM_TYPE(Platform::IDispatch*, VT_DISPATCH, pdispVal);
VORSK_COM_TYPE(Platform::IUnknown*, VT_UNKNOWN, punkVal);
#undef VORSK_COM_TYPE

template <>
struct ComType<Platform::VARIANT> {
    static constexpr Platform::VARTYPE vt = Platform::VT_VARIANT;
    static Platform::VARIANT From(Platform::VARIANT& slot) { return slot; }
    static Platform::VARIANT* Out(Platform::VARIANT& slot) { return &slot; }
};

// An array of VARIANTs, the one array shape scripts read.
template <>
struct ComType<Platform::SAFEARRAY*> {
    static constexpr Platform::VARTYPE vt = Platform::VT_ARRAY | Platform::VT_VARIANT;
    static Platform::SAFEARRAY* From(Platform::VARIANT& slot) { return slot.parray; }
    static Platform::SAFEARRAY** Out(Platform::VARIANT& slot) { return &slot.parray; }
};

// A dual interface of the library's own, as a result only: the method
// fills a pointer of its own type, stored as the IDispatch it derives from.
template <class I>
    requires(std::is_base_of_v<Platform::IDispatch, I> && !std::is_same_v<I, Platform::IDispatch>)
struct ComType<I*> {
    static constexpr Platform::VARTYPE vt = Platform::VT_DISPATCH;
    static void Store(Platform::VARIANT& slot, I* value) { slot.pdispVal = value; }
};

// Results whose C++ type is not the slot's: filled through a local.
template <class T>
concept StoredResult = requires(Platform::VARIANT& slot, T value) { ComType<T>::Store(slot, value); };

template <class T, class = void>
struct IsComType : std::false_type {};
template <class T>
struct IsComType<T, std::void_t<decltype(ComType<T>::vt)>> : std::true_type {};

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<T*> : std::bool_constant<IsComType<T>::value && !IsComType<T*>::value> {};

template <class Signature>
struct MemberTraits;

template <class I, class... Args>
struct MemberTraits<Platform::HRESULT (I::*)(Args...)> {
    using Interface = I;
    using Arguments = std::tuple<Args...>;
    static constexpr std::size_t COUNT = sizeof...(Args);
    static constexpr bool HAS_RESULT = COUNT > 0 && IsResult<std::tuple_element_t<(COUNT > 0 ? COUNT - 1 : 0),
                                                                                 std::tuple<Args..., void>>>::value;
    static constexpr std::size_t INPUTS = HAS_RESULT ? COUNT - 1 : COUNT;
};

template <auto Method>
struct Invoker {
    using Traits = MemberTraits<decltype(Method)>;
    using Interface = typename Traits::Interface;
    template <std::size_t I>
    using Arg = std::tuple_element_t<I, typename Traits::Arguments>;

    static Platform::HRESULT Call(void* face, Platform::VARIANT* arguments, Platform::VARIANT* result)
    {
        return CallWith(static_cast<Interface*>(face), arguments, result, std::make_index_sequence<Traits::INPUTS>());
    }

    template <std::size_t... I>
    static Platform::HRESULT CallWith(Interface* face, [[maybe_unused]] Platform::VARIANT* arguments,
                                      [[maybe_unused]] Platform::VARIANT* result, std::index_sequence<I...>)
    {
        if constexpr (Traits::HAS_RESULT) {
            using Out = std::remove_pointer_t<Arg<Traits::COUNT - 1>>;
            if constexpr (StoredResult<Out>) {
                Out value{};
                const Platform::HRESULT called = (face->*Method)(ComType<Arg<I>>::From(arguments[I])..., &value);
                ComType<Out>::Store(*result, value);
                return called;
            } else {
                return (face->*Method)(ComType<Arg<I>>::From(arguments[I])..., ComType<Out>::Out(*result));
            }
        } else {
            return (face->*Method)(ComType<Arg<I>>::From(arguments[I])...);
        }
    }

    template <std::size_t... I>
    static std::vector<Platform::VARTYPE> Parameters(std::index_sequence<I...>)
    {
        return {ComType<Arg<I>>::vt...};
    }

    static Platform::VARTYPE Result()
    {
        if constexpr (Traits::HAS_RESULT)
            return ComType<std::remove_pointer_t<Arg<Traits::COUNT - 1>>>::vt;
        else
            return Platform::VT_EMPTY;
    }
};

template <auto Method>
DispatchMember MakeMember(const char16_t* name, Platform::DISPID id, MemberKind kind)
{
    using Member = Invoker<Method>;
    DispatchMember member;
    member.name = name;
    member.id = id;
    member.kind = kind;
    member.parameters = Member::Parameters(std::make_index_sequence<Member::Traits::INPUTS>());
    member.result = Member::Result();
    member.invoke = &Member::Call;
    return member;
}

} // namespace DispatchDetail

template <auto Method>
DispatchMember DispatchMethod(const char16_t* name, Platform::DISPID id)
{
    return DispatchDetail::MakeMember<Method>(name, id, MemberKind::METHOD);
}
template <auto Method>
DispatchMember DispatchGet(const char16_t* name, Platform::DISPID id)
{
    return DispatchDetail::MakeMember<Method>(name, id, MemberKind::GET);
}
template <auto Method>
DispatchMember DispatchPut(const char16_t* name, Platform::DISPID id)
{
    return DispatchDetail::MakeMember<Method>(name, id, MemberKind::PUT);
}
template <auto Method>
DispatchMember DispatchPutRef(const char16_t* name, Platform::DISPID id)
{
    return DispatchDetail::MakeMember<Method>(name, id, MemberKind::PUTREF);
}

namespace DispatchDetail {
class TableTypeInfo;
}

class DispatchTable {
public:
    DispatchTable(std::initializer_list<DispatchMember> members);
    // `first` (such as CollectionMembers) followed by `more`.
    DispatchTable(std::vector<DispatchMember> first, std::initializer_list<DispatchMember> more);
    ~DispatchTable();

    DispatchTable(const DispatchTable&) = delete;
    DispatchTable& operator=(const DispatchTable&) = delete;

    const std::vector<DispatchMember>& Members() const noexcept { return m_Members; }

    // IDispatch::GetIDsOfNames: the first name is the member; parameter
    // names are not known (DISPID_UNKNOWN and DISP_E_UNKNOWNNAME).
    Platform::HRESULT GetIDsOfNames(Platform::OLECHAR** names, std::uint32_t count, Platform::DISPID* ids) const noexcept;
    // IDispatch::Invoke on `face`, the interface the members belong to.
    Platform::HRESULT Invoke(void* face, Platform::DISPID id, std::uint16_t flags, Platform::DISPPARAMS* parameters,
                             Platform::VARIANT* result, Platform::EXCEPINFO* exception,
                             std::uint32_t* argumentError) const noexcept;
    // The table's type description, with a reference for the caller.
    Platform::HRESULT GetTypeInfo(Platform::ITypeInfo** typeInfo) const noexcept;

private:
    // The member of `id` that serves `flags`, or null.
    const DispatchMember* Find(Platform::DISPID id, std::uint16_t flags) const noexcept;

    std::vector<DispatchMember> m_Members;
    std::unique_ptr<DispatchDetail::TableTypeInfo> m_TypeInfo;
};

} // namespace VorskCOM
