// JSON text read into a small tree, for the settings files that vexil render
// and vexil sweep take (--settings). nlohmann's parser does the reading (the
// grammar, the escapes, UTF-8); this keeps what the settings need of it: each
// object's members in the order written, each number as its text (so a float
// reads with the tool's own reading, to the bits the text names), and refuses
// what a settings file never holds: a key given twice in one object, nesting
// deeper than kMaxJsonDepth.
#ifndef VEXIL_TOOL_SETTINGS_JSON_READER_H
#define VEXIL_TOOL_SETTINGS_JSON_READER_H

#include <stdexcept>
#include <string>
#include <vector>

namespace vexil::host {

// Objects and arrays inside one another, the document itself the first: a
// settings file needs six (vexil info --json's values in their groups).
constexpr std::size_t kMaxJsonDepth = 32;

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    bool boolean = false;
    // A number as written ("0.15", "-1e3"; an integer as its decimal digits), or a string's UTF-8.
    std::string text;
    // An array's items; an object's values, in order, keys[k] the key of items[k]
    // (two vectors rather than one of pairs, which a type cannot hold of itself).
    std::vector<JsonValue> items;
    std::vector<std::string> keys;

    // The member called key of an object; null when there is none.
    const JsonValue* member(const std::string& key) const;
};

// What is wrong with a text that is no JSON, or one the reader refuses:
// a phrase without the file's name ("line 3, column 7: invalid string:
// ill-formed UTF-8 byte"), its bytes of the text escaped.
struct JsonError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The one JSON value that the whole text holds (white space around it);
// a JsonError otherwise.
JsonValue readJson(const std::string& text);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_SETTINGS_JSON_READER_H
