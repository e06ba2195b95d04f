#pragma once
// The script host: custom conversion steps are scripts named in the
// configuration, run with named objects made visible to them.
//
//   Init          enters a COM apartment for a scope
//   ScriptFile    a script's code, language and file; travels in records
//   ActiveScript  loads the engine of a language and runs code in it
//
// Hosts run side by side, of one language or of several, in one process or
// in many: every host has an engine of its own, and an engine guards
// itself only for what it cannot do twice at once (the JavaScript engine:
// two calls into one heap). A script that never ends therefore holds
// nothing but its own host. The JavaScript engine cannot interrupt a
// running script, so the host is for processes that can be stopped: the
// conversion module's, which a watchdog kills, and the script runner's. A
// host is used by the thread that made it, which must not be in a
// single-threaded apartment.

#include <VorskCOMHelper/VorskCOMHelperExport.h>
#include <VorskCOMHelper/VorskActiveScriptEngine.h>
#include <VorskCOMHelper/VorskCOMExceptions.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskSmartPtr.h>

#include <Platform/ComInterfaces.h>

#include <cstdint>
#include <map>
#include <string>

namespace VorskCOM {

// Enters an apartment (single-threaded by default) for its lifetime.
class VORSKCOMHELPER_EXPORT Init {
public:
    Init();
    explicit Init(std::uint32_t model);
    ~Init();

    Init(const Init&) = delete;
    Init& operator=(const Init&) = delete;
};

class VORSKCOMHELPER_EXPORT ScriptFile {
public:
    ScriptFile() = default;
    // Reads the code from the file (UTF-16 path; Windows-1252 text, CR LF
    // read as LF, every line followed by one LF). A file that cannot be
    // opened leaves the code empty.
    ScriptFile(const std::u16string& path, const std::u16string& language);

    bool IsValid() const noexcept { return !m_Code.empty() && !m_Language.empty(); }
    const std::u16string& GetCode() const noexcept { return m_Code; }
    const std::u16string& GetLanguage() const noexcept { return m_Language; }
    const std::u16string& GetPath() const noexcept { return m_Path; }
    // Bytes of the binary form: each string 2 + 2 × length (6 + 2 × length
    // from 0xFFFF units on).
    std::uint32_t GetStreamedSize() const noexcept;

    friend bool operator==(const ScriptFile& a, const ScriptFile& b)
    {
        return a.m_Code == b.m_Code && a.m_Language == b.m_Language && a.m_Path == b.m_Path;
    }
    friend bool operator!=(const ScriptFile& a, const ScriptFile& b) { return !(a == b); }

    // Binary form: code, language, path, each in the stream's string form.
    friend VORSKCOMHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ScriptFile& script);
    friend VORSKCOMHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ScriptFile& script);

private:
    std::u16string m_Code;
    std::u16string m_Language;
    std::u16string m_Path;
};

class ActiveScript;

// The host's site: not counted, it lives with its host.
class VORSKCOMHELPER_EXPORT _ActiveScriptSite final : public IActiveScriptSite {
public:
    explicit _ActiveScriptSite(ActiveScript& host) noexcept : m_Host(host) {}

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override;
    std::uint32_t AddRef() override { return 0; }
    std::uint32_t Release() override { return 0; }
    Platform::HRESULT GetLCID(Platform::LCID* locale) override;
    // Named items in exact case; TYPE_E_ELEMENTNOTFOUND otherwise.
    Platform::HRESULT GetItemInfo(const char16_t* name, std::uint32_t mask, Platform::IUnknown** object,
                                  Platform::ITypeInfo** typeInfo) override;
    Platform::HRESULT GetDocVersionString(Platform::BSTR* version) override;
    Platform::HRESULT OnScriptTerminate(const Platform::VARIANT* result, const Platform::EXCEPINFO* info) override;
    Platform::HRESULT OnStateChange(std::uint32_t state) override;
    Platform::HRESULT OnScriptError(IActiveScriptError* error) override;
    Platform::HRESULT OnEnterScript() override;
    Platform::HRESULT OnLeaveScript() override;

private:
    ActiveScript& m_Host;
};

class VORSKCOMHELPER_EXPORT ActiveScript {
public:
    // A script's own error: the text is source + " - " + description.
    // Copies for other threads keep the text only.
    class Exception : public Vorsk::Exception {
    public:
        // `code` is the result code the engine reports for the error: the
        // code of a failed call of an object the error came from, E_FAIL
        // for the script's own errors.
        Exception(const std::u16string& source, const std::u16string& description, std::uint32_t line,
                  std::uint32_t column, const std::u16string& lineText, Platform::HRESULT code = Platform::E_FAIL);
        Exception(const Exception& other);
        Exception& operator=(const Exception& other);

        const std::u16string& Source() const noexcept { return m_Source; }
        const std::u16string& Description() const noexcept { return m_Description; }
        // 1-based.
        std::uint32_t Line() const noexcept { return m_Line; }
        std::uint32_t Column() const noexcept { return m_Column; }
        const std::u16string& LineText() const noexcept { return m_LineText; }
        Platform::HRESULT Code() const noexcept { return m_Code; }

    private:
        std::u16string m_Source;
        std::u16string m_Description;
        std::uint32_t m_Line;
        std::uint32_t m_Column;
        std::u16string m_LineText;
        Platform::HRESULT m_Code;
    };

    using NamedItems = std::map<std::u16string, Vorsk::SmartPtr<Platform::IDispatch>>;

    // Enters the multithreaded apartment (VorskCOM::Exception on failure)
    // and creates the language's engine (ActiveScriptsException: "The
    // scripting engine does not exist." or "... does not support the
    // requested feature."); a failure leaves the apartment again.
    explicit ActiveScript(const std::u16string& language);
    ~ActiveScript();

    ActiveScript(const ActiveScript&) = delete;
    ActiveScript& operator=(const ActiveScript&) = delete;

    // Runs `code` with `items` visible under their exact names. An error of
    // the script throws ActiveScript::Exception (ActiveScriptsException when
    // it has no description); any other failure ActiveScriptsException. An
    // empty code does nothing.
    void Execute(const std::u16string& code, const NamedItems& items);

private:
    friend class _ActiveScriptSite;

    void ClearException() noexcept;

    _ActiveScriptSite m_Site;
    Vorsk::SmartPtr<IActiveScript> m_Script;
    Vorsk::SmartPtr<IActiveScriptParse> m_Parse;
    NamedItems m_Items;
    std::u16string m_Language;
    Platform::EXCEPINFO m_ExceptionInfo;
    std::uint32_t m_Line = 0;
    std::uint32_t m_Column = 0;
    std::u16string m_LineText;
};

} // namespace VorskCOM
