/*
 * Answers the preview page's requests for one module: the page, rendered images, the colour at a
 * pixel, the command line for a view, and the settings recorded in a file. The constructor works
 * out the module's description and icon once. The preview handlers read the request, then its
 * view, then configure a new texture object, so each request works on its own object. What they
 * share is the module, the lock under which objects are configured, and the sessions through which
 * a newer request ends an older render. Bad requests leave as a UsageError, for which refused()
 * words the 400 answer.
 */
#include "tool/serve/PreviewServer.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "host/Format.h"
#include "tool/base/Errors.h"
#include "tool/base/Limits.h"
#include "tool/base/MessageText.h"
#include "tool/image/Transfer.h"
#include "tool/render/Record.h"
#include "tool/render/RecordCheck.h"
#include "tool/render/RenderAgain.h"
#include "tool/serve/ParameterHints.h"
#include "tool/serve/PreviewBudget.h"
#include "tool/serve/ServePage.h"
#include "tool/settings/Json.h"
#include "tool/settings/Settings.h"

namespace vexil::host {

namespace {

// A value as --set takes it back.
std::string settingText(const Value& value) {
    // A Text may hold no string at all; it is then written as an empty one.
    if (const Text* text = std::get_if<Text>(&value)) return text->value_or("");
    return formatValue(value);
}

// The colour as #RRGGBB, the codes an 8-bit PNG stores for it: what a colour
// picker shows, and what --set reads back as (nearly) the same colour.
std::string hexColor(const OrzaPlugin::Color& c) {
    // Eight bytes hold "#", six hex digits and the terminating zero.
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", unsigned{srgbCode8(c.r)}, unsigned{srgbCode8(c.g)},
                  unsigned{srgbCode8(c.b)});
    return hex;
}

// Builds the JSON by hand from a new object, so the values are those the texture starts with.
// Texts go through jsonText or jsonString, which keeps quotes within them from ending a string
// early.
std::string describe(const TextureModule& module) {
    const TextureObject texture = module.newObject();
    std::ostringstream out;
    out << "{\"module\": {\"name\": " << jsonString(module.name()) << ", \"version\": " << jsonString(module.version())
        << ", \"template\": " << jsonString(module.templateName()) << "},\n \"texture\": {\"label\": "
        << jsonText(texture.label()) << ", \"description\": " << jsonText(texture.description())
        << "},\n \"groups\": [";
    std::vector<GroupInfo> groups = texture.groups();
    // Parameters that no group lists still get controls, in a last group without a name.
    GroupInfo ungrouped;
    // Collects the parameters that no group names: with five parameters and groups that list 0, 1
    // and 3, the last group gets 2 and 4. Hidden ones are collected too and dropped when the group
    // is written.
    for (unsigned i = 0; i < texture.parameterCount(); ++i) {
        bool listed = false;
        for (const GroupInfo& group : groups)
            for (const int index : group.items) listed = listed || index == static_cast<int>(i);
        if (!listed) ungrouped.items.push_back(static_cast<int>(i));
    }
    if (!ungrouped.items.empty()) groups.push_back(ungrouped);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        out << (g ? "," : "") << "\n  {\"name\": " << jsonText(groups[g].name) << ", \"parameters\": [";
        // Tracks whether a parameter has been written. The loop's position would not do, since
        // skipped items would leave a stray comma.
        bool first = true;
        for (const int index : groups[g].items) {
            if (index < 0) continue;
            const ParameterInfo info = texture.parameter(static_cast<unsigned>(index));
            if (info.type == OrzaPlugin::TypeNone) continue;  // hidden: it takes no value
            const std::optional<Value> value = texture.value(info.index);
            const ParameterHint hint = hintFor(module.name(), info, value);
            // The value is sent as text in the form --set reads, or as null when the parameter has
            // none.
            out << (first ? "" : ",") << "\n   {\"index\": " << info.index << ", \"name\": " << jsonText(info.name)
                << ", \"type\": " << jsonString(typeName(info.type))
                << ", \"value\": " << (value ? jsonString(settingText(*value)) : "null");
            if (value)
                if (const auto* c = std::get_if<OrzaPlugin::Color>(&*value)) out << ", \"hex\": " << jsonString(hexColor(*c));
            out << ", \"choices\": [";
            for (std::size_t k = 0; k < info.choices.size(); ++k) out << (k ? ", " : "") << jsonText(info.choices[k]);
            out << "], \"min\": " << jsonDouble(hint.min) << ", \"max\": " << jsonDouble(hint.max)
                << ", \"step\": " << jsonDouble(hint.step) << ", \"help\": " << jsonString(hint.help) << "}";
            first = false;
        }
        out << "]}";
    }
    out << "]}\n";
    return out.str();
}

