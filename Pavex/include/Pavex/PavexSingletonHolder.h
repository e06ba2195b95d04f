#pragma once
// The lifetime of the library's singletons: made on first use by their
// accessor, freed when the library is unloaded or the program ends (static
// destruction runs in the reverse order of the singletons' creation), and
// never destroyed otherwise: a direct Free fails "Class is a Singleton. Do
// not destroy directly.".

#include <Pavex/PavexContracts.h>

#include <mutex>

namespace Pavex::Detail {

inline constexpr const char* SINGLETON_TEXT = "Class is a Singleton. Do not destroy directly.";

template <class T>
class SingletonHolder {
public:
    SingletonHolder() = default;
    SingletonHolder(const SingletonHolder&) = delete;
    SingletonHolder& operator=(const SingletonHolder&) = delete;
    ~SingletonHolder()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Finalizing = true;
        delete m_Instance;
        m_Instance = nullptr;
    }

    T& Get()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (m_Instance == nullptr)
            m_Instance = new T();
        return *m_Instance;
    }
    bool Exists()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        return m_Instance != nullptr;
    }
    // A direct destruction: refused unless the holder itself is finalising.
    void CheckDestroy() const { PAVEX_SINGLETON_CHECK(m_Finalizing, SINGLETON_TEXT); }

private:
    std::mutex m_Lock;
    T* m_Instance = nullptr;
    bool m_Finalizing = false;
};

} // namespace Pavex::Detail
