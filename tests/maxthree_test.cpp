// maxthree end to end: the largest of each three values read, the standard rules of reading,
// bad input reported, and each prompt shown before the program waits for its answer.
#include "support.h"

#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

support::Program const& maxthree()
{
    return support::program("maxthree");
}

// What the standard library that the programs are built with does with a double out of range:
// the value it stores for one too large, as printed, and whether it reads one too small as 0.
constexpr char const* hugeDouble = PROGRAMS_USE_LIBCXX ? "inf" : "1.79769e+308";
constexpr bool underflowIsRead = !PROGRAMS_USE_LIBCXX;

// Whether char is signed where the programs run: the test is built for the same platform.
constexpr bool charIsSigned = std::numeric_limits<char>::is_signed;

// The whole standard output of a run whose three results print as given.
std::string output(std::string const& integer, std::string const& real,
                   std::string const& character)
{
    return "Input three integer values: The maximum integer value is: " + integer +
           "\n\nInput three double values: The maximum double value is: " + real +
           "\n\nInput three characters: The maximum character value is: " + character + "\n";
}

struct Case {
    char const* what;
    std::string input;
    std::string integer, real, character; // the three results as printed
};

// Valid input: each result is the largest of its three, and nothing goes to standard error.
TEST(Maxthree, PrintsTheLargestOfEachThree)
{
    std::vector<Case> const cases = {
        // Ties give the shared value; the largest wins in any place.
        {"all equal", "4 4 4\n2.5 2.5 2.5\nq q q\n", "4", "2.5", "q"},
        {"largest first", "9 1 1\n9.5 1 1\nz a a\n", "9", "9.5", "z"},
        {"largest second", "1 9 1\n1 9.5 1\na z a\n", "9", "9.5", "z"},
        {"largest third", "1 1 9\n1 1 9.5\na a z\n", "9", "9.5", "z"},
        // Integers compare as signed; every extreme of int is read and printed.
        {"all negative", "-3 -7 -5\n-1 -2 -3\nb c a\n", "-3", "-1", "c"},
        {"int extremes", "-2147483648 2147483647 0\n0 0 0\n0 0 0\n", "2147483647", "0", "0"},
        {"leading zero stays decimal", "010 9 8\n0 0 0\na a a\n", "10", "0", "a"},
        // Negative zero equals zero, so whichever comes first is printed, with its sign.
        {"negative zero first", "0 0 0\n-0 0 0\na a a\n", "0", "-0", "a"},
        {"zero first", "0 0 0\n0 -0 -0\na a a\n", "0", "0", "a"},
        // Six significant digits at most; exponent form below 1e-4 and from 1e6 on.
        {"tenths", "1 2 3\n0.1 0.2 0.3\na b c\n", "3", "0.3", "c"},
        {"trailing zero dropped", "1 2 3\n2.50 1 0\na b c\n", "3", "2.5", "c"},
        {"ten million", "1 2 3\n1e7 1 2\na b c\n", "3", "1e+07", "c"},
        {"small exponent", "1 2 3\n1e-5 -1 -2\na b c\n", "3", "1e-05", "c"},
        {"smallest without exponent", "1 2 3\n0.0001 -1 -2\na b c\n", "3", "0.0001", "c"},
        {"six digits", "1 2 3\n123456 1 2\na b c\n", "3", "123456", "c"},
        {"seven digits rounded", "1 2 3\n1234567 1 2\na b c\n", "3", "1.23457e+06", "c"},
        {"rounding up to 1e6", "1 2 3\n999999.5 1 2\na b c\n", "3", "1e+06", "c"},
        {"whole number", "1 2 3\n7 2.5 -0.75\na b c\n", "3", "7", "c"},
        {"beyond float's range", "1 2 3\n1e300 -1e300 2\na b c\n", "3", "1e+300", "c"},
        // Characters compare by code: lower case above upper case, digits are characters.
        {"lower above upper", "1 2 3\n1 2 3\nZ a B\n", "3", "3", "a"},
        {"digits", "1 2 3\n1 2 3\n1 9 5\n", "3", "3", "9"},
        {"punctuation", "1 2 3\n1 2 3\n! ~ ?\n", "3", "3", "~"},
        // Bytes 128 to 255 count below all others where char is signed (x86-64), above them
        // where it is unsigned (aarch64), and among themselves by byte value.
        {"UTF-8 letter and a",
         "1 2 3\n1 2 3\n\xc3\xa9"
         "a\n",
         "3", "3", charIsSigned ? "a" : "\xc3"},
        {"all high bytes", "1 2 3\n1 2 3\n\x80 \xff \xc3\n", "3", "3", "\xff"},
        // Reading follows values, not lines; whitespace is skipped and never a character.
        {"side by side", "1 2 3\n1 2 3\nxyz\n", "3", "3", "z"},
        {"nine lines", "1\n2\n3\n1\n2\n3\nx\ny\nz\n", "3", "3", "z"},
        {"one line", "1 2 3 1 2 3 x y z\n", "3", "3", "z"},
        {"every kind of blank", " \t1\v2\f3\r\n\n1 \t 2\r\n3\r\n\tx\r\ny \f z\r\n", "3", "3", "z"},
        {"no final newline", "1 2 3 1 2 3 x y z", "3", "3", "z"},
        {"text after the ninth value", "1 2 3\n1 2 3\nxyz and more 99 !\n", "3", "3", "z"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        support::expectSuccess(harness::run(maxthree().path, c.input),
                               output(c.integer, c.real, c.character));
    }
}

struct BadCase {
    char const* what;
    std::string input;
    std::string integer, real, character;
    char const* err;
    harness::Source source = harness::Source::Pipe;
};

// Bad input: the whole script still runs, so standard output keeps its layout, with a value
// that was never read counting as zero; then one line says why the first value that could not
// be read failed, and the status is 1.
TEST(Maxthree, ReportsTheFirstValueThatCannotBeRead)
{
    std::string const nul(1, '\0');
    std::vector<BadCase> const cases = {
        // The input ends before a value.
        {"empty", "", "0", "0", nul, "maxthree: input ended before the first integer\n"},
        {"blanks only", " \n\t\n", "0", "0", nul,
         "maxthree: input ended before the first integer\n"},
        {"two integers", "1 2", "2", "0", nul, "maxthree: input ended before the third integer\n"},
        {"five numbers", "1 2 3\n4.5 5\n", "3", "5", nul,
         "maxthree: input ended before the third double\n"},
        {"eight values", "1 2 3\n4 5 6\nab\n", "3", "6", "b",
         "maxthree: input ended before the third character\n"},
        // The text does not begin a value of the kind due; a failed read stores zero.
        {"word for an integer", "abc 1 2\n", "0", "0", nul,
         "maxthree: the first integer is not a number\n"},
        {"sign alone", "- 1 2\n", "0", "0", nul, "maxthree: the first integer is not a number\n"},
        {"letter in the middle", "1 x 3\n", "1", "0", nul,
         "maxthree: the second integer is not a number\n"},
        {"fraction for an integer", "1.5 2 3\n", "1", "0", nul,
         "maxthree: the second integer is not a number\n"},
        {"word for a double", "1 2 3\n4 five 6\n", "3", "4", nul,
         "maxthree: the second double is not a number\n"},
        // The number is too large in size; the read stores the type's largest or smallest value.
        {"too large", "99999999999 1 2\n", "2147483647", "0", nul,
         "maxthree: the first integer is out of range\n"},
        {"too negative", "1 2 -99999999999\n", "2", "0", nul,
         "maxthree: the third integer is out of range\n"},
        {"one past int", "2147483648 0 0\n", "2147483647", "0", nul,
         "maxthree: the first integer is out of range\n"},
        // Only the first failure is named: every read after it fails too.
        {"two bad values", "x y z\n", "0", "0", nul,
         "maxthree: the first integer is not a number\n"},
        // The integer read stops at the decimal point, and the third integer read fails at it.
        {"fraction for the third integer", "1 2.5 3\n", "2", "0", nul,
         "maxthree: the third integer is not a number\n"},
        // The system refuses the read: that is no end of input.
        {"directory", "", "0", "0", nul, "maxthree: read error: Is a directory\n",
         harness::Source::Directory},
        {"closed", "", "0", "0", nul, "maxthree: read error: Bad file descriptor\n",
         harness::Source::Closed},
        {"open for writing only", "", "0", "0", nul, "maxthree: read error: Bad file descriptor\n",
         harness::Source::WriteOnly},
        // A read that would block is a read error too, and its reason is the read's own: also
        // when it comes right after a value, which is taken, and when the number before it is
        // out of range, whose conversion leaves an errno of its own.
        {"a value, then a read that would block", "12", "12", "0", nul,
         "maxthree: read error: Resource temporarily unavailable\n", harness::Source::HeldOpen},
        {"1e400, then a read that would block", "1 2 3 1e400", "3", hugeDouble, nul,
         "maxthree: read error: Resource temporarily unavailable\n", harness::Source::HeldOpen},
        // The first and second character are named as well as the third.
        {"six numbers", "1 2 3 4 5 6\n", "3", "6", nul,
         "maxthree: input ended before the first character\n"},
        {"seven values", "1 2 3 4 5 6 a", "3", "6", "a",
         "maxthree: input ended before the second character\n"},
    };
    // The probed build must fail alike: the probe may not change what the program shows (under
    // libstdc++ it runs inside the reading of a double, between the read and the errno test).
    for (auto const& c : cases) {
        for (char const* build : {maxthree().path, maxthree().probed}) {
            SCOPED_TRACE(std::string(c.what) + (build == maxthree().probed ? ", probed" : ""));
            harness::Options options = harness::allocationProbe();
            options.source = c.source;
            support::expectFailure(harness::run(build, c.input, options),
                                   {output(c.integer, c.real, c.character), c.err, 1});
        }
    }
}

// A double too large or too small in size. The standard libraries differ in what they store
// for one too large (libstdc++ the largest double, libc++ infinity) and in whether one too small
// fails at all (libstdc++ reads 1e-400 as 0, libc++ fails). A read that fails is out of range
// under both, and one that succeeds leaves no trace on the reads after it.
TEST(Maxthree, ANumberTooLargeOrTooSmallIsOutOfRange)
{
    struct SizeCase {
        char const* input;
        char const* real;      // the double result as printed
        std::string character; // the character result as printed
        char const* err;
    };
    std::string const nul(1, '\0'); // the character never read
    std::vector<SizeCase> const cases = {
        {"1 2 3\n1e400 1 2\na b c\n", hugeDouble, nul,
         "maxthree: the first double is out of range\n"},
        {"1 2 3\n1 -1e400 2\na b c\n", "1", nul, "maxthree: the second double is out of range\n"},
        {"1 2 3\n1 2 1e-400\na b c\n", "2", underflowIsRead ? "c" : nul,
         underflowIsRead ? "" : "maxthree: the third double is out of range\n"},
        {"1 2 3\n1e-400 x 2\na b c\n", "0", nul,
         underflowIsRead ? "maxthree: the second double is not a number\n"
                         : "maxthree: the first double is out of range\n"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.input);
        auto const outcome = harness::run(maxthree().path, c.input);
        EXPECT_EQ(harness::visible(output("3", c.real, c.character)),
                  harness::visible(outcome.out));
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_EQ(outcome.exitCode, *c.err == '\0' ? 0 : 1);
    }
}

// Each prompt reaches standard output before the program waits for the values it asks for, and
// the ninth value ends the run: the program does not wait for the end of its input.
TEST(Maxthree, PromptsBeforeEachReadAndStopsAfterNineValues)
{
    harness::Child child(maxthree().path);
    EXPECT_EQ(child.readUntil("values: "), "Input three integer values: ");
    child.send("12 -5 7\n");
    EXPECT_EQ(child.readUntil("values: "),
              "The maximum integer value is: 12\n\nInput three double values: ");
    child.send("2.5 1e7 0.75\n");
    EXPECT_EQ(child.readUntil("characters: "),
              "The maximum double value is: 1e+07\n\nInput three characters: ");
    child.send("a Z m\n");
    auto const outcome = child.finish(); // standard input is still open
    EXPECT_EQ(outcome.out, "The maximum character value is: m\n");
    EXPECT_EQ(outcome.err, "");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_FALSE(outcome.timedOut);
}

} // namespace
