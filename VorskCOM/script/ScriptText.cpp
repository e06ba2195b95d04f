#include "ScriptText.h"

#include <Platform/SystemError.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iconv.h>
#include <memory>
#include <unistd.h>

namespace VorskCOM::Script {

namespace ScriptTextDetail {

constexpr char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";

struct IconvCloser {
    void operator()(iconv_t* handle) const noexcept
    {
        iconv_close(*handle);
        delete handle;
    }
};

std::uint32_t LineAt(const std::string& bytes, std::size_t offset)
{
    return 1 + static_cast<std::uint32_t>(
                   std::count(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(offset), '\n'));
}

} // namespace ScriptTextDetail

bool DecodeScriptText(const std::string& bytes, std::u16string& code, ScriptTextError& error)
{
    code.clear();
    std::size_t start = 0;
    if (bytes.compare(0, 3, ScriptTextDetail::BYTE_ORDER_MARK) == 0)
        start = 3;
    // The C library's converter is strict: it refuses overlong forms,
    // encoded surrogates and code points past U+10FFFF.
    iconv_t opened = iconv_open("UTF-16LE", "UTF-8");
    if (opened == reinterpret_cast<iconv_t>(-1)) {
        error.reason = Platform::SystemErrorTextUtf8(errno);
        error.line = 0;
        return false;
    }
    std::unique_ptr<iconv_t, ScriptTextDetail::IconvCloser> converter(new iconv_t(opened));
    std::string input = bytes.substr(start);
    char* in = input.data();
    std::size_t inLeft = input.size();
    std::string output;
    char buffer[8192];
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t converted = iconv(*converter, &in, &inLeft, &out, &outLeft);
        output.append(buffer, static_cast<std::size_t>(out - buffer));
        if (converted == static_cast<std::size_t>(-1) && errno != E2BIG) {
            const std::size_t offset = start + static_cast<std::size_t>(in - input.data());
            error.line = ScriptTextDetail::LineAt(bytes, offset);
            error.reason = "line " + std::to_string(error.line) + " holds bytes that are no UTF-8";
            return false;
        }
    }
    code.resize(output.size() / 2);
    for (std::size_t i = 0; i < code.size(); ++i)
        code[i] = static_cast<char16_t>(static_cast<unsigned char>(output[2 * i]) |
                                        (static_cast<unsigned char>(output[2 * i + 1]) << 8));
    return true;
}

bool ReadScriptText(const std::string& path, std::u16string& code, ScriptTextError& error)
{
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) {
        error.reason = Platform::SystemErrorTextUtf8(errno);
        error.line = 0;
        return false;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file, buffer, sizeof buffer);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            error.reason = Platform::SystemErrorTextUtf8(errno);
            error.line = 0;
            ::close(file);
            return false;
        }
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(file);
    return DecodeScriptText(bytes, code, error);
}

} // namespace VorskCOM::Script
