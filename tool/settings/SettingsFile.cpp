/*
 * Turns the JSON of a settings file into pairs of name and text, spelled as the command line
 * spells them, and applies such pairs to a texture. readSettingsFile loads the bytes with fileText
 * and gives them to a Reader, whose read parses them and picks one of three forms by the root's
 * keys; settingsFromText joins at the same read with text already in hand. Parameter names, types
 * and limits are not checked while reading, only once applyFileSettings resolves and parses each
 * pair against a texture.
 */
#include "tool/settings/SettingsFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tool/base/Errors.h"
#include "tool/base/MessageText.h"
#include "tool/settings/JsonReader.h"
#include "tool/settings/Settings.h"

namespace vexil::host {

namespace {

using Kind = JsonValue::Kind;

// The view options a file may give: those an image's record holds.
constexpr const char* kViewNames[] = {"size", "bounds", "slice", "scale", "scene", "aa"};

struct Reader {
    std::string path;  // as messages name it

    [[noreturn]] void fault(const std::string& why) const { throw RuntimeError(path + ": " + why); }

    // A value that is no object counts as lacking the key, so a stray number in a list gets the
    // same message as an incomplete entry. The reference points into the parsed document and is
    // good only while that lives.
    const JsonValue& need(const JsonValue& object, const char* key, Kind kind, const char* what,
                          const std::string& where) const {
        const JsonValue* v = object.kind == Kind::Object ? object.member(key) : nullptr;
        if (!v || v->kind != kind) fault(where + " has no \"" + key + "\" " + what);
        return *v;
    }

    // A bool, number or text as the command line writes it; a list of them
    // (a colour's [R, G, B], a sweep's values) with commas between, one level
    // of lists inside for a sweep's colours.
    std::string valueText(const JsonValue& v, const std::string& name, int lists) const {
        switch (v.kind) {
            case Kind::Bool: return v.boolean ? "true" : "false";
            case Kind::Number:
            case Kind::String: return v.text;
            case Kind::Array:
                // lists is how many levels of list may still open. With 2, [[255,0,0],[0,9,0]]
                // becomes "255,0,0,0,9,0": the inner lists run at 1, their numbers at 0. With 1
                // the inner lists are refused. The grouping is lost here; splitValueList finds a
                // colour's three numbers again.
                if (lists > 0) {
                    std::string joined;
                    for (std::size_t k = 0; k < v.items.size(); ++k)
                        joined += (k ? "," : "") + valueText(v.items[k], name, lists - 1);
                    return joined;
                }
                break;
            default: break;
        }
        // Unlike fault, this is a UsageError: the document has a known form, but one of its values
        // cannot be written as text.
        throw UsageError(path + ": the value of " + quotedText(name) + " is " +
                         (v.kind == Kind::Null ? "null" : v.kind == Kind::Object ? "an object" : "a list of lists") +
                         "; expected a bool, a number, a text or a list of them");
    }

    // What vexil info --json prints: every group's parameters with their values.
    SettingsFile moduleInfo(const JsonValue& root) const {
        SettingsFile file;
        const JsonValue& groups = need(root, "groups", Kind::Array, "list", "the document");
        for (std::size_t g = 0; g < groups.items.size(); ++g) {
            const std::string where = "groups[" + std::to_string(g) + "]";
            const JsonValue& parameters = need(groups.items[g], "parameters", Kind::Array, "list", where);
            for (std::size_t p = 0; p < parameters.items.size(); ++p) {
                const std::string at = where + ".parameters[" + std::to_string(p) + "]";
                const JsonValue& entry = parameters.items[p];
                const std::string& name = need(entry, "name", Kind::String, "text", at).text;
                // Looked up without need because several kinds are allowed here; valueText refuses
                // the rest.
                const JsonValue* value = entry.member("value");
                if (!value) fault(at + " has no \"value\"");
                if (value->kind == Kind::Null) continue;  // a String without text: as a new object has it
                file.parameters.push_back({name, valueText(*value, name, 1)});
            }
        }
        return file;
    }

