// Identity, slots and paths of the object model.
#include <gtest/gtest.h>

#include "tests/objects/Fixtures.h"

namespace {

using namespace vexil::test;
// Checks which slot a name and a type select, and how a path is cut and handed down from node to
// node, after the basics of default objects and names. Tests fill slots directly, act through the
// public methods and compare node pointers, so a copy in place of the same object would fail. One
// rule runs through most cases: an empty slot answers like a default object, with an empty name
// and TypeObject, so any name selects it if the type filter lets TypeObject pass. Within the tests
// that write, later expectations rely on the slots as earlier lines left them.
constexpr Object::Type kAny = Object::TypeAny;
// FindSubObject returns this when no slot is selected.
constexpr unsigned kNone = x::npos;

TEST(Object, ADefaultObjectIsEmptyInEveryRespect) {
    Object o;
    EXPECT_EQ(o.GetType(), Object::TypeObject);
    EXPECT_EQ(str(o.GetName()), "");
    EXPECT_EQ(str(o.GetLabel()), "");
    EXPECT_EQ(o.GetSubObjects(), 0u);
    EXPECT_TRUE(o.GetSubObject(0).empty());
    const Orza::Handles list = o.GetSubObjectList();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.data(), nullptr);
    EXPECT_EQ(o.RemoveAllSubObjects(), 0u);
    EXPECT_FALSE(o.RemoveSubObject(0u));
    EXPECT_TRUE(o.MakeCopy().empty());
    EXPECT_TRUE(o.MakeOptimizedCopy().empty());
    EXPECT_TRUE(o.Init());
    EXPECT_TRUE(o.Shutdown());
    EXPECT_FALSE(o.Start());
    EXPECT_FALSE(o.Stop());
    // The callback throws, so the test fails if Pause calls it at all.
    EXPECT_FALSE(o.Pause([](void*) -> bool { throw std::logic_error("called"); }, nullptr));
    EXPECT_FALSE(o.Enable(false));
    EXPECT_TRUE(o.IsEnabled());
    // Starts with text in it, so that a write by GetProgress would show.
    String progress("kept");
    EXPECT_EQ(o.GetProgress(progress), 0.0f);
    EXPECT_EQ(str(progress), "kept");
    EXPECT_FALSE(o.IsDegenerate());
    EXPECT_EQ(o.GetGroups(nullptr), 0u);
}

TEST(Object, NamesFallBackToTheLabel) {
    Node o;
    EXPECT_TRUE(o.CheckName(""));
    o.label = "Label";
    EXPECT_EQ(str(o.GetName()), "Label");
    EXPECT_TRUE(o.CheckName("Label"));
    EXPECT_EQ(str(o.GetActualName()), "");
    o.SetName("a");
    EXPECT_EQ(str(o.GetName()), "a");
    EXPECT_TRUE(o.CheckName("a"));
    EXPECT_FALSE(o.CheckName("A"));
    // A stored name hides the label completely: the label no longer matches, even as a second
    // choice.
    EXPECT_FALSE(o.CheckName("Label"));
    // GetActualName gives access to the stored name itself, so assigning an empty String clears it
    // and the label shows through again.
    o.GetActualName() = String();
    EXPECT_EQ(str(o.GetName()), "Label");
}

// Two slots: slot 0 holds an object named a of type 5, slot 1 is empty.
struct TwoSlots : ::testing::Test {
    Node owner{"owner", Object::TypeObject, 2};
    // The fixture keeps its own handle beside the one in the slot, so a.node stays valid after a
    // test replaces or empties slot 0.
    Made a = make("a", Object::Type(5));
    void SetUp() override { owner.slots[0] = a.handle; }
};

