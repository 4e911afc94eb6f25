// Every kernel this processor supports against strtod and the nearest float,
// bit for bit; the tests are named for the kernel they force.
#include "sample_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include "float_bits.h"
#include "getline_reading.h"
#include "kernel_names.h"
#include "parse_number.h"
#include "sample_forms.h"

namespace {

using Lines = std::vector<std::string>;

std::string shown(const std::string& text)
{
    std::string out;
    for (const char c : text.substr(0, 40)) {
        out += c == '\r' ? "\\r" : c == '\n' ? "\\n" : c == '\0' ? "\\0" : std::string(1, c);
    }
    return out + (text.size() > 40 ? "..." : "");
}

// The kernel's samples of `text`, given as chunks that end just after the
// line breaks at the offsets `cuts` (as the reader gives them), each in a
// buffer of exactly its size, so that a memory checker sees any read outside
// it.
std::vector<float> kernel_samples(const std::string& text, Sample_kernel kernel,
                                  const std::vector<std::size_t>& cuts = {})
{
    std::vector<float> signal;
    std::size_t start = 0;
    const auto append = [&](std::size_t end) {
        const std::unique_ptr<char[]> exact(new char[end - start]);
        std::memcpy(exact.get(), text.data() + start, end - start);
        append_samples(std::string_view(exact.get(), end - start), signal, kernel);
        start = end;
    };
    for (const std::size_t cut : cuts) {
        append(cut + 1);
    }
    append(text.size());
    return signal;
}

void expect_as_strtod(const std::string& text, Sample_kernel kernel,
                      const std::vector<std::size_t>& cuts = {})
{
    const Lines lines = getline_lines(text);
    const std::vector<float> signal = kernel_samples(text, kernel, cuts);
    ASSERT_EQ(signal.size(), lines.size()) << '"' << shown(text) << '"';
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const float expected = strtod_sample(lines[i]);
        if (!same_sample(signal[i], expected)) {
            ADD_FAILURE() << "line " << i + 1 << ", \"" << shown(lines[i]) << "\", gives " << signal[i]
                          << ", not " << expected;
            return;
        }
    }
}

class SampleKernel : public testing::TestWithParam<Sample_kernel> {};

TEST_P(SampleKernel, MatchesStrtodOnTrickyForms)
{
    std::string all;
    for (const std::string& form : tricky_sample_forms()) {
        // Alone, as a last line without a break, and with one.
        expect_as_strtod(form, GetParam());
        expect_as_strtod(form + "\n", GetParam());
        all += form + "\n";
    }
    // All of them after a first line of 0 to 63 bytes, so that each falls at
    // every place of a 64-byte block, and after 1 to 15 lines, so that each
    // falls at every place of a group of lines.
    for (std::size_t shift = 0; shift < 64 && !HasFailure(); ++shift) {
        expect_as_strtod(std::string(shift, '0') + "\n" + all, GetParam());
    }
    std::string leading;
    for (std::size_t lines = 1; lines < 16 && !HasFailure(); ++lines) {
        leading += "0.5\n";
        expect_as_strtod(leading + all, GetParam());
    }
}

// Mostly short lines, of the plain form or near it, since that is where the
// kernels differ from each other; seeded, so that a failure can be run again.
std::string random_line(std::mt19937_64& random)
{
    const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const auto digits = [&](std::size_t count) {
        std::string s;
        for (std::size_t i = 0; i < count; ++i) {
            s += static_cast<char>('0' + pick(10));
        }
        return s;
    };
    static const std::string odd_bytes("-+.eExX \t\r:/a\0", 14);
    std::string line;
    const std::size_t kind = pick(10);
    if (kind < 7) {
        line = (pick(2) == 0 ? "-" : "") + digits(pick(10));
        if (pick(3) != 0) {
            line.insert(pick(line.size() + 1), ".");
        }
        if (kind == 6 && !line.empty()) {
            line[pick(line.size())] = odd_bytes[pick(odd_bytes.size())];
        }
    } else if (kind == 7) {
        line = (pick(2) == 0 ? "-" : "") + digits(pick(19)) + "." + digits(pick(20));
        if (pick(2) == 0) {
            line += "e" + std::to_string(static_cast<int>(pick(41)) - 20);
        }
    } else if (kind == 8) {
        for (std::size_t n = pick(12); n > 0; --n) {
            line += odd_bytes[pick(odd_bytes.size())];
        }
    } else {
        line = digits(1 + pick(30)) + "." + digits(pick(30));
    }
    return line;
}

