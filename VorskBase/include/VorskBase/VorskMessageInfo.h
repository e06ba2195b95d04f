#pragma once
// A message recorded where an error or a log event happens: which module
// and message number of the catalogue, where in the source, with which
// parameters, and the system's text when a system call failed. It becomes
// text only through the message catalogue (VorskMessages), in the language
// asked for.

#include <VorskBase/VorskBaseExport.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Vorsk {

class VORSKBASE_EXPORT MessageInfo : public RefCounted {
public:
    // Stored in place of every empty parameter: two double quotes.
    static const std::u16string EMPTY_PARAM_VALUE;

    // A catalogue message. `module` and `contextFile` are static texts and
    // are not owned; `module` is null for a message without catalogue text.
    MessageInfo(const char* module, std::int32_t messageId, const char* contextFile, std::int32_t contextLine);
    // A failed system call: no catalogue text, the system's text for
    // `errorCode` (an errno value) as the last error.
    MessageInfo(std::uint32_t errorCode, const char* contextFile, std::int32_t contextLine);

    const char* GetModule() const { return m_Module; }
    std::int32_t GetMessageId() const { return m_MessageId; }
    const char* GetContextFile() const { return m_ContextFile; }
    std::int32_t GetContextLine() const { return m_ContextLine; }
    const std::vector<std::u16string>& GetParameters() const { return m_Parameters; }
    const std::u16string& GetLastError() const { return m_LastError; }

    // Appends parameter %n+1. Numbers are written in decimal, doubles with
    // 6 significant digits (printf's %g); narrow text is taken as UTF-8
    // (bytes that are not UTF-8 as Latin-1) and cut at 1024 code units.
    // An empty text is stored as EMPTY_PARAM_VALUE.
    void AddParameter(std::int32_t value);
    void AddParameter(std::uint32_t value);
    void AddParameter(std::int64_t value);
    void AddParameter(std::uint64_t value);
    void AddParameter(double value);
    void AddParameter(const std::string& value);
    void AddParameter(const char* value) { AddParameter(std::string(value)); }
    void AddParameter(const std::u16string& value);
    void AddParameter(const char16_t* value) { AddParameter(std::u16string(value)); }

    void SetLastError(const std::u16string& text) { m_LastError = text; }
    // 0 clears the last error; any other code stores the system's text for
    // it, without line breaks.
    void SetLastError(std::uint32_t errorCode);

    // The text in `language` (-1: the catalogue's current language):
    // 1. the catalogue text of (module, id), empty when the module is null;
    // 2. %1..%n replaced by the parameters in one left-to-right pass: the
    //    longest run of digits after '%' names the parameter, inserted text
    //    is never scanned again, and a token without a parameter stays;
    // 3. the last error, appended as " (error)" or alone when the text is
    //    empty;
    // 4. with `withContext`, " (file:line)" appended.
    // An unknown (module, id) throws MessageException.
    std::u16string GetMsg(bool withContext, std::int32_t language = -1) const;

private:
    const char* m_Module;
    std::int32_t m_MessageId;
    const char* m_ContextFile;
    std::int32_t m_ContextLine;
    std::vector<std::u16string> m_Parameters;
    std::u16string m_LastError;
};

namespace Detail {

inline void AddParameters(MessageInfo&) {}

template <class First, class... Rest>
void AddParameters(MessageInfo& info, const First& first, const Rest&... rest)
{
    info.AddParameter(first);
    AddParameters(info, rest...);
}

} // namespace Detail

// A new counted message with its parameters, ready to build an exception
// from. VORSK_MESSAGE fills in the source position.
template <class... Params>
SmartPtr<MessageInfo> MakeMessage(const char* module, std::int32_t messageId, const char* contextFile,
                                  std::int32_t contextLine, const Params&... params)
{
    SmartPtr<MessageInfo> info(new MessageInfo(module, messageId, contextFile, contextLine));
    Detail::AddParameters(*info, params...);
    return info;
}

// A message with one narrow parameter.
inline SmartPtr<MessageInfo> MakeMessageInfo(const char* module, std::int32_t messageId, const char* contextFile,
                                             std::int32_t contextLine, const std::string& parameter)
{
    return MakeMessage(module, messageId, contextFile, contextLine, parameter);
}

// A message for the system error `errorCode` (an errno value) at the
// calling source position.
VORSKBASE_EXPORT SmartPtr<MessageInfo> MakeSystemErrorMessage(std::uint32_t errorCode, const char* contextFile,
                                                              std::int32_t contextLine);

} // namespace Vorsk

#define VORSK_MESSAGE(module, messageId, ...) \
    ::Vorsk::MakeMessage((module), (messageId), __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)

#define VORSK_SYSTEM_ERROR_MESSAGE(errorCode) \
    ::Vorsk::MakeSystemErrorMessage(static_cast<std::uint32_t>(errorCode), __FILE__, __LINE__)
