#include "build_inputs.h"

#include "build_cache.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

#include <sys/stat.h>

namespace {

// A header as a file names it: "name" or <name>, or by a macro (empty name).
struct Named {
    std::string name;
    bool quoted = false;
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::size_t skipBlanks(std::string_view text, std::size_t at)
{
    while (at < text.size() && isBlank(text[at])) {
        ++at;
    }
    return at;
}

// The header named at `at`, "..." or <...>, else one named by a macro.
Named headerAt(std::string_view text, std::size_t at)
{
    if (at < text.size() && (text[at] == '"' || text[at] == '<')) {
        char const close = text[at] == '"' ? '"' : '>';
        std::size_t const end = text.find_first_of(std::string{close, '\n'}, at + 1);
        if (end != std::string_view::npos && text[end] == close && end > at + 1) {
            return {std::string(text.substr(at + 1, end - at - 1)), close == '"'};
        }
    }
    return {};
}

bool isWordCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Every header that `text` names in an #include, #include_next or #import, or asks for with
// __has_include or __has_include_next, wherever it stands: one in a comment or a branch not
// taken only makes the record ask more.
std::vector<Named> headersNamedIn(std::string_view text)
{
    std::vector<Named> named;
    for (std::size_t line = 0; line < text.size();) {
        std::size_t const end = std::min(text.find('\n', line), text.size());
        std::size_t at = skipBlanks(text, line);
        if (at < end && text[at] == '#') {
            at = skipBlanks(text, at + 1);
            for (std::string_view directive : {"include_next", "include", "import"}) {
                if (text.compare(at, directive.size(), directive) == 0 &&
                    (at + directive.size() >= end ||
                     !isWordCharacter(text[at + directive.size()]))) {
                    named.push_back(headerAt(text, skipBlanks(text, at + directive.size())));
                    break;
                }
            }
        }
        line = end + 1;
    }
    std::string_view const asked = "__has_include";
    for (std::size_t at = text.find(asked); at != std::string_view::npos;
         at = text.find(asked, at + 1)) {
        std::size_t after = at + asked.size();
        if (text.compare(after, 5, "_next") == 0) {
            after += 5;
        }
        after = skipBlanks(text, after);
        if (after < text.size() && text[after] == '(') {
            named.push_back(headerAt(text, skipBlanks(text, after + 1)));
        }
    }
    return named;
}

// Whether a file, not a folder, is at `path`: what the compiler would take for a header.
bool isFile(std::string const& path)
{
    struct stat file {};
    return stat(path.c_str(), &file) == 0 && !S_ISDIR(file.st_mode);
}

// The time of a folder's last change of its entries, or "none" where it is not there.
std::string folderStamp(std::string const& path)
{
    struct stat folder {};
    if (stat(path.c_str(), &folder) != 0) {
        return "none";
    }
    return std::to_string(folder.st_mtim.tv_sec) + "." + std::to_string(folder.st_mtim.tv_nsec);
}

// What the file at `path` holds, where it can be read.
bool read(std::string const& path, std::string& text)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return !in.bad();
}

std::string absolute(std::string const& path)
{
    std::error_code error;
    std::filesystem::path const whole = std::filesystem::absolute(path, error);
    return error ? path : whole.string();
}

} // namespace

SearchPath searchPathIn(std::string const& said)
{
    SearchPath search;
    std::istringstream lines(said);
    std::vector<std::string>* into = nullptr;
    std::string_view const missing = "ignoring nonexistent directory \"";
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(missing, 0) == 0 && line.back() == '"') {
            search.missing.push_back(line.substr(missing.size(), line.size() - missing.size() - 1));
        } else if (line == "#include \"...\" search starts here:") {
            into = &search.quoted;
        } else if (line == "#include <...> search starts here:") {
            into = &search.angled;
        } else if (line == "End of search list." && into == &search.angled) {
            search.known = true;
            into = nullptr;
        } else if (into != nullptr && line.size() > 1 && line[0] == ' ') {
            // Clang marks a framework's folder so; it holds no header by a plain name.
            std::string_view const framework = " (framework directory)";
            if (line.size() > framework.size() &&
                line.compare(line.size() - framework.size(), framework.size(), framework) == 0) {
                continue;
            }
            into->push_back(line.substr(1));
        }
    }
    return search;
}

