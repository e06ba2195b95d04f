#pragma once
// Published properties: the run-time descriptors by which objects are
// stored (PavexPersistentFilers.h), settings sections read and written
// (PavexBaseConfig.h) and properties set from text.
//
// Each class lists the properties it declares, in declaration order, when it
// defines its class reference; the full list of a class is its ancestors'
// properties first (GetPropList):
//
//   PAVEX_DEFINE_CLASS_PROPERTIES(TConsoleConfigSection,
//       Pavex::Published::Bool<&TConsoleConfigSection::GetBoolean, &TConsoleConfigSection::SetBoolean>(
//           "AlwaysOnTop", Pavex::PropOptions().Default(0).Index(0)),
//       Pavex::Published::Integer<&C::GetInteger, &C::SetInteger>("ConsoleMaxLines",
//           Pavex::PropOptions().Default(500).Index(1)))
//
// Getters and setters are member functions of the class or an ancestor,
// with or without the property's index as first argument: `T Get() const`
// or `T Get(std::int32_t index) const`, `void Set(T)` or
// `void Set(std::int32_t index, T)`; a property without setter (nullptr) is
// read-only and never stored. Value types by kind: Bool bool, Integer
// std::int32_t, Float double (DateTime: a float marked as a date-time),
// String std::string, Enumeration any enum or
// integer (its ordinal), Set std::uint32_t (bit i: member i), Class a
// pointer to a TObject-derived class, Binary std::string of bytes.
//
// A property is written when its stored flag (or stored function) answers
// true and its value is not its default: an ordinal with a declared default
// equal to it, an empty text or binary, a float 0, a null object.

#include <Pavex/PavexObject.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace Pavex {

enum class TTypeKind : std::uint8_t { tkBool, tkInteger, tkFloat, tkString, tkEnumeration, tkSet, tkClass, tkBinary };

// The members of an enumeration (also the element type of a set), by ordinal.
struct TEnumInfo {
    const char* TypeName;
    const char* const* Names;
    std::int32_t Count;

    // The ordinal of a name (case-insensitive), or -1.
    PAVEX_EXPORT std::int32_t ValueOf(const std::string& name) const;
    std::string NameOf(std::int32_t ordinal) const
    {
        return ordinal >= 0 && ordinal < Count ? std::string(Names[ordinal]) : std::to_string(ordinal);
    }
};

// The index of a property declared without one.
inline constexpr std::int32_t NO_PROPERTY_INDEX = std::numeric_limits<std::int32_t>::min();

// The options of a property, chained: PropOptions().Default(500).Index(1).
struct TPropOptions {
    std::optional<std::int64_t> DefaultValue;  // ordinals only; none: "nodefault"
    std::int32_t IndexValue = NO_PROPERTY_INDEX;
    bool StoredValue = true;
    bool (*StoredFunctionValue)(const TObject*) = nullptr;  // replaces StoredValue when set

    TPropOptions Default(std::int64_t value) const
    {
        TPropOptions options = *this;
        options.DefaultValue = value;
        return options;
    }
    TPropOptions Index(std::int32_t index) const
    {
        TPropOptions options = *this;
        options.IndexValue = index;
        return options;
    }
    TPropOptions Stored(bool stored) const
    {
        TPropOptions options = *this;
        options.StoredValue = stored;
        return options;
    }
    TPropOptions StoredBy(bool (*function)(const TObject*)) const
    {
        TPropOptions options = *this;
        options.StoredFunctionValue = function;
        return options;
    }
};

inline TPropOptions PropOptions()
{
    return TPropOptions();
}

struct TPropInfo {
    const char* Name = nullptr;
    TTypeKind Kind = TTypeKind::tkInteger;
    std::int32_t Index = NO_PROPERTY_INDEX;
    bool HasDefault = false;
    std::int64_t Default = 0;
    bool StoredFlag = true;
    bool (*StoredFunction)(const TObject*) = nullptr;
    const TEnumInfo* EnumInfo = nullptr;  // enumerations and sets
    const TClass* PropClass = nullptr;    // class properties
    bool IsDateTime = false;              // a float holding a date-time (PavexDateTimeFormat.h)

    std::int64_t (*GetOrd)(const TObject*, const TPropInfo&) = nullptr;
    void (*SetOrd)(TObject*, const TPropInfo&, std::int64_t) = nullptr;
    double (*GetFloat)(const TObject*, const TPropInfo&) = nullptr;
    void (*SetFloat)(TObject*, const TPropInfo&, double) = nullptr;
    std::string (*GetStr)(const TObject*, const TPropInfo&) = nullptr;
    void (*SetStr)(TObject*, const TPropInfo&, const std::string&) = nullptr;
    TObject* (*GetObj)(const TObject*, const TPropInfo&) = nullptr;
    void (*SetObj)(TObject*, const TPropInfo&, TObject*) = nullptr;

