/*
 * Turns a user's choice of signal into an index into the record's list of names, or throws an
 * error that says what the record holds. A name that is not empty decides alone, whatever the
 * number.
 */
#include "signal_choice.h"

#include <algorithm>

#include "messages.h"
#include "record.h"

std::size_t chosen_signal(const Signal_choice& choice, const std::vector<std::string>& names,
                          const std::string& path)
{
    // An EDF+ file of annotations alone, or a header of no signal.
    if (names.empty()) {
        throw Import_error(path + ": holds no signal to measure, only annotations or nothing");
    }
    if (choice.name.empty()) {
        // Of three signals, 1 to 3 pass and give 0 to 2. A 0 would pass the second test and wrap
        // round to a huge index.
        if (choice.number < 1 || static_cast<std::size_t>(choice.number) > names.size()) {
            throw Import_error(path + ": no signal " + std::to_string(choice.number) + "; the record has " +
                               std::to_string(names.size()));
        }
        return static_cast<std::size_t>(choice.number - 1);
    }
    // Counted, not just found, so that a name two signals share is refused instead of quietly
    // meaning the first.
    const auto matches = std::count(names.begin(), names.end(), choice.name);
    if (matches != 1) {
        std::string listed;
        for (const std::string& name : names) {
            listed += (listed.empty() ? "" : ", ") + quoted(name);
        }
        throw Import_error(path + ": " + (matches == 0 ? "no signal" : std::to_string(matches) + " signals") +
                           " named " + quoted(choice.name) + "; the record's signals are " + listed);
    }
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), choice.name) - names.begin());
}
