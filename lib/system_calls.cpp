/*
 * Wraps the raw close and write calls so that descriptors are closed once and buffers are written
 * whole.
 */
#include "system_calls.h"

#include <unistd.h>

File_descriptor::~File_descriptor()
{
    if (fd >= 0) {
        ::close(fd);
    }
}

bool close_now(File_descriptor& file)
{
    const int closing = file.fd;
    // Cleared before the close, so the destructor can't close the same number again, even if this
    // fails.
    file.fd = -1;
    return ::close(closing) == 0;
}

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = retry_interrupted([&] { return ::write(fd, bytes.data(), bytes.size()); });
        if (written <= 0) {
            if (written == 0) {
                errno = EIO; // nothing taken and no reason given: asking again would never end
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}
