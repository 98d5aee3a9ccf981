// The order of the virtual operations is the binary interface between a host
// and a module. A host compiled against its own transcription of that order
// (below, written out independently of the interface header) must reach every
// operation of a real module object in the right slot.
#include <gtest/gtest.h>

#include "tests/LoadedModule.h"

// Outside an anonymous namespace: a class nothing in this file derives from
// would otherwise let the compiler resolve every call to the pure declarations.
namespace vexil::test {

using OrzaPlugin::Color;
using OrzaPlugin::List;
using OrzaPlugin::String;

// Every slot of a texture of this family, in the order a host calls them:
// the object's 31 operations, askColor, then the base texture's sub-group
// operations.
struct HostView {
    virtual ~HostView() = 0;  // two slots: complete and deleting destructor
    virtual HostView* makeCopy() const = 0;
    virtual String getLabel() const = 0;
    virtual String getVersion() const = 0;
    virtual String getDescription() const = 0;
    virtual unsigned int getComponents() const = 0;
    virtual String getComponentName(unsigned int) const = 0;
    virtual unsigned int getParameters() const = 0;
    virtual String getParameterName(unsigned int) const = 0;
    virtual List<String> getParameterValues(unsigned int) const = 0;
    virtual String getParameterDescription(unsigned int) const = 0;
    virtual int getParameterType(unsigned int) const = 0;
    virtual bool getBool(unsigned int, bool&) const = 0;
    virtual bool getInt(unsigned int, int&) const = 0;
    virtual bool getFloat(unsigned int, float&) const = 0;
    virtual bool getString(unsigned int, String&) const = 0;
    virtual bool getColor(unsigned int, Color&) const = 0;
    virtual bool setBool(unsigned int, bool) = 0;
    virtual bool setInt(unsigned int, int) = 0;
    virtual bool setFloat(unsigned int, float) = 0;
    virtual bool setString(unsigned int, const String&) = 0;
    virtual bool setColor(unsigned int, const Color&) = 0;
    virtual unsigned int getGroups() const = 0;
    virtual String getGroupName(unsigned int) const = 0;
    virtual unsigned int getGroupItems(unsigned int) const = 0;
    virtual int getGroupItem(unsigned int, unsigned int) const = 0;
    virtual void deallocateString(String&) const = 0;
    virtual void deallocateList(List<String>&) const = 0;
    virtual void deallocateObject(HostView*) const = 0;
    virtual int findComponent(const char*) const = 0;
    virtual int findParameter(const char*) const = 0;
    virtual void askColor(void*) const = 0;
    // The base texture's slots after askColor.
    virtual unsigned int subGroupCount() const = 0;
    virtual String subGroupName(unsigned int) const = 0;
    virtual unsigned int subGroupItems(unsigned int) const = 0;
    virtual unsigned int subGroupItem(unsigned int, unsigned int) const = 0;
    virtual unsigned int subGroupParameters() const = 0;
    virtual String subGroupParameterName(unsigned int) const = 0;
    virtual int subGroupParameterType(unsigned int) const = 0;
    virtual bool getValueFloat(unsigned int, float&) const = 0;
    virtual bool setValueFloat(unsigned int, float) = 0;
    virtual bool getValueInt(unsigned int, int&) const = 0;
    virtual bool setValueInt(unsigned int, int) = 0;
    virtual bool getValueBool(unsigned int, bool&) const = 0;
    virtual bool setValueBool(unsigned int, bool) = 0;
    virtual bool getValueString(unsigned int, String&) const = 0;
    virtual bool getValueColor(unsigned int, Color&) const = 0;
    virtual bool setValueString(unsigned int, const String&) = 0;
    virtual bool setValueColor(unsigned int, const Color&) = 0;
    virtual List<String> subGroupParameterValues(unsigned int) const = 0;
    virtual bool repressTurbulence() const = 0;
    virtual bool repressOmega() const = 0;
    virtual bool repressVariation() const = 0;
};

HostView::~HostView() = default;

}  // namespace vexil::test

