#include "input_file.h"

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "messages.h"
#include "record.h"

namespace {

// The device and inode of every file opened for reading: the writer checks
// its outputs against them. Kept here, where every reader's files are
// opened, so that no reader can leave one out.
std::vector<std::pair<dev_t, ino_t>>& files_read()
{
    static std::vector<std::pair<dev_t, ino_t>> files;
    return files;
}

} // namespace

Input_file open_input_file(const std::string& path)
{
    // Without blocking, so that a FIFO or a device is refused instead of
    // waited on; and no terminal becomes the controlling one.
    Input_file file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY), 0);
    if (file.fd < 0) {
        throw Import_error(errno_message(path));
    }
    // Throws, with the system's reason `error`, or for a file that is not a
    // regular one where it is 0.
    const auto refuse = [&](int error) {
        if (error == 0) {
            throw Import_error(path + ": not a regular file");
        }
        errno = error;
        throw Import_error(errno_message(path));
    };
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) {
        refuse(errno);
    }
    if (S_ISDIR(status.st_mode)) {
        refuse(EISDIR);
    }
    if (!S_ISREG(status.st_mode)) {
        refuse(0);
    }
    files_read().emplace_back(status.st_dev, status.st_ino);
    const int flags = ::fcntl(file.fd, F_GETFL);
    if (flags < 0 || ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        refuse(errno);
    }
    file.size = static_cast<std::uint64_t>(status.st_size);
    return file;
}

bool is_file_read(const struct stat& status)
{
    return std::any_of(files_read().begin(), files_read().end(), [&](const std::pair<dev_t, ino_t>& file) {
        return file.first == status.st_dev && file.second == status.st_ino;
    });
}

std::string whole_file(const std::string& path, std::uint64_t limit)
{
    const Input_file file = open_input_file(path);
    if (file.size > limit) {
        throw Import_error(path + ": " + std::to_string(file.size) +
                           " bytes, too large for an MIT header or annotation file");
    }
    std::string bytes(static_cast<std::size_t>(file.size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got =
            retry_interrupted([&] { return ::read(file.fd, &bytes[done], bytes.size() - done); });
        if (got < 0) {
            throw Import_error(errno_message(path));
        }
        if (got == 0) {
            break; // the file shrank while it was read
        }
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}
