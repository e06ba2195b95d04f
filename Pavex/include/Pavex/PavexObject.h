#pragma once
// The root object class of the component library and its class references.
//
// Objects that the library keeps in lists, stores by class name or creates
// again from a class (filters, persistent items, rows of the views) derive
// from TObject. Each such class names itself and its parent with
// PAVEX_DECLARE_CLASS in its body and PAVEX_DEFINE_CLASS in one source:
//
//   class TAndFilter : public TCompositeFilter {
//       PAVEX_DECLARE_CLASS(TAndFilter, TCompositeFilter)
//   public: ...
//   };
//   PAVEX_DEFINE_CLASS(TAndFilter)              (in the source, inside the namespace)
//
// which gives the class a TClass: its name, its parent's TClass and, when
// the class is concrete, its "virtual constructors" (a new instance with no
// arguments, or with an owner object when the class has a constructor taking
// one). A class with published properties lists them with
// PAVEX_DEFINE_CLASS_PROPERTIES (PavexProperties.h).
//
// TClass objects live as long as the program: their addresses identify
// classes, as the platform's class references did.

#include <Pavex/PavexExport.h>

#include <cstddef>
#include <string>
#include <type_traits>

namespace Pavex {

class TObject;
struct TPropInfo;

// A class reference.
class PAVEX_EXPORT TClass {
public:
    using Creator = TObject* (*)();
    using OwnedCreator = TObject* (*)(TObject* owner);

    TClass(const char* name, const TClass* parent, Creator creator, OwnedCreator ownedCreator,
           const TPropInfo* properties = nullptr, std::size_t propertyCount = 0) noexcept
        : m_Name(name), m_Parent(parent), m_Creator(creator), m_OwnedCreator(ownedCreator),
          m_Properties(properties), m_PropertyCount(propertyCount)
    {
    }
    TClass(const TClass&) = delete;
    TClass& operator=(const TClass&) = delete;

    const char* ClassName() const noexcept { return m_Name; }
    const TClass* ClassParent() const noexcept { return m_Parent; }
    // True for this class and every class derived from `ancestor`.
    bool InheritsFrom(const TClass* ancestor) const noexcept;

    // Whether instances can be made with no arguments, or with an owner.
    bool CanCreate() const noexcept { return m_Creator != nullptr; }
    bool CanCreateOwned() const noexcept { return m_OwnedCreator != nullptr; }
    // A new instance (null when the class cannot be made so).
    TObject* Create() const { return m_Creator != nullptr ? m_Creator() : nullptr; }
    TObject* Create(TObject* owner) const { return m_OwnedCreator != nullptr ? m_OwnedCreator(owner) : nullptr; }

    // The published properties the class itself declares (not its parent's).
    const TPropInfo* DeclaredProperties() const noexcept { return m_Properties; }
    std::size_t DeclaredPropertyCount() const noexcept { return m_PropertyCount; }

private:
    const char* m_Name;
    const TClass* m_Parent;
    Creator m_Creator;
    OwnedCreator m_OwnedCreator;
    const TPropInfo* m_Properties;
    std::size_t m_PropertyCount;
};

class PAVEX_EXPORT TObject {
public:
    TObject() = default;
    TObject(const TObject&) = default;
    TObject& operator=(const TObject&) = default;
    virtual ~TObject();

    static const TClass* StaticClass();
    virtual const TClass* ClassType() const;

    std::string ClassName() const { return ClassType()->ClassName(); }
    bool InheritsFrom(const TClass* ancestor) const noexcept { return ClassType()->InheritsFrom(ancestor); }
};

// True when `object` is assigned and an instance of T or of a class derived
// from T (the platform's "is").
template <class T>
bool Is(const TObject* object) noexcept
{
    return object != nullptr && object->InheritsFrom(T::StaticClass());
}

namespace Detail {

template <class T>
TObject* CreateInstance()
{
    return new T();
}

template <class T>
TObject* CreateOwnedInstance(TObject* owner)
{
    return new T(owner);
}

template <class T>
constexpr TClass::Creator CreatorOf()
{
    if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>)
        return &CreateInstance<T>;
    else
        return nullptr;
}

// A class whose constructor takes its owner (any TObject-derived pointer it
// accepts from a TObject*) is made with the owner cast to that type by the
// class's own OwnerType.
template <class T>
constexpr TClass::OwnedCreator OwnedCreatorOf()
{
    if constexpr (requires { typename T::OwnerType; }) {
        if constexpr (!std::is_abstract_v<T> && std::is_constructible_v<T, typename T::OwnerType*>)
            return [](TObject* owner) -> TObject* { return new T(dynamic_cast<typename T::OwnerType*>(owner)); };
        else
            return nullptr;
    } else {
        return nullptr;
    }
}

} // namespace Detail

} // namespace Pavex

#define PAVEX_DECLARE_CLASS(Name, Parent)                                                                              \
public:                                                                                                                \
    using Inherited = Parent;                                                                                          \
    static const ::Pavex::TClass* StaticClass();                                                                       \
    const ::Pavex::TClass* ClassType() const override;                                                                 \
                                                                                                                       \
private:

#define PAVEX_DEFINE_CLASS(Name)                                                                                       \
    const ::Pavex::TClass* Name::StaticClass()                                                                         \
    {                                                                                                                  \
        static const ::Pavex::TClass s_Class(#Name, Name::Inherited::StaticClass(),                                    \
                                             ::Pavex::Detail::CreatorOf<Name>(),                                       \
                                             ::Pavex::Detail::OwnedCreatorOf<Name>());                                 \
        return &s_Class;                                                                                               \
    }                                                                                                                  \
    const ::Pavex::TClass* Name::ClassType() const { return StaticClass(); }
