/*
 * Keeps calling write until the whole buffer is taken or an error other than EINTR ends it.
 */
#include "FileWrites.h"

#include <cerrno>
#include <unistd.h>

namespace Platform::FileWrites {

int WriteAll(int fd, std::string_view bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        // After 3 of 10 bytes, the next call offers the remaining 7.
        done += static_cast<std::size_t>(written);
    }
    return 0;
}

} // namespace Platform::FileWrites
