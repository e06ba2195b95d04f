#pragma once
// The one object a script of the script runner gets, under the name
// "WScript": how an administration script creates registered objects by
// name, prints lines and ends with an exit status.
//
//   CreateObject(progId)  the class of that ProgID (class registry: static
//                         registrations, then the machine hive), created
//                         for IDispatch; a name nobody registered fails
//                         with a description naming it and the result code
//   Echo(value, ...)      one line on the output: the values' texts joined
//                         by one space (booleans "true"/"false"; an object
//                         without a value, an array or null: type mismatch);
//                         on a terminal, as visible text (each control
//                         character but TAB and LF an escape, "\x1b")
//   Quit([code])          records the exit status (0 when absent) and
//                         unwinds the script; from then on every member
//                         unwinds again, so nothing runs through WScript
//   Arguments             the words after the script's path, an array of
//                         texts (scripts see them as a collection:
//                         ArgumentsCollection.h)
//
// The object has no type description: scripts reach its members by name,
// which match without regard to letter case. A failure reaches the script
// as an Error whose `description` tells it and whose `number` is its code.
// Object creation by name exists only here: nothing else of the system
// offers it to scripts.

#include <Platform/ComInterfaces.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace VorskCOM::Script {

class WScriptObject final : public Platform::IDispatch {
public:
    enum Member : Platform::DISPID {
        CREATE_OBJECT = 1,
        ECHO = 2,
        QUIT = 3,
        ARGUMENTS = 4,
    };

    // Made with one reference for the caller. `output` receives the lines
    // of Echo and must outlive the object; `terminal` says that it reaches
    // a terminal.
    static WScriptObject* Create(std::vector<std::u16string> arguments, std::ostream& output, bool terminal = false);

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    Platform::HRESULT GetTypeInfoCount(std::uint32_t* count) override;
    Platform::HRESULT GetTypeInfo(std::uint32_t index, Platform::LCID locale, Platform::ITypeInfo** typeInfo) override;
    Platform::HRESULT GetIDsOfNames(Platform::REFIID reserved, Platform::OLECHAR** names, std::uint32_t count,
                                    Platform::LCID locale, Platform::DISPID* ids) override;
    Platform::HRESULT Invoke(Platform::DISPID member, Platform::REFIID reserved, Platform::LCID locale,
                             std::uint16_t flags, Platform::DISPPARAMS* parameters, Platform::VARIANT* result,
                             Platform::EXCEPINFO* exception, std::uint32_t* argumentError) override;

    // The code Quit recorded, once it ran.
    std::optional<std::int32_t> QuitCode() const noexcept { return m_QuitCode; }

    // The code of the error by which Quit unwinds a script.
    static constexpr Platform::HRESULT QUIT_UNWINDING = Platform::E_ABORT;

private:
    WScriptObject(std::vector<std::u16string> arguments, std::ostream& output, bool terminal);
    ~WScriptObject() = default;

    Platform::HRESULT CreateObject(const Platform::DISPPARAMS& parameters, Platform::VARIANT* result,
                                   Platform::EXCEPINFO* exception, std::uint32_t* argumentError);
    Platform::HRESULT Echo(const Platform::DISPPARAMS& parameters, Platform::EXCEPINFO* exception,
                           std::uint32_t* argumentError);
    Platform::HRESULT Quit(const Platform::DISPPARAMS& parameters, Platform::EXCEPINFO* exception,
                           std::uint32_t* argumentError);
    Platform::HRESULT Arguments(Platform::VARIANT* result);

    std::atomic<std::uint32_t> m_References{1};
    std::vector<std::u16string> m_Arguments;
    std::ostream& m_Output;
    bool m_Terminal;
    std::optional<std::int32_t> m_QuitCode;
};

// Fills `exception` (when given) for a failure the script sees: `code` as
// its number and `description` as its text; answers DISP_E_EXCEPTION.
Platform::HRESULT RaiseInScript(Platform::EXCEPINFO* exception, Platform::HRESULT code,
                                const std::u16string& description);

} // namespace VorskCOM::Script
