// What the bytes of a transcript cannot show: where each program's output is flushed, and which
// copies it makes. A change that keeps the bytes but moves a flush, or adds or drops a copy,
// fails here, with a message that names the program and the mechanism.
#include "support.h"

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include <elf.h>

namespace {

using harness::Options;

struct Program {
    char const* name;
    char const* path;
    char const* probed; // the test build linked with the allocation probe
    char const* input;  // the file of standard input for its run, or nullptr when it reads none
    // How each write(2) of standard output ends, in order: std::endl, the tie that flushes a
    // prompt before a read, and the flush at the end each make one.
    std::vector<char const*> writeEndings;
    // Allocations in all, and the most live at once; -1 where the library's own work decides.
    long allocations;
    long mostLive;
};

std::vector<Program> const programs = {
    // The std::endl of the first line, then the one that ends each of the five listings.
    {"keyorder",
     KEYORDER_PATH,
     KEYORDER_PROBED_PATH,
     nullptr,
     {"Alpha, 100\n", "VALUE: 300\n\n", "M is now empty: \n\n", "VALUE: 300\n\n",
      "M2 after swap is: \n\n", "VALUE: 300\n\n"},
     // 4 entries inserted, 4 copied into m2, and 4 + 0 + 2 + 0 + 2 for the five listings; the
     // keys fit in the string's own buffer. At most m, m2 and one listing copy are live.
     16,
     12},
    // Each prompt is flushed by the read that waits for its answer, each result by std::endl.
    {"maxthree",
     MAXTHREE_PATH,
     MAXTHREE_PROBED_PATH,
     "maxthree.input",
     {"values: ", "is: 12\n", "values: ", "is: 1e+07\n", "characters: ", "is: m\n"},
     // How a double is parsed is the standard library's business: libstdc++ allocates for each.
     -1,
     -1},
    // Every line ends with std::endl: one write for each of the seventeen text lines.
    {"scopetour",
     SCOPETOUR_PATH,
     SCOPETOUR_PROBED_PATH,
     nullptr,
     {"main is 1\n", "outer scope is 5\n", "inner scope is 7\n", "outer scope is 5\n",
      "entering useLocal\n", "exiting useLocal\n", "entering useStaticLocal\n",
      "exiting useStaticLocal\n", "entering useGlobal\n", "exiting useGlobal\n",
      "entering useLocal\n", "exiting useLocal\n", "entering useStaticLocal\n",
      "exiting useStaticLocal\n", "entering useGlobal\n", "exiting useGlobal\n", "main is 5\n"},
     0,
     0},
    // Two std::endl; the last two lines wait for the flush at the end.
    {"squarecall",
     SQUARECALL_PATH,
     SQUARECALL_PROBED_PATH,
     nullptr,
     {"squareByValue: 4\n", "after squareByValue\n\n", "after squareByReference\n"},
     0,
     0},
};

std::string inputOf(Program const& program)
{
    return program.input == nullptr ? "" : support::expectedFile(program.input);
}

std::string transcriptOf(Program const& program)
{
    return support::expectedFile(std::string(program.name) + ".expected");
}

// The transcript cut into the writes that the endings describe: each write runs on to the first
// place after the write before it where the transcript has that write's ending.
std::vector<std::string> cut(std::string const& transcript, std::vector<char const*> const& endings)
{
    std::vector<std::string> writes;
    std::size_t from = 0;
    for (std::string_view const ending : endings) {
        std::size_t const at = transcript.find(ending, from);
        if (at == std::string::npos) {
            ADD_FAILURE() << "the transcript has no " << harness::visible(ending) << " here";
            break;
        }
        writes.push_back(transcript.substr(from, at + ending.size() - from));
        from = at + ending.size();
    }
    if (from < transcript.size()) {
        writes.push_back(transcript.substr(from));
    }
    return writes;
}

// The writes made readable, each followed by a mark where it ends.
std::string shown(std::vector<std::string> const& writes)
{
    std::string text;
    for (auto const& write : writes) {
        text += harness::visible(write) + "<end of write>\n";
    }
    return text;
}

// With all of its input given at once, a program writes its output in the pieces that its
// flushes make, and in no others.
TEST(Mechanism, OutputIsFlushedWhereTheProgramSays)
{
    for (auto const& program : programs) {
        SCOPED_TRACE(std::string(program.name) + ": where the output is flushed");
        Options options;
        options.sink = harness::Sink::Records;
        auto const outcome = harness::run(program.path, inputOf(program), options);
        std::string const transcript = transcriptOf(program);
        support::expectSuccess(outcome, transcript);
        EXPECT_EQ(shown(cut(transcript, program.writeEndings)), shown(outcome.writes));
    }
}

// On a terminal C stdio writes each line as it ends, so there "\n" flushes as std::endl does:
// the lines that wait for the final flush elsewhere are written at once.
TEST(Mechanism, ATerminalGetsEachLineAsItEnds)
{
    SCOPED_TRACE("squarecall: where the output is flushed on a terminal");
    Options options;
    options.sink = harness::Sink::Terminal;
    auto const outcome = harness::run(SQUARECALL_PATH, "", options);
    std::string const transcript = support::expectedFile("squarecall.expected");
    support::expectSuccess(outcome, transcript);
    std::vector<char const*> const lineEnds = {
        "before squareByValue\n",     "squareByValue: 4\n",       "after squareByValue\n", "\n",
        "before squareByReference\n", "after squareByReference\n"};
    EXPECT_EQ(shown(cut(transcript, lineEnds)), shown(outcome.writes));
}

// Every table a program copies is one allocation per entry; a program that copies nothing
// allocates nothing; and nothing is still held when a program ends.
TEST(Mechanism, CopiesAreTheOnesTheProgramMakes)
{
    for (auto const& program : programs) {
        SCOPED_TRACE(std::string(program.name) + ": the copies it makes");
        auto const outcome =
            harness::run(program.probed, inputOf(program), harness::allocationProbe());
        support::expectSuccess(outcome, transcriptOf(program));
        auto const counts = support::allocationCounts(outcome);
        if (program.allocations >= 0) {
            EXPECT_EQ(counts.allocations, program.allocations);
            EXPECT_EQ(counts.mostLive, program.mostLive);
        }
        EXPECT_EQ(counts.liveAtExit, 0);
    }
}

// Whether an executable asks for a dynamic loader: it does when it has a PT_INTERP header.
bool asksForALoader(std::string const& path)
{
    std::ifstream file(path, std::ios::binary);
    Elf64_Ehdr header{};
    file.read(reinterpret_cast<char*>(&header), sizeof header); // NOLINT: the bytes of a file
    EXPECT_TRUE(file && header.e_ident[EI_CLASS] == ELFCLASS64) << path << " is no 64-bit ELF";
    for (unsigned i = 0; file && i < header.e_phnum; ++i) {
        Elf64_Phdr segment{};
        file.seekg(static_cast<std::streamoff>(header.e_phoff + i * sizeof segment));
        file.read(reinterpret_cast<char*>(&segment), sizeof segment); // NOLINT: as above
        if (file && segment.p_type == PT_INTERP) {
            return true;
        }
    }
    return false;
}

// A static build links each program, and its test build, with no dynamic loader at all, so the
// results above hold for those very programs; any other build links them dynamically.
TEST(Build, ProgramsAreLinkedAsConfigured)
{
    for (auto const& program : programs) {
        for (char const* path : {program.path, program.probed}) {
            SCOPED_TRACE(path);
            EXPECT_EQ(asksForALoader(path), !PROGRAMS_STATIC);
        }
    }
}

} // namespace
