// A settings file, as vexil render --settings and vexil sweep --settings
// read it: the parameters (and a sweep's lists, and a view) that one of three
// JSON documents holds, each value as --set takes it:
//   - what vexil info --json prints: the module's parameters, each with its
//     value (null, a String without text, is left out);
//   - what vexil info IMAGE --json prints: an image's record, its
//     "parameters" (or a sweep sheet's "sweep" lists) and its "view";
//   - the tool's own form, {"vexil": "settings", "version": 1, "parameters":
//     {NAME: VALUE, ...}, "sweep": {NAME: [V1, V2, ...], ...}, "view":
//     {"size": ..., ...}}, every part but "vexil" and "version" optional.
// Everything else the first two hold (the module, the tool, digests, a
// window or frame) is description, not settings, and is not read.
#ifndef VEXIL_TOOL_SETTINGS_SETTINGS_FILE_H
#define VEXIL_TOOL_SETTINGS_SETTINGS_FILE_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/TextureModule.h"
#include "tool/settings/ValueLimits.h"

namespace vexil::host {

// A settings file is a few kilobytes; anything past this is no settings file.
constexpr std::uint64_t kMaxSettingsFileBytes = 1 << 20;

// A name and a value as the command line writes them.
struct NamedText {
    std::string name, text;
};

struct SettingsFile {
    std::string path;  // as messages name it (messageText)
    std::vector<NamedText> parameters;  // single values: NAME=VALUE as --set takes them
    std::vector<NamedText> sweep;       // lists: NAME=V1,V2,... as sweep's --set takes them
    // View options by name without "--" (size, bounds, slice, scale, scene,
    // aa), each as the option takes its text.
    std::vector<NamedText> view;
};

// The file at path: a regular file of at most kMaxSettingsFileBytes, one JSON
// document of one of the three forms. A RuntimeError "PATH: ..." in one line
// otherwise (a missing file, a folder, a FIFO, too large, no JSON, a key
// twice, too deep, another form or version); a UsageError "PATH: ..." for a
// value that is no bool, number, text or list of them.
SettingsFile readSettingsFile(const std::string& path);
// The same for the text of a file read already.
SettingsFile settingsFromText(const std::string& text, const std::string& path);

// A value as an image's record holds it, as --set takes it: a text without
// its quotes; none for a String without text ("(none)").
std::optional<std::string> recordedValueText(const std::string& recorded);

// Each of settings resolved, parsed and applied as --set does it, in order:
// the same checks and the same message, after "PATH: ".
void applyFileSettings(TextureObject& texture, const std::string& path, const std::vector<NamedText>& settings,
                       const Warnings& warn = printWarning);

// In a catch block: the UsageError or RuntimeError being handled thrown again
// as one of its kind, its message after "PATH: " (the file's name as
// messages quote a text); any other exception as it is.
[[noreturn]] void rethrowNamingFile(const std::string& path);

}  // namespace vexil::host

#endif  // VEXIL_TOOL_SETTINGS_SETTINGS_FILE_H
