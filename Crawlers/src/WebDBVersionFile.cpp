#include "WebDBVersionFile.h"

#include <VorskBase/VorskMessageInfo.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>
#include <VorskFile/VorskSafeReplace.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace Tolvan {

namespace {

// The decimal number at the start of `text` after white space; false when
// there is none or it needs more than 16 bits.
bool ReadVersionNumber(const std::string& text, std::uint32_t& number)
{
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    if (at == text.size() || !std::isdigit(static_cast<unsigned char>(text[at])))
        return false;
    number = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        number = number * 10 + static_cast<std::uint32_t>(text[at] - '0');
        if (number > 0xFFFF)
            return false;
    }
    return true;
}

} // namespace

void CheckWebDBVersion(const std::string& name, std::uint16_t version, void (*throwBadVersion)())
{
    // A replacement that a crash interrupted leaves a whole ".new" file.
    VorskFile::SafeReplace::Promote(name);
    struct stat status {};
    if (::stat(name.c_str(), &status) == 0) {
        std::ifstream file(name, std::ios::binary);
        if (!file)
            throw VorskFile::FileCannotOpenException(VORSK_MESSAGE(
                VorskFile::FileMessages::MODULE, VorskFile::FileMessages::CANNOT_OPEN_READ, name));
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        std::uint32_t number = 0;
        if (!ReadVersionNumber(text, number) || number != version)
            throwBadVersion();
        return;
    }
    if (errno != ENOENT)
        throw VorskFile::FileCannotOpenException(
            VORSK_MESSAGE(VorskFile::FileMessages::MODULE, VorskFile::FileMessages::CANNOT_OPEN_READ, name));
    if (VorskFile::SafeReplace::Replace(name, std::to_string(version)).Failed())
        throw VorskFile::FileCannotCreateException(
            VORSK_MESSAGE(VorskFile::FileMessages::MODULE, VorskFile::FileMessages::CANNOT_WRITE, name));
}

} // namespace Tolvan
