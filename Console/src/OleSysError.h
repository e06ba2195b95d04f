#pragma once
// EOleSysError: a COM call answered a failure. Its message is the
// description of the error information the callee left on the thread, or
// the platform's text of the result when it left none.

#include <Pavex/PavexExceptions.h>

#include <Platform/ComResult.h>

namespace KytoConsole {

class EOleSysError : public Pavex::EPavexException {
public:
    EOleSysError(Platform::HRESULT result, std::string message);
    ~EOleSysError() override;
    const char* ClassName() const noexcept override;

    Platform::HRESULT ErrorCode() const noexcept { return m_Result; }

private:
    Platform::HRESULT m_Result;
};

// Raises EOleSysError for a failure result (the thread's error information
// taken as its message); returns the result otherwise.
Platform::HRESULT OleCheck(Platform::HRESULT result);

} // namespace KytoConsole
