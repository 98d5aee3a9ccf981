// Everything a host can read of a texture object, one line per fact, with
// every float as its bits: two snapshots are equal exactly when the object
// answers the same, bit for bit. The record's own bytes are in it too, so a
// text replaced by an equal copy in new storage shows as well.
#ifndef VEXIL_TESTS_SUPPORT_TEXTURE_SNAPSHOT_H
#define VEXIL_TESTS_SUPPORT_TEXTURE_SNAPSHOT_H

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "plugin/OrzaPlugin.h"

namespace vexil::test {

inline std::string hexBits(float value) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(std::bit_cast<std::uint32_t>(value)));
    return digits;
}

inline std::string hexBytes(const void* storage, std::size_t size) {
    std::string all;
    const auto* bytes = static_cast<const unsigned char*>(storage);
    for (std::size_t i = 0; i < size; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        all += pair;
    }
    return all;
}

// The text, quoted, or (none); where it is stored, when asked.
inline std::string describeText(const OrzaPlugin::String& text, bool withStorage = false) {
    std::string line = text.hasText() ? '"' + std::string(text.get()) + '"' : std::string("(none)");
    if (withStorage) line += " at " + hexBytes(&text, sizeof text);
    return line;
}

inline std::string describeList(const OrzaPlugin::List<OrzaPlugin::String>& list) {
    std::string line = list.hasArray() ? "[" : "(no array) [";
    for (std::uint32_t i = 0; i < list.size(); ++i) line += (i ? ", " : "") + describeText(list[i]);
    return line + "]";
}

// A text or list the object hands out, described and handed back.
inline std::string received(const OrzaPlugin::Object& o, OrzaPlugin::String text) {
    const std::string line = describeText(text);
    o.deallocate(text);
    return line;
}
inline std::string received(const OrzaPlugin::Object& o, OrzaPlugin::List<OrzaPlugin::String> list) {
    const std::string line = describeList(list);
    o.deallocate(list);
    return line;
}

// The value through the getter of the parameter's type; "declined" when it answers false.
inline std::string describeValue(const OrzaPlugin::Object& o, unsigned int i) {
    switch (o.getParameterType(i)) {
        case OrzaPlugin::TypeBool: {
            bool v = false;
            return o.getParameterValue(i, v) ? std::string(v ? "true" : "false") : "declined";
        }
        case OrzaPlugin::TypeInt: {
            int v = 0;
            return o.getParameterValue(i, v) ? std::to_string(v) : "declined";
        }
        case OrzaPlugin::TypeFloat: {
            float v = 0.0f;
            return o.getParameterValue(i, v) ? hexBits(v) : "declined";
        }
        case OrzaPlugin::TypeString: {
            OrzaPlugin::String v;
            const bool got = o.getParameterValue(i, v);
            return got ? received(o, std::move(v)) : "declined";
        }
        case OrzaPlugin::TypeColor: {
            OrzaPlugin::Color v{0.0f, 0.0f, 0.0f};
            return o.getParameterValue(i, v) ? hexBits(v.r) + "," + hexBits(v.g) + "," + hexBits(v.b) : "declined";
        }
        default: return "type 0";
    }
}

// recordSize bytes of the object's record (the texture class's size), and
// every answer of the interface, one index past the last parameter and group
// included.
inline std::vector<std::string> snapshot(const OrzaPlugin::Object& o, std::size_t recordSize) {
    std::vector<std::string> lines;
    lines.push_back("record " + hexBytes(&o, recordSize));
    lines.push_back("label " + received(o, o.getLabel()));
    lines.push_back("version " + received(o, o.getVersion()));
    lines.push_back("description " + received(o, o.getDescription()));
    const unsigned int parameters = o.getParameters();
    for (unsigned int i = 0; i <= parameters; ++i)
        lines.push_back("parameter " + std::to_string(i) + " " + received(o, o.getParameterName(i)) + " (" +
                        received(o, o.getParameterDescription(i)) + ") type " +
                        std::to_string(o.getParameterType(i)) + " = " + describeValue(o, i) + " choices " +
                        received(o, o.getParameterValues(i)));
    const unsigned int groups = o.getGroups();
    for (unsigned int g = 0; g <= groups; ++g) {
        std::string line = "group " + std::to_string(g) + " " + received(o, o.getGroupName(g)) + ":";
        const unsigned int items = g < groups ? o.getGroupItems(g) : 0;
        for (unsigned int k = 0; k < items; ++k) line += " " + std::to_string(o.getGroupItem(g, k));
        lines.push_back(line);
    }
    return lines;
}

}  // namespace vexil::test

#endif  // VEXIL_TESTS_SUPPORT_TEXTURE_SNAPSHOT_H
