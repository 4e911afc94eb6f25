// Loaded with LD_PRELOAD into beat-amplitude-import by the tests, to make
// the system calls that tests cannot otherwise make fail fail, in a chosen
// step, as they would on some file systems or under a user's Ctrl-C. Each
// knob is an environment variable:
//   SHIM_REFUSE_EXCHANGE    renameat2 with RENAME_EXCHANGE fails with EINVAL,
//                           as on NFS and some FUSE file systems; with ENOSYS
//                           where its value is ENOSYS, as on Linux before
//                           3.15
//   SHIM_FAIL_RENAME=N,M    the Nth (and Mth) call of rename or renameat2
//                           fails with EIO; calls are counted from 1
//   SHIM_STOP_AT_RENAME=N   SIGTERM is raised as the Nth call begins
//   SHIM_STOP_AT_WRITE=N    SIGTERM is raised as the Nth write to a file
//                           (a descriptor above 2) begins
//   SHIM_READ_LIMIT=N       pread reads nothing past byte N, as if the file
//                           were cut there while it is read
//   SHIM_NO_OPENAT2         the openat2 system call fails with ENOSYS, as
//                           on Linux before 5.6; with EPERM where its value
//                           is EPERM, as under some containers' filters
//   SHIM_FAIL_FCHMOD=ERROR  fchmod fails with ERROR: EPERM, as on FAT where
//                           the mode asked for is not the mount's; ENOSYS,
//                           as on some FUSE file systems; or EIO
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

bool listed(const char* knob, long call)
{
    const char* list = std::getenv(knob);
    while (list != nullptr && *list != '\0') {
        char* end = nullptr;
        if (std::strtol(list, &end, 10) == call) {
            return true;
        }
        list = *end == ',' ? end + 1 : end;
        if (end == list) {
            break;
        }
    }
    return false;
}

long renames = 0;
long writes = 0;

// Counts a rename and makes it fail or stop where asked; false: fail it.
bool rename_goes_on()
{
    ++renames;
    if (listed("SHIM_STOP_AT_RENAME", renames)) {
        (void)std::raise(SIGTERM);
    }
    if (listed("SHIM_FAIL_RENAME", renames)) {
        errno = EIO;
        return false;
    }
    return true;
}

template <typename Function> Function real(const char* name)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

// Each stands in for the C library's function of its name, with names of
// its own for the parameters.
// NOLINTBEGIN(readability-inconsistent-declaration-parameter-name)
extern "C" {

int rename(const char* from, const char* to)
{
    if (!rename_goes_on()) {
        return -1;
    }
    return real<int (*)(const char*, const char*)>("rename")(from, to);
}

int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags)
{
    if (!rename_goes_on()) {
        return -1;
    }
    if (const char* refusal = std::getenv("SHIM_REFUSE_EXCHANGE");
        (flags & RENAME_EXCHANGE) != 0 && refusal != nullptr) {
        errno = std::strcmp(refusal, "ENOSYS") == 0 ? ENOSYS : EINVAL;
        return -1;
    }
    return real<int (*)(int, const char*, int, const char*, unsigned)>("renameat2")(from_dir, from, to_dir,
                                                                                    to, flags);
}

ssize_t write(int fd, const void* bytes, size_t count)
{
    if (fd > 2 && listed("SHIM_STOP_AT_WRITE", ++writes)) {
        (void)std::raise(SIGTERM);
    }
    return real<ssize_t (*)(int, const void*, size_t)>("write")(fd, bytes, count);
}

int fchmod(int fd, mode_t mode)
{
    if (const char* error = std::getenv("SHIM_FAIL_FCHMOD"); error != nullptr) {
        errno = std::strcmp(error, "EPERM") == 0 ? EPERM : std::strcmp(error, "ENOSYS") == 0 ? ENOSYS : EIO;
        return -1;
    }
    return real<int (*)(int, mode_t)>("fchmod")(fd, mode);
}

ssize_t pread(int fd, void* bytes, size_t count, off_t offset)
{
    if (const char* limit_text = std::getenv("SHIM_READ_LIMIT"); limit_text != nullptr) {
        const off_t limit = std::strtol(limit_text, nullptr, 10);
        if (offset >= limit) {
            return 0;
        }
        if (static_cast<off_t>(count) > limit - offset) {
            count = static_cast<size_t>(limit - offset);
        }
    }
    return real<ssize_t (*)(int, void*, size_t, off_t)>("pread")(fd, bytes, count, offset);
}

long syscall(long number, ...)
{
    if (const char* refusal = std::getenv("SHIM_NO_OPENAT2"); number == SYS_openat2 && refusal != nullptr) {
        errno = std::strcmp(refusal, "EPERM") == 0 ? EPERM : ENOSYS;
        return -1;
    }
    // Every system call takes at most six arguments, each a register's worth.
    va_list arguments;
    va_start(arguments, number);
    long a[6];
    for (long& argument : a) {
        argument = va_arg(arguments, long);
    }
    va_end(arguments);
    return real<long (*)(long, ...)>("syscall")(number, a[0], a[1], a[2], a[3], a[4], a[5]);
}

ssize_t pread64(int fd, void* bytes, size_t count, off_t offset)
{
    return pread(fd, bytes, count, offset);
}
}
// NOLINTEND(readability-inconsistent-declaration-parameter-name)
