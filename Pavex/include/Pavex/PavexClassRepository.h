#pragma once
// The process-wide registry of classes by name, so that objects stored by
// class name (filters, items of persistent lists) can be made again.
//
// Classes derived from TPersistent are registered in the persistent class
// registry of PavexClasses.h; any other class is kept in the repository's
// own case-insensitive name list. Lookups consult the repository's lists
// (its classes, then its aliases, which nothing adds to) and then the
// persistent registry. Registration is meant for start-up; callers that
// register from several threads serialise themselves.

#include <Pavex/PavexObject.h>

#include <initializer_list>
#include <map>
#include <string>

namespace Pavex {

namespace Detail {
template <class T>
class SingletonHolder;
}

class PAVEX_EXPORT TClassRepository {
public:
    // The singleton, made on first use.
    static TClassRepository& Instance();

    // Precondition: the name is not empty. Null for an unknown name.
    const TClass* GetClass(const std::string& className) const;
    // Raises EClassNotFound for an unknown name.
    const TClass* FindClass(const std::string& className) const;
    bool IsRegistered(const TClass* aClass) const;
    // Registering twice keeps one entry.
    void RegisterClass(const TClass* aClass);
    void RegisterClasses(std::initializer_list<const TClass*> classes);

    // Destroying the singleton otherwise than at the end of the program is
    // refused: "Class is a Singleton. Do not destroy directly.".
    void Free();

private:
    template <class>
    friend class Detail::SingletonHolder;
    TClassRepository() = default;
    ~TClassRepository();
    TClassRepository(const TClassRepository&) = delete;
    TClassRepository& operator=(const TClassRepository&) = delete;

    const TClass* Lookup(const std::string& className) const;

    struct Less {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::map<std::string, const TClass*, Less> m_Classes;
    std::map<std::string, const TClass*, Less> m_Aliases;
};

// The singleton (postcondition: assigned).
PAVEX_EXPORT TClassRepository& ClassRepository();
// Shortcuts on the singleton.
PAVEX_EXPORT void RegisterClass(const TClass* aClass);
PAVEX_EXPORT void RegisterClasses(std::initializer_list<const TClass*> classes);
PAVEX_EXPORT const TClass* FindClass(const std::string& className);

} // namespace Pavex
