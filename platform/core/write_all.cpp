/*
 * Calls write() until every byte is out, moving past partial writes and trying again after EINTR.
 */
#include "platform/core/write_all.h"

#include <cerrno>
#include <unistd.h>

bool WriteAll(int fd, const void *data, std::size_t size)
{
    const char *p = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        // A write that takes zero bytes would loop forever, so it fails with EIO.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        size -= std::size_t(n);
    }
    return true;
}
