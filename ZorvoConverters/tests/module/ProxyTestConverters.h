#pragma once
// The test converters of the conversion module programs the proxy tests
// start (tests/module/ProxyTestModule and KytoConverter's test build).
// Plain text documents whose first line is "#proxy-test <behaviour>
// [arguments]" go to a test converter instead:
//   throw <code> [text]   raises the class of that result code (1 to 13)
//                         with the text; 14 raises std::runtime_error with
//                         the text, or an exception whose text is empty
//                         when none is given
//   throw-int             throws an int (no exception class at all)
//   segfault              ends the module with SIGSEGV
//   segfault-together <n> waits until n conversions of the module are
//                         here, then each raises SIGSEGV at once
//   allocate              allocates 16 MiB blocks without end (until the
//                         memory limit refuses one)
//   hang                  never returns, whatever the stop flag says
//   wait-stop             returns (StopException) once the stop flag rises
//   progress <n> <ms>     reports progress n times, ms apart, then converts
//   silent <ms>           stays silent for ms, then converts
//   changes <n>           changes its log entry's comment n times
//   talk <ms>             changes its log entry's comment every ms for
//                         ever (a progress message each time), whatever the
//                         stop flag says
//   links <n>             reports n links ("http://links.test/<i>"), then
//                         converts
//   sigkill <n> <name>    the first n conversions of the document (one
//                         marker "<temporary folder>/<name>-<i>" each) end
//                         the module with SIGKILL, as a kill from outside
//                         would; the later ones convert
//   attach <address>...   attaches a document without data at each
//                         address, whatever it is (the module's choice)
// and any other document converts as plain text.

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoConvertersFactory.h>
#include <ZorvoConverters/ZorvoDocument.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>
#include <ZorvoConverters/ZorvoProxyProtocol.h>
#include <ZorvoConverters/ZorvoProxyStubManager.h>
#include <ZorvoConverters/ZorvoTXTConverter.h>

#include <Platform/Utf8.h>
#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskCore/VorskLogCallInterface.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <exception>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace ProxyTestConverters {

// An exception whose text is empty: the proxy reports its type's name.
struct EmptyTextError : std::exception {
    const char* what() const noexcept override { return ""; }
};

inline void Pause(std::uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The plain text converter, with the behaviours of the header above.
class TestConverter : public ZorvoConvertersNS::TXTConverter {
public:
    using TXTConverter::TXTConverter;

protected:
    void vConvert(const ConvertParams& params) const override
    {
        static constexpr char MARK[] = "#proxy-test ";
        char head[256] = {};
        const auto read = params.Input.Get(head, sizeof head - 1);
        const std::string first(head, read);
        if (first.rfind(MARK, 0) != 0) {
            params.Input.SeekG(0);
            TXTConverter::vConvert(params);
            return;
        }
        std::istringstream words(first.substr(sizeof MARK - 1, first.find('\n') - (sizeof MARK - 1)));
        std::string behaviour;
        words >> behaviour;
        if (behaviour == "throw") {
            std::uint32_t code = 0;
            words >> code;
            std::string text;
            std::getline(words >> std::ws, text);
            if (code == ZorvoConvertersNS::ProxyProtocol::RESULT_UNHANDLED) {
                if (text.empty())
                    throw EmptyTextError();
                throw std::runtime_error(text);
            }
            ZorvoConvertersNS::ProxyProtocol::RaiseResult(code, Platform::WidenUtf8(text));
        } else if (behaviour == "segfault-together") {
            static std::atomic<std::uint32_t> arrived{0};
            std::uint32_t count = 2;
            words >> count;
            ++arrived;
            while (arrived.load() < count)
                Pause(1);
            std::raise(SIGSEGV);
        } else if (behaviour == "throw-int") {
            throw 42;
        } else if (behaviour == "segfault") {
            std::raise(SIGSEGV);
        } else if (behaviour == "allocate") {
            std::vector<std::unique_ptr<char[]>> blocks;
            for (;;)
                blocks.emplace_back(new char[16u << 20]);
        } else if (behaviour == "hang") {
            for (;;)
                Pause(100);
        } else if (behaviour == "wait-stop") {
            while (!params.StopFlag)
                Pause(5);
            throw ZorvoConvertersNS::StopException();
        } else if (behaviour == "progress" || behaviour == "silent") {
            std::uint32_t count = 1;
            std::uint32_t milliseconds = 0;
            if (behaviour == "progress")
                words >> count;
            words >> milliseconds;
            for (std::uint32_t i = 0; i < count; ++i) {
                Pause(milliseconds);
                if (behaviour == "progress")
                    params.LogEntry->SetProgress(0.5 * (i + 1) / count);
            }
        } else if (behaviour == "sigkill") {
            std::uint32_t count = 0;
            std::string name;
            words >> count >> name;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::string marker = TemporaryPath() + "/" + name + "-" + std::to_string(i);
                const int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                if (fd >= 0) {
                    ::close(fd);
                    ::kill(::getpid(), SIGKILL);
                }
            }
        } else if (behaviour == "links") {
            std::uint32_t count = 0;
            words >> count;
            for (std::uint32_t i = 0; i < count; ++i)
                params.Output.AddLink(u"http://links.test/" + Platform::WidenUtf8(std::to_string(i)));
        } else if (behaviour == "talk") {
            std::uint32_t milliseconds = 1;
            words >> milliseconds;
            for (std::uint64_t i = 0;; ++i) {
                params.LogEntry->SetComment(u"talk " + Platform::WidenUtf8(std::to_string(i)));
                Pause(milliseconds);
            }
        } else if (behaviour == "attach") {
            for (std::string address; words >> address;)
                params.Output.AddAttachment(Vorsk::SmartPtr<ZorvoConvertersNS::Document>(new ZorvoConvertersNS::Document(
                    Platform::WidenUtf8(address), u"attached.txt", Vorsk::DateTime(1600000000), TemporaryPath())));
        } else if (behaviour == "changes") {
            std::uint32_t count = 0;
            words >> count;
            for (std::uint32_t i = 0; i < count; ++i)
                params.LogEntry->SetComment(u"change " + Platform::WidenUtf8(std::to_string(i)));
        }
        params.Input.SeekG(0);
        TXTConverter::vConvert(params);
    }
};

class TestConvertersFactory : public ZorvoConvertersNS::ConvertersFactory {
public:
    using ConvertersFactory::ConvertersFactory;

protected:
    Vorsk::SmartPtrToConst<ZorvoConvertersNS::BaseConverter> InternalCreateConverter(
        ZorvoConvertersNS::CONVERTER_TYPE_ENUM type) const override
    {
        if (type == ZorvoConvertersNS::CONVERTER_TYPE_TXT)
            return Vorsk::SmartPtrToConst<ZorvoConvertersNS::BaseConverter>(new TestConverter(TemporaryPath()));
        return ConvertersFactory::InternalCreateConverter(type);
    }
    using ConvertersFactory::InternalCreateConverter;
};

// The factory maker of ProxyStubManager::Process that gives the test
// converters.
inline ZorvoConvertersNS::ProxyStubManager::FactoryMaker Maker()
{
    return [](const std::string& temporaryPath,
              const Vorsk::SmartPtrToConst<ZorvoConvertersNS::ConvertersFactoryConfig>& config) {
        return Vorsk::SmartPtr<ZorvoConvertersNS::ConvertersFactory>(new TestConvertersFactory(temporaryPath, config));
    };
}

} // namespace ProxyTestConverters
