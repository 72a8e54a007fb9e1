#include "support.h"

#include <array>
#include <exception>
#include <stdexcept>

#include <gtest/gtest.h>

namespace support {

namespace {

// The programs as the build made them, from its one list: std::array<Build, N> const builds.
#include "built_programs.inc"

struct NamedLesson {
    char const* name;
    Lesson lesson;
};

std::vector<NamedLesson> const& lessons()
{
    static std::vector<NamedLesson> const table = {
        // The std::endl of the first line, then the one that ends each of the five listings.
        {"keyorder",
         {{"Alpha, 100\n", "VALUE: 300\n\n", "M is now empty: \n\n", "VALUE: 300\n\n",
           "M2 after swap is: \n\n", "VALUE: 300\n\n"},
          // 4 entries inserted, 4 copied into m2, and 4 + 0 + 2 + 0 + 2 for the five listings;
          // the keys fit in the string's own buffer. At most m, m2 and one listing copy are live.
          16,
          12}},
        // Each prompt is flushed by the read that waits for its answer, each result by std::endl.
        {"maxthree",
         {{"values: ", "is: 12\n", "values: ", "is: 1e+07\n", "characters: ", "is: m\n"},
          // How a double is parsed is the standard library's business: libstdc++ allocates for it.
          -1,
          -1}},
        // Every line ends with std::endl: one write for each of the seventeen text lines.
        {"scopetour",
         {{"main is 1\n", "outer scope is 5\n", "inner scope is 7\n", "outer scope is 5\n",
           "entering useLocal\n", "exiting useLocal\n", "entering useStaticLocal\n",
           "exiting useStaticLocal\n", "entering useGlobal\n", "exiting useGlobal\n",
           "entering useLocal\n", "exiting useLocal\n", "entering useStaticLocal\n",
           "exiting useStaticLocal\n", "entering useGlobal\n", "exiting useGlobal\n",
           "main is 5\n"},
          0,
          0}},
        // Two std::endl; the last two lines wait for the flush at the end.
        {"squarecall", {{"squareByValue: 4\n", "after squareByValue\n\n"}, 0, 0}},
    };
    return table;
}

} // namespace

std::vector<Program> const& programs()
{
    static std::vector<Program> const table = [] {
        std::vector<Program> joined;
        for (Build const& build : builds) {
            Lesson lesson{{}, 0, 0};
            for (NamedLesson const& known : lessons()) {
                if (std::string_view(known.name) == build.name) {
                    lesson = known.lesson;
                }
            }
            joined.push_back({build, lesson});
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
    return names;
}

std::vector<std::string> lessonNames()
{
    std::vector<std::string> names;
    names.reserve(lessons().size());
    for (NamedLesson const& known : lessons()) {
        names.emplace_back(known.name);
    }
    return names;
}

Program const& program(std::string_view name)
{
    for (auto const& program : programs()) {
        if (name == program.name) {
            return program;
        }
    }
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

std::string shown(std::vector<std::string> const& writes)
{
    std::string text;
    for (auto const& write : writes) {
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
        ADD_FAILURE() << e.what();
        return {};
    }
}

} // namespace support
