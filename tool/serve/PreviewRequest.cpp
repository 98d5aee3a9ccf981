/*
 * Turns the text of a query or form body into a checked PreviewRequest, and a request back into a
 * vexil command line. readFields splits and decodes, readPreviewRequest sorts the fields into
 * settings, view options, session, generation and probe point, and previewView and probePixel then
 * check what depends on the view's size. A refusal leaves as a UsageError. One list,
 * requestViewOptions, decides which view fields are accepted, how a refusal lists them and in what
 * order a command line writes them. That list is built once and never changed, so calls share no
 * mutable state.
 */
#include "tool/serve/PreviewRequest.h"

#include <charconv>
#include <cmath>

#include "host/Format.h"
#include "tool/base/Errors.h"
#include "tool/settings/Parse.h"

namespace vexil::host {

namespace {

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

// The view options a request may set, in the order the page's command line
// writes them and a refusal lists them: the scene first, as vexil render's
// synopsis has it, then the table's order. Threads are the server's to choose.
const std::vector<const ViewOption*>& requestViewOptions() {
    // Filled on first use, by one thread even when several requests arrive together. The pointers
    // refer to the entries of kViewOptions itself.
    static const std::vector<const ViewOption*> options = [] {
        std::vector<const ViewOption*> ordered;
        for (const ViewOption& option : kViewOptions)
            if (option.text == &ViewText::scene) ordered.push_back(&option);
        // An option without the recorded flag stays out of the list, so a request that names it is
        // refused as an unknown field.
        for (const ViewOption& option : kViewOptions)
            if (option.recorded && option.text != &ViewText::scene) ordered.push_back(&option);
        return ordered;
    }();
    return options;
}

std::string knownFields() {
    std::string fields = "set";
    for (const ViewOption* option : requestViewOptions()) fields += std::string(", ") + option->name;
    return fields + ", session, gen, px or py";
}

// Fields that would name a file on the command line.
bool namesAFile(const std::string& field) {
    return field == "module" || field == "o" || field == "output" || field == "out" || field == "path" ||
           field == "file";
}

// The parameter is unsigned so that bytes from 0x80 up, as in UTF-8 text, pass; as a signed char
// they would be negative and count as below 0x20.
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Runs on decoded text, so a line break sent as %0A is caught too. Values end up in the one-line
// X-Vexil-Command header, which a line break would split.
void refuseControls(const std::string& field, const std::string& value) {
    for (const std::string* text : {&field, &value})
        for (const unsigned char c : *text)
            if (isControl(c)) throw UsageError("request field " + quoted(field) + " holds a control character");
}

// Matches ".." anywhere, not just as a whole path component: "a..b" counts as a path.
bool pathLike(const std::string& text) {
    return text.find('/') != std::string::npos || text.find('\\') != std::string::npos ||
           text.find("..") != std::string::npos;
}

bool sessionCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// One pixel coordinate of a probe: finite and inside [0, side).
double readPixel(const char* name, const std::string& text, int side) {
    // A side of 512 accepts 511.5 and refuses 512. The finite check is needed because every
    // comparison with a NaN is false, so the range tests alone would let it through.
    float v = 0;
    if (!readNumber(text, v) || !std::isfinite(v) || v < 0 || v >= side)
        throw UsageError("invalid " + std::string(name) + " " + quoted(text) + "; expected a pixel position from 0 to " +
                         std::to_string(side) + ", less than " + std::to_string(side) + " itself");
    return v;
}

// One pass from left to right whose output is not decoded again: "Line+Width%3D0.3" gives "Line
// Width=0.3", and "%2541" gives "%41".
std::string urlDecoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] != '%') {
            out += text[i];
        } else {
            unsigned byte = 0;
            const char* begin = text.data() + i + 1;
            // The length is tested first, so that from_chars stays inside the text. It must
            // consume both digits: "%4" at the end fails the length test, "%4G" stops after one
            // digit.
            const bool whole = i + 2 < text.size() &&
                               std::from_chars(begin, begin + 2, byte, 16).ptr == begin + 2;
            if (!whole) throw UsageError("the request holds a malformed escape in " + quoted(text) + "; expected %XX");
            out += static_cast<char>(byte);
            // Steps over the two digits; the loop's own increment steps over the "%".
            i += 2;
        }
    }
    return out;
}

}  // namespace