// No content, and a success: a browser logs every answer of 4xx as an error,
// and a dragged slider supersedes dozens of requests.
Reply superseded() {
    return {204, "text/plain; charset=utf-8", "", {{"X-Vexil-Superseded", "superseded by a newer request of this session"}}};
}

std::string jsonList(const std::vector<std::string>& texts) {
    std::string list = "[";
    for (std::size_t k = 0; k < texts.size(); ++k) list += (k ? ", " : "") + jsonString(texts[k]);
    return list + "]";
}

// The tab's icon: the module's texture as it starts, small, without a record.
std::string iconOf(const TextureModule& module) {
    RenderSettings view;
    view.width = view.height = 32;
    return encodeImage(render(module.newObject(), view), ImageFormat::Png);
}

// A file's name as the page gives it, for messages: its last part alone, escaped.
std::string fileName(const std::string& name) {
    // Both separators count, whatever system the name comes from. A name that ends in one has an
    // empty last part and becomes "the file".
    const std::size_t slash = name.find_last_of("/\\");
    const std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    return last.empty() ? "the file" : messageText(last);
}

}  // namespace

// The members are built from module_, not from the parameter, which has been moved from by then.
// This needs module_ to be declared before description_ and favicon_.
PreviewServer::PreviewServer(TextureModule module, std::string commandModulePath)
    : module_(std::move(module)),
      commandModulePath_(std::move(commandModulePath)),
      description_(describe(module_)),
      favicon_(iconOf(module_)) {}

Reply PreviewServer::refused(const std::string& message) {
    return {400, "text/plain; charset=utf-8", "vexil: " + message, {}};
}

Reply PreviewServer::page() const { return {200, "text/html; charset=utf-8", std::string(servePage()), {}}; }

TextureObject PreviewServer::configured(const std::vector<std::string>& settings, std::vector<std::string>* warnings) {
    // Held only while the object is made and set, and released on return, so renders and probes do
    // not wait for each other here. Without a warnings list the warnings are dropped.
    std::lock_guard<std::mutex> lock(objects_);
    // The page shows the warnings; the server's terminal is not where anyone looks.
    return configuredTexture(module_, settings, [warnings](const std::string& warning) {
        if (warnings) warnings->push_back(warning);
    });
}

