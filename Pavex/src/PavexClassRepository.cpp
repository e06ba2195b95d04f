/*
 * Finds classes by name through one shared repository, backed by the registry of persistent
 * classes. A lookup tries the repository's own classes, then its aliases, then the persistent
 * registry. RegisterClass sends descendants of TPersistent to that registry and keeps the others
 * itself, and the free functions at the end forward to the shared instance.
 */
#include <Pavex/PavexSingletonHolder.h>

#include <Pavex/PavexClassRepository.h>
#include <Pavex/PavexClasses.h>
#include <Pavex/PavexMiscStrings.h>

namespace Pavex {

namespace {

Detail::SingletonHolder<TClassRepository>& RepositoryHolder()
{
    // Being local, the holder is created on first use, so static initialisers elsewhere can
    // register classes whatever order they run in.
    static Detail::SingletonHolder<TClassRepository> holder;
    return holder;
}

} // namespace

bool TClassRepository::Less::operator()(const std::string& a, const std::string& b) const
{
    // Names that CompareText treats as equal share one entry in a map ordered by this.
    return CompareText(a, b) < 0;
}

TClassRepository& TClassRepository::Instance()
{
    return RepositoryHolder().Get();
}

TClassRepository::~TClassRepository() = default;

void TClassRepository::Free()
{
    RepositoryHolder().CheckDestroy();
}

const TClass* TClassRepository::Lookup(const std::string& className) const
{
    PAVEX_PRE(!className.empty(), "AClassName <> EmptyStr");
    if (const auto found = m_Classes.find(className); found != m_Classes.end())
        return found->second;
    if (const auto found = m_Aliases.find(className); found != m_Aliases.end())
        return found->second;
    return nullptr;
}

// Returns what the persistent registry gives when the repository has no match, whereas FindClass
// requires a result through its postcondition.
const TClass* TClassRepository::GetClass(const std::string& className) const
{
    if (const TClass* found = Lookup(className))
        return found;
    return GetPersistentClass(className);
}

const TClass* TClassRepository::FindClass(const std::string& className) const
{
    const TClass* found = Lookup(className);
    if (found == nullptr)
        found = FindPersistentClass(className);
    PAVEX_POST(found != nullptr, "Assigned(Result)");
    return found;
}

// The test goes by name, not by pointer: another class already known under the same name counts as
// registered.
bool TClassRepository::IsRegistered(const TClass* aClass) const
{
    PAVEX_PRE(aClass != nullptr, "Assigned(AClass)");
    if (m_Classes.find(aClass->ClassName()) != m_Classes.end())
        return true;
    return GetClass(aClass->ClassName()) != nullptr;
}

void TClassRepository::RegisterClass(const TClass* aClass)
{
    PAVEX_PRE(aClass != nullptr, "Assigned(AClass)");
    // The first class under a name stays; registering the name again changes nothing.
    if (!IsRegistered(aClass)) {
        if (aClass->InheritsFrom(TPersistent::StaticClass()))
            RegisterPersistentClass(aClass);
        else
            m_Classes.emplace(aClass->ClassName(), aClass);
    }
    PAVEX_POST(IsRegistered(aClass), "IsRegistered(AClass)");
}

void TClassRepository::RegisterClasses(std::initializer_list<const TClass*> classes)
{
    for (const TClass* aClass : classes)
        RegisterClass(aClass);
}

TClassRepository& ClassRepository()
{
    TClassRepository& repository = TClassRepository::Instance();
    return repository;
}

void RegisterClass(const TClass* aClass)
{
    ClassRepository().RegisterClass(aClass);
}

void RegisterClasses(std::initializer_list<const TClass*> classes)
{
    ClassRepository().RegisterClasses(classes);
}

const TClass* FindClass(const std::string& className)
{
    return ClassRepository().FindClass(className);
}

} // namespace Pavex
