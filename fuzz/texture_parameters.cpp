// The texture's parameter interface through the loaded module, against a model
// of its thirteen typed parameters. The input is a sequence of operations:
// typed sets and gets at any index (past the last and far past it too), the
// descriptions, copies (kept, swapped in, or released through either object's
// deallocate), fresh objects, and colour requests. The model predicts every
// answer: whether a set or get is taken, the value read back bit for bit, a
// declined get leaving its out-argument alone; a copy holds its source's
// values and paints its colours; the same request twice gives the same bits.
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <variant>

#include "fuzz/support/Check.h"
#include "fuzz/support/FuzzedData.h"
#include "host/SameBits.h"
#include "host/TextureModule.h"

namespace {

using OrzaPlugin::Color;
using OrzaPlugin::Point;
using vexil::host::sameBits;
using vexil::host::Text;
using vexil::host::TextureModule;
using vexil::host::TextureObject;
using vexil::host::Value;

constexpr unsigned kParameters = 13;
constexpr unsigned kAxis = 12;
// Turbulence costs each colour request its octaves in noise evaluations, and
// the setters take any count; requests are made only up to this many.
constexpr int kMaxOctavesRequested = 64;

const char* const kNames[kParameters] = {"Turbulence",  "Octaves",    "Omega",     "Variation",   "Seed",
                                         "Line Width",  "Line Color", "Fill Color", "Invert",     "Random Fill",
                                         "Random Scale", "Random Color", "Axis"};

// Alternatives of Value: bool, int, float, Text, Color.
enum Kind : std::size_t { kBool, kInt, kFloat, kText, kColor };
const Kind kKinds[kParameters] = {kFloat, kInt,   kFloat, kFloat, kInt, kFloat, kColor,
                                  kColor, kBool,  kColor, kBool,  kBool, kText};
const int kTypeCodes[] = {OrzaPlugin::TypeBool, OrzaPlugin::TypeInt, OrzaPlugin::TypeFloat, OrzaPlugin::TypeString,
                          OrzaPlugin::TypeColor};

struct Model {
    Value values[kParameters] = {0.0f, 8, 0.15f, 1.5f, 118, 0.1f, Color{0, 0, 0}, Color{1, 1, 1},
                                 false, Color{0, 0, 0}, false, false, Text("X")};

