// explain --json: every line of every kind of run is as docs/json.md documents it, and the lines
// hold the facts of the run: its output whole and in order, each write and allocation counted
// once, and a compare that gives each run its own rows.
#include "harness.h"
#include "json_reader.h"
#include "support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

// What docs/json.md says of each kind of line and object: its fields, each with its type, and
// whether a line may leave it out.
struct Field {
    std::string type; // "string", "number", "boolean", "[T]" or the name of an object
    bool optional = false;
    bool nullable = false;
};
using Schema = std::map<std::string, std::map<std::string, Field>>;

Schema const& schema()
{
    static Schema const read = [] {
        Schema schema;
        std::ifstream docs(DOCS_JSON);
        EXPECT_TRUE(docs.is_open()) << DOCS_JSON;
        std::regex const heading(R"(^### `(\w+)`)");
        std::regex const row(R"(^\| `(\w+)` \| ([^|]+?) \|)");
        std::string kind;
        for (std::string line; std::getline(docs, line);) {
            std::smatch found;
            if (std::regex_search(line, found, heading)) {
                kind = found[1];
            } else if (!kind.empty() && std::regex_search(line, found, row)) {
                std::string type = found[2];
                Field field;
                if (type.size() > 8 && type.compare(type.size() - 8, 8, " or null") == 0) {
                    field.nullable = true;
                    type.resize(type.size() - 8);
                }
                if (type.back() == '?') {
                    field.optional = true;
                    type.pop_back();
                }
                field.type = type;
                schema[kind][found[1]] = field;
            }
        }
        return schema;
    }();
    return read;
}

// An object's fields are checked by their types, which may be objects again.
// NOLINTBEGIN(misc-no-recursion)
void expectType(Json const& value, std::string const& type, std::string const& where);

// The kinds of line and object that the test has checked, and how often.
std::map<std::string, std::size_t> checked;

// Each field of `value` is one that docs/json.md gives `kind`, of its type, and every field that
// it does not call optional is there.
void expectDocumented(Json const& value, std::string const& kind, std::string const& where)
{
    ++checked[kind];
    auto const found = schema().find(kind);
    ASSERT_NE(found, schema().end()) << where << ": docs/json.md has no " << kind;
    ASSERT_EQ(value.type, Json::Type::Object) << where;
    for (auto const& [name, field] : value.fields) {
        auto const documented = found->second.find(name);
        EXPECT_NE(documented, found->second.end()) << where << ": " << kind << "." << name;
        if (documented != found->second.end() &&
            !(documented->second.nullable && field.type == Json::Type::Null)) {
            std::string at = where;
            at.append(" ").append(kind).append(".").append(name);
            expectType(field, documented->second.type, at);
        }
    }
    for (auto const& [name, field] : found->second) {
        EXPECT_TRUE(field.optional || value.find(name) != nullptr)
            << where << ": " << kind << " without " << name;
    }
}

void expectType(Json const& value, std::string const& type, std::string const& where)
{
    if (type == "string") {
        EXPECT_EQ(value.type, Json::Type::String) << where;
    } else if (type == "number") {
        EXPECT_EQ(value.type, Json::Type::Number) << where;
    } else if (type == "boolean") {
        EXPECT_EQ(value.type, Json::Type::Boolean) << where;
    } else if (type.front() == '[') {
        ASSERT_EQ(value.type, Json::Type::Array) << where;
        for (Json const& item : value.items) {
            expectType(item, type.substr(1, type.size() - 2), where + "[]");
        }
    } else {
        expectDocumented(value, type, where);
    }
}
// NOLINTEND(misc-no-recursion)

// explain --json's output; standard error is explain's own line where the run failed, and for
// any other run it is empty.
std::string explainJson(std::vector<std::string> args, std::string const& input = "",
                        bool fails = false)
{
    harness::Options options;
    args.insert(args.begin(), "--json");
    options.args = std::move(args);
    harness::Outcome const outcome = harness::run(EXPLAIN_PATH, input, options);
    EXPECT_EQ(outcome.err.empty(), !fails) << outcome.err;
    return outcome.out;
}

std::string typeOf(Json const& line)
{
    Json const* const type = line.find("type");
    return type != nullptr ? type->text : "";
}

} // namespace