TEST_F(TwoSlots, IdentifiersTypesAndSelection) {
    EXPECT_EQ(strs(owner.GetSubObjectIdentifierList()), (std::vector<std::string>{"a", ""}));
    EXPECT_EQ(owner.GetSubObjectType(0), Object::Type(5));
    EXPECT_EQ(owner.GetSubObjectType(1), Object::TypeObject);
    EXPECT_TRUE(owner.slots[1].empty()) << "asking an empty slot leaves it empty";
    EXPECT_EQ(owner.FindSubObject("a", kAny), 0u);
    EXPECT_EQ(owner.FindSubObject("b", kAny), 1u) << "an empty identifier selects any name";
    // Slot 0 has the right type but the name a, and slot 1 takes any name but has type TypeObject,
    // so neither passes both checks.
    EXPECT_EQ(owner.FindSubObject("b", Object::Type(5)), kNone);
    EXPECT_EQ(owner.GetSubObject("a", kAny).get(), a.node);
    EXPECT_TRUE(owner.GetSubObject("b", Object::Type(5)).empty());
}

TEST_F(TwoSlots, AddingSelectsBySlotAndType) {
    Made zero = make("z0");
    Made five = make("z5", Object::Type(5));
    // The type compared is that of the added object, even though the argument is kAny: slot 0 has
    // type 5 but is not named b.
    EXPECT_FALSE(owner.AddSubObject("b", five.handle, kAny)) << "b selects only the empty slot, of type 0";
    EXPECT_TRUE(owner.AddSubObject("b", zero.handle, kAny));
    EXPECT_EQ(owner.slots[1].get(), zero.node);
    EXPECT_EQ(str(zero.node->GetName()), "z0") << "the name only selects the slot";
    EXPECT_TRUE(owner.AddSubObject("a", five.handle, kAny));
    EXPECT_EQ(owner.slots[0].get(), five.node);
    // An empty handle has no object to take a type from, so the type is given as the argument.
    // Slot 0 now holds z5, which is why that name selects it.
    EXPECT_TRUE(owner.AddSubObject("z5", Handle(), Object::Type(5))) << "an empty handle empties the slot";
    EXPECT_TRUE(owner.slots[0].empty());
}

TEST_F(TwoSlots, SettingKeepsTheSlotsType) {
    Made five = make("f", Object::Type(5));
    Made zero = make("z");
    // Refused because the slot counts as TypeObject and the new object has type 5. The refusal
    // still leaves a trace: the slot now holds a default object, which the next lines tell apart
    // from five by its type and empty name.
    EXPECT_FALSE(owner.SetSubObject(1u, five.handle));
    ASSERT_FALSE(owner.slots[1].empty()) << "the old type was read through the slot's own handle";
    EXPECT_EQ(owner.GetSubObjectType(1), Object::TypeObject);
    EXPECT_EQ(str(owner.GetSubObjectIdentifier(1)), "");
    EXPECT_TRUE(owner.SetSubObject(1u, zero.handle));
    EXPECT_EQ(owner.slots[1].get(), zero.node);
    EXPECT_FALSE(owner.SetSubObject(7u, zero.handle));

    // A handle selects the slot that holds the same node, so a copy of slot 0's handle stands for
    // slot 0.
    Handle which = owner.slots[0];
    EXPECT_TRUE(owner.SetSubObject(which, five.handle));
    EXPECT_EQ(owner.slots[0].get(), five.node);
    Handle stranger;
    // The types agree here, both being TypeObject, so the refusal comes from the search for the
    // node alone.
    EXPECT_FALSE(owner.SetSubObject(stranger, zero.handle)) << "no slot holds the new default object's node";
    EXPECT_FALSE(stranger.empty());
}

TEST_F(TwoSlots, RemovalAndLifetimes) {
    Node::destroyed = 0;
    Handle kept = owner.GetSubObject(0u);
    // Drops the fixture's handle, leaving only the slot and kept. Otherwise the node would outlive
    // kept and the count below would stay 0.
    a.handle = Handle();
    EXPECT_TRUE(owner.RemoveSubObject(1u)) << "also when the slot is empty";
    // The result counts slots and not objects: slot 1 was already empty.
    EXPECT_EQ(owner.RemoveAllSubObjects(), 2u);
    EXPECT_TRUE(owner.slots[0].empty());
    EXPECT_EQ(Node::destroyed, 0) << "the handle taken with GetSubObject keeps it alive";
    EXPECT_EQ(kept.shared()->references, 6u);
    kept = Handle();
    EXPECT_EQ(Node::destroyed, 1);
    EXPECT_TRUE(owner.RemoveSubObject("a", kAny)) << "an empty slot is selected by any name";
}