    bool IsOrdinal() const noexcept
    {
        return Kind == TTypeKind::tkBool || Kind == TTypeKind::tkInteger || Kind == TTypeKind::tkEnumeration ||
               Kind == TTypeKind::tkSet;
    }
    bool IsReadOnly() const noexcept { return !SetOrd && !SetFloat && !SetStr && !SetObj; }
    PAVEX_EXPORT bool IsStored(const TObject* object) const;
    // Whether the object's value is the property's default (see above).
    PAVEX_EXPORT bool IsDefaultValue(const TObject* object) const;
};

// The published properties of a class, ancestors first.
PAVEX_EXPORT std::vector<const TPropInfo*> GetPropList(const TClass* aClass);
// The property of that name (case-insensitive), or null.
PAVEX_EXPORT const TPropInfo* GetPropInfo(const TClass* aClass, const std::string& name);

// Typed access by descriptor.
PAVEX_EXPORT std::int64_t GetOrdProp(const TObject* object, const TPropInfo& info);
PAVEX_EXPORT void SetOrdProp(TObject* object, const TPropInfo& info, std::int64_t value);
PAVEX_EXPORT double GetFloatProp(const TObject* object, const TPropInfo& info);
PAVEX_EXPORT void SetFloatProp(TObject* object, const TPropInfo& info, double value);
PAVEX_EXPORT std::string GetStrProp(const TObject* object, const TPropInfo& info);
PAVEX_EXPORT void SetStrProp(TObject* object, const TPropInfo& info, const std::string& value);
PAVEX_EXPORT TObject* GetObjectProp(const TObject* object, const TPropInfo& info);
PAVEX_EXPORT void SetObjectProp(TObject* object, const TPropInfo& info, TObject* value);

namespace Detail {

template <class F>
struct MemberFunction;
template <class C, class R, class... A>
struct MemberFunction<R (C::*)(A...) const> {
    using Class = C;
    using Result = R;
    static constexpr bool Indexed = sizeof...(A) == 1;
};
template <class C, class R, class... A>
struct MemberFunction<R (C::*)(A...)> {
    using Class = C;
    using Result = R;
    static constexpr bool Indexed = sizeof...(A) == 2;
};
template <class C, class R, class... A>
struct MemberFunction<R (C::*)(A...) const noexcept> : MemberFunction<R (C::*)(A...) const> {};
template <class C, class R, class... A>
struct MemberFunction<R (C::*)(A...) noexcept> : MemberFunction<R (C::*)(A...)> {};

template <auto Getter>
decltype(auto) CallGetter(const TObject* object, const TPropInfo& info)
{
    using Traits = MemberFunction<decltype(Getter)>;
    const auto* self = static_cast<const typename Traits::Class*>(object);
    if constexpr (Traits::Indexed)
        return (self->*Getter)(info.Index);
    else
        return (self->*Getter)();
}

template <auto Setter, class V>
void CallSetter(TObject* object, const TPropInfo& info, V&& value)
{
    using Traits = MemberFunction<decltype(Setter)>;
    auto* self = static_cast<typename Traits::Class*>(object);
    if constexpr (Traits::Indexed)
        (self->*Setter)(info.Index, std::forward<V>(value));
    else
        (self->*Setter)(std::forward<V>(value));
}

template <auto Setter>
constexpr bool HasSetter = !std::is_same_v<decltype(Setter), std::nullptr_t>;

inline TPropInfo Base(const char* name, TTypeKind kind, const TPropOptions& options)
{
    TPropInfo info;
    info.Name = name;
    info.Kind = kind;
    info.Index = options.IndexValue;
    info.HasDefault = options.DefaultValue.has_value();
    info.Default = options.DefaultValue.value_or(0);
    info.StoredFlag = options.StoredValue;
    info.StoredFunction = options.StoredFunctionValue;
    return info;
}

template <auto Getter, auto Setter>
TPropInfo Ordinal(const char* name, TTypeKind kind, const TPropOptions& options)
{
    TPropInfo info = Base(name, kind, options);
    info.GetOrd = [](const TObject* o, const TPropInfo& p) -> std::int64_t {
        return static_cast<std::int64_t>(CallGetter<Getter>(o, p));
    };
    if constexpr (HasSetter<Setter>) {
        info.SetOrd = [](TObject* o, const TPropInfo& p, std::int64_t v) {
            using Value = typename MemberFunction<decltype(Getter)>::Result;
            if constexpr (std::is_same_v<std::remove_cvref_t<Value>, bool>)
                CallSetter<Setter>(o, p, v != 0);
            else
                CallSetter<Setter>(o, p, static_cast<std::remove_cvref_t<Value>>(v));
        };
    }
    return info;
}

} // namespace Detail