Reply PreviewServer::image(const RequestFields& fields, ImageFormat format, const Abandoned& abandoned) {
    // The command line's order of checks: its own words, the view, then the
    // settings; then what only a preview refuses.
    const PreviewRequest request = readPreviewRequest(fields);
    const RenderSettings view = previewView(request);
    std::vector<std::string> warnings;
    const TextureObject texture = configured(request.settings, &warnings);
    refusePaths(fields);
    // Needs the configured texture as well as the view, so it cannot run any earlier.
    if (const std::optional<std::string> over = overBudget(view, texture))
        return {422, "text/plain; charset=utf-8", "vexil: " + *over, {}};

    // Entered only once the request has passed every check, so a refused one never takes a place
    // in its session. The ticket may already be superseded here, when a newer generation arrived
    // first.
    const PreviewSessions::Ticket ticket = sessions_.enter(request.session, request.generation);
    if (ticket.superseded()) return superseded();
    // Asked between rows from every thread of the render.
    std::atomic<bool> left{false};
    // Once set, left stays set, so every thread stops and the code after the render can tell a
    // departed client from a newer request.
    const auto stop = [&] {
        if (ticket.superseded()) return true;
        if (abandoned && abandoned()) left = true;
        return left.load();
    };
    const auto start = std::chrono::steady_clock::now();
    // When stop has returned true the picture may be incomplete, so both checks below must come
    // before it is encoded.
    const Image picture = render(texture, view, nullptr, stop);
    // Covers the render alone, without configuring or encoding.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Tested first, as nobody is there to read even the 204 answer. Status 0 is no HTTP status;
    // the final true marks the reply as abandoned.
    if (left) return Reply{0, "", "", {}, true};
    if (ticket.superseded()) return superseded();

    const bool png = format == ImageFormat::Png;
    // The record vexil render writes, so that the file of the page's command line is these bytes.
    const RecordLabels labels = labelsOf(renderRecord(module_, texture, view), pixelsText(format, {}, {}));
    Reply reply{200, png ? "image/png" : "image/x-exr",
                encodeImage(picture, format, {}, {}, labels.texts, labels.pixelsDigestKey), {}};
    char time[32];
    std::snprintf(time, sizeof time, "%.6f", seconds);
    reply.headers = {{"X-Vexil-Seconds", time},
                     {"X-Vexil-Size", std::to_string(view.width) + "x" + std::to_string(view.height)},
                     {"X-Vexil-Command", renderCommandLine(request, commandModulePath_, png ? "render.png" : "render.exr")}};
    // Sent as a JSON list, which keeps several warnings apart within one header.
    if (!warnings.empty()) reply.headers.emplace_back("X-Vexil-Warnings", jsonList(warnings));
    // Browsers do not display OpenEXR images, so this one is offered as a download.
    if (!png) reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"render.exr\"");
    return reply;
}

// Evaluates a single point without rendering, so it takes no session ticket and has no budget
// check.
Reply PreviewServer::probe(const RequestFields& fields) {
    const PreviewRequest request = readPreviewRequest(fields);
    const RenderSettings view = previewView(request);
    const TextureObject texture = configured(request.settings);
    refusePaths(fields);
    const auto [px, py] = probePixel(request, view);
    const std::optional<OrzaPlugin::Point> position = positionAt(view, px, py);
    std::string body = "{\"pixel\": [" + jsonDouble(px) + ", " + jsonDouble(py) + "]";
    // A pixel beside the sphere is a valid question with no answer: status 200 and nulls, not an
    // error.
    if (!position) return {200, "application/json", body + ", \"position\": null, \"color\": null}\n", {}};
    const OrzaPlugin::Color c = texture.colorAt(*position);
    // Coordinates and colours are strings from formatFloat, the same text that the probe command
    // line carries for the position.
    body += ", \"position\": [" + jsonString(formatFloat(position->x)) + ", " + jsonString(formatFloat(position->y)) +
            ", " + jsonString(formatFloat(position->z)) + "], \"color\": [" + jsonString(formatFloat(c.r)) + ", " +
            jsonString(formatFloat(c.g)) + ", " + jsonString(formatFloat(c.b)) + "], \"hex\": " +
            jsonString(hexColor(c)) + ", \"command\": " +
            jsonString(probeCommandLine(request, commandModulePath_, *position)) + "}\n";
    return {200, "application/json", body, {}};
}

Reply PreviewServer::command(const RequestFields& fields) {
    const PreviewRequest request = readPreviewRequest(fields);
    // The results of this call and the next are discarded; they run for the exceptions they throw,
    // so that no command line is returned for a view or settings that do not read.
    previewView(request);
    configured(request.settings);
    refusePaths(fields);
    return {200, "text/plain; charset=utf-8", renderCommandLine(request, commandModulePath_, "render.png") + "\n", {}};
}