TEST_P(SampleKernel, MatchesStrtodOnRandomLines)
{
    std::mt19937_64 random(20261223);
    for (int round = 0; round < 4 && !HasFailure(); ++round) {
        std::string text;
        std::vector<std::size_t> cuts;
        for (int i = 0; i < 100000; ++i) {
            text += random_line(random);
            if (random() % 2000 == 0) {
                cuts.push_back(text.size());
            }
            text += '\n';
        }
        if (round % 2 == 1) {
            text.pop_back(); // no break after the last line
        }
        expect_as_strtod(text, GetParam(), cuts);
    }
}

// Lines of every length from 1 to 17 bytes, in turn: the kernels' pieces
// and their 64-byte blocks end at every place in a line. Then one-digit
// lines, each followed by 0 to 69 empty ones, so that a 64-byte block holds
// every number of breaks up to 64, and a break finder must place them all.
TEST_P(SampleKernel, TakesLinesAcrossPieces)
{
    const std::string number = "-1.2345678901234567";
    std::string varied;
    for (std::size_t i = 0; varied.size() < 300000; ++i) {
        varied += number.substr(i % 2, 1 + i % 17) + '\n';
    }
    std::string dense;
    for (std::size_t i = 0; dense.size() < 300000; ++i) {
        dense += std::to_string(i % 10) + std::string(i % 71, '\n');
    }
    for (const std::string& text : {varied, dense}) {
        expect_as_strtod(text, GetParam());
        expect_as_strtod(text + "42", GetParam());
    }
}

// Lines that end in the first 8 bytes of a chunk, whose 8 bytes before the
// break would start before it, and lines whose number stops before their end.
TEST_P(SampleKernel, ReadsNothingOutsideTheLines)
{
    for (const std::string text : {"42", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11", "\n\n\n\n\n\n\n\n\n1.5", "1x",
                                   "1.5 junk", "-", "7e", "12\n3x", "  4", "0x1p2", "1234567\n-1.25\n"}) {
        expect_as_strtod(text, GetParam());
    }
}

// How the kernel fared on `text` laid in memory of its own against a page
// that may not be read (PROT_NONE), just after one (`at_end` false) or just
// before one: "as strtod", "different samples", or the signal that ended
// the run, where it read a byte outside the text. In a child, which such a
// read ends without ending the tests.
std::string outcome_against_guard_page(const std::string& text, bool at_end, Sample_kernel kernel)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        const std::size_t pages = (text.size() + page - 1) / page;
        void* const mapped =
            mmap(nullptr, (pages + 2) * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) {
            std::_Exit(2);
        }
        char* const inside = static_cast<char*>(mapped) + page;
        if (mprotect(mapped, page, PROT_NONE) != 0 || mprotect(inside + pages * page, page, PROT_NONE) != 0) {
            std::_Exit(2);
        }
        char* const start = at_end ? inside + pages * page - text.size() : inside;
        std::copy(text.begin(), text.end(), start);
        std::vector<float> signal;
        append_samples(std::string_view(start, text.size()), signal, kernel);
        const Lines lines = getline_lines(text);
        bool same = signal.size() == lines.size();
        for (std::size_t i = 0; same && i < lines.size(); ++i) {
            same = same_sample(signal[i], strtod_sample(lines[i]));
        }
        std::_Exit(same ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
        return "no child";
    }
    if (WIFSIGNALED(status)) {
        return std::string("ended by ") + strsignal(WTERMSIG(status));
    }
    return WEXITSTATUS(status) == 0   ? "as strtod"
           : WEXITSTATUS(status) == 1 ? "different samples"
                                      : "no memory";
}

