// A reader of JSON for the tests: explain --json's lines, read as any other tool would.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// NOLINTNEXTLINE(misc-no-recursion): a value holds values, and is copied with them
struct Json {
    enum class Type { Null, Boolean, Number, String, Array, Object };
    Type type = Type::Null;
    bool boolean = false;
    double number = 0;
    std::string text;
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> fields;

    // The field `name` of an object, or null where it has none.
    Json const* find(std::string_view name) const;
    // The same, and a test failure where it has none: an empty value then.
    Json const& operator[](std::string_view name) const;
    long long whole() const;
};

// The one value that `text` holds, or nothing where it is no JSON, or holds more after it.
std::optional<Json> readJson(std::string_view text);

// Each line of `lines`, read; a line that is no JSON fails the test and is left out.
std::vector<Json> readJsonLines(std::string const& lines);
