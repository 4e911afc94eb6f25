// The pages made present ahead of a writer: those the next block of samples
// needs, none further, and none at all where the system refuses.
#include "prefault_ahead.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "page_memory.h"
#include "signal_file.h"
#include "temp_folder.h"

namespace {

constexpr std::size_t mib = std::size_t{1} << 20U;

// Fresh anonymous memory in pages of 4 KiB, none of them present yet.
struct Mapping {
    std::size_t size;
    char* start;
    explicit Mapping(std::size_t bytes)
        : size(bytes), start(static_cast<char*>(::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                                                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)))
    {
        if (start == MAP_FAILED) {
            std::abort();
        }
        ::madvise(start, size, MADV_NOHUGEPAGE);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping()
    {
        ::munmap(start, size);
    }

    // The offsets of the first and the last present page, as
    // "FIRST-END" with END past the last; "none" where no page is present.
    std::string present() const
    {
        std::vector<unsigned char> pages(size / page_size());
        if (::mincore(start, size, pages.data()) != 0) {
            return "mincore failed";
        }
        std::size_t first = pages.size();
        std::size_t end = 0;
        std::size_t count = 0;
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if ((pages[i] & 1U) != 0) {
                first = std::min(first, i);
                end = i + 1;
                ++count;
            }
        }
        if (count == 0) {
            return "none";
        }
        const std::string range =
            std::to_string(first * page_size()) + "-" + std::to_string(end * page_size());
        return count == end - first ? range : range + " with gaps";
    }
};

std::string range(std::size_t first, std::size_t end)
{
    return std::to_string(first) + "-" + std::to_string(end);
}

struct Case {
    const char* name;
    std::size_t room_offset; // where the room starts in the mapping
    std::size_t room_size;
    std::size_t filled;
    std::string present; // in the mapping, by offset
};

const std::size_t page = page_size();

const Case cases[] = {
    {"FromTheStart", 0, 64 * mib, 0, range(0, prefault_distance)},
    // The page that holds the writer's end is its own.
    {"FromThePageAfterTheWritersEnd", 0, 64 * mib, 10 * mib + 100,
     range(10 * mib + page, 10 * mib + prefault_distance)},
    {"FromTheFirstWholePageOfARoomOffAPage", 100, 64 * mib, 0, range(page, prefault_distance)},
    {"ToTheLastWholePageOfTheRoom", 0, 4 * mib + prefault_distance / 2 + 100, 4 * mib,
     range(4 * mib, 4 * mib + prefault_distance / 2)},
    {"NothingInARoomFilledToItsEnd", 0, 6 * mib, 6 * mib, "none"},
    {"NothingInARoomOfLessThanAPage", 100, 200, 0, "none"},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class PrefaultAhead : public testing::TestWithParam<Case> {};

TEST_P(PrefaultAhead, MakesPresentThePagesTheWriterNeedsNext)
{
    const Case& c = GetParam();
    const Mapping mapping(64 * mib + 2 * page);
    Prefaulted_room state;
    prefault_ahead(state, mapping.start + c.room_offset, c.room_size, c.filled);
    EXPECT_EQ(mapping.present(), c.present);
    EXPECT_FALSE(state.refused);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrefaultAhead, testing::ValuesIn(cases), testing::PrintToStringParamName());

// Each call goes on from what is present already, and a room that moved
// (the vector grew) starts afresh.
TEST(PrefaultAheadCalls, FollowTheWriterIntoANewRoom)
{
    const Mapping first(64 * mib);
    const Mapping second(64 * mib);
    Prefaulted_room state;
    prefault_ahead(state, first.start, first.size, 0);
    const std::size_t half = prefault_distance / 2;
    prefault_ahead(state, first.start, first.size, half);
    EXPECT_EQ(first.present(), range(0, half + prefault_distance));
    prefault_ahead(state, second.start, second.size, 2 * mib);
    EXPECT_EQ(second.present(), range(2 * mib, 2 * mib + prefault_distance));
    EXPECT_EQ(first.present(), range(0, half + prefault_distance));
}

// Makes madvise(MADV_POPULATE_WRITE) fail with EINVAL, as kernels before
// Linux 5.14 answer it; every other system call goes through. False where
// the system takes no filter.
bool refuse_populate_write()
{
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_madvise, 0, 3),
        // The advice's low 32 bits, on a little-endian processor.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, MADV_POPULATE_WRITE, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

// How the refusal went in the child: its exit status is the index.
const char* const refusal_outcomes[] = {"refused, nothing present, read whole",
                                        "no filter",
                                        "not refused",
                                        "pages present",
                                        "read error",
                                        "wrong samples"};

// Where the system refuses, nothing is made present and a signal of several
// blocks, whose room is several times the distance, still reads whole.
TEST(PrefaultAheadRefused, LeavesThePagesToTheWriter)
{
    const Temp_folder folder;
    const std::string path = folder.path + "/100_extracted.dat";
    const std::size_t lines = 3 * mib;
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        text += "1\n";
    }
    write_file(path, text);
    const pid_t pid = fork();
    if (pid == 0) {
        int outcome = 0;
        const Mapping mapping(16 * mib);
        Prefaulted_room state;
        std::vector<float> signal;
        if (!refuse_populate_write()) {
            outcome = 1;
        } else if (prefault_ahead(state, mapping.start, mapping.size, 0), !state.refused) {
            outcome = 2;
        } else if (mapping.present() != "none") {
            outcome = 3;
        } else if (!read_signal(path.c_str(), signal, fastest_kernel()).empty()) {
            outcome = 4;
        } else if (signal != std::vector<float>(lines, 1.0F)) {
            outcome = 5;
        }
        std::_Exit(outcome);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_LT(WEXITSTATUS(status), static_cast<int>(std::size(refusal_outcomes)));
    if (WEXITSTATUS(status) == 1) {
        GTEST_SKIP() << "the system takes no seccomp filter here";
    }
    EXPECT_STREQ(refusal_outcomes[WEXITSTATUS(status)], refusal_outcomes[0]);
}

} // namespace
