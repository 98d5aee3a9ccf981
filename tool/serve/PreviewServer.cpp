#include "tool/serve/PreviewServer.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "host/Format.h"
#include "tool/base/Errors.h"
#include "tool/render/Record.h"
#include "tool/serve/ParameterHints.h"
#include "tool/serve/ServePage.h"
#include "tool/settings/Json.h"
#include "tool/settings/Settings.h"

namespace vexil::host {

namespace {

// A value as --set takes it back.
std::string settingText(const Value& value) {
    if (const Text* text = std::get_if<Text>(&value)) return text->value_or("");
    return formatValue(value);
}

// The nearest #RRGGBB, for a colour picker.
std::string hexColor(const OrzaPlugin::Color& c) {
    const auto channel = [](float v) {
        const float clamped = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
        return static_cast<int>(std::lround(clamped * 255.0f));
    };
    char hex[8];
    std::snprintf(hex, sizeof hex, "#%02x%02x%02x", channel(c.r), channel(c.g), channel(c.b));
    return hex;
}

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
    for (unsigned i = 0; i < texture.parameterCount(); ++i) {
        bool listed = false;
        for (const GroupInfo& group : groups)
            for (const int index : group.items) listed = listed || index == static_cast<int>(i);
        if (!listed) ungrouped.items.push_back(static_cast<int>(i));
    }
    if (!ungrouped.items.empty()) groups.push_back(ungrouped);
    for (std::size_t g = 0; g < groups.size(); ++g) {
        out << (g ? "," : "") << "\n  {\"name\": " << jsonText(groups[g].name) << ", \"parameters\": [";
        bool first = true;
        for (const int index : groups[g].items) {
            if (index < 0) continue;
            const ParameterInfo info = texture.parameter(static_cast<unsigned>(index));
            if (info.type == OrzaPlugin::TypeNone) continue;  // hidden: it takes no value
            const std::optional<Value> value = texture.value(info.index);
            const ParameterHint hint = hintFor(module.name(), info, value);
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

Reply superseded() { return {409, "text/plain; charset=utf-8", "vexil: superseded by a newer request of this session", {}}; }

}  // namespace

PreviewServer::PreviewServer(TextureModule module, std::string commandModulePath)
    : module_(std::move(module)), commandModulePath_(std::move(commandModulePath)), description_(describe(module_)) {}

Reply PreviewServer::refused(const std::string& message) {
    return {400, "text/plain; charset=utf-8", "vexil: " + message, {}};
}

Reply PreviewServer::page() const { return {200, "text/html; charset=utf-8", std::string(servePage()), {}}; }

TextureObject PreviewServer::configured(const PreviewRequest& request) {
    std::lock_guard<std::mutex> lock(objects_);
    return configuredTexture(module_, request.settings);
}

Reply PreviewServer::image(const RequestFields& fields, ImageFormat format) {
    // The command line's order of checks: its own words, the view, then the settings.
    const PreviewRequest request = readPreviewRequest(fields);
    const RenderSettings view = previewView(request);
    const TextureObject texture = configured(request);
    refusePaths(fields);

    const PreviewSessions::Ticket ticket = sessions_.enter(request.session, request.generation);
    if (ticket.superseded()) return superseded();
    const auto start = std::chrono::steady_clock::now();
    const Image picture = render(texture, view, nullptr, [&ticket] { return ticket.superseded(); });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    if (!png) reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"render.exr\"");
    return reply;
}

Reply PreviewServer::probe(const RequestFields& fields) {
    const PreviewRequest request = readPreviewRequest(fields);
    const RenderSettings view = previewView(request);
    const TextureObject texture = configured(request);
    refusePaths(fields);
    const auto [px, py] = probePixel(request, view);
    const std::optional<OrzaPlugin::Point> position = positionAt(view, px, py);
    std::string body = "{\"pixel\": [" + jsonDouble(px) + ", " + jsonDouble(py) + "]";
    if (!position) return {200, "application/json", body + ", \"position\": null, \"color\": null}\n", {}};
    const OrzaPlugin::Color c = texture.colorAt(*position);
    body += ", \"position\": [" + jsonString(formatFloat(position->x)) + ", " + jsonString(formatFloat(position->y)) +
            ", " + jsonString(formatFloat(position->z)) + "], \"color\": [" + jsonString(formatFloat(c.r)) + ", " +
            jsonString(formatFloat(c.g)) + ", " + jsonString(formatFloat(c.b)) + "], \"hex\": " +
            jsonString(hexColor(c)) + ", \"command\": " +
            jsonString(probeCommandLine(request, commandModulePath_, *position)) + "}\n";
    return {200, "application/json", body, {}};
}

Reply PreviewServer::command(const RequestFields& fields) {
    const PreviewRequest request = readPreviewRequest(fields);
    previewView(request);
    configured(request);
    refusePaths(fields);
    return {200, "text/plain; charset=utf-8", renderCommandLine(request, commandModulePath_, "render.png") + "\n", {}};
}

}  // namespace vexil::host
