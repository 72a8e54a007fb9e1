// JSON as explain writes it, for its JSON view and for the data in its pages: text as a JSON
// string, and one object built a field at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text as a JSON string, a byte that is not UTF-8 as \xNN, as explain shows it: plain, with the
// short escapes of line ends and tabs; or for a page's script, with no < in it, so that nothing
// ends the script early, and every control character as \u00XX.
enum class Json { Plain, InScript };
std::string jsonString(std::string_view text, Json json = Json::Plain);

// One JSON object, its fields in the order they are added.
class JsonObject {
  public:
    JsonObject& text(std::string_view name, std::string_view value);
    JsonObject& number(std::string_view name, long long value);
    JsonObject& flag(std::string_view name, bool value);
    JsonObject& texts(std::string_view name, std::vector<std::string> const& values);
    // A value already in JSON: an object, an array or null.
    JsonObject& raw(std::string_view name, std::string_view json);
    std::string done() const;

  private:
    JsonObject& named(std::string_view name);
    std::string json_ = "{";
};

// `values`, each already in JSON, as an array.
std::string jsonArray(std::vector<std::string> const& values);
