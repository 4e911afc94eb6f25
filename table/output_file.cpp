#include "output_file.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "quoted.h"

namespace {

// The temporary names a stop signal removes: each set once its file exists
// and cleared before its name goes.
std::array<std::atomic<const char*>, 2> temporaries{};
// SIGPIPE too: a reader of the table on standard output that goes away ends
// the run, as it ends other filters, without leaving the summary's temporary.
constexpr std::array<int, 4> stop_signals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

extern "C" void on_stop(int signal_number)
{
    for (const std::atomic<const char*>& temporary : temporaries) {
        const char* const name = temporary.load();
        if (name != nullptr) {
            ::unlink(name);
        }
    }
    // Delivered, by default, as soon as this handler returns.
    (void)std::signal(signal_number, SIG_DFL);
    (void)std::raise(signal_number);
}

// Holds off the stop signals while it lives.
struct Stop_signals_held {
    sigset_t before{};
    Stop_signals_held()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal_number : stop_signals) {
            sigaddset(&held, signal_number);
        }
        sigprocmask(SIG_BLOCK, &held, &before);
    }
    Stop_signals_held(const Stop_signals_held&) = delete;
    Stop_signals_held& operator=(const Stop_signals_held&) = delete;
    ~Stop_signals_held()
    {
        sigprocmask(SIG_SETMASK, &before, nullptr);
    }
};

std::string error_of(const Output_file& file)
{
    return (file.name.empty() ? std::string("standard output") : quoted(file.name)) + ": " +
           std::strerror(errno);
}

std::string write_all(Output_file& file)
{
    std::string_view bytes = file.buffer;
    while (!bytes.empty()) {
        const ssize_t written = ::write(file.fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return error_of(file);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    file.buffer.clear();
    return {};
}

// "" or the error of writing, closing and renaming `file`, whose temporary
// name stays set for the stop signals until it is renamed.
std::string put_in_place(Output_file& file)
{
    if (file.fd < 0) {
        return {};
    }
    std::string error = write_all(file);
    if (file.name.empty()) {
        return error;
    }
    const int fd = file.fd;
    file.fd = -1;
    if (::close(fd) != 0 && error.empty()) {
        error = error_of(file);
    }
    if (error.empty() && ::rename(file.temporary.c_str(), file.name.c_str()) != 0) {
        error = error_of(file);
    }
    if (error.empty()) {
        temporaries[static_cast<std::size_t>(file.slot)] = nullptr;
        file.slot = -1;
    }
    return error;
}

} // namespace

Output_file::~Output_file()
{
    if (!name.empty() && fd >= 0) {
        ::close(fd);
    }
    if (slot >= 0) {
        ::unlink(temporary.c_str());
        temporaries[static_cast<std::size_t>(slot)] = nullptr;
    }
}

void remove_temporaries_on_stop()
{
    for (const int signal_number : stop_signals) {
        struct sigaction action {};
        if (sigaction(signal_number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
            continue;
        }
        action = {};
        action.sa_handler = on_stop;
        sigemptyset(&action.sa_mask);
        for (const int other : stop_signals) {
            sigaddset(&action.sa_mask, other);
        }
        sigaction(signal_number, &action, nullptr);
    }
}

std::string open_output(Output_file& file, const std::string& name)
{
    file.name = name;
    if (name.empty()) {
        file.fd = STDOUT_FILENO;
        return {};
    }
    struct stat status {};
    if (::stat(name.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        return error_of(file);
    }
    // Beside the file, so that the rename stays on its file system.
    const std::size_t slash = name.rfind('/');
    const std::size_t base = slash == std::string::npos ? 0 : slash + 1;
    file.temporary = name.substr(0, base) + "." + name.substr(base) + ".XXXXXX";
    int slot = 0;
    while (temporaries[static_cast<std::size_t>(slot)].load() != nullptr) {
        ++slot;
    }
    const Stop_signals_held held;
    file.fd = ::mkostemp(file.temporary.data(), O_CLOEXEC);
    if (file.fd < 0) {
        return error_of(file);
    }
    file.slot = slot;
    temporaries[static_cast<std::size_t>(slot)] = file.temporary.c_str();
    // As a file made by the shell's > would be.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(file.fd, 0666 & ~mask) != 0) {
        return error_of(file);
    }
    return {};
}

std::string write_output(Output_file& file, std::string_view bytes)
{
    constexpr std::size_t piece = std::size_t{1} << 20U;
    file.buffer += bytes;
    return file.buffer.size() < piece ? std::string() : write_all(file);
}

std::string finish_outputs(Output_file& first, Output_file& second)
{
    const Stop_signals_held held;
    // A second file is put in place only beside a first one that stands.
    const std::string error = put_in_place(first);
    return error.empty() ? put_in_place(second) : error;
}