RequestFields readFields(const std::string& encoded) {
    RequestFields fields;
    // Splitting comes before decoding, so an "&" or "=" sent as %26 or %3D stays part of its name
    // or value.
    for (const std::string& part : splitAt(encoded, '&')) {
        if (part.empty()) continue;
        const std::size_t equals = part.find('=');
        fields.emplace(urlDecoded(part.substr(0, equals)),
                       equals == std::string::npos ? std::string() : urlDecoded(part.substr(equals + 1)));
    }
    return fields;
}

// The multimap yields fields sorted by name and equal names in the order they were added. Repeated
// settings therefore keep their order, while a request with several mistakes is refused for the
// one whose field name sorts first.
PreviewRequest readPreviewRequest(const RequestFields& fields) {
    PreviewRequest request;
    std::vector<std::string> seen;
    for (const auto& [field, value] : fields) {
        refuseControls(field, value);
        if (namesAFile(field))
            throw UsageError("request field " + quoted(field) +
                             " names a file; the server uses the module it was started with and writes no file");
        // Handled before the check for duplicates, as the one field that may be repeated.
        if (field == "set") {
            request.settings.push_back(value);
            continue;
        }
        for (const std::string& s : seen)
            if (s == field) throw UsageError("request field " + quoted(field) + " is given twice; expected it once");
        seen.push_back(field);

        const ViewOption* view = nullptr;
        for (const ViewOption* option : requestViewOptions())
            if (field == option->name) view = option;
        if (view) {
            // The text is kept as given beside the parsed view, so that the command line repeats
            // the user's own spelling.
            request.viewOptions.emplace_back(optionName(*view), value);
            // An option with a text member is only stored here and read later by readView; the
            // others are numbers and must parse now.
            if (view->text) {
                request.view.*view->text = value;
            } else if (!readNumber(value, request.view.*view->number)) {
                // CLI11's own words for a number option that is not a number.
                throw UsageError("Could not convert: " + optionName(*view) + " = " + value + " (see vexil --help)");
            }
            continue;
        }
        if (field == "session") {
            // Tested before the character rule, so that a session such as "a/b" gets the message
            // about paths rather than the one about letters and digits.
            if (pathLike(value)) refusePaths({{field, value}});
            if (value.empty() || value.size() > 64)
                throw UsageError("invalid session " + quoted(value) + "; expected 1 to 64 letters, digits, - or _");
            for (const char c : value)
                if (!sessionCharacter(c))
                    throw UsageError("invalid session " + quoted(value) + "; expected 1 to 64 letters, digits, - or _");
            request.session = value;
        } else if (field == "gen") {
            // from_chars takes no sign or leading space for an unsigned number and reports
            // overflow in ec. The comparison with end refuses trailing text such as "12x".
            const char* end = value.data() + value.size();
            const auto result = std::from_chars(value.data(), end, request.generation);
            if (value.empty() || result.ec != std::errc() || result.ptr != end)
                throw UsageError("invalid gen " + quoted(value) + "; expected a whole number from 0 to 2^64 - 1");
        } else if (field == "px") {
            // Kept as text, because its upper bound is the view's width, which probePixel gets
            // later.
            request.pixelX = value;
        } else if (field == "py") {
            request.pixelY = value;
        } else {
            throw UsageError("unknown request field " + quoted(field) + "; expected " + knownFields());
        }
    }
    return request;
}

RenderSettings previewView(const PreviewRequest& request) {
    RenderSettings view = readView(request.view, kDefaultSide);
    // Supersampling counts squared: 2048x2048 at --aa 4 is 4194304 * 16 = 67108864 samples,
    // exactly the limit, and --aa 5 is refused.
    const long pixels = static_cast<long>(view.width) * view.height;
    if (pixels > kMaxPreviewPixels || pixels * view.aa * view.aa > kMaxPreviewSamples)
        throw UsageError("a preview of " + std::to_string(view.width) + "x" + std::to_string(view.height) + " at --aa " +
                         std::to_string(view.aa) + " is beyond the server's limit of " +
                         std::to_string(kMaxPreviewPixels) + " pixels and " + std::to_string(kMaxPreviewSamples) +
                         " samples; vexil render makes it");
    return view;
}

