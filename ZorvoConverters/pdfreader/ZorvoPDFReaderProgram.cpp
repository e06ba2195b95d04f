// KytoPDFReader: the PDF converter's reader process (see
// src/pdf/ZorvoPDFReaderProtocol.h). It loads the poppler module beside it
// and answers the converter's requests on its standard input and output
// until the input ends. Its one argument is the process id of the
// converter's process: it ends with the thread that started it (the
// converter ends it whenever it must stop, and a process that is killed
// takes its readers with it).

#include "../src/pdf/ZorvoPDFReader.h"
#include "../src/pdf/ZorvoPDFReaderProtocol.h"

#include <dlfcn.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace {

using namespace ZorvoConvertersNS;
namespace P = PDFReaderProtocol;

// Any failure of the pipes ends the reader: the converter is gone or out
// of step, and either way it has ended this reader's use.
[[noreturn]] void Quit()
{
    std::_Exit(0);
}

void ReadExactly(void* data, std::size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::read(STDIN_FILENO, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            Quit();
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
}

template <typename T>
T Read()
{
    T value{};
    ReadExactly(&value, sizeof value);
    return value;
}

std::string ReadName()
{
    const auto size = Read<std::uint32_t>();
    if (size > P::MAX_NAME)
        Quit();
    std::string name(size, '\0');
    ReadExactly(name.data(), size);
    return name;
}

// One answer, sent whole by Send.
class Answer {
public:
    template <typename T>
    void Put(const T& value)
    {
        const auto* bytes = reinterpret_cast<const char*>(&value);
        m_Bytes.append(bytes, sizeof value);
    }
    void PutText(const std::u16string& text)
    {
        Put(static_cast<std::uint32_t>(text.size()));
        m_Bytes.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
    }
    void Send()
    {
        const char* bytes = m_Bytes.data();
        std::size_t size = m_Bytes.size();
        while (size > 0) {
            const ssize_t put = ::write(STDOUT_FILENO, bytes, size);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                Quit();
            bytes += put;
            size -= static_cast<std::size_t>(put);
        }
        m_Bytes.clear();
    }

private:
    std::string m_Bytes;
};

// The poppler module, beside this program; null with `failure` set when
// it cannot be loaded.
PDFReaderOpen LoadReader(std::string& failure)
{
    char self[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = "./";
    if (length > 0) {
        const std::string path(self, static_cast<std::size_t>(length));
        const std::size_t slash = path.rfind('/');
        if (slash != std::string::npos)
            folder = path.substr(0, slash + 1);
    }
    const std::string module = folder + PDF_READER_MODULE;
    void* library = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = ::dlerror();
        failure = module + ": " + (reason != nullptr ? reason : "unknown error");
        return nullptr;
    }
    auto open = reinterpret_cast<PDFReaderOpen>(::dlsym(library, PDF_READER_ENTRY));
    if (open == nullptr)
        failure = module + ": " + PDF_READER_ENTRY;
    return open;
}

void PutPage(Answer& answer, const PDFPageContent& page)
{
    answer.Put(page.width);
    answer.Put(page.height);
    answer.Put(static_cast<std::uint32_t>(page.words.size()));
    for (const PDFWord& word : page.words) {
        answer.PutText(word.text);
        answer.Put(word.xMin);
        answer.Put(word.yMin);
        answer.Put(word.xMax);
        answer.Put(word.yMax);
        answer.Put(static_cast<std::int32_t>(word.rotation));
        answer.Put(word.fontSize);
        answer.Put(static_cast<std::uint8_t>(word.spaceAfter));
    }
}

void Serve(PDFReaderOpen open)
{
    std::unique_ptr<PDFReaderDocument> document;
    PDFPageContent page;
    Answer answer;
    for (;;) {
        const auto command = Read<std::uint8_t>();
        // Every request but OPEN and CLOSE needs an open document: one sent
        // without is out of step.
        if (command != P::OPEN && command != P::CLOSE && document == nullptr)
            Quit();
        switch (command) {
        case P::OPEN: {
            const std::string path = ReadName();
            document.reset(open(path.c_str()));
            answer.Put(static_cast<std::uint8_t>(document != nullptr));
            break;
        }
        case P::LOCKED:
            answer.Put(static_cast<std::int32_t>(document->IsLocked()));
            break;
        case P::PAGES:
            answer.Put(static_cast<std::int32_t>(document->Pages()));
            break;
        case P::COPY:
            answer.Put(static_cast<std::int32_t>(document->MayCopy()));
            break;
        case P::ACCESSIBILITY:
            answer.Put(static_cast<std::int32_t>(document->MayExtractForAccessibility()));
            break;
        case P::INFO_TEXT:
            answer.PutText(document->InfoText(ReadName().c_str()));
            break;
        case P::INFO_DATE:
            answer.Put(static_cast<std::int64_t>(document->InfoDate(ReadName().c_str())));
            break;
        case P::PAGE: {
            const auto index = Read<std::int32_t>();
            // A page past the memory limit is told as such: the converter
            // fails the document as it would have in process.
            std::uint8_t read = P::PAGE_MISSING;
            try {
                read = document->ReadPage(index, page) ? P::PAGE_READ : P::PAGE_MISSING;
            } catch (const std::bad_alloc&) {
                read = P::PAGE_OUT_OF_MEMORY;
            }
            answer.Put(read);
            if (read == P::PAGE_READ)
                PutPage(answer, page);
            page.words.clear();
            break;
        }
        case P::CLOSE:
            document.reset();
            answer.Put(static_cast<std::uint8_t>(1));
            break;
        default:
            Quit();
        }
        answer.Send();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Ends with the thread that started it; one that is gone already left
    // no one to answer.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc != 2 || std::to_string(::getppid()) != argv[1])
        return 1;
    std::string failure;
    const PDFReaderOpen open = LoadReader(failure);
    Answer hello;
    hello.Put(static_cast<std::uint8_t>(open != nullptr));
    if (open == nullptr) {
        std::u16string text(failure.begin(), failure.end());
        hello.PutText(text);
        hello.Send();
        return 1;
    }
    hello.Send();
    Serve(open);
    return 0;
}
