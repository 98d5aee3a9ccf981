// The module as a host meets it: entry points, objects, copies, ownership of
// everything handed out, and the defaults of the plain interface classes.
#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <iterator>

#include "tests/LoadedModule.h"

namespace {

using vexil::host::Text;
using vexil::host::TextureObject;
using vexil::test::loadedModule;
using vexil::test::newTexture;

// EXPECT_STREQ compares characters, while EXPECT_EQ on the same calls compares addresses. Together
// they require storage that stays put between calls, so a host may keep the pointer instead of
// copying the text.
TEST(ModuleEntryPoints, DescribeTheModuleWithConstantTexts) {
    const auto& module = loadedModule();
    EXPECT_STREQ(module.name(), "Vexil Texture");
    EXPECT_STREQ(module.version(), "1.0");
    EXPECT_STREQ(module.templateName(), "Template Texture");
    EXPECT_EQ(module.name(), module.name()) << "the same pointer on every call";
    EXPECT_EQ(module.templateName(), module.templateName());
}

TEST(ModuleEntryPoints, NewObjectIsATextureWithTheDefaultsOfItsRecord) {
    const TextureObject texture = newTexture();
    // Both casts go to void* so that plain addresses are compared. The Object and Texture views of
    // one object must start at the same address, with no offset between them.
    EXPECT_EQ(static_cast<void*>(&texture.object()), static_cast<void*>(&texture.texture()));
    EXPECT_EQ(texture.label(), Text("Vexil Texture"));
    EXPECT_EQ(texture.version(), Text("1.0"));
    EXPECT_EQ(texture.description(), Text("Lines procedural texture for Orza"));

    // From here the raw interface is used: the type of the output variable selects the
    // getParameterValue overload, so each index is read through a variable of its own kind.
    const OrzaPlugin::Object& o = texture.object();
    int i = 0;
    float f = 0;
    bool b = true;
    OrzaPlugin::Color c{};
    ASSERT_TRUE(o.getParameterValue(1, i));
    EXPECT_EQ(i, 8);
    ASSERT_TRUE(o.getParameterValue(2, f));
    EXPECT_EQ(f, 0.15f);
    ASSERT_TRUE(o.getParameterValue(3, f));
    EXPECT_EQ(f, 1.5f);
    ASSERT_TRUE(o.getParameterValue(0, f));
    EXPECT_EQ(f, 0.0f);
    ASSERT_TRUE(o.getParameterValue(4, i));
    EXPECT_EQ(i, 118);
    ASSERT_TRUE(o.getParameterValue(5, f));
    EXPECT_EQ(f, 0.1f);
    for (unsigned int flag : {8u, 10u, 11u}) {
        // Set back to true before each read, so a getter that reports success without writing
        // anything fails the check below instead of passing on the previous round's false.
        b = true;
        ASSERT_TRUE(o.getParameterValue(flag, b));
        EXPECT_FALSE(b) << flag;
    }
    const struct {
        unsigned int index;
        float r, g, b;
    } colours[] = {{6, 0, 0, 0}, {7, 1, 1, 1}, {9, 0, 0, 0}};
    for (const auto& expected : colours) {
        ASSERT_TRUE(o.getParameterValue(expected.index, c));
        EXPECT_EQ(c.r, expected.r);
        EXPECT_EQ(c.g, expected.g);
        EXPECT_EQ(c.b, expected.b);
    }
    EXPECT_EQ(texture.value(12), vexil::host::Value(Text("X")));
    EXPECT_EQ(texture.parameter(12).choices, (std::vector<Text>{"X", "Y", "Z"}));
}

TEST(ModuleEntryPoints, ObjectsAreIndependent) {
    TextureObject a = newTexture();
    const TextureObject b = newTexture();
    // Only the first object is changed. If the axis were kept in storage shared by the whole
    // module, the second object would answer Z as well.
    ASSERT_TRUE(a.setValue(12, Text("Z")));
    EXPECT_EQ(a.value(12), vexil::host::Value(Text("Z")));
    EXPECT_EQ(b.value(12), vexil::host::Value(Text("X")));
}

TEST(ModuleCopies, ADeepCopySharesNothingWithItsSource) {
    TextureObject source = newTexture();
    ASSERT_TRUE(source.setValue(4, 5));
    ASSERT_TRUE(source.setValue(12, Text("Y")));
    ASSERT_TRUE(source.setValue(5, 0.25f));
    ASSERT_TRUE(source.setValue(7, OrzaPlugin::Color{0.5f, 2.0f, -1.0f}));
    {
        // The copy lives only inside these braces, so it is destroyed before the source is read
        // again below. A text or list owned by both would already be released by then.
        const TextureObject copy = source.copy();
        EXPECT_EQ(copy.label(), Text("Vexil Texture"));
        EXPECT_EQ(copy.value(4), vexil::host::Value(5));
        EXPECT_EQ(copy.value(5), vexil::host::Value(0.25f));
        // The source changes after the copy was taken. The copy must still say Y; one that had
        // merely taken over the pointer would show Z or read released text.
        ASSERT_TRUE(source.setValue(12, Text("Z")));
        EXPECT_EQ(copy.value(12), vexil::host::Value(Text("Y"))) << "the copy owns its own axis text";
        EXPECT_EQ(copy.parameter(12).choices, (std::vector<Text>{"X", "Y", "Z"}));
    }
    // Destroying the copy leaves the source readable.
    EXPECT_EQ(source.value(12), vexil::host::Value(Text("Z")));
    EXPECT_EQ(source.parameter(12).choices, (std::vector<Text>{"X", "Y", "Z"}));
}

// Every parameter set away from its default survives the copy; a copy that
// dropped any one of them would answer the default for it.
TEST(ModuleCopies, ACopyKeepsEveryParameter) {
    using vexil::host::Value;
    // One row for each index from 0 to 12, holding a value of the type that parameter takes.
    const struct {
        unsigned int index;
        Value value;
    } changes[] = {
        {0, 0.75f},  {1, 3},           {2, 0.4f},   {3, 2.25f},  {4, 7},
        {5, 0.35f},  {6, OrzaPlugin::Color{0.1f, 0.2f, 0.3f}},   {7, OrzaPlugin::Color{0.9f, 0.8f, 0.7f}},
        {8, true},   {9, OrzaPlugin::Color{0.4f, 0.5f, 0.6f}},   {10, true},
        {11, true},  {12, Text("Z")},
    };
    const TextureObject defaults = newTexture();
    TextureObject source = newTexture();
    // Ties the table to the module: a parameter added without a row here stops the test instead of
    // going unchecked.
    ASSERT_EQ(source.parameterCount(), std::size(changes));
    for (const auto& c : changes) {
        // Guards the table itself. If a row held the default, for example 118 at index 4, a copy
        // that lost the parameter would still pass.
        ASSERT_NE(defaults.value(c.index), c.value) << c.index << " must differ from its default";
        ASSERT_TRUE(source.setValue(c.index, c.value)) << c.index;
    }
    const TextureObject copy = source.copy();
    for (const auto& c : changes) EXPECT_EQ(copy.value(c.index), c.value) << *copy.parameter(c.index).name;

    // And it paints the same colours, noise coefficients included.
    for (int i = 0; i < 64; ++i) {
        // Over the 64 steps x runs from -11 to about 12.3 and z from -5 to about 28.4, so both
        // signs are sampled.
        const OrzaPlugin::Point p{0.37f * i - 11.0f, 0.21f * i, 0.53f * i - 5.0f};
        const OrzaPlugin::Color a = source.colorAt(p), b = copy.colorAt(p);
        // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different, and
        // identical NaNs count as equal.
        EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << i;
    }
}

TEST(ModuleCopies, AnAxisWithoutTextCopiesAsWithoutText) {
    TextureObject source = newTexture();
    ASSERT_TRUE(source.setValue(12, Text()));
    const TextureObject copy = source.copy();
    EXPECT_EQ(copy.value(12), vexil::host::Value(Text()));
}

// makeCopy hands out a bare pointer that the caller must release exactly once, by either of the
// two routes shown. The owner releases itself at the end of the scope.
TEST(ModuleCopies, DestroyingThroughTheVirtualDestructorOrDeallocate) {
    const TextureObject owner = newTexture();
    OrzaPlugin::Object* copy = owner.object().makeCopy();
    delete copy;  // the virtual destructor ends in the module's own release
    OrzaPlugin::Object* another = owner.object().makeCopy();
    another->deallocate(another);  // an object may release itself
    // The cast selects the overload that takes an object. A null object must be accepted and
    // ignored.
    owner.object().deallocate(static_cast<OrzaPlugin::Object*>(nullptr));
}

TEST(Ownership, DeallocateTakesTextsAndListsAndLeavesThemEmpty) {
    const TextureObject texture = newTexture();
    const OrzaPlugin::Object& o = texture.object();

    OrzaPlugin::String label = o.getLabel();
    ASSERT_TRUE(label.hasText());
    // The String is passed by reference and loses its text in the call, which is what keeps the
    // second release below from freeing the same storage twice.
    o.deallocate(label);
    EXPECT_FALSE(label.hasText());
    o.deallocate(label);  // a String without text costs nothing

    OrzaPlugin::List<OrzaPlugin::String> choices = o.getParameterValues(12);
    ASSERT_EQ(choices.size(), 3u);
    o.deallocate(choices);
    EXPECT_EQ(choices.size(), 0u);
    EXPECT_FALSE(choices.hasArray());

    // Parameter 5 is a plain number without choices, so its list has no array at all, unlike the
    // copied list further down. Both have size 0, and only hasArray tells them apart.
    OrzaPlugin::List<OrzaPlugin::String> none = o.getParameterValues(5);
    EXPECT_EQ(none.size(), 0u);
    EXPECT_FALSE(none.hasArray());
    o.deallocate(none);

    // A copied empty list has an array of no elements, which is released too.
    OrzaPlugin::List<OrzaPlugin::String> emptyWithArray(none);
    EXPECT_TRUE(emptyWithArray.hasArray());
    o.deallocate(emptyWithArray);
    EXPECT_FALSE(emptyWithArray.hasArray());
}

TEST(Ownership, TextsAreExactlyAllocatedCopies) {
    const TextureObject texture = newTexture();
    const OrzaPlugin::Object& o = texture.object();
    // Both texts are held at the same time on purpose. If the first were released before the
    // second was requested, the allocator could reuse its address and the pointer comparison would
    // prove nothing.
    OrzaPlugin::String a = o.getParameterName(12);
    OrzaPlugin::String b = o.getParameterName(12);
    EXPECT_STREQ(a.get(), "Axis");
    EXPECT_NE(a.get(), b.get()) << "every call hands out new storage";
    o.deallocate(a);
    o.deallocate(b);
}

TEST(Search, FindParameterIsExactAndCaseSensitive) {
    const TextureObject texture = newTexture();
    const OrzaPlugin::Object& o = texture.object();
    EXPECT_EQ(o.findParameter("Axis"), 12);
    EXPECT_EQ(o.findParameter("Turbulence"), 0);
    EXPECT_EQ(o.findParameter("Line Width"), 5);
    EXPECT_EQ(o.findParameter("axis"), -1);
    // Prefixes must not match: "Axi" and "Tur" begin real names, so a comparison limited to the
    // length of the search text would wrongly find 12 and 0.
    EXPECT_EQ(o.findParameter("Axi"), -1);
    EXPECT_EQ(o.findParameter("Tur"), -1);
    EXPECT_EQ(o.findParameter(""), -1);
    EXPECT_EQ(o.findParameter(nullptr), -1);
    EXPECT_EQ(o.findComponent("Axis"), -1) << "textures have no components";
}

// An object with no parameters is never asked for a name.
struct CountingNames : OrzaPlugin::Object {
    unsigned int count = 0;
    // Mutable because the name getter that counts its calls is const.
    mutable int asked = 0;
    unsigned int getParameters() const override { return count; }
    OrzaPlugin::String getParameterName(unsigned int i) const override {
        ++asked;
        // The names are "first", "twin", "twin" and one without text, for indices 0 to 3. The
        // String() branch makes the whole expression a String, with the literals converted to it.
        return i == 1 ? "twin" : i == 2 ? "twin" : i == 3 ? OrzaPlugin::String() : "first";
    }
};

// findParameter is inherited, so it sees the names through the two overridden getters. Indices 1
// and 2 share a name and the answer is 1.
TEST(Search, TheLowestIndexWinsAndANameWithoutTextMatchesNothing) {
    CountingNames none;
    EXPECT_EQ(none.findParameter("first"), -1);
    EXPECT_EQ(none.asked, 0);

    CountingNames four;
    four.count = 4;
    EXPECT_EQ(four.findParameter("twin"), 1);
    EXPECT_EQ(four.findParameter("first"), 0);
    // Index 3 has no text, which is not the same as an empty text, so searching for "" must not
    // stop there.
    EXPECT_EQ(four.findParameter(""), -1);
}

TEST(PlainInterface, ObjectAnswersWithItsDefaults) {
    const OrzaPlugin::Object plain;
    EXPECT_EQ(plain.getParameters(), 0u);
    EXPECT_EQ(plain.getGroups(), 0u);
    EXPECT_EQ(plain.getComponents(), 0u);
    EXPECT_EQ(plain.getGroupItem(0, 0), -1);
    EXPECT_EQ(plain.getParameterType(0), 0);
    EXPECT_FALSE(plain.getLabel().hasText()) << "without text, not \"\"";
    EXPECT_FALSE(plain.getParameterName(0).hasText());
    EXPECT_EQ(plain.getParameterValues(0).size(), 0u);
    // The variables start with recognisable values, so the checks after the refused reads can show
    // that a getter returning false leaves its output untouched.
    bool b = true;
    int i = 7;
    float f = 7;
    OrzaPlugin::String s("keep");
    OrzaPlugin::Color c{1, 2, 3};
    EXPECT_FALSE(plain.getParameterValue(0, b));
    EXPECT_FALSE(plain.getParameterValue(0, i));
    EXPECT_FALSE(plain.getParameterValue(0, f));
    EXPECT_FALSE(plain.getParameterValue(0, s));
    EXPECT_FALSE(plain.getParameterValue(0, c));
    EXPECT_TRUE(b);
    EXPECT_EQ(i, 7);
    EXPECT_STREQ(s.get(), "keep");
    OrzaPlugin::Object writable;
    // The argument's type picks the setter here: true, 1 and 1.0f reach three different overloads,
    // and the base class refuses each of them.
    EXPECT_FALSE(writable.setParameterValue(0, true));
    EXPECT_FALSE(writable.setParameterValue(0, 1));
    EXPECT_FALSE(writable.setParameterValue(0, 1.0f));
    EXPECT_FALSE(writable.setParameterValue(0, s));
    EXPECT_FALSE(writable.setParameterValue(0, c));

    OrzaPlugin::Object* copy = plain.makeCopy();
    EXPECT_NE(copy, &plain);
    EXPECT_EQ(copy->getParameters(), 0u);
    plain.deallocate(copy);
}

TEST(PlainInterface, TextureWritesExactlyBlackAndContextAccessorsUseWordsTwoAndThree) {
    OrzaPlugin::Point position{1.5f, -2.0f, 3.25f};
    struct {
        float guard0;
        OrzaPlugin::Color colour;
        float guard1;
    } out{42.0f, {9.0f, 9.0f, 9.0f}, 43.0f};
    // Word 2 points to the position and word 3 to the colour. The first two are null, so code that
    // read through them by mistake would fail at once.
    void* words[4] = {nullptr, nullptr, &position, &out.colour};

    const OrzaPlugin::Point read = OrzaPlugin::Texture::GetPosition(words);
    EXPECT_EQ(read.x, 1.5f);
    EXPECT_EQ(read.y, -2.0f);
    EXPECT_EQ(read.z, 3.25f);

    const OrzaPlugin::Texture plain;
    // The colour starts at 9, so black can only come from a real write. The floats on either side
    // of it reveal a write that runs past its three components.
    plain.askColor(words);
    EXPECT_EQ(out.colour.r, 0.0f);
    EXPECT_EQ(out.colour.g, 0.0f);
    EXPECT_EQ(out.colour.b, 0.0f);
    EXPECT_EQ(out.guard0, 42.0f);
    EXPECT_EQ(out.guard1, 43.0f);
    EXPECT_EQ(position.x, 1.5f);
    EXPECT_EQ(words[0], nullptr);
}

// Three ways to fail, each reported as a LoadError: no file, a library without the entry points,
// and a module that answers with another template name.
TEST(Loader, RefusesWhatIsNotATextureModule) {
    using vexil::host::LoadError;
    using vexil::host::TextureModule;
    EXPECT_THROW(TextureModule::load("/nonexistent/vexil_texture.so"), LoadError);
    try {
        TextureModule::load(VEXIL_NOT_A_MODULE_PATH);
        // Reached only if load returns normally, since a LoadError jumps straight to the handler.
        FAIL() << "loaded a library without entry points";
    } catch (const LoadError& error) {
        // The message has to name the missing entry point, so that the reason for the refusal can
        // be read from the error alone.
        EXPECT_NE(std::string(error.what()).find("GetNewObject"), std::string::npos) << error.what();
    }
    try {
        TextureModule::load(VEXIL_OTHER_TEMPLATE_PATH);
        FAIL() << "loaded a module of another template";
    } catch (const LoadError& error) {
        EXPECT_NE(std::string(error.what()).find("Template Texture"), std::string::npos) << error.what();
    }
}

}  // namespace