    int octaves() const { return std::get<int>(values[1]); }
    float turbulence() const { return std::get<float>(values[0]); }
    bool cheapToAsk() const { return turbulence() == 0.0f || octaves() <= kMaxOctavesRequested; }
};

bool same(const Value& a, const Value& b) {
    if (a.index() != b.index()) return false;
    if (const float* f = std::get_if<float>(&a)) return sameBits(*f, std::get<float>(b));
    if (const Color* c = std::get_if<Color>(&a)) return sameBits(*c, std::get<Color>(b));
    return a == b;
}

std::string describe(const Value& v) {
    struct Describe {
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(int i) const { return std::to_string(i); }
        std::string operator()(float f) const { return "float bits " + std::to_string(std::bit_cast<std::uint32_t>(f)); }
        std::string operator()(const Text& t) const { return t ? "\"" + *t + "\"" : "(none)"; }
        std::string operator()(const Color& c) const {
            return "colour bits " + std::to_string(std::bit_cast<std::uint32_t>(c.r)) + "," +
                   std::to_string(std::bit_cast<std::uint32_t>(c.g)) + "," +
                   std::to_string(std::bit_cast<std::uint32_t>(c.b));
        }
    };
    return std::visit(Describe{}, v);
}

const TextureModule& module() {
    static const TextureModule loaded = TextureModule::load(VEXIL_MODULE_PATH);
    return loaded;
}

float anyFloat(FuzzedDataProvider& in) { return std::bit_cast<float>(in.ConsumeIntegral<std::uint32_t>()); }

// Mostly the indices around the table; sometimes the far ends of the range.
unsigned int anyIndex(FuzzedDataProvider& in) {
    const std::uint8_t pick = in.ConsumeIntegral<std::uint8_t>();
    if (pick < 224) return pick % 16u;
    static const unsigned int far[] = {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFBu, 0xFFFFFFFCu, 0xFFFFFFF3u};
    if (pick < 224 + 6) return far[pick - 224];
    return in.ConsumeIntegral<std::uint32_t>();
}

// A value of the given kind; a text may be absent or hold "" or any bytes up to a NUL.
Value anyValue(FuzzedDataProvider& in, Kind kind) {
    switch (kind) {
        case kBool: return in.ConsumeBool();
        case kInt: return in.ConsumeIntegral<int>();
        case kFloat: return anyFloat(in);
        case kText: {
            if (in.ConsumeBool()) return Text();
            const std::string bytes = in.ConsumeRandomLengthString(8);
            return Text(std::string(bytes.c_str()));  // what a String holds: the text up to its first NUL
        }
        case kColor: return Color{anyFloat(in), anyFloat(in), anyFloat(in)};
    }
    return false;
}

// A point near the lines (small coordinates, exact halves and integers), or any bits.
Point anyPoint(FuzzedDataProvider& in) {
    if (in.ConsumeBool()) return {anyFloat(in), anyFloat(in), anyFloat(in)};
    const auto near = [&] { return static_cast<float>(in.ConsumeIntegral<std::int16_t>()) / 64.0f; };
    return {near(), near(), near()};
}

bool take(TextureObject& texture, unsigned int i, const Value& value) { return texture.setValue(i, value); }

// A typed get through the raw interface; the out-argument starts as given.
bool read(const OrzaPlugin::Object& object, unsigned int i, Value& value) {
    return std::visit(
        [&](auto& v) -> bool {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, Text>) {
                OrzaPlugin::String text;  // no text, so nothing of the host's reaches the module's deallocate
                const bool got = object.getParameterValue(i, text);
                if (got) {
                    v = text.hasText() ? Text(text.get()) : Text();
                    // A second get into the module's own String replaces it.
                    FUZZ_CHECK(object.getParameterValue(i, text), "a repeated text get at %u declined", i);
                    FUZZ_CHECK(text.hasText() == v.has_value() && (!v || *v == text.get()),
                               "a repeated text get at %u differs", i);
                }
                object.deallocate(text);
                FUZZ_CHECK(!text.hasText(), "deallocate left a text");
                return got;
            } else {
                return object.getParameterValue(i, v);
            }
        },
        value);
}

void checkAllValues(const OrzaPlugin::Object& object, const Model& model, const char* which) {
    for (unsigned int i = 0; i < kParameters; ++i) {
        Value v = model.values[i];
        std::visit([](auto& x) { x = {}; }, v);
        FUZZ_CHECK(read(object, i, v), "%s: get of %s declined", which, kNames[i]);
        FUZZ_CHECK(same(v, model.values[i]), "%s: %s reads %s, the model %s", which, kNames[i], describe(v).c_str(),
                   describe(model.values[i]).c_str());
    }
}

Color ask(const OrzaPlugin::Object& object, Point p) {
    Color c{-1.0f, -1.0f, -1.0f};
    void* context[4] = {nullptr, nullptr, &p, &c};
    static_cast<const OrzaPlugin::Texture&>(object).askColor(context);
    return c;
}