// The preview handlers call this after the settings have been read, so a setting that does not
// parse is reported in its own words first.
void refusePaths(const RequestFields& fields) {
    for (const auto& [field, value] : fields)
        for (const std::string* text : {&field, &value})
            if (pathLike(*text))
                throw UsageError(quoted(*text) + " in request field " + quoted(field) +
                                 " looks like a path; the server reads and writes no file that a request names");
}

std::pair<double, double> probePixel(const PreviewRequest& request, const RenderSettings& view) {
    // An empty value counts as missing: "px=" is refused here, not as a bad number.
    if (request.pixelX.empty() || request.pixelY.empty())
        throw UsageError("a probe needs px and py, a point of the image in pixels from its top left");
    return {readPixel("px", request.pixelX, view.width), readPixel("py", request.pixelY, view.height)};
}

std::optional<OrzaPlugin::Point> positionAt(const RenderSettings& s, double px, double py) {
    // The arithmetic of render() for one sample, so that a probe names the
    // colour that the image's pixel shows.
    const auto point = [](double x, double y, double z) {
        return OrzaPlugin::Point{static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    };
    if (s.scene == Scene::Plane) {
        // Pixel rows count down while y counts up, hence y1 minus the offset. With x0 = 0, x1 = 1
        // and a width of 512, px = 256 gives x = 0.5.
        const double dx = (s.x1 - s.x0) / s.width;
        const double dy = (s.y1 - s.y0) / s.height;
        return point(s.x0 + px * dx, s.y1 - py * dy, s.slice);
    }
    // The sphere spans 90% of the shorter side. At 512x512 the radius is 230.4: the centre (256,
    // 256) gives u = v = 0 and the point (0, 0, scale), while (0, 256) gives u = -1.11, so rr is
    // above 1 and there is no point.
    const double radius = 0.45 * (s.width < s.height ? s.width : s.height);
    const double u = (px - 0.5 * s.width) / radius;
    const double v = (0.5 * s.height - py) / radius;
    const double rr = u * u + v * v;
    if (rr > 1.0) return std::nullopt;
    const double w = std::sqrt(1.0 - rr);
    return point(u * s.scale, v * s.scale, w * s.scale);
}

std::string shellWord(const std::string& word) {
    // An empty word must be quoted too, or it would vanish from the command line.
    bool safe = !word.empty();
    for (const char c : word)
        safe = safe && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        std::string_view("_-+=:,./@%").find(c) != std::string_view::npos);
    if (safe) return word;
    std::string out = "'";
    // Single quotes cannot hold a single quote, so each one closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

namespace {

std::string commandStart(const char* command, const std::string& modulePath) {
    std::string line = std::string("vexil ") + command;
    if (!modulePath.empty()) line += " --module " + shellWord(modulePath);
    return line;
}

// " --option value", or " --option=value" for a value that begins with "-",
// which CLI11 would otherwise read as an option of its own ("-.5", "-inf").
std::string optionWords(const std::string& option, const std::string& value) {
    return " " + (!value.empty() && value[0] == '-' ? shellWord(option + "=" + value) : option + " " + shellWord(value));
}

std::string settingWords(const PreviewRequest& request) {
    std::string words;
    for (const std::string& setting : request.settings) words += optionWords("--set", setting);
    return words;
}

}  // namespace

std::string renderCommandLine(const PreviewRequest& request, const std::string& modulePath, const std::string& output) {
    std::string line = commandStart("render", modulePath) + settingWords(request);
    // The outer loop runs over the fixed list because viewOptions is in the order of the field
    // names. Options that the request left out are not written.
    for (const ViewOption* view : requestViewOptions())
        for (const auto& [option, value] : request.viewOptions)
            if (option == optionName(*view)) line += optionWords(option, value);
    return line + " -o " + shellWord(output);
}

std::string probeCommandLine(const PreviewRequest& request, const std::string& modulePath,
                             const OrzaPlugin::Point& position) {
    // No view options are written: the position is already a point of the texture, so the view no
    // longer matters.
    return commandStart("probe", modulePath) + " " + shellWord(formatFloat(position.x)) + " " +
           shellWord(formatFloat(position.y)) + " " + shellWord(formatFloat(position.z)) + settingWords(request);
}

}  // namespace vexil::host
