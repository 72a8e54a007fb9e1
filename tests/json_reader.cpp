/*
 * Parses JSON text into a tree of Json values for tests, by recursive descent over a single
 * position that moves forward only. Reader::next() picks the kind of value from what stands at
 * that position and calls itself for the values within arrays and objects; string() serves both
 * text values and field names. A part that fails gives nullopt, which its callers pass straight
 * up, so no half-read tree comes out. The lookups on Json report what is missing or of the wrong
 * type as a failure of the running test, then go on with a fallback.
 */
#include "json_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

// JSON nests, and so does its reader: an array or an object reads the values in it.
// NOLINTBEGIN(misc-no-recursion)
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<Json> whole()
    {
        std::optional<Json> value = next();
        blanks();
        // Text left after the value fails the whole: "1 2" stops with the position at the 2, short
        // of the end.
        return value && at_ == text_.size() ? value : std::nullopt;
    }

  private:
    // A view, not a copy: the text must outlive the Reader, though the values read own their
    // strings.
    std::string_view text_;
    std::size_t at_ = 0;

    void blanks()
    {
        while (at_ < text_.size() &&
               std::string_view(" \t\r\n").find(text_[at_]) != std::string_view::npos) {
            ++at_;
        }
    }

    // Moves past `word` only on a match, so callers can try one word after another from the same
    // place. At the end of the text the piece compared is empty, and no word matches.
    bool take(std::string_view word)
    {
        if (text_.substr(at_, word.size()) != word) {
            return false;
        }
        at_ += word.size();
        return true;
    }

    // Skips blanks before the value but not after it, so callers skip those before they look for a
    // comma or a bracket.
    std::optional<Json> next()
    {
        blanks();
        Json value;
        if (take("null")) {
            return value;
        }
        if (take("true") || take("false")) {
            value.type = Json::Type::Boolean;
            // The position is already past the word: the four characters before it are "true", or
            // "alse" for false.
            value.boolean = text_.substr(at_ - 4, 4) == "true";
            return value;
        }
        if (at_ < text_.size() && text_[at_] == '"') {
            std::optional<std::string> text = string();
            if (!text) {
                return std::nullopt;
            }
            value.type = Json::Type::String;
            value.text = std::move(*text);
            return value;
        }
        if (take("[")) {
            value.type = Json::Type::Array;
            blanks();
            // The empty array is settled here because the loop wants a value each time round; so
            // "[1,]" fails, as next() finds none at the bracket.
            if (take("]")) {
                return value;
            }
            do {
                std::optional<Json> item = next();
                if (!item) {
                    return std::nullopt;
                }
                value.items.push_back(std::move(*item));
                blanks();
            } while (take(","));
            return take("]") ? std::optional<Json>(std::move(value)) : std::nullopt;
        }
        if (take("{")) {
            value.type = Json::Type::Object;
            blanks();
            if (take("}")) {
                return value;
            }
            do {
                // Needed after a comma too: string() skips no blanks itself, unlike next().
                blanks();
                std::optional<std::string> name = string();
                blanks();
                if (!name || !take(":")) {
                    return std::nullopt;
                }
                std::optional<Json> field = next();
                if (!field) {
                    return std::nullopt;
                }
                // Repeated names are all kept, in the order of the text.
                value.fields.emplace_back(std::move(*name), std::move(*field));
                blanks();
            } while (take(","));
            return take("}") ? std::optional<Json>(std::move(value)) : std::nullopt;
        }
        std::size_t const start = at_;
        while (at_ < text_.size() &&
               std::string_view("+-0123456789.eE").find(text_[at_]) != std::string_view::npos) {
            ++at_;
        }
        // strtod needs a terminated string, which a view into the text is not.
        std::string const digits(text_.substr(start, at_ - start));
        char* end = nullptr;
        value.number = std::strtod(digits.c_str(), &end);
        // Both tests are needed: with no digits, `end` points at the terminator and would pass
        // alone. An unknown word ends here with no digits, and "1-2" fails as strtod stops at the
        // minus.
        if (digits.empty() || *end != '\0') {
            return std::nullopt;
        }
        value.type = Json::Type::Number;
        return value;
    }

    // A string, its escapes undone, the code points of \u as UTF-8.
    std::optional<std::string> string()
    {
        if (!take("\"")) {
            return std::nullopt;
        }
        std::string text;
        while (at_ < text_.size() && text_[at_] != '"') {
            char const c = text_[at_++];
            // Without the cast, bytes of UTF-8 text from 0x80 up would be negative where char is
            // signed, and be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) {
                return std::nullopt; // a control character must be escaped
            }
            if (c != '\\') {
                text += c;
                continue;
            }
            if (at_ == text_.size()) {
                return std::nullopt;
            }
            char const escape = text_[at_++];
            std::string_view const from = "\"\\/bfnrt";
            std::string_view const to = "\"\\/\b\f\n\r\t";
            // The two strings run in parallel: 'n' is at 5 in `from`, and a newline at 5 in `to`.
            if (std::size_t const k = from.find(escape); k != std::string_view::npos) {
                text += to[k];
                continue;
            }
            if (escape != 'u' || at_ + 4 > text_.size()) {
                return std::nullopt;
            }
            unsigned long code =
                std::strtoul(std::string(text_.substr(at_, 4)).c_str(), nullptr, 16);
            at_ += 4;
            if (code >= 0xd800 && code < 0xdc00 && text_.substr(at_, 2) == "\\u") {
                unsigned long const low =
                    std::strtoul(std::string(text_.substr(at_ + 2, 4)).c_str(), nullptr, 16);
                at_ += 6;
                code = 0x10000 + ((code - 0xd800) << 10U) + (low - 0xdc00);
            }
            // The size of the code point sets how many bytes it takes, six bits in each byte after
            // the first: 0xe9 becomes 0xc3 0xa9.
            if (code < 0x80) {
                text += static_cast<char>(code);
            } else if (code < 0x800) {
                text += static_cast<char>(0xc0 | (code >> 6U));
                text += static_cast<char>(0x80 | (code & 0x3fU));
            } else if (code < 0x10000) {
                text += static_cast<char>(0xe0 | (code >> 12U));
                text += static_cast<char>(0x80 | ((code >> 6U) & 0x3fU));
                text += static_cast<char>(0x80 | (code & 0x3fU));
            } else {
                text += static_cast<char>(0xf0 | (code >> 18U));
                text += static_cast<char>(0x80 | ((code >> 12U) & 0x3fU));
                text += static_cast<char>(0x80 | ((code >> 6U) & 0x3fU));
                text += static_cast<char>(0x80 | (code & 0x3fU));
            }
        }
        // The loop also stops at the end of the text, where no closing quote is left to take.
        return take("\"") ? std::optional<std::string>(std::move(text)) : std::nullopt;
    }
};
// NOLINTEND(misc-no-recursion)

} // namespace

