#include "stop_cleanup.h"

#include <cstddef>

#include <unistd.h>

namespace {

// SIGPIPE too: a reader of a table on standard output that goes away ends
// the run, as it ends other filters, but not before the files are removed.
constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Read by the handler: changed only with the stop signals blocked.
struct Entry {
    const char* path;
    bool folder;
};
// The import's two files, their old files' temporary names, and the folders
// made on the way to the output: a path of PATH_MAX bytes has at most 2048
// parts.
constexpr std::size_t most_entries = 2048 + 8;
Entry entries[most_entries];
std::size_t entry_count = 0;

extern "C" void on_stop(int signal)
{
    // Files first, so that the folders that held them are empty; the last
    // made folder first.
    for (std::size_t i = entry_count; i-- > 0;) {
        if (!entries[i].folder) {
            (void)::unlink(entries[i].path);
        }
    }
    for (std::size_t i = entry_count; i-- > 0;) {
        if (entries[i].folder) {
            (void)::rmdir(entries[i].path);
        }
    }
    // The signal is blocked in its handler: delivered again, by default, as
    // the handler returns.
    (void)std::signal(signal, SIG_DFL);
    (void)::raise(signal);
}

sigset_t stop_set()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : stop_signals) {
        sigaddset(&set, signal);
    }
    return set;
}

} // namespace

void install_stop_cleanup()
{
    struct sigaction action {};
    action.sa_handler = on_stop;
    action.sa_mask = stop_set(); // one handler at a time
    for (const int signal : stop_signals) {
        struct sigaction previous {};
        // A signal ignored by whoever started the program stays ignored, as
        // nohup asks.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
            (void)::sigaction(signal, &action, nullptr);
        }
    }
}

void remove_on_stop(const char* path, bool folder)
{
    if (entry_count < most_entries) {
        entries[entry_count++] = {path, folder};
    }
}

void forget_on_stop(const char* path)
{
    for (std::size_t i = 0; i < entry_count; ++i) {
        if (entries[i].path == path) {
            // In order, so that folders are still removed the last made first.
            for (--entry_count; i < entry_count; ++i) {
                entries[i] = entries[i + 1];
            }
            return;
        }
    }
}

Stop_signals_blocked::Stop_signals_blocked()
{
    const sigset_t set = stop_set();
    (void)::sigprocmask(SIG_BLOCK, &set, &previous);
}

Stop_signals_blocked::~Stop_signals_blocked()
{
    (void)::sigprocmask(SIG_SETMASK, &previous, nullptr);
}
