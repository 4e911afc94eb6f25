#pragma once

#include <string>

// A fresh folder under the system's temporary folder, removed with its
// contents when the test ends.
struct Temp_folder {
    Temp_folder();
    ~Temp_folder();
    Temp_folder(const Temp_folder&) = delete;
    Temp_folder& operator=(const Temp_folder&) = delete;
    std::string path;
};

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