namespace Published {

template <auto Getter, auto Setter = nullptr>
TPropInfo Bool(const char* name, const TPropOptions& options = {})
{
    return Detail::Ordinal<Getter, Setter>(name, TTypeKind::tkBool, options);
}

template <auto Getter, auto Setter = nullptr>
TPropInfo Integer(const char* name, const TPropOptions& options = {})
{
    return Detail::Ordinal<Getter, Setter>(name, TTypeKind::tkInteger, options);
}

template <auto Getter, auto Setter = nullptr>
TPropInfo Enumeration(const char* name, const TEnumInfo* enumInfo, const TPropOptions& options = {})
{
    TPropInfo info = Detail::Ordinal<Getter, Setter>(name, TTypeKind::tkEnumeration, options);
    info.EnumInfo = enumInfo;
    return info;
}

template <auto Getter, auto Setter = nullptr>
TPropInfo Set(const char* name, const TEnumInfo* elementInfo, const TPropOptions& options = {})
{
    TPropInfo info = Detail::Ordinal<Getter, Setter>(name, TTypeKind::tkSet, options);
    info.EnumInfo = elementInfo;
    return info;
}

template <auto Getter, auto Setter = nullptr>
TPropInfo Float(const char* name, const TPropOptions& options = {})
{
    TPropInfo info = Detail::Base(name, TTypeKind::tkFloat, options);
    info.GetFloat = [](const TObject* o, const TPropInfo& p) -> double {
        return static_cast<double>(Detail::CallGetter<Getter>(o, p));
    };
    if constexpr (Detail::HasSetter<Setter>)
        info.SetFloat = [](TObject* o, const TPropInfo& p, double v) { Detail::CallSetter<Setter>(o, p, v); };
    return info;
}

// A float property whose value is a date-time (an automation date).
template <auto Getter, auto Setter = nullptr>
TPropInfo DateTime(const char* name, const TPropOptions& options = {})
{
    TPropInfo info = Float<Getter, Setter>(name, options);
    info.IsDateTime = true;
    return info;
}

template <auto Getter, auto Setter = nullptr>
TPropInfo String(const char* name, const TPropOptions& options = {})
{
    TPropInfo info = Detail::Base(name, TTypeKind::tkString, options);
    info.GetStr = [](const TObject* o, const TPropInfo& p) -> std::string {
        return std::string(Detail::CallGetter<Getter>(o, p));
    };
    if constexpr (Detail::HasSetter<Setter>)
        info.SetStr = [](TObject* o, const TPropInfo& p, const std::string& v) { Detail::CallSetter<Setter>(o, p, v); };
    return info;
}

template <auto Getter, auto Setter = nullptr>
TPropInfo Binary(const char* name, const TPropOptions& options = {})
{
    TPropInfo info = String<Getter, Setter>(name, options);
    info.Kind = TTypeKind::tkBinary;
    return info;
}

template <auto Getter, auto Setter = nullptr>
TPropInfo Class(const char* name, const TClass* propClass, const TPropOptions& options = {})
{
    TPropInfo info = Detail::Base(name, TTypeKind::tkClass, options);
    info.PropClass = propClass;
    info.GetObj = [](const TObject* o, const TPropInfo& p) -> TObject* {
        return const_cast<TObject*>(static_cast<const TObject*>(Detail::CallGetter<Getter>(o, p)));
    };
    if constexpr (Detail::HasSetter<Setter>) {
        info.SetObj = [](TObject* o, const TPropInfo& p, TObject* v) {
            using Value = std::remove_cvref_t<typename Detail::MemberFunction<decltype(Getter)>::Result>;
            Detail::CallSetter<Setter>(o, p, dynamic_cast<Value>(v));
        };
    }
    return info;
}

} // namespace Published

} // namespace Pavex

#define PAVEX_DEFINE_CLASS_PROPERTIES(Name, ...)                                                                       \
    const ::Pavex::TClass* Name::StaticClass()                                                                         \
    {                                                                                                                  \
        static const ::Pavex::TPropInfo s_Properties[] = {__VA_ARGS__};                                               \
        static const ::Pavex::TClass s_Class(#Name, Name::Inherited::StaticClass(),                                    \
                                             ::Pavex::Detail::CreatorOf<Name>(),                                       \
                                             ::Pavex::Detail::OwnedCreatorOf<Name>(), s_Properties,                    \
                                             sizeof(s_Properties) / sizeof(s_Properties[0]));                          \
        return &s_Class;                                                                                               \
    }                                                                                                                  \
    const ::Pavex::TClass* Name::ClassType() const { return StaticClass(); }