// Reads the vexil: texts of an image file back into settings and a view for the page. An unknown
// field leaves as a UsageError, while a record that cannot be used is answered here with 422.
Reply PreviewServer::like(const RequestFields& fields) {
    std::string name = "the file";
    Attributes texts;
    for (const auto& [field, value] : fields) {
        if (field == "name")
            name = fileName(value);
        else if (field.rfind("vexil:", 0) == 0)
            texts.emplace_back(field, value);
        else
            throw UsageError("unknown request field \"" + field + "\"; expected name and the file's vexil: texts");
    }
    std::vector<std::string> warnings;
    std::vector<std::string> settings;
    Record record;
    try {
        record = recordFrom(texts, name);
        checkRenderable(record, name);
        // Name and version must both match, so a record made by another version of the same module
        // is refused too.
        if (record.moduleName != module_.name() || record.moduleVersion != module_.version())
            throw RuntimeError(name + " was made by the module " + quotedText(record.moduleName) + " " +
                               messageText(record.moduleVersion) + "; this server's module is " +
                               quotedText(module_.name()) + " " + messageText(module_.version()));
        checkRecordedParameters(record, module_, name);
        ViewText view = record.view;
        // The record of a tile holds the size of the whole image, so the larger limit on a side
        // applies to it.
        if (record.window) view.maxSide = kMaxFullSide;
        // readView and configured report bad text as a UsageError, but here the text comes from
        // the file's record. It is turned into a RuntimeError so that the outer handler answers
        // 422 and names the file.
        try {
            readView(view, kDefaultSide);
            settings = recordedSettings(record);
            // The object is discarded; the call checks the recorded settings and collects their
            // warnings for the page.
            configured(settings, &warnings);
        } catch (const UsageError& error) {
            throw RuntimeError("cannot render " + name + " again: its record holds " + error.what());
        }
    } catch (const RuntimeError& error) {
        return {422, "text/plain; charset=utf-8", std::string("vexil: ") + error.what(), {}};
    }
    // From here on nothing is refused: the remaining differences between the file and what the
    // page will show become warnings.
    if (const std::string other = otherToolWarning(record, name); !other.empty()) warnings.push_back(other);
    if (record.window)
        warnings.push_back(name + " is a tile of a " + record.view.size + " render (" + std::to_string(record.window->width) +
                           "x" + std::to_string(record.window->height) + " at " + std::to_string(record.window->x) + "," +
                           std::to_string(record.window->y) + "); the page shows the whole image");
    if (record.frame) warnings.push_back(name + " is frame " + std::to_string(*record.frame) + " of a sequence, at its own slice");
    if (!record.colorspace.empty())
        warnings.push_back(name + "'s values were converted " + record.colorspace +
                           " by OpenColorIO; the page shows them before the conversion");

    std::ostringstream out;
    out << "{\"name\": " << jsonString(name) << ", \"settings\": [";
    for (std::size_t k = 0; k < settings.size(); ++k) {
        // Splits at the first "=", so a value may contain more of them: "Line Width=0.3" gives the
        // name "Line Width" and the value "0.3".
        const std::size_t equals = settings[k].find('=');
        out << (k ? ", " : "") << "{\"name\": " << jsonString(settings[k].substr(0, equals))
            << ", \"value\": " << jsonString(settings[k].substr(equals + 1)) << "}";
    }
    // Taken from the record, not from the copy whose maxSide may have been raised. The texts go
    // out as recorded, and aa becomes a string like the rest.
    const ViewText& v = record.view;
    out << "],\n \"view\": {\"scene\": " << jsonString(v.scene) << ", \"size\": " << jsonString(v.size)
        << ", \"bounds\": " << jsonString(v.bounds) << ", \"slice\": " << jsonString(v.slice)
        << ", \"scale\": " << jsonString(v.scale) << ", \"aa\": " << jsonString(std::to_string(v.aa))
        << "},\n \"warnings\": " << jsonList(warnings) << "}\n";
    return {200, "application/json", out.str(), {}};
}

}  // namespace vexil::host
