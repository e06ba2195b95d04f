#pragma once
// Program-wide text variables for form texts: "About %APPNAME%" becomes
// "About " and the value of APPNAME.
//
// Names are case-insensitive. Expand replaces each "%NAME%" whose NAME is
// known; an unknown placeholder stays with its signs (its closing sign may
// open the next one), "%%" and a lone "%" stay as they are.
// TPavexComponentReader is the reader whose every text property passes
// through Expand.

#include <Pavex/PavexFiler.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Pavex {

namespace Detail {
template <class T>
class SingletonHolder;
}

class PAVEX_EXPORT TPavexComponentVars {
public:
    static TPavexComponentVars& Instance();

    void SetVar(const std::string& name, const std::string& value);
    bool GetVar(const std::string& name, std::string& value) const;
    std::string Expand(const std::string& text) const;

    // Refused: "Class is a Singleton. Do not destroy directly.".
    void Free();

private:
    template <class>
    friend class Detail::SingletonHolder;
    TPavexComponentVars() = default;
    ~TPavexComponentVars();
    TPavexComponentVars(const TPavexComponentVars&) = delete;
    TPavexComponentVars& operator=(const TPavexComponentVars&) = delete;

    struct Less {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    mutable std::mutex m_Lock;
    std::map<std::string, std::size_t, Less> m_Names;  // name -> index in m_Values
    std::vector<std::string> m_Values;
};

PAVEX_EXPORT TPavexComponentVars& ComponentVars();

class PAVEX_EXPORT TPavexComponentReader : public TReader {
public:
    using TReader::TReader;
    ~TPavexComponentReader() override;

protected:
    std::string ReadPropertyText(const std::string& text) override { return ComponentVars().Expand(text); }
};

} // namespace Pavex
