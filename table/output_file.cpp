/*
 * Collects output in memory and writes it to standard output or to a temporary file that is
 * renamed at the end. The order is open_output, then write_output as often as needed, then
 * finish_outputs. A non-empty `temporary` means that a file is still to be removed, which the
 * destructor does on every early way out.
 */
#include "output_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "messages.h"
#include "stop_cleanup.h"
#include "system_calls.h"

namespace {

// Reads errno, so it must come before another call that could change it.
std::string error_of(const Output_file& file)
{
    return errno_message(file.name.empty() ? std::string("standard output") : shown_name(file.name));
}

std::string write_buffer(Output_file& file)
{
    if (!write_all(file.name.empty() ? STDOUT_FILENO : file.descriptor.fd, file.buffer)) {
        return error_of(file);
    }
    file.buffer.clear();
    return {};
}

// "" or the error of writing, closing and renaming `file`; called with the
// stop signals blocked.
std::string put_in_place(Output_file& file)
{
    std::string error = write_buffer(file);
    if (file.name.empty()) {
        return error;
    }
    // close_now stands first so that the descriptor is closed even after a failed write, whose
    // error is the one kept.
    if (!close_now(file.descriptor) && error.empty()) {
        error = error_of(file);
    }
    if (error.empty() && ::rename(file.temporary.c_str(), file.name.c_str()) != 0) {
        error = error_of(file);
    }
    // After an error `temporary` stays set, which leaves the removal to the destructor.
    if (error.empty()) {
        forget_on_stop(file.temporary.c_str());
        file.temporary.clear();
    }
    return error;
}

} // namespace

Output_file::~Output_file()
{
    if (!temporary.empty()) {
        // Held off so that no stop signal falls between the removal and the forgetting.
        const Stop_signals_blocked blocked;
        ::unlink(temporary.c_str());
        forget_on_stop(temporary.c_str());
    }
}

std::string shown_name(std::string_view name)
{
    return "'" + printable(name) + "'";
}

std::string open_output(Output_file& file, const std::string& name)
{
    file.name = name;
    if (name.empty()) {
        return {};
    }
    // Refused now, since otherwise the rename would fail only after all the work.
    struct stat status {};
    if (::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        return error_of(file);
    }
    // Beside the file, so that the rename stays on its file system.
    const std::size_t slash = name.rfind('/');
    // For out/t.csv, base is 4 and the pattern is out/.t.csv.XXXXXX; for t.csv, base is 0.
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    std::string temporary = name.substr(0, base) + "." + name.substr(base) + ".XXXXXX";
    {
        // Blocked until the name is registered, or a stop signal in between would leave the new
        // file behind.
        const Stop_signals_blocked blocked;
        file.descriptor.fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (file.descriptor.fd < 0) {
            return error_of(file);
        }
        file.temporary = std::move(temporary);
        remove_on_stop(file.temporary.c_str());
    }
    // As a file made by the shell's > would be.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // mkostemp makes the file with mode 0600; under a mask of 022 it becomes 0644.
    if (::fchmod(file.descriptor.fd, 0666 & ~mask) != 0) {
        return error_of(file);
    }
    return {};
}

std::string write_output(Output_file& file, std::string_view bytes)
{
    // 1 MiB: smaller amounts wait in the buffer, so a full disk may be reported only by a later
    // call or by finish_outputs.
    constexpr std::size_t piece = std::size_t{1} << 20U;
    file.buffer += bytes;
    return file.buffer.size() < piece ? std::string() : write_buffer(file);
}

std::string finish_outputs(Output_file& first, Output_file& second)
{
    const Stop_signals_blocked blocked;
    // A second file is put in place only beside a first one that stands.
    const std::string error = put_in_place(first);
    return error.empty() ? put_in_place(second) : error;
}