// Every kind of line, from runs that make each: the four programs, steps with their frames, a
// loop's folds, a crash, releases by the other form of delete, output that is not text, and a
// compare.
TEST(Json, EveryLineIsAsItsDocumentationSays)
{
    SKIP_UNDER_EMULATOR(); // it has explain build files of a learner's
    support::Folder const folder("json_documented");
    std::string const bytes = folder.write(
        "bytes.cpp", "#include <iostream>\nint main() { std::cout << \"\\xff!\\n\"; }\n");
    struct Case {
        std::vector<std::string> args;
        std::string input;
        bool fails = false;
    };
    std::vector<Case> cases;
    for (support::Program const& program : support::programs()) {
        cases.push_back({{program.name}, program.inputText()});
    }
    cases.push_back({{std::string(DATA_DIR) + "/loops.cpp", "--", "blocks", "10"}, ""});
    cases.push_back({{std::string(DATA_DIR) + "/lost.cpp"}, "", true});
    cases.push_back({{std::string(DATA_DIR) + "/mismatched.cpp"}, ""});
    cases.push_back({{bytes}, ""});
    cases.push_back({{"--compare", "squarecall", "scopetour"}, ""});
    if (support::steppable()) {
        cases.push_back({{"--steps", "squarecall"}, ""});
        cases.push_back({{"--steps", std::string(DATA_DIR) + "/owners.cpp"}, ""});
        cases.push_back(
            {{"--steps", std::string(DATA_DIR) + "/loops.cpp", "--", "writes", "12"}, ""});
        cases.push_back({{"--steps", std::string(DATA_DIR) + "/countdown.cpp"}, ""});
    }
    for (Case const& c : cases) {
        std::string const where = c.args.back();
        std::vector<Json> const lines = readJsonLines(explainJson(c.args, c.input, c.fails));
        ASSERT_GE(lines.size(), 2U) << where;
        Json const& first = lines.front();
        ASSERT_NE(first.find("explain"), nullptr) << where;
        expectDocumented(first, first["explain"].text, where);
        EXPECT_EQ(first["version"].whole(), 1);
        for (std::size_t k = 1; k < lines.size(); ++k) {
            std::string const type = typeOf(lines[k]);
            expectDocumented(lines[k], type, where + " line " + std::to_string(k + 1));
        }
        EXPECT_EQ(typeOf(lines.back()), "end") << where;
    }
    // The runs made every kind of line and object that the documentation has, so that none
    // went unchecked: with steps, all of them.
    std::set<std::string> const ofSteps = {"step",     "stepFold", "argument", "frame",
                                           "variable", "element",  "block",    "part"};
    for (auto const& [kind, fields] : schema()) {
        if (support::steppable() || ofSteps.count(kind) == 0) {
            EXPECT_GT(checked[kind], 0U) << kind;
        }
    }
}

// The rows are the program's output whole and in order, each from where the last ended; the
// marks in the order of their bytes; each write counted once, its number in turn, their bytes
// the output's, and every allocation in a mark or a fold.
TEST(Json, HoldsTheWholeRunInOrder)
{
    for (support::Program const& program : support::programs()) {
        SCOPED_TRACE(program.name);
        std::vector<Json> const lines =
            readJsonLines(explainJson({program.name}, program.inputText()));
        ASSERT_FALSE(lines.empty());
        std::string output;
        std::size_t reached = 0;
        std::size_t writes = 0;
        std::size_t written = 0;
        long long allocations = 0;
        for (Json const& line : lines) {
            std::string const type = typeOf(line);
            if (type == "row") {
                EXPECT_EQ(line["at"].whole(), static_cast<long long>(output.size()));
                output += line["text"].text;
                continue;
            }
            if (type != "mark" && type != "fold") {
                continue;
            }
            auto const at = static_cast<std::size_t>(line["at"].whole());
            EXPECT_GE(at, reached);
            EXPECT_LE(at, output.size()) << "a mark before the rows that it follows";
            reached = at;
            std::string const event = line["event"].text;
            if (type == "fold") {
                writes += static_cast<std::size_t>(line["writes"].whole());
                allocations += line["allocations"].whole();
            } else if (event == "write") {
                ++writes;
                EXPECT_EQ(line["number"].whole(), static_cast<long long>(writes));
                written += static_cast<std::size_t>(line["size"].whole());
                EXPECT_EQ(at, written) << "a write is marked at the byte it reached";
            } else if (event == "allocation") {
                allocations += line["count"].whole();
            }
        }
        EXPECT_EQ(output, program.transcript());
        Json const& totals = lines.back()["totals"];
        EXPECT_EQ(totals["bytes"].whole(), static_cast<long long>(output.size()));
        EXPECT_EQ(totals["writes"].whole(), static_cast<long long>(writes));
        EXPECT_EQ(written, output.size());
        EXPECT_EQ(totals["allocations"].whole(), allocations);
        EXPECT_EQ(lines.back()["exitCode"].whole(), 0);
    }
}

