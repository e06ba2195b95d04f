#pragma once
// The result envelope with which nearly every reply starts.
//
// Wire: Error (one byte), ErrorMessage (wide string), Code (32-bit signed).
// A derived result writes the envelope first and its own fields after it.
// A client reads the whole result record before it looks at GetError;
// when Error is set, ErrorMessage and Code describe the failure and the
// record's other fields are not used.

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>

namespace Vorsk {
class MessageInfo;
}

namespace Tolvan {

class ResultError {
public:
    ResultError() = default;
    // Error set, with `message` as its text.
    explicit ResultError(const std::u16string& message) : m_Error(true), m_ErrorMessage(message) {}

    bool Error() const noexcept { return m_Error; }
    void Error(bool error) noexcept { m_Error = error; }
    const std::u16string& ErrorMessage() const noexcept { return m_ErrorMessage; }
    void ErrorMessage(const std::u16string& message) { m_ErrorMessage = message; }

private:
    bool m_Error = false;
    std::u16string m_ErrorMessage;
};

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultError& result);
Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultError& result);

class ResultDefaultCommand {
public:
    ResultDefaultCommand() = default;
    ResultDefaultCommand(const ResultDefaultCommand&) = default;
    ResultDefaultCommand& operator=(const ResultDefaultCommand&) = default;
    virtual ~ResultDefaultCommand();

    // Error set with the text; Code unchanged.
    void SetError(const std::u16string& message);
    // Error set with the message formatted in the catalogue's current
    // language; Code unchanged.
    void SetError(const Vorsk::SmartPtr<Vorsk::MessageInfo>& message);
    // Error; only when it is set, `message` receives ErrorMessage (it is left
    // as it was otherwise).
    bool GetError(std::u16string& message) const;
    // The failure code in the COM failure-code form; 0 when none is given.
    std::int32_t GetCode() const noexcept { return m_Code; }
    void SetCode(std::int32_t code) noexcept { m_Code = code; }
    // No error, empty text, code 0.
    void Clear();

    const ResultError& GetResultError() const noexcept { return m_Result; }

private:
    friend Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream&, const ResultDefaultCommand&);
    friend Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, ResultDefaultCommand&);

    ResultError m_Result;
    std::int32_t m_Code = 0;
};

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultDefaultCommand& result);
Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultDefaultCommand& result);

} // namespace Tolvan
