/*
 * Builds JSON by appending to strings, with no tree in between. Each field method goes through
 * named, which puts the comma and the escaped name, and then adds its value. Values given to raw
 * and jsonArray go in as they are, so the caller must hand over complete JSON, such as the result
 * of jsonString or done.
 */
#include "json.h"

#include "visible.h"

std::string jsonString(std::string_view text, Json json)
{
    // The letters of the short escapes of the bytes 8 to 13: \b \t \n \f \r, but none for 11.
    constexpr std::string_view shortly = "btn-fr";
    std::string result = "\"";
    for (char const c : harness::validUtf8(text)) {
        auto const code = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            result += '\\';
            result += c;
        } else if (json == Json::Plain && code >= 8 && code <= 13 && code != 11) {
            result += '\\';
            result += shortly[code - 8];
        } else if ((json == Json::InScript && c == '<') || code < 0x20) {
            constexpr std::string_view digits = "0123456789abcdef";
            result += "\\u00";
            result += digits[code >> 4U];
            result += digits[code & 15U];
        } else {
            result += c;
        }
    }
    return result + "\"";
}

JsonObject& JsonObject::named(std::string_view name)
{
    // json_ starts as the opening brace alone, so a size above 1 means that a field already stands
    // before this one.
    if (json_.size() > 1) {
        json_ += ',';
    }
    json_ += jsonString(name) + ":";
    return *this;
}

JsonObject& JsonObject::text(std::string_view name, std::string_view value)
{
    named(name).json_ += jsonString(value);
    return *this;
}

JsonObject& JsonObject::number(std::string_view name, long long value)
{
    named(name).json_ += std::to_string(value);
    return *this;
}

JsonObject& JsonObject::flag(std::string_view name, bool value)
{
    named(name).json_ += value ? "true" : "false";
    return *this;
}

JsonObject& JsonObject::texts(std::string_view name, std::vector<std::string> const& values)
{
    std::vector<std::string> strings;
    strings.reserve(values.size());
    for (std::string const& value : values) {
        strings.push_back(jsonString(value));
    }
    return raw(name, jsonArray(strings));
}

JsonObject& JsonObject::raw(std::string_view name, std::string_view json)
{
    named(name).json_ += json;
    return *this;
}

std::string JsonObject::done() const
{
    // The closing brace goes on a copy, so json_ stays open and fields can still be added after a
    // call.
    return json_ + "}";
}

std::string jsonArray(std::vector<std::string> const& values)
{
    std::string result = "[";
    for (std::string const& value : values) {
        result += (result.size() > 1 ? "," : "") + value;
    }
    return result + "]";
}
