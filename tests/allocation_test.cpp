// Allocation behaviour of the module, seen through the counting allocator
// that this test binary exports to the module it loads: colour requests
// allocate nothing, and every operation of the plug-in interface that
// allocates, with its 1st, 2nd, ... allocation failing in turn on a fresh
// object, lets only std::bad_alloc out, releases everything it allocated and
// leaves the object, bit for bit, and the host's Strings as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <dlfcn.h>
#include <functional>
#include <string>
#include <vector>

#include "tests/LoadedModule.h"
#include "tests/support/CountingAllocator.h"
#include "tests/support/TextureSnapshot.h"
#include "textures/LinesTexture.h"

namespace {

using vexil::host::Text;
using vexil::host::TextureObject;
using vexil::test::describeText;
using vexil::test::describeValue;
using vexil::test::threadAllocations;

TEST(Allocation, ColourRequestsAllocateNothing) {
    TextureObject t = vexil::test::newTexture();
    const auto sweep = [&] {
        const long before = threadAllocations();
        for (int n = 0; n < 20000; ++n) t.colorAt({0.013f * n - 50.0f, 0.7f * (n % 11), -0.01f * n});
        return threadAllocations() - before;
    };
    EXPECT_EQ(sweep(), 0);
    ASSERT_TRUE(t.setValue(10, true) && t.setValue(11, true) && t.setValue(0, 0.9f));
    EXPECT_EQ(sweep(), 0) << "random options and turbulence";
    ASSERT_TRUE(t.setValue(12, Text()));
    EXPECT_EQ(sweep(), 0) << "axis without text";
}

OrzaGetNewObject factory() {
    static void* const library = dlopen(VEXIL_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    return library ? reinterpret_cast<OrzaGetNewObject>(dlsym(library, "GetNewObject")) : nullptr;
}

// A texture whose every value differs from its default and has bits that a
// careless copy would lose (-0, NaN payloads, a subnormal), the host's two
// Strings, and the slots the operations answer into.
struct TextureWorld {
    TextureObject texture = vexil::test::newTexture();
    OrzaPlugin::String out;              // a text from this module, as a host hands it to the axis read
    const OrzaPlugin::String input{"Z"};  // the host's own text for the axis write

    OrzaPlugin::String text;
    OrzaPlugin::List<OrzaPlugin::String> list;
    OrzaPlugin::Object* made = nullptr;
    int answer = -2;

    TextureWorld() {
        const bool set = texture.setValue(0, -0.0f) && texture.setValue(1, 3) &&
                         texture.setValue(2, std::bit_cast<float>(0x7fc01234u)) &&
                         texture.setValue(3, std::bit_cast<float>(1u)) && texture.setValue(4, -7) &&
                         texture.setValue(5, 0.3f) &&
                         texture.setValue(6, OrzaPlugin::Color{std::bit_cast<float>(0xffc00001u), -0.0f, 2.5f}) &&
                         texture.setValue(7, OrzaPlugin::Color{0.25f, 0.5f, 0.75f}) && texture.setValue(8, true) &&
                         texture.setValue(9, OrzaPlugin::Color{1.0f, 0.0f, 1.0f}) && texture.setValue(10, true) &&
                         texture.setValue(11, true) && texture.setValue(12, Text("Y"));
        EXPECT_TRUE(set);
        out = object().getLabel();
    }
    ~TextureWorld() {
        object().deallocate(out);
        object().deallocate(text);
        object().deallocate(list);
        object().deallocate(made);
    }
    TextureWorld(const TextureWorld&) = delete;
    TextureWorld& operator=(const TextureWorld&) = delete;

    OrzaPlugin::Object& object() const { return texture.object(); }
};

// The object's record and answers, and the host's Strings with where they are stored.
std::vector<std::string> snapshot(const TextureWorld& w) {
    std::vector<std::string> lines = vexil::test::snapshot(w.object(), sizeof(LinesTexture));
    lines.push_back("out " + describeText(w.out, true));
    lines.push_back("input " + describeText(w.input, true));
    return lines;
}

// What a successful operation answered.
std::string answerText(const TextureWorld& w) { return describeText(w.text); }
std::string answerList(const TextureWorld& w) { return vexil::test::describeList(w.list); }
std::string answerObject(const TextureWorld& w) {
    if (!w.made) return "none";
    return vexil::test::received(*w.made, w.made->getLabel()) + " axis " + describeValue(*w.made, 12);
}
std::string answerNumber(const TextureWorld& w) { return std::to_string(w.answer); }
std::string answerAndOut(const TextureWorld& w) { return answerNumber(w) + " out " + describeText(w.out); }
std::string answerAndAxis(const TextureWorld& w) { return answerNumber(w) + " axis " + describeValue(w.object(), 12); }

struct Operation {
    std::string name;
    int allocations;
    std::function<void(TextureWorld&)> act;
    std::string (*read)(const TextureWorld&);
    std::string answer;
    // The snapshot lines (by the words they begin with) that a success may change.
    std::vector<std::string> writes = {};
};

// The snapshot without the lines that begin with one of the words.
std::vector<std::string> without(std::vector<std::string> lines, const std::vector<std::string>& words) {
    std::erase_if(lines, [&](const std::string& line) {
        return std::any_of(words.begin(), words.end(),
                           [&](const std::string& word) { return line.starts_with(word + " "); });
    });
    return lines;
}

const char* const kNames[] = {"Turbulence",  "Octaves",    "Omega",       "Variation",    "Seed",
                              "Line Width",  "Line Color", "Fill Color",  "Invert",       "Random Fill",
                              "Random Scale", "Random Color", "Axis",      ""};  // past the last: an empty text

std::vector<Operation> operations() {
    std::vector<Operation> all = {
        {"the factory", 6, [](TextureWorld& w) { w.made = factory()(); }, answerObject, "\"Vexil Texture\" axis \"X\""},
        // The object, the axis text, the list of choices and its three texts.
        {"makeCopy", 6, [](TextureWorld& w) { w.made = w.object().makeCopy(); }, answerObject,
         "\"Vexil Texture\" axis \"Y\""},
        {"getLabel", 1, [](TextureWorld& w) { w.text = w.object().getLabel(); }, answerText, "\"Vexil Texture\""},
        {"getVersion", 1, [](TextureWorld& w) { w.text = w.object().getVersion(); }, answerText, "\"1.0\""},
        {"getDescription", 1, [](TextureWorld& w) { w.text = w.object().getDescription(); }, answerText,
         "\"Lines procedural texture for Orza\""},
        {"getGroupName 0", 1, [](TextureWorld& w) { w.text = w.object().getGroupName(0); }, answerText, "\"Noise\""},
        {"getGroupName 1", 1, [](TextureWorld& w) { w.text = w.object().getGroupName(1); }, answerText,
         "\"Vexil Options\""},
        {"getGroupName past the last", 1, [](TextureWorld& w) { w.text = w.object().getGroupName(2); }, answerText,
         "\"\""},
        // The out-argument holds a text of this module, which the read replaces only once the copy exists.
        {"getParameterValue of the axis", 1,
         [](TextureWorld& w) { w.answer = w.object().getParameterValue(12, w.out); }, answerAndOut, "1 out \"Y\"",
         {"out"}},
        {"getParameterValue of a float as a text", 0,
         [](TextureWorld& w) { w.answer = w.object().getParameterValue(5, w.out); }, answerAndOut,
         "0 out \"Vexil Texture\""},
        {"setParameterValue of the axis", 1,
         [](TextureWorld& w) { w.answer = w.object().setParameterValue(12, w.input); }, answerAndAxis,
         "1 axis \"Z\"", {"record", "parameter 12"}},
        // Every name up to the one found, each released before the next.
        {"findParameter of the last", 13, [](TextureWorld& w) { w.answer = w.object().findParameter("Axis"); },
         answerNumber, "12"},
        {"findParameter of none", 13, [](TextureWorld& w) { w.answer = w.object().findParameter("Nothing"); },
         answerNumber, "-1"},
    };
    for (unsigned int i = 0; i < std::size(kNames); ++i) {
        const std::string index = " " + std::to_string(i);
        const std::string name = '"' + std::string(kNames[i]) + '"';
        all.push_back({"getParameterName" + index, 1,
                       [i](TextureWorld& w) { w.text = w.object().getParameterName(i); }, answerText, name});
        all.push_back({"getParameterDescription" + index, 1,
                       [i](TextureWorld& w) { w.text = w.object().getParameterDescription(i); }, answerText, name});
        // Only the axis has choices: the array and its three texts.
        all.push_back({"getParameterValues" + index, i == 12 ? 4 : 0,
                       [i](TextureWorld& w) { w.list = w.object().getParameterValues(i); }, answerList,
                       i == 12 ? "[\"X\", \"Y\", \"Z\"]" : "(no array) []"});
    }
    return all;
}

TEST(Allocation, EveryInterfaceOperationFailsWithoutATraceAtEachAllocation) {
    ASSERT_NE(factory(), nullptr);
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.name);
        auto outcome = vexil::test::failEachAllocationInTurnOnFresh(
            [] { return std::make_unique<TextureWorld>(); }, op.act, [](const TextureWorld& w) { return snapshot(w); });
        EXPECT_EQ(outcome.allocations, op.allocations);
        if (!outcome.world) continue;
        EXPECT_EQ(op.read(*outcome.world), op.answer);
        EXPECT_EQ(without(snapshot(*outcome.world), op.writes), without(outcome.before, op.writes))
            << "changed more than it writes";
    }
}

}  // namespace