Json const* Json::find(std::string_view name) const
{
    // The first of repeated names wins. The pointer is into `fields`, so it holds only while they
    // are unchanged.
    for (auto const& [field, value] : fields) {
        if (field == name) {
            return &value;
        }
    }
    return nullptr;
}

Json const& Json::operator[](std::string_view name) const
{
    // Static, so that the reference returned for a missing field stays valid after the call and a
    // chain of lookups can go on.
    static Json const none;
    Json const* const found = find(name);
    EXPECT_NE(found, nullptr) << "no field " << name;
    return found != nullptr ? *found : none;
}

// Drops any fraction, 2.9 giving 2; a value of another type fails the test but still returns its
// `number`.
long long Json::whole() const
{
    EXPECT_EQ(type, Type::Number);
    return static_cast<long long>(number);
}

std::optional<Json> readJson(std::string_view text)
{
    return Reader(text).whole();
}

// A line that is not JSON, an empty one included, fails the test and is left out, so later values
// then sit at lower indexes than their lines.
std::vector<Json> readJsonLines(std::string const& lines)
{
    std::vector<Json> read;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        std::optional<Json> value = readJson(line);
        EXPECT_TRUE(value.has_value()) << "not JSON: " << line;
        if (value) {
            read.push_back(std::move(*value));
        }
    }
    return read;
}