std::vector<std::string> dependencies(std::string const& file)
{
    std::string const text = contentOf(file);
    std::string const target = std::string(dependencyTarget) + ":";
    std::vector<std::string> paths;
    if (text.rfind(target, 0) != 0) {
        return paths;
    }
    std::string word;
    auto const endWord = [&] {
        if (!word.empty()) {
            paths.push_back(std::move(word));
            word.clear();
        }
    };
    for (std::size_t i = target.size(); i < text.size();) {
        char const c = text[i];
        if (c == '\\') {
            std::size_t const run = text.find_first_not_of('\\', i) == std::string::npos
                                        ? text.size() - i
                                        : text.find_first_not_of('\\', i) - i;
            std::size_t const next = i + run;
            char const after = next < text.size() ? text[next] : '\0';
            if (isBlank(after) || after == '#') {
                // 2N+1 backslashes: N of them and the character itself; 2N: N, then the blank
                // ends the name.
                word.append(run / 2, '\\');
                if (run % 2 == 1) {
                    word += after;
                    i = next + 1;
                } else {
                    i = next;
                }
            } else if (after == '\n') {
                word.append(run - 1, '\\'); // the last one joins the next line
                endWord();
                i = next + 1;
            } else {
                word.append(run, '\\');
                i = next;
            }
        } else if (c == '$' && i + 1 < text.size() && text[i + 1] == '$') {
            word += '$';
            i += 2;
        } else if (isBlank(c)) {
            endWord();
            ++i;
        } else if (c == '\n' || c == '#') {
            break; // the rule's end, or a comment to it
        } else {
            word += c;
            ++i;
        }
    }
    endWord();
    return paths;
}

std::string inputsOf(std::vector<std::string> const& paths, SearchPath const& search)
{
    // Each line a fact, in a set, so that each is said once: "file HASH PATH", "none PATH",
    // "some PATH", "folder STAMP PATH", or "unknown", which is never unchanged.
    std::set<std::string> facts;
    if (paths.empty() || !search.known) {
        facts.insert("unknown");
    }
    std::vector<std::string> both = search.angled;
    both.insert(both.end(), search.missing.begin(), search.missing.end());
    for (auto const& given : paths) {
        std::string const path = absolute(given);
        // A header of the system's is not read again on each run, nor are the headers it names.
        if (path.rfind("/usr/", 0) == 0) {
            continue;
        }
        std::string text;
        if (!read(path, text)) {
            facts.insert("unknown"); // a name that the dependency file did not tell whole
            continue;
        }
        facts.insert("file " + fingerprint(text) + " " + path);
        std::string const own = std::filesystem::path(path).parent_path().string();
        for (Named const& header : headersNamedIn(text)) {
            std::vector<std::string> folders;
            if (header.quoted) {
                folders.push_back(own);
                folders.insert(folders.end(), search.quoted.begin(), search.quoted.end());
            }
            folders.insert(folders.end(), both.begin(), both.end());
            if (header.name.empty()) {
                folders.push_back(own);
                folders.insert(folders.end(), search.quoted.begin(), search.quoted.end());
                for (auto const& folder : folders) {
                    facts.insert("folder " + folderStamp(absolute(folder)) + " " +
                                 absolute(folder));
                }
                continue;
            }
            if (header.name.front() == '/') {
                folders = {""};
            }
            for (auto const& folder : folders) {
                std::string const candidate =
                    folder.empty() ? header.name : absolute(folder) + "/" + header.name;
                facts.insert((isFile(candidate) ? "some " : "none ") + candidate);
            }
        }
    }
    std::string inputs;
    for (auto const& fact : facts) {
        inputs += fact + "\n";
    }
    return inputs;
}

bool unchanged(std::string const& inputs)
{
    std::istringstream lines(inputs);
    for (std::string line; std::getline(lines, line);) {
        std::size_t const space = line.find(' ');
        std::string const kind = line.substr(0, space);
        std::string const rest = space == std::string::npos ? "" : line.substr(space + 1);
        std::size_t const second = rest.find(' ');
        bool holds = false;
        if (kind == "none" || kind == "some") {
            holds = isFile(rest) == (kind == "some");
        } else if ((kind == "file" || kind == "folder") && second != std::string::npos) {
            std::string const path = rest.substr(second + 1);
            std::string text;
            holds = kind == "file" ? read(path, text) && fingerprint(text) == rest.substr(0, second)
                                   : folderStamp(path) == rest.substr(0, second);
        }
        if (!holds) {
            return false;
        }
    }
    return true;
}
