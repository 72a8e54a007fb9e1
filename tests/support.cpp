/*
 * Joins the build's list of programs with their lesson files into one table, made on first use,
 * and gives tests lookups into it. The data files are read by name under DATA_DIR, and their text
 * goes into the checks, which compare it with a finished run and record GoogleTest failures
 * without ending the test. Other functions probe the machine (emulator, gdb, libc++, seccomp) so
 * that tests can tell what it supports. Folder ties a scratch directory to the life of an object.
 */
#include "support.h"

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <tuple>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace support {

namespace {

// The programs as the build made them, from its one list: std::array<Build, N> const builds.
#include "built_programs.inc"

// The lesson of the program `name`, or none.
std::optional<lessons::Lesson> lessonOf(std::string const& name)
{
    std::string const path = std::string(DATA_DIR) + "/" + name + ".lesson";
    // A program without a lesson is an ordinary case, so the missing file is told apart here,
    // before the reader is asked to open it.
    if (!std::filesystem::exists(path)) {
        return std::nullopt;
    }
    return lessons::read(path);
}

} // namespace

std::vector<Program> const& programs()
{
    // Built on the first call and constant from then on, so the references that program() returns
    // stay good for the rest of the run.
    static std::vector<Program> const table = [] {
        std::vector<Program> joined;
        joined.reserve(builds.size());
        for (Build const& build : builds) {
            // Program is an aggregate, so the braces fill its bases in the order they are
            // declared: Build first, then Lesson.
            joined.push_back({build, lessonOf(build.name).value_or(lessons::Lesson{})});
        }
        return joined;
    }();
    return table;
}

std::vector<std::string> builtNames()
{
    std::vector<std::string> names;
    names.reserve(builds.size());
    for (Build const& build : builds) {
        names.emplace_back(build.name);
    }
    // Sorted by name, as lessonNames() is, so the two lists can be compared directly although one
    // comes in build order and the other in directory order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> lessonNames()
{
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(DATA_DIR)) {
        if (entry.path().extension() == ".lesson") {
            // stem() takes off just the last extension: "maxthree.lesson" gives "maxthree".
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

Program const& program(std::string_view name)
{
    for (auto const& program : programs()) {
        if (name == program.name) {
            return program;
        }
    }
    // An unknown name throws, since there is no Program to return a reference to.
    throw std::invalid_argument("no program " + std::string(name));
}

std::string Program::inputText() const
{
    return input == nullptr ? "" : harness::readFile(input);
}

std::string Program::transcript() const
{
    return dataFile(std::string(name) + ".expected");
}

std::string dataFile(std::string const& name)
{
    return harness::readFile(std::string(DATA_DIR) + "/" + name);
}

std::vector<std::string> cut(std::string const& transcript, std::vector<std::string> const& endings)
{
    std::vector<std::string> writes;
    std::size_t from = 0;
    // With "a\nb\nc" and two endings "\n", the writes are "a\n", "b\n" and "c". The search starts
    // where the last write stopped, so equal endings match successive places.
    for (std::string_view const ending : endings) {
        std::size_t const at = transcript.find(ending, from);
        if (at == std::string::npos) {
            ADD_FAILURE() << "the transcript has no " << harness::visible(ending) << " here";
            // The rest then becomes one last write below, so the writes joined together still give
            // the whole transcript.
            break;
        }
        writes.push_back(transcript.substr(from, at + ending.size() - from));
        from = at + ending.size();
    }
    // A transcript that stops right at its last ending gets no empty write added.
    if (from < transcript.size()) {
        writes.push_back(transcript.substr(from));
    }
    return writes;
}

std::string shown(std::vector<std::string> const& writes)
{
    std::string text;
    for (auto const& write : writes) {
        // The mark keeps apart writes that join to the same text, such as "ab" in one write and
        // "a", "b" in two.
        text += harness::visible(write) + "<end of write>\n";
    }
    return text;
}

void expectSuccess(harness::Outcome const& outcome, std::string_view transcript)
{
    expectFailure(outcome, {std::string(transcript), "", 0});
}

void expectFailure(harness::Outcome const& outcome, Failure const& expected)
{
    // Both sides go through visible() so that a failure message shows blanks and control bytes.
    // These are EXPECT checks, so one mismatch does not keep the others from being reported.
    EXPECT_EQ(harness::visible(expected.out), harness::visible(outcome.out));
    EXPECT_EQ(outcome.err, expected.err);
    EXPECT_EQ(outcome.exitCode, expected.exitCode);
    EXPECT_EQ(outcome.signal, 0);
    EXPECT_FALSE(outcome.timedOut);
}

harness::ProbeReport allocationCounts(harness::Outcome const& outcome)
{
    try {
        harness::ProbeReport report = harness::probeReport(outcome.report);
        EXPECT_TRUE(report.complete)
            << "the probe's report stops early: " << harness::visible(outcome.report);
        return report;
    } catch (std::exception const& e) {
        // A report that cannot be parsed becomes a test failure and an empty report, so the caller
        // goes on instead of being ended by the exception.
        ADD_FAILURE() << e.what();
        return {};
    }
}

char const* const underEmulator =
    "under an emulator: what this test builds or starts is a program of the machine that runs the "
    "emulator, not of the one that the suite is built for";

bool steppable()
{
    return !harness::emulated() && !harness::onPath("gdb").empty();
}

std::string withoutLibcxx()
{
    std::string const clang = harness::onPath("clang++");
    if (clang.empty()) {
        return "clang++ is not on the PATH";
    }
    // The compiler prints the library's path where it finds it, else its bare name.
    harness::Options find;
    find.args = {"-stdlib=libc++", "-print-file-name=libc++.so"};
    auto const found = harness::run(clang, "", find);
    // rfind with position 0 asks whether the output begins with a slash: "/usr/lib/libc++.so"
    // counts as found, a bare "libc++.so" does not.
    if (found.exitCode != 0 || found.out.rfind('/', 0) != 0) {
        return "libc++.so is not installed";
    }
    return "";
}

std::size_t countOf(std::string const& text, std::string const& part)
{
    std::size_t count = 0;
    // Moving on by one character counts overlapping matches: "aa" comes twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

std::vector<std::string> marksIn(std::string const& out)
{
    std::vector<std::string> marks;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // A match at index 2 means the line is not empty, so front() is valid. "+ @ byte 8" starts
        // a mark.
        if (line.find("@ byte ") == 2 &&
            std::string_view(" -+").find(line.front()) != std::string_view::npos) {
            // A continuation has seven blanks after its first column and some text beyond them.
            // Before the first mark there is nothing to join it to, so it is dropped.
            marks.push_back(line);
        } else if (line.size() > 8 && line.compare(1, 7, "       ") == 0 && !marks.empty()) {
            marks.back() += "\n" + line;
        }
    }
    return marks;
}

bool callsCanBeCaught()
{
    static bool const can = [] {
        std::ifstream setting("/proc/sys/kernel/randomize_va_space");
        // Stays '0' if the setting cannot be read, which then counts as no randomisation.
        char randomised = '0';
        setting >> randomised;
        if (harness::emulated() || randomised == '0') {
            return false;
        }
        // A child sets a filter that lets everything through, as the probe's lets all but a few.
        pid_t const child = fork();
        if (child == 0) {
            std::array<sock_filter, 1> allow = {{BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW)}};
            sock_fprog const filter{1, allow.data()};
            // An unprivileged process must set no_new_privs before it may install a filter. With
            // TSYNC the call can also fail by returning a positive thread id, hence the comparison
            // with 0.
            bool const set = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                             syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
                                     SECCOMP_FILTER_FLAG_TSYNC, &filter) == 0;
            // _exit skips the exit handlers and stdio buffers that the child copied from the test
            // process.
            _exit(set ? 0 : 1);
        }
        int status = 0;
        // A failed fork gives -1, which waitpid would take as "any child", so it is ruled out
        // first.
        return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
               WEXITSTATUS(status) == 0;
    }();
    return can;
}

Folder::Folder(std::string const& name)
    : path_((std::filesystem::path(::testing::TempDir()) / (name + "-" + std::to_string(getpid())))
                .string())
{
    // Clears what an earlier process with the same name and process id may have left. A second
    // Folder of the same name in this process would share the path and empty it too.
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

Folder::~Folder()
{
    // The overload with an error code does not throw, and an exception leaving a destructor would
    // end the whole test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string Folder::operator/(std::string const& name) const
{
    return (std::filesystem::path(path_) / name).string();
}

std::string Folder::write(std::string const& name, std::string_view text) const
{
    std::string path = *this / name;
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before the path is returned.
    std::ofstream(path) << text;
    return path;
}

} // namespace support
