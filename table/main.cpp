/*
 * Turns the command line into a Table_options and passes it to write_tables, whose result is the
 * exit status. read_options both parses and checks, so main goes on only with options that passed;
 * a bad one ends the run in usage_error, which never returns. Signal handling is set up after that
 * and before write_tables.
 */
#include <csignal>
#include <cstring>
#include <new>
#include <string>

#include <getopt.h>
#include <sys/stat.h>

#include "messages.h"
#include "output_file.h"
#include "stop_cleanup.h"
#include "table.h"

namespace {

constexpr const char* usage =
    "usage: beat-amplitude-table [-o FILE] [--summary FILE] [-r NAME] DIR...\n"
    "       beat-amplitude-table [-o FILE] [--summary FILE] [-r NAME] -l LIST\n"
    "Writes one CSV table of the beats of every record folder at or below each DIR\n"
    "that holds a report (or of each folder that LIST names, one per line; - is\n"
    "standard input): record,beat,label,subtype,time,sample,amplitude.\n"
    "  -o FILE         write the table to FILE (default: standard output)\n"
    "  --summary FILE  write one row per record and beat label to FILE: counts,\n"
    "                  median, mean, standard deviation, 5th and 95th percentile\n"
    "  -r NAME         the reports' file name (default: amplitudes.txt)\n"
    "  -l LIST         take the folders listed in LIST instead of searching DIRs\n"
    "  -h, --help      show this help and exit\n"
    "  --version       show the version and exit\n";

[[noreturn]] void usage_error(const std::string& message)
{
    exit_with_usage_error(message);
}

// The usage error for a DIR or LIST that is missing or not of its kind.
void check_exists(const std::string& path, bool folder)
{
    // stat follows symbolic links, so a link to a folder passes as a folder.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        usage_error(shown_name(path) + ": " + std::strerror(errno));
    }
    // With `folder` false, only a directory is refused, so a LIST may also be a pipe or a device.
    if (S_ISDIR(status.st_mode) != folder) {
        usage_error(shown_name(path) + ": " + std::strerror(folder ? ENOTDIR : EISDIR));
    }
}

// Checks that involve several options wait until the loop is over, since options may come in any
// order. A repeated option keeps its last value.
Table_options read_options(int argc, char** argv)
{
    // Values from 1000 on cannot collide with the letters of the short options.
    enum { summary_option = 1000, version_option };
    const option long_options[] = {
        {"summary", required_argument, nullptr, summary_option},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, version_option},
        {nullptr, 0, nullptr, 0},
    };
    Table_options options;
    // Silences getopt's own messages; the default case below reports instead.
    opterr = 0;
    int c = 0;
    // '+': the first DIR ends the options, as in POSIX tools.
    while ((c = getopt_long(argc, argv, "+:o:r:l:h", long_options, nullptr)) != -1) {
        switch (c) {
        case 'o':
        case summary_option:
            // An empty summary later means that none was asked for, so an explicit empty name has
            // to be refused here.
            if (*optarg == '\0') {
                usage_error(std::string(c == 'o' ? "-o" : "--summary") + " needs a file name");
            }
            (c == 'o' ? options.table : options.summary) = optarg;
            break;
        case 'r':
            options.report = optarg;
            break;
        case 'l':
            options.list = optarg;
            // A flag of its own, so that an empty LIST still counts as given and fails in
            // check_exists.
            options.from_list = true;
            break;
        case 'h':
            exit_printing(usage);
        case version_option:
            exit_printing(version_text());
        default:
            usage_error(refused_option_message(c, optopt, argv[optind - 1]));
        }
    }
    // In "DIR -o x" the last two words are taken as DIRs too.
    for (int i = optind; i < argc; ++i) {
        options.dirs.emplace_back(argv[i]);
    }
    const std::string& report = options.report;
    if (report.empty() || report == "." || report == ".." ||
        report.find_first_of("/\n") != std::string::npos || report == "100.qrs" ||
        report == "100_extracted.dat") {
        usage_error("-r " + quoted(report) + ": NAME must be a file name other than the inputs'");
    }
    if (!options.summary.empty() && same_output(options.table, options.summary)) {
        usage_error("the table and the summary need two files");
    }
    if (options.from_list) {
        if (!options.dirs.empty()) {
            usage_error("-l LIST takes no DIR");
        }
        // "-" is standard input, so there is no path to check.
        if (options.list != "-") {
            check_exists(options.list, false);
        }
    } else {
        if (options.dirs.empty()) {
            usage_error("no DIR given");
        }
        // Every DIR is checked before write_tables starts, so a mistyped last one fails at once.
        for (const std::string& dir : options.dirs) {
            check_exists(dir, true);
        }
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    set_program_name("beat-amplitude-table");
    const Table_options options = read_options(argc, argv);
    install_stop_cleanup();
    // Past a file size limit, a write fails and the temporary files go,
    // rather than the signal ending the run with them left behind.
    (void)std::signal(SIGXFSZ, SIG_IGN);
    // Catching the exception guarantees that the stack is unwound and destructors run; uncaught,
    // it could end the program without that.
    try {
        return write_tables(options);
    } catch (const std::bad_alloc&) {
        report_error("out of memory");
        return 1;
    }
}
