#pragma once
// PDFReaderProcess: the PDF reader program (ZorvoPDFReaderProtocol.h),
// started by a converting thread at its first PDF and kept for the next
// ones, and PDFReaderProcess::Document, a document open in it.
//
// Every wait for the reader's answer watches the conversion's stop flag:
// once it is raised, the reader is killed (and reaped) at once, whatever
// page it is in, and the call throws StopException; the thread's next
// document starts a new reader. A reader that ends or answers out of step
// is a CannotConvertException naming how it ended; a page past the
// reader's memory is std::bad_alloc, as it was in process.

#include <ZorvoConverters/ZorvoConvertersExport.h>

#include "ZorvoPDFReader.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZorvoConvertersNS {

class ZORVOCONVERTERS_EXPORT PDFReaderProcess {
public:
    // The calling thread's reader, started when it has none (or its last
    // one was ended). CannotConvertException when it cannot be started or
    // its poppler module not loaded.
    static PDFReaderProcess& OfThisThread(const std::atomic<bool>& stop);
    // Ends the calling thread's reader, if any (its next document starts
    // another).
    static void EndThisThread() noexcept;

    ~PDFReaderProcess();
    PDFReaderProcess(const PDFReaderProcess&) = delete;
    PDFReaderProcess& operator=(const PDFReaderProcess&) = delete;

    std::int32_t ProcessID() const noexcept { return m_Process; }

    // The document at `path`, open in the reader until the object goes; null
    // when the reader cannot open it.
    std::unique_ptr<PDFReaderDocument> Open(const std::string& path, const std::atomic<bool>& stop);

private:
    class Document;
    explicit PDFReaderProcess(const std::atomic<bool>& stop);

    void Send(const std::string& request, const std::atomic<bool>& stop);
    void Receive(void* data, std::size_t size, const std::atomic<bool>& stop);
    // Waits for the next bytes of the answer, into the buffer.
    void Fill(const std::atomic<bool>& stop);
    template <typename T>
    T Receive(const std::atomic<bool>& stop);
    std::u16string ReceiveText(const std::atomic<bool>& stop);
    // Kills and reaps the reader; true when it had ended by itself, with
    // `status` its wait status.
    bool End(int* status = nullptr) noexcept;
    [[noreturn]] void Fail(const std::u16string& reason);
    [[noreturn]] void FailEnded();

    std::int32_t m_Process = -1;
    // This end of the socket pair that is the reader's input and output.
    int m_Socket = -1;
    std::vector<char> m_Buffer;
    std::size_t m_Taken = 0;
    std::size_t m_Received = 0;
};

} // namespace ZorvoConvertersNS
