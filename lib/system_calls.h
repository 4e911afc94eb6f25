#pragma once

#include <cerrno>
#include <string_view>

// The result of `call`, a system call made again for as long as a signal
// interrupts it (EINTR) before it does anything.
template <typename Call> auto retry_interrupted(const Call& call)
{
    for (;;) {
        const auto result = call();
        if (result >= 0 || errno != EINTR) {
            return result;
        }
    }
}

// A file descriptor, closed when it goes (a negative one is none).
struct File_descriptor {
    int fd = -1;
    explicit File_descriptor(int fd_) : fd(fd_) {}
    File_descriptor(File_descriptor&& other) noexcept : fd(other.fd)
    {
        other.fd = -1;
    }
    File_descriptor(const File_descriptor&) = delete;
    File_descriptor& operator=(const File_descriptor&) = delete;
    File_descriptor& operator=(File_descriptor&&) = delete;
    ~File_descriptor();
};

// Closes `file` now, so that an error the system reports only on closing (a
// full disk over NFS) is seen. False, with errno set, on such an error; the
// descriptor is closed either way.
bool close_now(File_descriptor& file);

// Writes the whole of `bytes` to `fd`, in as few writes as the system takes.
// False, with errno set, where it refuses.
bool write_all(int fd, std::string_view bytes);