    // What vexil info IMAGE --json prints: the record's texts as the image holds them.
    SettingsFile record(const JsonValue& root) const {
        SettingsFile file;
        // Refused before anything is read, since settings taken from such a record would lack what
        // the tool does not know. An empty list passes.
        if (const JsonValue* unknown = root.member("unknown"); unknown && unknown->kind == Kind::Array &&
                                                                 !unknown->items.empty()) {
            const JsonValue* name = unknown->items.front().member("name");
            fault("the record holds " + (name ? quotedText(name->text) : std::string("what")) +
                  ", which this tool does not know; it cannot take the record's settings");
        }
        // Serves both lists, which differ only in the key that holds the text. An absent list adds
        // nothing, and an entry recorded as "(none)" is left out, so that parameter is not set at
        // all.
        const auto entries = [&](const char* key, const char* valueKey, std::vector<NamedText>& into) {
            const JsonValue* list = root.member(key);
            if (!list) return;
            if (list->kind != Kind::Array) fault(std::string("\"") + key + "\" is no list");
            for (std::size_t k = 0; k < list->items.size(); ++k) {
                const std::string at = std::string(key) + "[" + std::to_string(k) + "]";
                const std::string& name = need(list->items[k], "name", Kind::String, "text", at).text;
                const std::string& text = need(list->items[k], valueKey, Kind::String, "text", at).text;
                if (const std::optional<std::string> value = recordedValueText(text)) into.push_back({name, *value});
            }
        };
        entries("parameters", "value", file.parameters);
        entries("sweep", "values", file.sweep);
        if (const JsonValue* view = root.member("view")) readView(*view, file);
        return file;
    }

    // The tool's own form.
    SettingsFile own(const JsonValue& root) const {
        // The dereference relies on read calling own only when the root has this member.
        const JsonValue& form = *root.member("vexil");
        if (form.kind != Kind::String || form.text != "settings")
            fault("\"vexil\" is " + (form.kind == Kind::String ? quotedText(form.text) : std::string("no text")) +
                  "; expected \"settings\"");
        const JsonValue* version = root.member("version");
        if (!version) fault("no \"version\"; expected \"version\": 1");
        if (version->kind != Kind::Number || version->text != "1")
            fault("version " + (version->kind == Kind::Number ? messageText(version->text) : std::string("that is no number")) +
                  ", which this tool does not read; expected \"version\": 1");
        SettingsFile file;
        // keys and items run in parallel, so keys[m] names items[m], and the pairs keep that
        // order.
        for (std::size_t m = 0; m < root.keys.size(); ++m) {
            const std::string& key = root.keys[m];
            const JsonValue& value = root.items[m];
            if (key == "vexil" || key == "version") continue;
            if (key == "view") {
                readView(value, file);
                continue;
            }
            // An unknown key is an error rather than skipped, so a misspelt "parameters" cannot
            // silently lose its settings.
            if (key != "parameters" && key != "sweep")
                fault("unknown key " + quotedText(key) + "; expected vexil, version, parameters, sweep or view");
            if (value.kind != Kind::Object) fault("\"" + key + "\" is no object of names and values");
            const bool lists = key == "sweep";
            // A sweep gets one list level more, as it may list colours that are lists themselves.
            // A null is refused by valueText here, where moduleInfo skips it.
            for (std::size_t k = 0; k < value.keys.size(); ++k)
                (lists ? file.sweep : file.parameters)
                    .push_back({value.keys[k], valueText(value.items[k], value.keys[k], lists ? 2 : 1)});
        }
        return file;
    }

    // Used for a record and for the tool's own form alike. Only the option names are checked; the
    // values pass on as text, a list such as [0,0,1,1] as "0,0,1,1".
    void readView(const JsonValue& view, SettingsFile& file) const {
        if (view.kind != Kind::Object) fault("\"view\" is no object");
        for (std::size_t k = 0; k < view.keys.size(); ++k) {
            const std::string& name = view.keys[k];
            const JsonValue& value = view.items[k];
            bool known = false;
            for (const char* option : kViewNames) known = known || name == option;
            if (!known) fault("unknown view option " + quotedText(name) + "; expected size, bounds, slice, scale, scene or aa");
            file.view.push_back({name, valueText(value, name, 1)});
        }
    }

