#include "WebDBVersionFile.h"

#include <VorskBase/VorskMessageInfo.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskFileMessageIds.h>
#include <VorskFile/VorskSafeReplace.h>

#include <cctype>
#include <charconv>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

namespace Tolvan {

namespace {

// The decimal number after any white space at the start of `text`; false
// when there is none or it needs more than 16 bits.
bool ReadVersionNumber(const std::string& text, std::uint16_t& number)
{
    const char* at = text.data();
    const char* end = at + text.size();
    while (at != end && std::isspace(static_cast<unsigned char>(*at)))
        ++at;
    // from_chars takes no sign: a "+" or "-" is no number here either.
    const auto [after, error] = std::from_chars(at, end, number);
    return error == std::errc() && after != at;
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
        std::uint16_t number = 0;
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
