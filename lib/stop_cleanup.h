#pragma once

#include <csignal>

// What a stop signal (SIGINT, SIGTERM, SIGHUP, SIGPIPE) must not leave
// behind: the files a program writes under temporary names, and the folders
// it made (beat-amplitude-import's outputs, beat-amplitude-table's tables).
// On such a signal, the handler removes those registered, then lets the
// signal end the process as it would have.

// Installs the handler for the four signals.
void install_stop_cleanup();

// Registers `path`, a file (or, with `folder`, an empty folder) to remove on
// a stop; `path` must live until it is forgotten. Call with the stop signals
// blocked, so that no signal falls between making the file and registering
// it.
void remove_on_stop(const char* path, bool folder = false);

// Unregisters `path`.
void forget_on_stop(const char* path);

// The stop signals held back for its lifetime, so that the steps between
// are done together or not at all; one that came meanwhile is delivered as
// it goes.
struct Stop_signals_blocked {
    sigset_t previous{};
    Stop_signals_blocked();
    ~Stop_signals_blocked();
    Stop_signals_blocked(const Stop_signals_blocked&) = delete;
    Stop_signals_blocked& operator=(const Stop_signals_blocked&) = delete;
};