    SettingsFile read(const std::string& text) const {
        JsonValue root;
        try {
            root = readJson(text);
        } catch (const JsonError& error) {
            fault(std::string("not a settings file: ") + error.what());
        }
        if (root.kind != Kind::Object) fault("not a settings file: expected one JSON object");
        SettingsFile file;
        // The order matters: the tool's own form may also hold "parameters" or "sweep", so "vexil"
        // must be tested first or such a file would be read as a record.
        if (root.member("vexil"))
            file = own(root);
        else if (root.member("groups"))
            file = moduleInfo(root);
        else if (root.member("parameters") || root.member("sweep"))
            file = record(root);
        else
            fault("not a settings file: expected what vexil info --json or vexil info IMAGE --json prints, or "
                  "{\"vexil\": \"settings\", \"version\": 1, ...}");
        // The form methods leave path empty, so it is set here, once for all three.
        file.path = path;
        return file;
    }
};

// path is what gets opened; named is the same path made fit for messages.
std::string fileText(const std::string& path, const std::string& named) {
    const auto fault = [&](const std::string& why) { return RuntimeError(named + ": " + why); };
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a FIFO, so that the
    // type check below can refuse it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) throw fault("no such file");
        throw fault(std::string("cannot read it: ") + std::strerror(errno));
    }
    // Declared only after the open succeeded, it closes the descriptor on every way out, the
    // throws below included.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asks the open descriptor, not the path, so the answer is about the very file that is read
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0) throw fault(std::string("cannot read it: ") + std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        throw fault(std::string("it is ") +
                    (S_ISDIR(st.st_mode) ? "a folder" : S_ISFIFO(st.st_mode) ? "a FIFO" : S_ISSOCK(st.st_mode) ? "a socket"
                                                                                                         : "a device") +
                    ", not a regular file");
    const std::string tooLarge = "larger than " + std::to_string(kMaxSettingsFileBytes) +
                                 " bytes (1 MiB), the most a settings file may hold";
    // Exactly 1048576 bytes pass and 1048577 do not; a file too large is refused before the buffer
    // is allocated.
    if (static_cast<std::uint64_t>(st.st_size) > kMaxSettingsFileBytes) throw fault(tooLarge);
    // Read to the cap and a byte beyond it: a file that grew since fstat is refused too.
    std::string text(kMaxSettingsFileBytes + 1, '\0');
    std::size_t got = 0;
    // One read may return less than asked, so it repeats until the end of the file (0) or a full
    // buffer; a call interrupted by a signal is tried again.
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw fault(std::string("cannot read it: ") + std::strerror(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > kMaxSettingsFileBytes) throw fault(tooLarge);
    // Cuts the unused zero bytes, which the JSON reader would otherwise get as part of the text.
    text.resize(got);
    return text;
}

}  // namespace

SettingsFile settingsFromText(const std::string& text, const std::string& path) {
    return Reader{messageText(path)}.read(text);
}

SettingsFile readSettingsFile(const std::string& path) {
    const std::string named = messageText(path);
    SettingsFile file = Reader{named}.read(fileText(path, named));
    return file;
}

// "(none)" is tested before quotes are stripped, so a text that really reads (none), recorded in
// quotes, survives as a value. The size check keeps a lone quote from counting as both ends. Only
// the outer pair goes; quotes inside stay as they are.
std::optional<std::string> recordedValueText(const std::string& recorded) {
    if (recorded == "(none)") return std::nullopt;
    if (recorded.size() >= 2 && recorded.front() == '"' && recorded.back() == '"')
        return recorded.substr(1, recorded.size() - 2);
    return recorded;
}

// The bare throw needs an exception being handled; without one the program terminates. Types not
// caught here pass through unchanged.
void rethrowNamingFile(const std::string& path) {
    try {
        throw;
    } catch (const UsageError& error) {
        throw UsageError(path + ": " + error.what());
    } catch (const RuntimeError& error) {
        throw RuntimeError(path + ": " + error.what());
    }
}

// Settings take effect one by one, so when one fails those before it stay applied to the texture.
// The failure leaves through rethrowNamingFile, and later settings are not tried.
void applyFileSettings(TextureObject& texture, const std::string& path, const std::vector<NamedText>& settings,
                       const Warnings& warn) {
    for (const NamedText& setting : settings) {
        try {
            const ParameterInfo parameter = texture.parameter(resolveParameter(texture, setting.name));
            applyValue(texture, parameter, parseValue(parameter, setting.text, warn));
        } catch (...) {
            rethrowNamingFile(path);
        }
    }
}

}  // namespace vexil::host