// A trailing slash is recognised only on a name that already begins with "./". So "./a/" stays as
// it is, while "a/" gets both the prefix and another slash and becomes "./a//".
TEST(Paths, MakeFolder) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"", ""},          {"a", "./a/"},   {"./a", "./a/"}, {"./a/", "./a/"},
                 {"a/", "./a//"},   {"/a", ".//a/"}, {".", "././"},   {"a/b", "./a/b/"}};
    for (const auto& c : cases) EXPECT_EQ(str(Orza::MakeFolder(c.in)), c.out) << c.in;
    EXPECT_EQ(Orza::MakeFolder("").data(), nullptr);
}

// Comparing whole folders keeps a from selecting paths meant for ab: "./a/" does not begin
// "./ab/x", but "./ab/" does. The empty slot 2 comes last and catches the names that a and ab
// leave over.
TEST(Paths, FindSubObjectMatchesWholeFolders) {
    Node owner("owner", Object::TypeObject, 3);
    owner.slots[0] = make("a").handle;
    owner.slots[1] = make("ab").handle;
    const struct {
        const char* name;
        Object::Type type;
        unsigned expected;
    } cases[] = {{"ab", kAny, 1},         {"./a/x", kAny, 0}, {"./ab/x", kAny, 1}, {"c", kAny, 2},
                 {"c", Object::Type(5), kNone}, {"a", Object::TypeObject, 0}, {"./a", kAny, 0}, {"", kAny, 2}};
    for (const auto& c : cases) EXPECT_EQ(owner.FindSubObject(c.name, c.type), c.expected) << c.name;
    EXPECT_EQ(Object().FindSubObject("a", kAny), kNone);
}

// root -> a -> b -> c, each holding the next in slot 0; a also has an empty slot 1.
struct Chain : ::testing::Test {
    Node root{"root", Object::TypeObject, 1};
    // Only b has another type, which lets a test see at which step of a path the type filter is
    // applied.
    Made a = make("a", Object::TypeObject, 2), b = make("b", Object::Type(7), 1), c = make("c");
    void SetUp() override {
        root.slots[0] = a.handle;
        a.node->slots[0] = b.handle;
        b.node->slots[0] = c.handle;
    }
};

// The filter must pass every object on the way, not just the last one. A path without a leading
// "./" is not followed further down: the folder of "a/b" is "./a/b/", which selects a, and a
// itself is the answer.
TEST_F(Chain, GetObjectFollowsPaths) {
    const struct {
        const char* path;
        Object::Type type;
        const Object* expected;
    } cases[] = {{"a", kAny, a.node},           {"./a", kAny, a.node},        {"./a/", kAny, a.node},
                 {"./a/b", kAny, b.node},       {"./a/b/c", kAny, c.node},    {"./a/b/c/", kAny, c.node},
                 {"./a/x", kAny, nullptr},      {"a/b", kAny, a.node},        {"x", kAny, nullptr},
                 {"./a/b/c", Object::TypeObject, nullptr},  // b does not pass the filter
                 {"./a/b", Object::Type(7), nullptr}};      // a does not
    for (const auto& t : cases) EXPECT_EQ(root.GetObject(t.path, t.type).get(), t.expected) << t.path;
}

TEST_F(Chain, APathIntoAnEmptySlotFindsNothingAndLeavesTheSlotEmpty) {
    EXPECT_TRUE(root.GetObject("./a/q/r", kAny).empty()) << "q selects the empty slot 1 of a";
    // The default object that answers for an empty slot must not stay in it after a read, unlike
    // in SetSubObject, which leaves one behind.
    EXPECT_TRUE(a.node->slots[1].empty());
}

