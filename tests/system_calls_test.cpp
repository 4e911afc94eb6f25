#include "system_calls.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

bool is_open(int fd)
{
    return ::fcntl(fd, F_GETFD) != -1;
}

TEST(FileDescriptor, ClosesWhenItGoesAndOnceWhenMoved)
{
    int fd = -1;
    {
        File_descriptor first(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        fd = first.fd;
        ASSERT_GE(fd, 0);
        const File_descriptor second(std::move(first));
        EXPECT_EQ(first.fd, -1); // NOLINT(bugprone-use-after-move): what a move leaves is the point
        EXPECT_EQ(second.fd, fd);
        EXPECT_TRUE(is_open(fd));
    }
    EXPECT_FALSE(is_open(fd));
}

TEST(FileDescriptor, CloseNowReportsTheSystemsError)
{
    File_descriptor file(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int fd = file.fd;
    EXPECT_TRUE(close_now(file));
    EXPECT_EQ(file.fd, -1);
    EXPECT_FALSE(is_open(fd));
    File_descriptor none(fd); // closed already: the system says so
    errno = 0;
    EXPECT_FALSE(close_now(none));
    EXPECT_EQ(errno, EBADF);
}

void on_alarm(int /*signal*/) {}

// A writer blocked on a full pipe, interrupted by a timer's signal hundreds
// of times while a slow reader drains it: every byte arrives, in order.
TEST(WriteAll, WritesEverythingThroughInterruptions)
{
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    const File_descriptor read_end(ends[0]);
    File_descriptor write_end(ends[1]);
    std::string bytes(std::size_t{1} << 20U, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(i * 7 % 251);
    }

    struct sigaction action {};
    action.sa_handler = on_alarm; // without SA_RESTART: a blocked write fails with EINTR
    struct sigaction old_action {};
    ASSERT_EQ(::sigaction(SIGALRM, &action, &old_action), 0);
    std::string received;
    std::thread reader([&] {
        sigset_t alarm;
        sigemptyset(&alarm);
        sigaddset(&alarm, SIGALRM);
        pthread_sigmask(SIG_BLOCK, &alarm, nullptr); // the writer takes every signal
        char chunk[4096];
        for (;;) {
            const ssize_t got = retry_interrupted([&] { return ::read(read_end.fd, chunk, sizeof chunk); });
            if (got <= 0) {
                return;
            }
            received.append(chunk, static_cast<std::size_t>(got));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const itimerval every_100us{{0, 100}, {0, 100}};
    ::setitimer(ITIMER_REAL, &every_100us, nullptr);
    const bool written = write_all(write_end.fd, bytes);
    const itimerval stop{};
    ::setitimer(ITIMER_REAL, &stop, nullptr);
    ::sigaction(SIGALRM, &old_action, nullptr);
    close_now(write_end);
    reader.join();
    EXPECT_TRUE(written);
    EXPECT_TRUE(received == bytes) << received.size() << " of " << bytes.size() << " bytes arrived";
}

} // namespace
