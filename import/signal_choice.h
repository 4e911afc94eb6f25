#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The signal a user chose: its number from 1, or, where `name` is not
// empty, its description (an MIT signal line's, an EDF signal's label).
struct Signal_choice {
    int number = 1;
    std::string name;
};

// The index, from 0, of the chosen signal among signals named `names`.
// Throws Import_error naming `path` where there is no such signal, or where
// more than one has the name; the message lists the record's signals.
std::size_t chosen_signal(const Signal_choice& choice, const std::vector<std::string>& names,
                          const std::string& path);