void checkDescriptions(const TextureObject& texture, unsigned int i) {
    const int type = texture.object().getParameterType(i);
    const Text name = texture.take(texture.object().getParameterName(i));
    const Text description = texture.take(texture.object().getParameterDescription(i));
    const std::vector<Text> choices = texture.take(texture.object().getParameterValues(i));
    if (i < kParameters) {
        FUZZ_CHECK(type == kTypeCodes[kKinds[i]], "type of %u is %d", i, type);
        FUZZ_CHECK(name && *name == kNames[i], "name of %u", i);
        FUZZ_CHECK(description == name, "description of %u", i);
        if (i == kAxis)
            FUZZ_CHECK((choices == std::vector<Text>{Text("X"), Text("Y"), Text("Z")}), "choices of the axis");
        else
            FUZZ_CHECK(choices.empty(), "choices of %u", i);
    } else {
        // Past the table the sub-group's answers for a name it does not have.
        FUZZ_CHECK(type == OrzaPlugin::TypeFloat, "type of %u is %d", i, type);
        FUZZ_CHECK(name && name->empty() && description == name, "name of %u", i);
        FUZZ_CHECK(choices.empty(), "choices of %u", i);
    }
    FUZZ_CHECK(texture.object().getParameters() == kParameters, "parameter count");
    FUZZ_CHECK(texture.object().findParameter(name ? name->c_str() : nullptr) ==
                   (i < kParameters ? static_cast<int>(i) : -1),
               "findParameter of the name of %u", i);
}

}  // namespace

// Loaded before libFuzzer starts, so that it counts the module's coverage from the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    module();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    TextureObject texture = module().newObject();
    Model model;

    for (int step = 0; step < 256 && in.remaining_bytes() > 0; ++step) {
        switch (in.ConsumeIntegralInRange<int>(0, 7)) {
            case 0:
            case 1: {  // set, of any type at any index
                const unsigned int i = anyIndex(in);
                const Kind kind = static_cast<Kind>(in.ConsumeIntegralInRange<int>(0, 4));
                const Value value = anyValue(in, kind);
                const bool expected = i < kParameters && kKinds[i] == kind;
                FUZZ_CHECK(take(texture, i, value) == expected, "set %s at %u", describe(value).c_str(), i);
                if (expected) model.values[i] = value;
                break;
            }
            case 2: {  // get, of any type at any index; a declined get leaves the out-argument alone
                const unsigned int i = anyIndex(in);
                const Kind kind = static_cast<Kind>(in.ConsumeIntegralInRange<int>(0, 4));
                Value v = anyValue(in, kind);
                const Value before = v;
                const bool expected = i < kParameters && kKinds[i] == kind;
                FUZZ_CHECK(read(texture.object(), i, v) == expected, "get kind %zu at %u", v.index(), i);
                if (expected)
                    FUZZ_CHECK(same(v, model.values[i]), "%s reads %s, the model %s", kNames[i], describe(v).c_str(),
                               describe(model.values[i]).c_str());
                else if (kind != kText)  // a declined text get hands back a String without text
                    FUZZ_CHECK(same(v, before), "a declined get at %u wrote %s", i, describe(v).c_str());
                break;
            }
            case 3: checkDescriptions(texture, anyIndex(in)); break;
            case 4: {  // a copy holds every value and paints the same colours
                OrzaPlugin::Object* copy = texture.object().makeCopy();
                FUZZ_CHECK(copy != nullptr, "makeCopy gave nothing");
                checkAllValues(*copy, model, "copy");
                if (model.cheapToAsk()) {
                    const Point p = anyPoint(in);
                    FUZZ_CHECK(sameBits(ask(*copy, p), ask(texture.object(), p)), "copy paints another colour");
                }
                switch (in.ConsumeIntegralInRange<int>(0, 2)) {
                    case 0: texture.object().deallocate(copy); break;  // released by its source
                    case 1: copy->deallocate(copy); break;              // releases itself
                    case 2: texture = TextureObject(nullptr, copy, module().path()); break;  // the copy goes on, the source is released
                }
                break;
            }
            case 5: {  // a fresh object has the defaults
                texture = module().newObject();
                model = Model();
                if (in.ConsumeBool()) checkAllValues(texture.object(), model, "fresh");
                break;
            }
            case 6:
            case 7: {  // colour requests are deterministic
                if (!model.cheapToAsk()) break;
                const Point p = anyPoint(in);
                const Color first = ask(texture.object(), p), second = ask(texture.object(), p);
                FUZZ_CHECK(sameBits(first, second), "the same request gave other bits at (%a, %a, %a)", p.x, p.y, p.z);
                break;
            }
        }
    }
    checkAllValues(texture.object(), model, "end");
    return 0;
}
