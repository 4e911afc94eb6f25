#include "input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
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

namespace {

// Without blocking, so that a FIFO or a device is refused instead of waited
// on; and no terminal becomes the controlling one.
constexpr int input_flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// The file open as `fd` (negative: its opening failed, with errno set), which
// must be a regular one; `path` names it in errors.
Input_file checked_input_file(int fd, const std::string& path)
{
    Input_file file(fd, 0);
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

[[noreturn]] void outside_folder(const std::string& path)
{
    throw Import_error(path + ": leads outside the record's folder through a symbolic link");
}

[[noreturn]] void link_refused(const std::string& path)
{
    throw Import_error(path + ": reached through a symbolic link, which this system cannot check");
}

// Without openat2 (Linux before 5.6): part by part, each one opened without
// following a link, so that any link on the way is refused.
int open_by_parts(int folder, const std::string& name, const std::string& path)
{
    File_descriptor at(::dup(folder));
    std::size_t start = 0;
    for (std::size_t slash; (slash = name.find('/', start)) != std::string::npos; start = slash + 1) {
        if (slash == start) {
            continue; // "a//b"
        }
        const std::string part = name.substr(start, slash - start);
        File_descriptor next(retry_interrupted(
            [&] { return ::openat(at.fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
        if (next.fd < 0) {
            const int error = errno;
            struct stat status {};
            if ((error == ENOTDIR || error == ELOOP) &&
                ::fstatat(at.fd, part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(status.st_mode)) {
                link_refused(path);
            }
            errno = error;
            return -1;
        }
        std::swap(at.fd, next.fd);
    }
    const int fd =
        retry_interrupted([&] { return ::openat(at.fd, name.c_str() + start, input_flags | O_NOFOLLOW); });
    if (fd < 0 && errno == ELOOP) {
        link_refused(path);
    }
    return fd;
}

} // namespace

Input_file open_input_file(const std::string& path)
{
    return checked_input_file(retry_interrupted([&] { return ::open(path.c_str(), input_flags); }), path);
}

Input_file open_record_file(const std::string& folder, const std::string& path)
{
    const std::string name = path.substr(folder.size());
    const File_descriptor dir(retry_interrupted(
        [&] { return ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
    if (dir.fd < 0) {
        throw Import_error(errno_message(folder.empty() ? "." : folder));
    }
    open_how how{};
    how.flags = static_cast<std::uint64_t>(input_flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    auto fd = static_cast<int>(
        retry_interrupted([&] { return ::syscall(SYS_openat2, dir.fd, name.c_str(), &how, sizeof how); }));
    if (fd < 0 && errno == EXDEV) {
        outside_folder(path);
    }
    // ENOSYS: a kernel before 5.6; EPERM: a container's system-call filter
    // that does not know openat2.
    if (fd < 0 && (errno == ENOSYS || errno == EPERM)) {
        fd = open_by_parts(dir.fd, name, path);
    }
    return checked_input_file(fd, path);
}

void read_at(const Input_file& file, void* bytes, std::size_t size, std::uint64_t offset,
             const std::string& path)
{
    auto* const at = static_cast<char*>(bytes);
    for (std::size_t done = 0; done < size;) {
        const ssize_t got = retry_interrupted(
            [&] { return ::pread(file.fd, at + done, size - done, static_cast<off_t>(offset + done)); });
        if (got < 0) {
            throw Import_error(errno_message(path));
        }
        if (got == 0) {
            throw Import_error(path + ": cut short at byte " + std::to_string(offset + done) +
                               " while it was read");
        }
        done += static_cast<std::size_t>(got);
    }
}

Text_lines text_lines(Input_file file, const std::string& path, std::size_t longest)
{
    return Text_lines{std::move(file), path, longest, std::string(longest + 1, '\0')};
}

std::optional<std::string_view> next_line(Text_lines& lines)
{
    for (;;) {
        const std::string_view rest(lines.buffer.data() + lines.begin, lines.end - lines.begin);
        const std::size_t line_break = rest.find('\n');
        if (line_break != std::string_view::npos || (lines.at_end && !rest.empty())) {
            const std::size_t size = std::min(line_break, rest.size());
            lines.begin += std::min(size + 1, rest.size());
            ++lines.number;
            return rest.substr(0, size);
        }
        if (lines.at_end) {
            return std::nullopt;
        }
        if (rest.size() > lines.longest) {
            throw Import_error(
                line_message(lines.path, lines.number + 1,
                             "a line longer than " + std::to_string(lines.longest) + " bytes"));
        }
        std::memmove(lines.buffer.data(), rest.data(), rest.size());
        lines.begin = 0;
        lines.end = rest.size();
        const ssize_t got = retry_interrupted([&] {
            return ::read(lines.file.fd, lines.buffer.data() + lines.end, lines.buffer.size() - lines.end);
        });
        if (got < 0) {
            throw Import_error(errno_message(lines.path));
        }
        lines.at_end = got == 0;
        lines.end += static_cast<std::size_t>(got);
    }
}

bool is_import_input(const struct stat& status)
{
    return std::any_of(files_read().begin(), files_read().end(), [&](const std::pair<dev_t, ino_t>& file) {
        return file.first == status.st_dev && file.second == status.st_ino;
    });
}

std::string whole_record_file(const std::string& folder, const std::string& path, std::uint64_t limit)
{
    const Input_file file = open_record_file(folder, path);
    if (file.size > limit) {
        throw Import_error(path + ": " + std::to_string(file.size) +
                           " bytes, too large for an annotation file");
    }
    std::string bytes(static_cast<std::size_t>(file.size), '\0');
    read_at(file, bytes.data(), bytes.size(), 0, path);
    return bytes;
}
