#include "tool/settings/JsonReader.h"

#include <nlohmann/json.hpp>

#include <unordered_set>

#include "tool/base/MessageText.h"

namespace vexil::host {

namespace {

using nlohmann::json;

// nlohmann's SAX events built into a JsonValue tree. Events come in document
// order, so every open container is the last child of the one around it and
// no vector that holds an open container grows while it is open.
class TreeBuilder {
public:
    JsonValue root;
    std::string error;

    bool null() { return add(JsonValue{}); }
    bool boolean(bool value) {
        JsonValue v;
        v.kind = JsonValue::Kind::Bool;
        v.boolean = value;
        return add(std::move(v));
    }
    bool number_integer(json::number_integer_t value) { return number(std::to_string(value)); }
    bool number_unsigned(json::number_unsigned_t value) { return number(std::to_string(value)); }
    bool number_float(json::number_float_t, const std::string& text) { return number(text); }
    bool string(std::string& value) {
        JsonValue v;
        v.kind = JsonValue::Kind::String;
        v.text = std::move(value);
        return add(std::move(v));
    }
    bool binary(json::binary_t&) { return fail("binary data"); }
    bool start_object(std::size_t) { return open(JsonValue::Kind::Object); }
    bool key(std::string& name) {
        if (!keys_.back().insert(name).second) return fail("the key " + quotedText(name) + " is given twice in one object");
        open_.back()->keys.push_back(std::move(name));
        open_.back()->items.emplace_back();
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(JsonValue::Kind::Array); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string& lastToken, const nlohmann::detail::exception& e) {
        // A number beyond a double: its digits are all the token holds.
        if (e.id == 406) return fail("the number " + messageText(lastToken) + " is beyond what a double holds");
        // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing
        // value - invalid literal; last read: '...'; expected end of input": the place and the reason,
        // without the bytes read.
        std::string what = e.what();
        const std::size_t at = what.find(" at line ");
        if (at != std::string::npos) what = what.substr(at + 4);
        const std::size_t lastRead = what.find("; last read");
        if (lastRead != std::string::npos) {
            const std::size_t expected = what.rfind("; expected ");
            what.erase(lastRead, expected != std::string::npos && expected > lastRead ? expected - lastRead
                                                                                      : std::string::npos);
        }
        for (const char* noise : {"syntax error while parsing value - ", "syntax error while parsing object key - ",
                                  "syntax error while parsing object separator - ",
                                  "syntax error while parsing object - ", "syntax error while parsing array - "})
            if (const std::size_t n = what.find(noise); n != std::string::npos) what.erase(n, std::string(noise).size());
        return fail(messageText(what));
    }

private:
    std::vector<JsonValue*> open_;
    std::vector<std::unordered_set<std::string>> keys_;  // of each open object (empty for an array)

    bool fail(const std::string& why) {
        if (error.empty()) error = why;
        return false;
    }
    bool number(std::string text) {
        JsonValue v;
        v.kind = JsonValue::Kind::Number;
        v.text = std::move(text);
        return add(std::move(v));
    }
    JsonValue* place() {
        if (open_.empty()) return &root;
        JsonValue& container = *open_.back();
        if (container.kind == JsonValue::Kind::Array) return &container.items.emplace_back();
        return &container.items.back();  // made by key()
    }
    bool add(JsonValue v) {
        *place() = std::move(v);
        return true;
    }
    bool open(JsonValue::Kind kind) {
        if (open_.size() >= kMaxJsonDepth)
            return fail("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels of objects and arrays");
        JsonValue* v = place();
        v->kind = kind;
        open_.push_back(v);
        keys_.emplace_back();
        return true;
    }
    bool close() {
        open_.pop_back();
        keys_.pop_back();
        return true;
    }
};

}  // namespace

const JsonValue* JsonValue::member(const std::string& key) const {
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (keys[k] == key) return &items[k];
    return nullptr;
}

JsonValue readJson(const std::string& text) {
    TreeBuilder builder;
    if (!json::sax_parse(text.begin(), text.end(), &builder) || !builder.error.empty())
        throw JsonError(builder.error.empty() ? "not JSON" : builder.error);
    return std::move(builder.root);
}

}  // namespace vexil::host
