// Parameters and messages across the tree, the stack they record, and the
// object stack answering for the objects on it.
#include <gtest/gtest.h>

#include "tests/objects/Fixtures.h"

namespace {

using namespace vexil::test;

// root (p, "./odd", "x/y") with slots: a (x, q disabled) -> b (y), ab (x),
// a second "a" (z), an empty slot. Every object has p's value distinct.
struct Tree : ::testing::Test {
    // SetUp fills only the first three slots, so a walk over root's slots also meets an empty
    // handle.
    Node root{"root", Object::TypeObject, 4};
    // The name ab begins with a, so "./ab/x" shows that a folder is matched as a whole and not by
    // prefix. twin has exactly a's name, which shows which of two equal names gets the request.
    Made a = make("a", Object::TypeObject, 1), b = make("b"), ab = make("ab"), twin = make("a");
    ObjectStack stack;
    Node caller{"caller"};

    void SetUp() override {
        root.parameters = {{"p", 1.0f}, {"./odd", 2.0f}, {"x/y", 3.0f}};
        // The third member is the enabled flag, so q is the one disabled parameter in this tree.
        // It still belongs in the full list.
        a.node->parameters = {{"x", 10.0f}, {"q", 11.0f, false}, {"", 12.0f}};
        b.node->parameters = {{"y", 20.0f}, {"p", 21.0f}};
        ab.node->parameters = {{"x", 30.0f}};
        twin.node->parameters = {{"z", 40.0f}};
        root.slots[0] = a.handle;
        a.node->slots[0] = b.handle;
        root.slots[1] = ab.handle;
        root.slots[2] = twin.handle;
        stack.objects.append(&caller);  // the caller's own entry, which must stay
    }
};

// Returns the value, or -1 when the lookup fails. No parameter in these tests is set to -1, so
// that result cannot be taken for a real answer. A caller that needs the success flag itself
// passes found.
float read(const Object& o, const char* name, ObjectStack* stack, bool* found = nullptr) {
    Variable v = FloatKind::make(-1.0f);
    const bool ok = o.GetParameter(name, v, stack);
    if (found) *found = ok;
    return ok ? FloatKind::value(v) : -1.0f;
}

TEST_F(Tree, DescentFindsTheFirstMatchingFolder) {
    const struct {
        const char* name;
        bool found;
        float value;
        // The description hook builds its text from the name it was given, so this column shows
        // how much of the path was stripped on the way. For "./a/b/y" b receives only "y", while
        // root answers "./odd" itself and sees the name uncut.
        const char* answeredAs;  // the name the answering object's hook receives
    } cases[] = {
        {"p", true, 1.0f, "p"},           {"./odd", true, 2.0f, "./odd"}, {"x/y", true, 3.0f, "x/y"},  // local first
        {"./a/x", true, 10.0f, "x"},      {"./a/b/y", true, 20.0f, "y"},  {"./a/b/p", true, 21.0f, "p"},
        {"./ab/x", true, 30.0f, "x"},     {"./a/z", false, -1.0f, ""},    // only the first "a" is tried
        {"./a/", true, 12.0f, ""},        // an empty name reaches a, which lists one
        {"./b/y", false, -1.0f, ""},      {"./", false, -1.0f, ""},       {"./x", false, -1.0f, ""},
        {".//x", false, -1.0f, ""},       {"y", false, -1.0f, ""},        {"./q/p", false, -1.0f, ""},
    };
    // Five queries per name must agree on whether it exists. On a miss they give -1 (from read),
    // false, type 0, no values and an empty description.
    for (const auto& c : cases) {
        bool found = false;
        EXPECT_EQ(read(root, c.name, &stack, &found), c.value) << c.name;
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_EQ(root.IsParameter(c.name, &stack), c.found) << c.name;
        EXPECT_EQ(root.GetParameterType(c.name, &stack), c.found ? FloatKind::kTypeCode : 0u) << c.name;
        EXPECT_EQ(root.GetParameterValues(c.name, &stack).size(), c.found ? 2u : 0u) << c.name;
        EXPECT_EQ(str(root.GetParameterDescription(c.name, &stack)), c.found ? "about " + std::string(c.answeredAs) : "")
            << c.name;
        // Checked once after all five queries of a case. An entry left behind, or one popped too
        // many, would show here and would also falsify the cases after it.
        EXPECT_EQ(entries(&stack), (std::vector<const Object*>{&caller})) << "stack restored after " << c.name;
    }
}

// Each node records the stack its hook was handed, and back() is the most recent record. An object
// pushes itself only when it passes the request down, so the depth grows by one per level: one
// entry at root, two at a, three at b.
TEST_F(Tree, HooksSeeTheirEnclosingObjectsWithTheParentOnTop) {
    read(root, "./a/b/y", &stack);
    EXPECT_EQ(root.parameterStacks.back(), (std::vector<const Object*>{&caller})) << "the local step runs before the push";
    EXPECT_EQ(a.node->parameterStacks.back(), (std::vector<const Object*>{&caller, &root}));
    EXPECT_EQ(b.node->parameterStacks.back(), (std::vector<const Object*>{&caller, &root, a.node}));
    // This second read adds a new record at b. The one before held three entries, so an empty
    // back() can only come from this call.
    read(root, "./a/b/y", nullptr);
    EXPECT_TRUE(b.node->parameterStacks.back().empty()) << "a null stack records nothing";
}

TEST_F(Tree, SetWritesTheFirstObjectThatAcceptsOnly) {
    // Both root and b have a parameter p. The path picks b's, which goes from 21 to 5, and root's
    // keeps its 1.
    EXPECT_TRUE(root.SetParameter("./a/b/p", FloatKind::make(5.0f), &stack));
    EXPECT_EQ(read(root, "./a/b/p", nullptr), 5.0f);
    EXPECT_EQ(read(root, "p", nullptr), 1.0f);
    // The first a has no z and refuses. twin does have one, but the write is not offered to it, so
    // its 40 must survive.
    EXPECT_FALSE(root.SetParameter("./a/z", FloatKind::make(5.0f), &stack));
    EXPECT_EQ(read(*twin.node, "z", nullptr), 40.0f);
    EXPECT_EQ(entries(&stack), (std::vector<const Object*>{&caller}));
}

// When b throws, root and a have both been pushed above caller. Both entries must come off while
// the exception unwinds, or the caller would go on with a stack naming objects that are no longer
// being visited.
TEST_F(Tree, AThrowingHookLeavesTheStackAsItCame) {
    b.node->throwing = true;
    EXPECT_THROW(read(root, "./a/b/y", &stack), std::runtime_error);
    EXPECT_EQ(entries(&stack), (std::vector<const Object*>{&caller}));
}

// Only two things give false here: a reached object that has the parameter disabled ("./a/q"), and
// a folder that no sub-object answers to ("./zz/q"). An unknown plain name counts as enabled, both
// at root ("q") and after a descent ("./a/nothing"). "./q" and ".//q" name no folder to descend
// into, so they are enabled too.
TEST_F(Tree, EnabledDependsOnTheFormOfTheName) {
    const struct {
        const char* name;
        bool enabled;
    } cases[] = {{"p", true},       {"q", true},          {"./a/q", false}, {"./a/x", true},
                 {"./", true},      {"./q", true},        {".//q", true},   {"./zz/q", false},
                 {"./a/b/y", true}, {"./a/nothing", true}};
    for (const auto& c : cases) {
        EXPECT_EQ(root.IsParameterEnabled(c.name, &stack), c.enabled) << c.name;
        EXPECT_EQ(entries(&stack), (std::vector<const Object*>{&caller}));
    }
    // The same rule without any sub-objects: a plain name is enabled, a path whose folder cannot
    // be found is not.
    EXPECT_TRUE(Object().IsParameterEnabled("p", nullptr));
    EXPECT_FALSE(Object().IsParameterEnabled("./a/p", nullptr));
}

// The list goes further than the lookup: "./a/z" comes from twin and is listed, although reading
// that path fails because the first a is the one asked. A listed name is therefore no promise that
// it can be read when siblings share a name.
TEST_F(Tree, TheFullListNamesEveryParameterAsAPath) {
    EXPECT_EQ(strs(root.GetParameterList(&stack)),
              (std::vector<std::string>{"p", "./odd", "x/y", "./a/x", "./a/q", "./a/", "./a/b/y", "./a/b/p", "./ab/x",
                                        "./a/z"}));
    EXPECT_EQ(entries(&stack), (std::vector<const Object*>{&caller}));
}

TEST(TreeList, OwnNamesFirstThenDepthFirst) {
    Node root("root", Object::TypeObject, 1);
    Made a = make("a", Object::TypeObject, 1), b = make("b");
    root.parameters = {{"size", 1.0f}};
    a.node->parameters = {{"x", 1.0f}};
    b.node->parameters = {{"y", 1.0f}, {"y", 2.0f}};
    root.slots[0] = a.handle;
    a.node->slots[0] = b.handle;
    // Names are not made unique, so b's two y entries both appear. A name from two levels down
    // carries one leading "./" for the whole path, not one per level.
    EXPECT_EQ(strs(root.GetParameterList(nullptr)), (std::vector<std::string>{"size", "./a/x", "./a/b/y", "./a/b/y"}));
}

TEST(TreeList, UnnamedSubObjectsTakePartInNeitherDescentNorLists) {
    Node root("root", Object::TypeObject, 2);
    Made unnamed = make(""), named = make("n");
    unnamed.node->parameters = {{"x", 1.0f}};
    named.node->parameters = {{"x", 2.0f}};
    // The unnamed object sits in front of n on purpose of the check: a walk that let its empty
    // name match would stop at slot 0 and not reach n's 2.
    root.slots[0] = unnamed.handle;
    root.slots[1] = named.handle;
    EXPECT_EQ(read(root, "./n/x", nullptr), 2.0f) << "not caught by the unnamed object's empty folder";
    EXPECT_FALSE(root.IsParameter("./x/y", nullptr));
    EXPECT_EQ(strs(root.GetParameterList(nullptr)), (std::vector<std::string>{"./n/x"}));
    // Here 0 is the index of the unnamed object's slot. FindSubObject accepts an empty name as a
    // match where the parameter walk passes it over, so the two searches cannot share one matching
    // rule.
    EXPECT_EQ(root.FindSubObject("./n/x", Object::TypeAny), 0u) << "while selection by name keeps its rule";
}

TEST(TreeBase, APlainObjectFindsNothing) {
    Object o;
    // The value starts at 3 so that a failed lookup which still wrote to its output would be
    // noticed.
    Variable v = FloatKind::make(3.0f);
    EXPECT_FALSE(o.GetParameter("p", v, nullptr));
    EXPECT_EQ(FloatKind::value(v), 3.0f) << "the value is left untouched";
    EXPECT_FALSE(o.IsParameter("./a/p", nullptr));
    EXPECT_EQ(o.GetParameterType("p", nullptr), 0u);
    EXPECT_EQ(o.GetParameterList(nullptr).size(), 0u);
    EXPECT_FALSE(o.IsMessage("m", nullptr));
    EXPECT_FALSE(o.ParseMessage("./a/m", nullptr));
    EXPECT_EQ(str(o.GetMessageDescription("m", nullptr)), "");
    EXPECT_EQ(o.GetMessageList(nullptr).size(), 0u);
}

// Messages: root (hello) -> a (ping, listed but not taken; pong taken), a second "a" (ping taken).
struct Messages : ::testing::Test {
    Node root{"root", Object::TypeObject, 2};
    Made a = make("a"), twin = make("a");
    ObjectStack stack;
    Node caller{"caller"};
    void SetUp() override {
        root.messages = {"hello"};
        // What a node lists and what it accepts are set separately. IsMessage goes by the first,
        // ParseMessage by the second.
        root.accepting = {"hello"};
        a.node->messages = {"ping", "pong"};
        a.node->accepting = {"pong"};
        twin.node->messages = {"ping"};
        twin.node->accepting = {"ping"};
        root.slots[0] = a.handle;
        root.slots[1] = twin.handle;
        stack.objects.append(&caller);
    }
};

// A refusal ends the search. "./a/ping" is listed by the first a, so IsMessage finds it, yet
// parsing it fails there, and twin, which would accept it, stays untouched.
TEST_F(Messages, ParsedByTheFirstObjectAlongThePathOnly) {
    EXPECT_TRUE(root.ParseMessage("hello", &stack));
    EXPECT_TRUE(root.ParseMessage("./a/pong", &stack));
    EXPECT_EQ(a.node->parsed, (std::vector<std::string>{"pong"}));
    EXPECT_FALSE(root.ParseMessage("./a/ping", &stack)) << "the first a refuses; the twin is never asked";
    EXPECT_TRUE(twin.node->parsed.empty());
    EXPECT_FALSE(root.ParseMessage("ping", &stack)) << "a plain name is not passed down";
    EXPECT_EQ(entries(&stack), (std::vector<const Object*>{&caller}));
}

TEST_F(Messages, ListsDescriptionsAndTheStackTheLocalListSees) {
    EXPECT_TRUE(root.IsMessage("./a/ping", &stack));
    EXPECT_TRUE(a.node->messageListSawNull) << "IsMessage asks the local list with a null stack";
    // Clearing the records makes sure that the next back() comes from the description call and not
    // from the IsMessage call above.
    a.node->messageListStacks.clear();
    EXPECT_EQ(str(root.GetMessageDescription("./a/ping", &stack)), "message ping");
    EXPECT_EQ(a.node->messageListStacks.back(), (std::vector<const Object*>{&caller, &root}));
    // The counter starts from zero so that the unknown name alone is measured: the empty answer
    // must come from the failed check, not from the description hook.
    root.descriptionCalls = 0;
    EXPECT_EQ(str(root.GetMessageDescription("nope", &stack)), "");
    EXPECT_EQ(root.descriptionCalls, 0) << "no description without IsLocalMessage";
    // "./a/ping" appears twice, once from a and once from twin, since equal paths are kept.
    EXPECT_EQ(strs(root.GetMessageList(&stack)), (std::vector<std::string>{"hello", "./a/ping", "./a/pong", "./a/ping"}));
    EXPECT_EQ(a.node->messageListStacks.back(), (std::vector<const Object*>{&caller, &root}));
    EXPECT_EQ(entries(&stack), (std::vector<const Object*>{&caller}));
}

TEST(ObjectStack, AnswersFromTheTopDown) {
    Node bottom("A"), top("B");
    bottom.parameters = {{"p", 1.0f}, {"only", 5.0f}};
    top.parameters = {{"p", 2.0f}};
    bottom.accepting = {"m"};
    ObjectStack stack;
    EXPECT_EQ(stack.GetType(), Object::TypeObjectStack);
    // Pins the numeric value as well as the name, so renumbering the enumeration fails here.
    EXPECT_EQ(static_cast<std::uint32_t>(stack.GetType()), 1u);
    EXPECT_FALSE(stack.GetParameter("p", *std::make_unique<Variable>(), nullptr)) << "empty";
    stack.objects.append(&bottom);
    // The object appended last is the top and is asked first.
    stack.objects.append(&top);

    EXPECT_EQ(read(stack, "p", nullptr), 2.0f);
    EXPECT_EQ(read(stack, "only", nullptr), 5.0f) << "A is asked when B refuses";
    // The write stops at the first object that accepts: top's p becomes 9 and bottom's stays 1.
    EXPECT_TRUE(stack.SetParameter("p", FloatKind::make(9.0f), nullptr));
    EXPECT_EQ(read(top, "p", nullptr), 9.0f);
    EXPECT_EQ(read(bottom, "p", nullptr), 1.0f);
    // The answer is false although GetParameter finds p through the same stack. To learn whether
    // an object on the stack has a parameter, read it.
    EXPECT_FALSE(stack.IsParameter("p", nullptr)) << "not replaced: the stack has no parameters of its own";
    // top accepts no messages, so this one is passed on to bottom.
    EXPECT_TRUE(stack.ParseMessage("m", nullptr));
    EXPECT_EQ(strs(stack.GetParameterList(nullptr)), (std::vector<std::string>{"p", "p", "only"}));
    // An object that is on the stack twice is asked twice, so its p is listed once for each entry.
    stack.objects.append(&top);
    EXPECT_EQ(strs(stack.GetParameterList(nullptr)), (std::vector<std::string>{"p", "p", "p", "only"}));
    top.parameterStacks.clear();
    read(stack, "p", nullptr);
    EXPECT_TRUE(top.parameterStacks.back().empty()) << "each object is asked with a null stack";
}

TEST(ObjectStack, AHookCanAskTheEnclosingObjectsThroughIt) {
    struct Inheriting : Node {
        using Node::Node;
        // The node's own parameters come first. Only then is "inherited" looked up as "size" among
        // the enclosing objects, and the stack is tested beforehand because callers may pass null.
        bool GetLocalParameter(const String& name, Variable& value, ObjectStack* stack) const override {
            if (Node::GetLocalParameter(name, value, stack)) return true;
            return stack && name.equals("inherited", true, false, x::npos, 0) &&
                   stack->GetParameter("size", value, nullptr);
        }
    };
    Node root("root", Object::TypeObject, 1);
    root.parameters = {{"size", 4.0f}};
    auto* child = new Inheriting("c");
    // The handle in the slot takes the object over; the test does not delete it.
    root.slots[0] = Handle(child);
    ObjectStack stack;
    // root has no local match, pushes itself and hands "inherited" to the child. The child asks
    // the stack for "size", root is the object on it, and its 4 comes back.
    EXPECT_EQ(read(root, "./c/inherited", &stack), 4.0f);
    EXPECT_TRUE(stack.objects.empty());
}

TEST(Lifetimes, EveryHandleTheTreeTakesIsReleased) {
    // The counter is shared by all nodes of the test program, so it has to be reset before
    // counting.
    Node::destroyed = 0;
    {
        Node root("root", Object::TypeObject, 2);
        Made a = make("a", Object::TypeObject, 1), b = make("b");
        root.slots[0] = a.handle;
        a.node->slots[0] = b.handle;
        b.node->parameters = {{"p", 1.0f}};
        ObjectStack stack;
        // These calls descend or collect in different ways, and their results are dropped at once.
        // A reference kept by one of them would show in the counts below.
        read(root, "./a/b/p", &stack);
        root.GetParameterList(&stack);
        root.GetMessageList(&stack);
        root.GetObject("./a/b", Object::TypeAny);
        root.IsParameter("./zz/y", &stack);  // through the empty slot's default object
        EXPECT_EQ(a.handle.shared()->references, 10u) << "the slot and the local handle";
        EXPECT_EQ(b.handle.shared()->references, 10u);
        EXPECT_TRUE(root.slots[1].empty());
        // With the local handles gone, the slots alone keep a and b alive, so nothing may be
        // destroyed yet.
        a.handle = Handle();
        b.handle = Handle();
        EXPECT_EQ(Node::destroyed, 0);
        // Releasing a destroys it, and its own slot then releases b. From here on a.node and
        // b.node point to destroyed objects and must not be used.
        root.RemoveSubObject(0u);
        EXPECT_EQ(Node::destroyed, 2) << "a, and with it b";
    }
    // The third is root itself, destroyed at the end of the block.
    EXPECT_EQ(Node::destroyed, 3);
}

}  // namespace