namespace {

using namespace vexil::test;
using OrzaPlugin::Color;
using OrzaPlugin::List;
using OrzaPlugin::String;

__attribute__((no_sanitize("vptr"))) std::string textOf(String&& s, const HostView& owner) {
    std::string text = s.hasText() ? s.get() : "(none)";
    owner.deallocateString(s);
    return text;
}

// Reinterpreting the module's object as the host's transcription is exactly
// what a host built against it does; the vptr check of the sanitizer would
// rightly call the types unrelated, so it is off here alone.
__attribute__((no_sanitize("vptr"))) void checkEverySlot(HostView& v) {
    EXPECT_EQ(textOf(v.getLabel(), v), "Vexil Texture");
    EXPECT_EQ(textOf(v.getVersion(), v), "1.0");
    EXPECT_EQ(textOf(v.getDescription(), v), "Lines procedural texture for Orza");
    EXPECT_EQ(v.getComponents(), 0u);
    EXPECT_EQ(textOf(v.getComponentName(0), v), "(none)");
    EXPECT_EQ(v.getParameters(), 13u);
    EXPECT_EQ(textOf(v.getParameterName(12), v), "Axis");
    List<String> choices = v.getParameterValues(12);
    EXPECT_EQ(choices.size(), 3u);
    v.deallocateList(choices);
    EXPECT_FALSE(choices.hasArray());
    EXPECT_EQ(textOf(v.getParameterDescription(1), v), "Octaves");
    EXPECT_EQ(v.getParameterType(12), 4);

    bool b = false;
    int i = 0;
    float f = 0;
    String s;
    Color c{};
    EXPECT_TRUE(v.setBool(8, true));
    EXPECT_TRUE(v.getBool(8, b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(v.setInt(1, 3));
    EXPECT_TRUE(v.getInt(1, i));
    EXPECT_EQ(i, 3);
    EXPECT_TRUE(v.setFloat(5, 0.5f));
    EXPECT_TRUE(v.getFloat(5, f));
    EXPECT_EQ(f, 0.5f);
    EXPECT_TRUE(v.setString(12, String("Y")));
    EXPECT_TRUE(v.getString(12, s));
    EXPECT_EQ(textOf(std::move(s), v), "Y");
    EXPECT_TRUE(v.setColor(6, Color{0.25f, 0.5f, 0.75f}));
    EXPECT_TRUE(v.getColor(6, c));
    EXPECT_EQ(c.b, 0.75f);
    // Each typed slot rejects the other types' indices.
    EXPECT_FALSE(v.getBool(5, b));
    EXPECT_FALSE(v.getInt(5, i));
    EXPECT_FALSE(v.getFloat(8, f));
    EXPECT_FALSE(v.getString(5, s));
    EXPECT_FALSE(v.getColor(5, c));

    EXPECT_EQ(v.getGroups(), 2u);
    EXPECT_EQ(textOf(v.getGroupName(1), v), "Vexil Options");
    EXPECT_EQ(v.getGroupItems(0), 5u);
    EXPECT_EQ(v.getGroupItem(1, 2), 7);
    EXPECT_EQ(v.findComponent("Axis"), -1);
    EXPECT_EQ(v.findParameter("Seed"), 4);

    // Axis "Y" with invert on: a line sample takes the fill colour, white.
    OrzaPlugin::Point p{0.3f, 2.01f, 0.0f};
    Color out{5, 5, 5};
    void* context[4] = {nullptr, nullptr, &p, &out};
    v.askColor(context);
    EXPECT_EQ(out.r, 1.0f);

    EXPECT_EQ(v.subGroupCount(), 1u);
    EXPECT_EQ(textOf(v.subGroupName(0), v), "Vexil Options");
    EXPECT_EQ(v.subGroupItems(0), 8u);
    EXPECT_EQ(v.subGroupItem(0, 3), 3u);
    EXPECT_EQ(v.subGroupParameters(), 8u);
    EXPECT_EQ(textOf(v.subGroupParameterName(4), v), "Random Fill");
    EXPECT_EQ(v.subGroupParameterType(3), 1);
    EXPECT_TRUE(v.setValueFloat(0, 0.75f));
    EXPECT_TRUE(v.getValueFloat(0, f));
    EXPECT_EQ(f, 0.75f);
    EXPECT_FALSE(v.setValueInt(0, 1));
    EXPECT_FALSE(v.getValueInt(0, i));
    EXPECT_TRUE(v.setValueBool(6, true));
    EXPECT_TRUE(v.getValueBool(6, b));
    EXPECT_TRUE(b);
    EXPECT_TRUE(v.setValueString(7, String("Z")));
    EXPECT_TRUE(v.getValueString(7, s));
    EXPECT_EQ(textOf(std::move(s), v), "Z");
    EXPECT_TRUE(v.setValueColor(4, Color{0.0f, 0.0f, 1.0f}));
    EXPECT_TRUE(v.getValueColor(4, c));
    EXPECT_EQ(c.b, 1.0f);
    List<String> values = v.subGroupParameterValues(7);
    EXPECT_EQ(values.size(), 3u);
    v.deallocateList(values);
    EXPECT_FALSE(v.repressTurbulence());
    EXPECT_FALSE(v.repressOmega());
    EXPECT_FALSE(v.repressVariation());

    HostView* copy = v.makeCopy();
    EXPECT_EQ(textOf(copy->getLabel(), *copy), "Vexil Texture");
    v.deallocateObject(copy);
    HostView* another = v.makeCopy();
    delete another;  // through the destructor slots
}

TEST(InterfaceOrder, EverySlotOfAModuleObjectAnswersInTheHostsOrder) {
    const vexil::host::TextureObject texture = vexil::test::newTexture();
    checkEverySlot(*reinterpret_cast<HostView*>(&texture.object()));
}

}  // namespace
