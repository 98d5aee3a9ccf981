#include "host/Battery.h"

#include "host/Format.h"
#include "host/SameBits.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <stdexcept>
#include <utility>

#if defined(__x86_64__) && defined(__GLIBC__) && __has_include(<sys/platform/x86.h>)
// glibc's header is written in C and spells bool as _Bool, which GCC accepts
// in C++ and Clang does not.
#define _Bool bool
#include <sys/platform/x86.h>
#undef _Bool
#define VEXIL_HAVE_X86_PLATFORM 1
#endif

namespace vexil::host {

namespace {

// FNV-1a, 64 bits: a fixed, portable function of the bytes, enough to tell
// two runs apart; nothing here needs resistance to a chosen collision.
class Fnv1a {
public:
    void add(std::uint32_t word) {
        for (int byte = 0; byte < 4; ++byte) {
            hash_ ^= (word >> (8 * byte)) & 0xFFu;
            hash_ *= 0x100000001B3ull;
        }
    }
    void add(std::uint64_t word) {
        add(static_cast<std::uint32_t>(word));
        add(static_cast<std::uint32_t>(word >> 32));
    }
    // NaNs hash alike: which NaN an operation makes (its sign and payload) is
    // the processor's choice, x86 and ARM differ, and no host may tell them apart.
    void add(float value) { add(std::isnan(value) ? 0x7FC00000u : std::bit_cast<std::uint32_t>(value)); }
    std::uint64_t value() const { return hash_; }

private:
    std::uint64_t hash_ = 0xCBF29CE484222325ull;
};

using Point = OrzaPlugin::Point;
using Color = OrzaPlugin::Color;

// One setting of an item: a parameter by its exact name, and its value.
struct Setting {
    const char* name;
    Value value;
};

// A point of a witness item, with the line width that puts an edge between
// where the cosines displace it.
struct Probe {
    float lineWidth;
    Point point;
};

struct Item {
    std::string label;
    std::vector<Setting> settings;
    std::vector<Probe> probes;  // a witness samples these alone; other items the battery's fixed set
};

// The witnesses of the cosine: at 16 and 31 octaves of turbulence 0.6, points
// where one float of the first link's 3D noise, flipped by a cosine that
// rounds otherwise, moves the displaced point across a line edge. Each item
// holds points where the portable cosine and each kind of glibc variant
// disagree pairwise, so its hash tells the three apart. Found by
// textures/tools/find_cosine_witnesses (under glibc's tunables for the unfused
// variants); the comments say which cosine paints which colour.
std::vector<Item> witnessItems() {
    const std::vector<Setting> sixteen = {{"Turbulence", 0.6f}, {"Octaves", 16}};
    const std::vector<Setting> thirtyOne = {{"Turbulence", 0.6f}, {"Octaves", 31}};
    return {
        {"cosine witnesses, octaves 16", sixteen,
         {
             {0.095888f, {1.3833313f, 0.00882322434f, 1.27952576f}},     // fused apart
             {0.304031014f, {1.45927942f, -2.49587035f, 3.89017391f}},   // unfused apart
             {0.379480004f, {1.85674882f, 3.29072189f, -3.56946802f}},   // portable apart
             {0.549422026f, {1.85872579f, 1.16919851f, -1.56971478f}},   // portable apart
         }},
        {"cosine witnesses, octaves 31", thirtyOne,
         {
             {0.1076f, {1.3833313f, 0.00882322434f, 1.27952576f}},       // fused apart
             {0.414099991f, {1.71279728f, 1.59868622f, -0.72105217f}},   // unfused apart
             {0.0700000003f, {1.59021235f, 0.2242589f, -1.48455572f}},   // portable apart
             {0.170000002f, {1.46326482f, -3.92647886f, 0.167338371f}},  // fused apart
         }},
    };
}

// The battery's items, in order. Labels are stable: they name an item in a report.
std::vector<Item> items() {
    std::vector<Item> list;
    const auto add = [&](std::string label, std::vector<Setting> settings) {
        list.push_back({std::move(label), std::move(settings), {}});
    };
    const Color red{0.8f, 0.1f, 0.1f}, blue{0.15f, 0.3f, 0.7f}, grey{0.5f, 0.5f, 0.5f};

    // Every option, alone and together.
    add("defaults", {});
    add("invert", {{"Invert", true}});
    add("random scale", {{"Random Scale", true}});
    add("random color", {{"Random Color", true}, {"Random Fill", blue}});
    add("random scale and color, inverted",
        {{"Random Scale", true}, {"Random Color", true}, {"Random Fill", blue}, {"Invert", true},
         {"Line Color", red}, {"Fill Color", grey}});
    for (const float width : {0.0f, 0.3f, 1.0f, 1.5f, -0.2f, std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::quiet_NaN()})
        add("line width " + formatFloat(width), {{"Line Width", width}, {"Random Scale", true}});
    add("colours outside [0, 1]",
        {{"Line Color", Color{-1.0f, 2.0f, 1e30f}}, {"Fill Color", Color{FLT_MAX, -0.0f, FLT_TRUE_MIN}},
         {"Random Color", true}, {"Random Fill", Color{-FLT_MAX, 0.5f, 3.0f}}});

    // Each axis, axes that name none, and an axis without text.
    for (const char* axis : {"Y", "Z", "W", "x", "XY", ""})
        add(std::string("axis \"") + axis + "\"", {{"Axis", Text(axis)}, {"Random Color", true}, {"Random Fill", red}});
    add("axis without text", {{"Axis", Text()}, {"Random Color", true}, {"Random Fill", red}});

    // Turbulence over octave counts, with other omega, variation and seeds.
    for (const int octaves : {1, 4, 8, 16, 31})
        add("turbulence 0.6, octaves " + std::to_string(octaves), {{"Turbulence", 0.6f}, {"Octaves", octaves}});
    struct Noise {
        float turbulence, omega, variation;
        int seed, octaves;
    };
    for (const Noise& n : {Noise{1.5f, 0.5f, 2.0f, 7, 4}, Noise{0.25f, 0.9f, 0.5f, 374, 8},
                           Noise{-0.8f, -0.3f, 3.0f, -5, 3}, Noise{3.0f, 0.15f, 1.5f, 1000, 0},
                           Noise{0.6f, 1.0f, 1.0f, 118, 12}})
        add("turbulence " + formatFloat(n.turbulence) + ", omega " + formatFloat(n.omega) + ", variation " +
                formatFloat(n.variation) + ", seed " + std::to_string(n.seed) + ", octaves " +
                std::to_string(n.octaves),
            {{"Turbulence", n.turbulence}, {"Omega", n.omega}, {"Variation", n.variation}, {"Seed", n.seed},
             {"Octaves", n.octaves}, {"Random Scale", true}, {"Random Color", true}, {"Random Fill", blue}});
    add("turbulence 0.4, axis Z, octaves 31",
        {{"Turbulence", 0.4f}, {"Axis", Text("Z")}, {"Octaves", 31}, {"Random Scale", true}});

    // Last, the points that tell the cosines apart.
    for (Item& witness : witnessItems()) list.push_back(std::move(witness));
    return list;
}

// Coordinates where arithmetic is most fragile.
std::vector<float> specialCoordinates() {
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> values = {0.0f, -0.0f, FLT_TRUE_MIN, -FLT_TRUE_MIN, 1e-40f, FLT_MIN, -FLT_MIN,
                                 0.5f, -0.5f, 0.49999997f, 1.0f, -1.0f, 2.5f, -2.5f, 1e-7f,
                                 FLT_MAX, -FLT_MAX, inf, -inf, std::numeric_limits<float>::quiet_NaN()};
    for (int exponent = 23; exponent <= 32; ++exponent) {
        const float big = std::ldexp(1.0f, exponent);
        for (const float v : {big, -big, std::nextafter(big, 0.0f), std::nextafter(big, inf), big + 0.5f})
            values.push_back(v);
    }
    return values;
}

// A fixed scatter of points over many lines and noise cells (splitmix64).
std::vector<Point> scatter(std::size_t count) {
    std::uint64_t state = 0x5645584C42415454ull;
    const auto next = [&] {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    const auto coordinate = [&] { return static_cast<float>(static_cast<double>(next() >> 11) * 0x1p-53 * 40.0 - 20.0); };
    std::vector<Point> points(count);
    for (Point& p : points) p = {coordinate(), coordinate(), coordinate()};
    return points;
}

float& along(Point& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

class Runner {
public:
    explicit Runner(const TextureModule& module) : module_(module) {}

    BatteryResult run(const Item& item) {
        TextureObject texture = module_.newObject();
        for (const Setting& setting : item.settings) {
            if (!texture.setValue(indexOf(texture, setting.name), setting.value))
                throw std::runtime_error(std::string("the module refused the battery's setting of ") + setting.name);
        }
        Fnv1a hash;
        std::uint32_t samples = 0;
        const auto sample = [&](Point p) {
            const Color c = texture.colorAt(p);
            hash.add(p.x), hash.add(p.y), hash.add(p.z);
            hash.add(c.r), hash.add(c.g), hash.add(c.b);
            ++samples;
            return c;
        };
        if (!item.probes.empty()) {
            const unsigned int width = indexOf(texture, "Line Width");
            for (const Probe& probe : item.probes) {
                if (!texture.setValue(width, probe.lineWidth))
                    throw std::runtime_error("the module refused the battery's setting of Line Width");
                sample(probe.point);
            }
            return {item.label, hash.value(), samples};
        }

        // Fragile coordinates on each axis, the others at ordinary values.
        for (const float v : specialCoordinates()) {
            sample({v, 0.3f, -0.7f});
            sample({1.3f, v, 0.2f});
            sample({-0.4f, 2.6f, v});
            sample({v, v, v});
        }

        // The edges of lines k +- width / 2 along every axis, one float step either side.
        const float halfWidth = 0.5f * floatValue(texture, "Line Width", 0.1f);
        for (int axis = 0; axis < 3; ++axis) {
            for (const float k : {-3.0f, -1.0f, 0.0f, 1.0f, 2.0f, 7.0f, 255.0f, 256.0f, 1000.0f, 65536.0f}) {
                for (const float edge : {k - halfWidth, k + halfWidth}) {
                    for (const float v : {std::nextafter(edge, -FLT_MAX), edge, std::nextafter(edge, FLT_MAX)}) {
                        Point p{0.25f, -0.35f, 0.45f};
                        along(p, axis) = v;
                        sample(p);
                    }
                }
            }
        }

        // An ordinary scatter, and between neighbours along each axis, every colour
        // transition bisected down to the two adjacent floats that straddle it.
        const std::vector<Point> points = scatter(160);
        for (std::size_t i = 0; i < points.size(); ++i) {
            const Color c = sample(points[i]);
            const int axis = static_cast<int>(i % 3);
            Point far = points[i];
            along(far, axis) += 0.37f;
            if (!sameBits(c, sample(far))) bisect(points[i], far, axis, c, sample);
        }
        return {item.label, hash.value(), samples};
    }

private:
    static unsigned int indexOf(const TextureObject& texture, const char* name) {
        for (const ParameterInfo& info : texture.parameters())
            if (info.name && *info.name == name) return info.index;
        throw std::runtime_error(std::string("the module has no parameter \"") + name + "\" that the battery sets");
    }

    static float floatValue(const TextureObject& texture, const char* name, float fallback) {
        const std::optional<Value> value = texture.value(indexOf(texture, name));
        const float* f = value ? std::get_if<float>(&*value) : nullptr;
        return f && std::isfinite(*f) ? *f : fallback;
    }

    // Narrows [a, b] along the axis, with colour ca at a and another at b, to
    // two adjacent floats; each probe is one sample of the battery.
    template <typename Sample>
    static void bisect(Point a, Point b, int axis, Color ca, Sample& sample) {
        for (int step = 0; step < 40; ++step) {
            const float lo = along(a, axis), hi = along(b, axis);
            const float mid = lo + 0.5f * (hi - lo);
            if (mid == lo || mid == hi) break;
            Point m = a;
            along(m, axis) = mid;
            if (sameBits(sample(m), ca)) a = m;
            else b = m;
        }
    }

    const TextureModule& module_;
};

}  // namespace

std::vector<BatteryResult> runBattery(const TextureModule& module) {
    Runner runner(module);
    std::vector<BatteryResult> results;
    for (const Item& item : items()) results.push_back(runner.run(item));
    return results;
}

const char* columnName(BatteryCosine cosine) {
    switch (cosine) {
    case BatteryCosine::Portable: return "portable-cr";
    case BatteryCosine::LibmFused: return "libm-fused";
    case BatteryCosine::LibmUnfused: return "libm-unfused";
    }
    return "";
}

std::optional<BatteryCosine> columnNamed(std::string_view name) {
    for (const BatteryCosine cosine : kBatteryCosines)
        if (name == columnName(cosine)) return cosine;
    return std::nullopt;
}

std::optional<BatteryCosine> cosineOf(std::span<const BatteryResult> results) {
    const std::vector<Item> witnesses = witnessItems();
    for (const BatteryCosine cosine : kBatteryCosines) {
        std::size_t matching = 0;
        for (const Item& witness : witnesses)
            for (const BatteryResult& r : results)
                for (const BatteryGoldenRow& row : batteryGoldenRows())
                    if (r.item == witness.label && row.item == witness.label && r.hash == row.hash(cosine)) ++matching;
        if (matching == witnesses.size()) return cosine;
    }
    return std::nullopt;
}

std::optional<BatteryCosine> cosineOf(const TextureModule& module) {
    Runner runner(module);
    std::vector<BatteryResult> results;
    for (const Item& witness : witnessItems()) results.push_back(runner.run(witness));
    return cosineOf(results);
}

const char* recordedCosineName(std::optional<BatteryCosine> cosine) {
    return cosine == BatteryCosine::Portable ? "portable-cr" : "libm";
}

BatteryCosine referenceColumn(std::optional<BatteryCosine> cosine) {
    return cosine == BatteryCosine::Portable ? BatteryCosine::Portable : BatteryCosine::LibmFused;
}

std::uint64_t combinedHash(std::span<const BatteryResult> results) {
    Fnv1a hash;
    for (const BatteryResult& r : results) hash.add(r.hash);
    return hash.value();
}

std::uint64_t combinedHash(std::span<const BatteryGolden> golden) {
    Fnv1a hash;
    for (const BatteryGolden& g : golden) hash.add(g.hash);
    return hash.value();
}

std::vector<std::string> differingItems(std::span<const BatteryResult> results,
                                        std::span<const BatteryGolden> golden) {
    std::vector<std::string> differing;
    const std::size_t common = std::min(results.size(), golden.size());
    for (std::size_t i = 0; i < common; ++i)
        if (results[i].item != golden[i].item || results[i].hash != golden[i].hash) differing.push_back(results[i].item);
    for (std::size_t i = common; i < results.size(); ++i) differing.push_back(results[i].item + " (not in the golden set)");
    for (std::size_t i = common; i < golden.size(); ++i) differing.push_back(std::string(golden[i].item) + " (missing)");
    return differing;
}

namespace {

// The selftest's account of a module's cosine.
std::string describeCosine(std::optional<BatteryCosine> cosine) {
    switch (cosine.value_or(BatteryCosine::LibmFused)) {
    case BatteryCosine::Portable:
        return "portable-cr (the noise's own, correctly rounded: the same bits on every IEEE-754 target)";
    case BatteryCosine::LibmFused:
    case BatteryCosine::LibmUnfused: break;
    }
    const char* kind = !cosine ? "rounds as no variant the golden table holds"
                       : cosine == BatteryCosine::LibmFused
                           ? "rounds as glibc's fused variants: x86-64 FMA, aarch64"
                           : "rounds as glibc's unfused variants: x86-64 SSE2 and AVX, i386";
    return "libm, " + cosVariant() + " (" + kind + ")";
}

}  // namespace

bool selftest(const TextureModule& module, std::ostream& out, std::optional<BatteryCosine> column) {
    const std::vector<BatteryResult> results = runBattery(module);
    const std::optional<BatteryCosine> cosine = cosineOf(results);
    const BatteryCosine against = column.value_or(referenceColumn(cosine));
    std::uint64_t samples = 0;
    for (const BatteryResult& r : results) samples += r.samples;
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(combinedHash(results)));
    out << "module:  " << module.path() << " (" << module.name() << " " << module.version() << ")\n"
        << "cos:     " << describeCosine(cosine) << "\n"
        << "battery: " << results.size() << " items, " << samples << " samples, hash " << hash << "\n";
    const std::span<const BatteryGolden> golden = batteryGolden(against);
    const std::vector<std::string> differing = differingItems(results, golden);
    if (differing.empty()) {
        out << "bit-exact (against the " << columnName(against) << " colours)\n";
    } else {
        out << "differs from the " << columnName(against) << " colours in " << differing.size() << " of "
            << golden.size() << " items:\n";
        for (const std::string& item : differing) out << "  " << item << "\n";
        if (cosine && *cosine != against && differingItems(results, batteryGolden(*cosine)).empty())
            out << "every item paints the " << columnName(*cosine) << " colours\n";
    }
    out << "nodes paint the same bits only where each one's selftest prints this cos and this hash\n";
    return differing.empty();
}

void writeGoldenRows(std::span<const BatteryResult> results, BatteryCosine column, std::ostream& out) {
    const auto hex = [](std::uint64_t hash) {
        char text[24];
        std::snprintf(text, sizeof text, "0x%016llxull", static_cast<unsigned long long>(hash));
        return std::string(text);
    };
    for (const BatteryResult& r : results) {
        BatteryGoldenRow row{nullptr, 0, 0, 0};
        for (const BatteryGoldenRow& known : batteryGoldenRows())
            if (r.item == known.item) row = known;
        (column == BatteryCosine::Portable    ? row.portable
         : column == BatteryCosine::LibmFused ? row.libmFused
                                              : row.libmUnfused) = r.hash;
        std::string label;
        for (const char c : r.item) label += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
        out << "    {\"" << label << "\", " << hex(row.portable) << ", " << hex(row.libmFused) << ", "
            << hex(row.libmUnfused) << "},\n";
    }
}

std::string cosVariant() {
#if defined(VEXIL_HAVE_X86_PLATFORM)
    // glibc's x86-64 libm picks cos by the features it has enabled: FMA with
    // AVX2, else FMA4, else AVX, else SSE2.
    if (CPU_FEATURE_ACTIVE(FMA) && CPU_FEATURE_ACTIVE(AVX2)) return "glibc x86-64 FMA";
    if (CPU_FEATURE_ACTIVE(FMA4)) return "glibc x86-64 FMA4";
    if (CPU_FEATURE_ACTIVE(AVX)) return "glibc x86-64 AVX";
    return "glibc x86-64 SSE2";
#elif defined(__GLIBC__) && defined(__aarch64__)
    return "glibc aarch64";
#elif defined(__GLIBC__) && defined(__i386__)
    return "glibc i386";
#elif defined(__GLIBC__)
    return "glibc";
#else
    return "unknown C library";
#endif
}

}  // namespace vexil::host