// After an unnamed sub-object (whose empty folder begins every path) the rest
// of the path starts at position 3, whatever the path's first name: "./abc/d"
// goes on in it as "./bc/d". After a named one the rest starts behind its
// folder, also for an identifier that already begins with "./".
TEST(Paths, TheCutAfterASelectedSubObject) {
    // root -> "" (type 7) -> "bc" (type 8) with an empty slot.
    Node root("root", Object::TypeObject, 1);
    Made unnamed = make("", Object::Type(7), 1), bc = make("bc", Object::Type(8), 1);
    root.slots[0] = unnamed.handle;
    unnamed.node->slots[0] = bc.handle;

    Made d = make("d");
    // Types 7 and 8 make root and the unnamed object decline d, which is a TypeObject, so the path
    // goes on down: "./abc/d" becomes "./bc/d", and behind bc's folder only d is left, which
    // selects the empty slot.
    EXPECT_TRUE(root.AddObject("./abc/d", d.handle, kAny)) << "into bc's empty slot, through the unnamed object";
    EXPECT_EQ(bc.node->slots[0].get(), d.node);
    // The cut also explains the misses: "./bc/d" goes on as "./c/d" and "./abcd/d" as "./bcd/d",
    // and neither begins with bc's folder.
    const struct {
        const char* path;
        const Object* expected;
    } cases[] = {{"./abc/d", d.node}, {"./xbc/d", d.node}, {"./abc", bc.node}, {"./bc/d", nullptr},
                 {"./abcd/d", nullptr}};
    for (const auto& c : cases) EXPECT_EQ(root.GetObject(c.path, kAny).get(), c.expected) << c.path;

    // holder -> "./e" -> "f": the folder of "./e" is "./e/", four characters.
    Node holder("holder", Object::TypeObject, 1);
    Made e = make("./e", Object::TypeObject, 1), f = make("f");
    holder.slots[0] = e.handle;
    e.node->slots[0] = f.handle;
    EXPECT_EQ(holder.GetObject("./e/f", kAny).get(), f.node);
    EXPECT_EQ(holder.GetObject("./e", kAny).get(), e.node);
}

// Each call first tries the node's own slots with the whole path, and goes down into the selected
// sub-object only if that fails. The type of the added object therefore decides how deep it lands.
TEST(Paths, AddAndRemoveByPath) {
    // root -> a (type 7) with b in slot 0 and an empty slot 1.
    Node root("root", Object::TypeObject, 1);
    Made a = make("a", Object::Type(7), 2), b = make("b");
    root.slots[0] = a.handle;
    a.node->slots[0] = b.handle;

    Made first = make("first"), second = make("second");
    EXPECT_FALSE(root.AddObject("q", first.handle, kAny)) << "a plain name acts locally only";
    EXPECT_TRUE(root.AddObject("./a", first.handle, kAny)) << "declined locally (a is of another type): into a's empty slot";
    EXPECT_EQ(a.node->slots[1].get(), first.node);
    EXPECT_EQ(root.slots[0].get(), a.node);
    EXPECT_TRUE(root.AddObject("./a/b", second.handle, kAny)) << "b in a, of the added object's type, is replaced";
    EXPECT_EQ(a.node->slots[0].get(), second.node);

    Made seven = make("seven", Object::Type(7));
    // Both have type 7, so the local step succeeds on a's folder and x is never looked up. The
    // same path with a TypeObject would have gone on into a.
    EXPECT_TRUE(root.AddObject("./a/x", seven.handle, kAny)) << "locally, a has the added object's type: replaced";
    EXPECT_EQ(root.slots[0].get(), seven.node);

    EXPECT_FALSE(root.RemoveObject("q", kAny));
    // With kAny no type stands in the way of the local step, so the folder "./seven/" is enough to
    // empty root's slot, and b plays no part.
    EXPECT_TRUE(root.RemoveObject("./seven/b", kAny)) << "the base class removes the head sub-object";
    EXPECT_TRUE(root.slots[0].empty());
}

}  // namespace
