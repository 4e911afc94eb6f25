#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "messages.h"
#include "stop_cleanup.h"

namespace {

bool same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The part of `name` before its last component: "" or ending in '/'.
std::string folder_of(const std::string& name)
{
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
}

// A name of its own beside `name`, as `.BASE.XXXXXX`, held by an empty file
// made for it and registered for removal on a stop; returns its descriptor.
// Call with the stop signals blocked.
int make_temporary(const std::string& name, std::string& temporary)
{
    const std::string folder = folder_of(name);
    temporary = folder + "." + name.substr(folder.size()) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        temporary.clear();
        return fd;
    }
    remove_on_stop(temporary.c_str());
    return fd;
}

void remove_temporary(std::string& temporary)
{
    if (!temporary.empty()) {
        const Stop_signals_blocked blocked;
        (void)::unlink(temporary.c_str());
        forget_on_stop(temporary.c_str());
        temporary.clear();
    }
}

} // namespace

Output_file::~Output_file()
{
    remove_temporary(temporary);
    remove_temporary(old);
}

void open_replacement(Output_file& file, const std::string& name)
{
    file.name = name;
    {
        const Stop_signals_blocked blocked;
        file.descriptor.fd = make_temporary(name, file.temporary);
    }
    if (file.descriptor.fd < 0) {
        throw errno_error(name);
    }
    file.fd = file.descriptor.fd;
    // As a file made by the shell's > would be. A file system without Unix
    // modes (FAT, some FUSE ones) refuses to set one, and every file there
    // has the mount's: the new file takes that.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(file.fd, 0666 & ~mask) != 0 && errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) {
        throw errno_error(name);
    }
}

void open_output(Output_file& file, const std::string& name)
{
    file.name = name;
    struct stat standard_output {};
    struct stat status {};
    const bool exists = !name.empty() && ::stat(name.c_str(), &status) == 0;
    if (name.empty() ||
        (exists && ::fstat(STDOUT_FILENO, &standard_output) == 0 && same_file(status, standard_output))) {
        file.fd = STDOUT_FILENO;
        return;
    }
    if (!exists) {
        open_replacement(file, name);
        return;
    }
    if (S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        throw errno_error(name);
    }
    if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode)) {
        file.descriptor.fd =
            retry_interrupted([&] { return ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC); });
        if (file.descriptor.fd < 0) {
            throw errno_error(name);
        }
        file.fd = file.descriptor.fd;
        return;
    }
    if (!S_ISREG(status.st_mode)) {
        throw File_error(name, "not a regular file, a character device or a FIFO");
    }
    file.replaces = true;
    file.replaced = status;
    open_replacement(file, name);
}

bool same_output(const std::string& a, const std::string& b)
{
    struct stat a_status {};
    struct stat b_status {};
    const auto exists = [](const std::string& name, struct stat& status) {
        return name.empty() ? ::fstat(STDOUT_FILENO, &status) == 0 : ::stat(name.c_str(), &status) == 0;
    };
    const bool a_exists = exists(a, a_status);
    const bool b_exists = exists(b, b_status);
    if (a_exists || b_exists) {
        return a_exists && b_exists && same_file(a_status, b_status);
    }
    // Neither made yet: one name in one folder.
    const std::string a_folder = folder_of(a);
    const std::string b_folder = folder_of(b);
    return a.substr(a_folder.size()) == b.substr(b_folder.size()) &&
           ::stat(a_folder.empty() ? "." : a_folder.c_str(), &a_status) == 0 &&
           ::stat(b_folder.empty() ? "." : b_folder.c_str(), &b_status) == 0 && same_file(a_status, b_status);
}

bool replaces_file(const Output_file& file, const struct stat& status)
{
    return file.replaces && same_file(file.replaced, status);
}

void write_output(const Output_file& file, std::string_view bytes)
{
    if (!write_all(file.fd, bytes)) {
        throw errno_error(file.name);
    }
}

void close_output(Output_file& file)
{
    if (file.descriptor.fd >= 0 && !close_now(file.descriptor)) {
        throw errno_error(file.name);
    }
}

namespace {

// Where an old file cannot be put back, the folder holds a new file (or,
// where the new one could not be put in place, none) beside the other's old
// one: the message says so, and where the old file is now, which is then
// kept.
[[noreturn]] void fail_to_put_back(const File_error& error, const Output_file& file, std::string& holder,
                                   const char* now)
{
    std::string reason =
        error.reason + "; and " + file.name + ": " + std::strerror(errno) + ", so it is " + now;
    if (!holder.empty()) {
        reason += ", and the old one is " + holder;
        forget_on_stop(holder.c_str());
        holder.clear();
    }
    throw File_error(error.path, reason);
}

// How a file was put in place, so that it can be taken back.
enum class Placed { nothing, exchanged, created, replaced };

bool exchange(const std::string& a, const std::string& b)
{
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

// Puts the file in place of its name, exchanging the two where the file
// system can, so that the old file stays under the temporary name until
// both new ones are in place. Where it cannot (EINVAL: NFS, some FUSE file
// systems; ENOSYS: Linux before 3.15), the old file is first moved to a
// temporary name of its own, from which it can be put back. Call with the
// stop signals blocked.
Placed place(Output_file& file)
{
    if (file.temporary.empty()) {
        return Placed::nothing;
    }
    if (exchange(file.temporary, file.name)) {
        return Placed::exchanged;
    }
    if (errno == ENOENT) { // no old file
        if (::rename(file.temporary.c_str(), file.name.c_str()) != 0) {
            throw errno_error(file.name);
        }
        return Placed::created;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        throw errno_error(file.name);
    }
    const int fd = make_temporary(file.name, file.old);
    if (fd < 0) {
        throw errno_error(file.name);
    }
    ::close(fd);
    bool had_old = true;
    if (::rename(file.name.c_str(), file.old.c_str()) != 0) {
        if (errno != ENOENT) {
            throw errno_error(file.name);
        }
        had_old = false;
    }
    if (::rename(file.temporary.c_str(), file.name.c_str()) != 0) {
        const File_error error = errno_error(file.name);
        if (had_old && ::rename(file.old.c_str(), file.name.c_str()) != 0) {
            fail_to_put_back(error, file, file.old, "missing");
        }
        throw error;
    }
    return had_old ? Placed::replaced : Placed::created;
}

// Takes back a file put in place; throws, adding to `error`, where it
// cannot, and then keeps the old file where it is.
void take_back(Output_file& file, Placed placed, const File_error& error)
{
    const bool taken_back = placed == Placed::nothing     ? true
                            : placed == Placed::exchanged ? exchange(file.temporary, file.name)
                            : placed == Placed::created
                                ? ::rename(file.name.c_str(), file.temporary.c_str()) == 0
                                : ::rename(file.old.c_str(), file.name.c_str()) == 0;
    if (!taken_back) {
        std::string none;
        fail_to_put_back(error, file,
                         placed == Placed::exchanged  ? file.temporary
                         : placed == Placed::replaced ? file.old
                                                      : none,
                         "the new one");
    }
}

} // namespace

void put_in_place(Output_file& first, Output_file& second)
{
    close_output(first);
    close_output(second);
    // A stop between the two would leave the new first file beside the old
    // second: it waits until both are in place, or both taken back.
    const Stop_signals_blocked blocked;
    const Placed first_placed = place(first);
    try {
        (void)place(second);
    } catch (const File_error& error) {
        take_back(first, first_placed, error);
        throw;
    }
}