// A read of one byte outside the text ends the run, in every build: lines
// end at every offset of the first 18 bytes (a window of 8 bytes before a
// break there would start before the text), and the text lies against a page
// that may not be read before it and after it.
TEST_P(SampleKernel, ReadsNothingOutsideTheTextAgainstAGuardPage)
{
    for (std::size_t first = 0; first < 18; ++first) {
        std::string text = std::string(first, '7') + '\n';
        for (std::size_t i = 0; text.size() < 200; ++i) {
            text += std::string(1 + i % 9, '3') + '\n';
        }
        for (const std::string& lines : {text, text + "12", std::string(first + 1, '\n')}) {
            for (const bool at_end : {false, true}) {
                EXPECT_EQ(outcome_against_guard_page(lines, at_end, GetParam()), "as strtod")
                    << "first line of " << first << " bytes, " << (at_end ? "before" : "after")
                    << " the guard page: \"" << shown(lines) << '"';
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, SampleKernel, testing::ValuesIn(supported_kernels()),
                         testing::PrintToStringParamName());

TEST(SampleKernels, TheProgramTakesTheFastestSupported)
{
    const std::vector<Sample_kernel> kernels = supported_kernels();
    EXPECT_STREQ(kernels.front().name, "scalar");
#if defined(__x86_64__)
    EXPECT_TRUE(std::any_of(kernels.begin(), kernels.end(), [](const Sample_kernel& kernel) {
        return std::string_view(kernel.name) == "sse2";
    }));
#endif
    EXPECT_STREQ(fastest_kernel().name, kernels.back().name);
}

// The benchmark forces a kernel by its name: each supported one is found by
// its own, and no other name finds one.
TEST(SampleKernels, EachSupportedIsFoundByItsName)
{
    for (const Sample_kernel& kernel : supported_kernels()) {
        const Sample_kernel* const found = supported_kernel(kernel.name);
        ASSERT_NE(found, nullptr) << kernel.name;
        EXPECT_EQ(found->append_samples, kernel.append_samples) << kernel.name;
    }
    for (const char* name : {"", "avx", "SSE2", "sse2 ", "avx5120"}) {
        EXPECT_EQ(supported_kernel(name), nullptr) << name;
    }
}

// The vector kernels' conversion is one single-precision division of a
// mantissa by a power of ten, both exact floats: at most 2^24 and 10^10 here,
// more than the kernels need. Its result must be strtod's double rounded to
// float. For every such mantissa and power it is compared with the double
// division, rounded to float: that is strtod's double of the decimal, since
// both are exact doubles and one division rounds correctly; for every 4099th
// mantissa, with strtod of the decimal itself too. Without a dot the kernels
// divide mantissas of up to 8 digits by 1: those are checked too.
TEST(FloatDivision, IsExactForEveryMantissaAndPowerOfTen)
{
    double power = 1;
    for (int k = 0; k <= 10; ++k, power *= 10) {
        const std::uint32_t max_mantissa = k == 0 ? 99'999'999 : std::uint32_t{1} << 24U;
        const auto float_power = static_cast<float>(power);
        std::uint32_t mismatches = 0;
        std::uint32_t first_mismatch = 0;
        for (std::uint32_t m = 0; m <= max_mantissa; ++m) {
            const float once = static_cast<float>(m) / float_power;
            const auto twice = static_cast<float>(static_cast<double>(m) / power);
            if (once != twice) {
                first_mismatch = mismatches == 0 ? m : first_mismatch;
                ++mismatches;
            }
        }
        EXPECT_EQ(mismatches, 0U) << "first at " << first_mismatch << "e-" << k;
        for (std::uint32_t m = 0; m <= max_mantissa; m += 4099) {
            const std::string decimal = std::to_string(m) + "e-" + std::to_string(k);
            ASSERT_EQ(std::strtod(decimal.c_str(), nullptr), static_cast<double>(m) / power) << decimal;
        }
    }
}

} // namespace
