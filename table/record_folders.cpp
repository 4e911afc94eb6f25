#include "record_folders.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

#include "messages.h"

namespace {

struct Open_folder {
    DIR* handle;
    Open_folder(const Open_folder&) = delete;
    Open_folder& operator=(const Open_folder&) = delete;
    ~Open_folder()
    {
        if (handle != nullptr) {
            ::closedir(handle);
        }
    }
};

bool is_folder(const std::string& path, const dirent& entry)
{
    if (entry.d_type != DT_UNKNOWN) {
        return entry.d_type == DT_DIR;
    }
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Reads the entries of `dir`: whether it holds a record, and its folders
// below, as paths. Returns "" or the reason it cannot be read.
std::string read_folder(const std::string& dir, const std::string& report, bool& holds_record,
                        std::vector<std::string>& below)
{
    const Open_folder folder{::opendir(dir.c_str())};
    if (folder.handle == nullptr) {
        return std::strerror(errno);
    }
    const std::string prefix = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    for (;;) {
        errno = 0;
        const dirent* const entry = ::readdir(folder.handle);
        if (entry == nullptr) {
            return errno == 0 ? std::string() : std::strerror(errno);
        }
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (name == report || name == "100.qrs") {
            holds_record = true;
        }
        if (is_folder(prefix + name, *entry)) {
            below.push_back(prefix + name);
        }
    }
}

} // namespace

void find_record_folders(const std::string& dir, const std::string& report, std::vector<std::string>& folders,
                         std::vector<std::string>& errors)
{
    // The folder is closed before those below it are read, so that a deep
    // tree holds one folder open at a time.
    bool holds_record = false;
    std::vector<std::string> below;
    const std::string error = read_folder(dir, report, holds_record, below);
    if (!error.empty()) {
        errors.push_back(shown_name(dir) + ": " + error);
        return;
    }
    if (holds_record) {
        folders.push_back(dir);
    }
    std::sort(below.begin(), below.end());
    for (const std::string& path : below) {
        find_record_folders(path, report, folders, errors);
    }
}