// A compare gives each run its rows, those of both once, and each run's own totals.
TEST(Json, ComparesTwoRunsRowByRow)
{
    std::vector<Json> const lines =
        readJsonLines(explainJson({"--compare", "squarecall", "keyorder"}));
    ASSERT_FALSE(lines.empty());
    std::map<std::string, std::string> outputs;
    std::map<std::string, long long> bytes;
    for (Json const& line : lines) {
        std::string const run = line.find("run") != nullptr ? line["run"].text : "";
        if (typeOf(line) == "row") {
            for (char const* const one : {"first", "second"}) {
                if (run == "both" || run == one) {
                    outputs[one] += line["text"].text;
                }
            }
        } else if (typeOf(line) == "end") {
            bytes[run] = line["totals"]["bytes"].whole();
        }
    }
    EXPECT_EQ(outputs["first"], support::program("squarecall").transcript());
    EXPECT_EQ(outputs["second"], support::program("keyorder").transcript());
    EXPECT_EQ(bytes["first"], static_cast<long long>(outputs["first"].size()));
    EXPECT_EQ(bytes["second"], static_cast<long long>(outputs["second"].size()));
}

// A run that a signal ended has no exit status, says how it ended, and bytes that are not text
// come as they are.
TEST(Json, SaysHowARunEndedAndGivesBytesThatAreNotText)
{
    SKIP_UNDER_EMULATOR(); // it has explain build files of a learner's
    std::vector<Json> const crashed =
        readJsonLines(explainJson({std::string(DATA_DIR) + "/lost.cpp"}, "", true));
    ASSERT_FALSE(crashed.empty());
    Json const& end = crashed.back();
    EXPECT_EQ(end["exitCode"].type, Json::Type::Null);
    EXPECT_NE(end["signal"].whole(), 0);
    EXPECT_FALSE(end["ending"].items.empty());

    support::Folder const folder("json_bytes");
    std::string const file = folder.write(
        "bytes.cpp", "#include <iostream>\nint main() { std::cout << \"\\xff!\\n\"; }\n");
    std::vector<Json> const lines = readJsonLines(explainJson({file}));
    auto const row = std::find_if(lines.begin(), lines.end(),
                                  [](Json const& line) { return typeOf(line) == "row"; });
    ASSERT_NE(row, lines.end());
    EXPECT_EQ((*row)["bytes"].text, "ff210a");
    EXPECT_EQ((*row)["text"].text, "\\xff!\n");
}

// The reader itself: the values explain writes, escapes undone, and what is no JSON refused.
TEST(Json, ReaderTakesWhatJsonIsAndRefusesTheRest)
{
    std::optional<Json> const read =
        readJson(R"({"a":[1,-2.5,true,false,null],"b":"x\n\u00e9\ud83d\ude00\"","c":{}})");
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ((*read)["a"].items.size(), 5U);
    EXPECT_TRUE((*read)["a"].items[2].boolean);
    EXPECT_FALSE((*read)["a"].items[3].boolean);
    EXPECT_EQ((*read)["b"].text, "x\n\xc3\xa9\xf0\x9f\x98\x80\"");
    for (char const* const wrong : {"{", R"({"a":})", "[1,]", "\"a\nb\"", "{} x", "nul"}) {
        EXPECT_FALSE(readJson(wrong).has_value()) << wrong;
    }
}
