/*
 * Runs shell commands for the tests, capturing both output streams through files in a temporary
 * folder that lasts until they have been read.
 */
#include "program_run.h"

#include <cstdlib>

#include <sys/wait.h>

#include "temp_folder.h"

std::string shell_quoted(const std::string& text)
{
    std::string word = "'";
    for (const char c : text) {
        // A quote can't stand inside single quotes, so the word is closed, an escaped quote added
        // and the word reopened.
        word += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return word + "'";
}

Result run_in(const std::string& dir, const std::string& command_line)
{
    const Temp_folder output;
    // The newline before the brace keeps a trailing shell comment from swallowing it.
    const std::string command = "cd " + shell_quoted(dir) + " && {\n" + command_line + "\n} >" +
                                shell_quoted(output.path + "/out") + " 2>" +
                                shell_quoted(output.path + "/err");
    const int wait_status = std::system(command.c_str());
    Result result;
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    result.out = read_file(output.path + "/out");
    result.err = read_file(output.path + "/err");
    return result;
}
