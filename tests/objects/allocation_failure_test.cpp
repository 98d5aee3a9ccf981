// Every operation of the object model that allocates, with its 1st, 2nd, ...
// allocation failing in turn on a fresh tree: only std::bad_alloc escapes,
// nothing leaks, and the tree (names, parameter values, slots and their
// counts of references), the caller's stack and the caller's out-argument
// are as they were.
#include <gtest/gtest.h>

#include "tests/objects/LeanTree.h"
#include "tests/support/CountingAllocator.h"

namespace {

using namespace vexil::test;

// A write also says what it wrote, read once it has succeeded. (A write may
// release objects of the tree, so the tree is not read again after it.)
struct Operation {
    const char* name;
    int allocations;
    void (*act)(TreeWorld&);
    const char* answer;  // describeAnswer
    bool writes = false;
    std::string (*written)(const TreeWorld&) = nullptr;
    const char* wrote = "";
};

const Object::Type kAny = Object::TypeAny;
const Object::Type kPlain = Object::TypeObject;

const Operation kOperations[] = {
    // Naming.
    {"GetName", 1, [](TreeWorld& w) { w.text.emplace(w.root.GetName()); }, "\"root\""},
    {"CheckName", 2, [](TreeWorld& w) { w.number.emplace(w.root.CheckName("root")); }, "1"},
    {"SetName", 2, [](TreeWorld& w) { w.root.SetName("renamed"); }, "", true,
     [](const TreeWorld& w) { return text(w.root.GetActualName()); }, "\"renamed\""},
    {"MakeFolder of a name", 3, [](TreeWorld& w) { w.text.emplace(Orza::MakeFolder("a")); }, "\"./a/\""},
    {"MakeFolder of a path", 2, [](TreeWorld& w) { w.text.emplace(Orza::MakeFolder("./a")); }, "\"./a/\""},

    // Slots: an empty slot answers through a default object made for the call.
    {"GetSubObjectIdentifier", 1, [](TreeWorld& w) { w.text.emplace(w.root.GetSubObjectIdentifier(0)); }, "\"a\""},
    {"GetSubObjectIdentifier of an empty slot", 2,
     [](TreeWorld& w) { w.text.emplace(w.root.GetSubObjectIdentifier(1)); }, "\"\""},
    {"GetSubObjectType of an empty slot", 2,
     [](TreeWorld& w) { w.number.emplace(w.root.GetSubObjectType(1)); }, "0"},
    {"GetSubObjectList", 1, [](TreeWorld& w) { w.handles.emplace(w.root.GetSubObjectList()); },
     "handles \"a\" empty \"c\""},
    {"GetSubObjectIdentifierList", 7, [](TreeWorld& w) { w.names.emplace(w.root.GetSubObjectIdentifierList()); },
     "[\"a\", \"\", \"c\"]"},
    {"GetSubObject by name", 13, [](TreeWorld& w) { w.handle.emplace(w.root.GetSubObject("c", kOtherType)); },
     "\"c\""},
    {"SetSubObject into an empty slot", 2, [](TreeWorld& w) { w.number.emplace(w.root.SetSubObject(1, w.spare)); },
     "1", true, [](const TreeWorld& w) { return describeHandle(w.root.slots[1], false); }, "\"spare\""},
    // Reading the type through the caller's empty handle gives it a default object.
    {"SetSubObject by an empty handle", 2,
     [](TreeWorld& w) { w.number.emplace(w.root.SetSubObject(w.which, w.spare)); }, "0", true,
     [](const TreeWorld& w) { return describeHandle(w.which, false); }, "\"\""},
    // The object's own type is the filter, and the empty slot's folder selects every name.
    {"AddSubObject", 10, [](TreeWorld& w) { w.number.emplace(w.root.AddSubObject("c", w.spare, kAny)); }, "1", true,
     [](const TreeWorld& w) { return describeHandle(w.root.slots[1], false); }, "\"spare\""},
    {"RemoveSubObject by name", 13, [](TreeWorld& w) { w.number.emplace(w.root.RemoveSubObject("c", kOtherType)); },
     "1", true, [](const TreeWorld& w) { return describeHandle(w.root.slots[2], false); }, "empty"},

    // Paths.
    {"FindSubObject", 5, [](TreeWorld& w) { w.number.emplace(w.root.FindSubObject("./a/b", kPlain)); }, "0"},
    {"FindSubObject past an empty slot", 13, [](TreeWorld& w) { w.number.emplace(w.root.FindSubObject("c", kOtherType)); },
     "2"},
    {"GetObject", 18, [](TreeWorld& w) { w.handle.emplace(w.root.GetObject("./a/b", kAny)); }, "\"b\""},
    {"GetObject through an empty slot", 14,
     [](TreeWorld& w) { w.handle.emplace(w.root.GetObject("./zz/q", kAny)); }, "empty"},
    // The local step receives the whole path, and a's folder begins it.
    {"AddObject", 5, [](TreeWorld& w) { w.number.emplace(w.root.AddObject("./a/b", w.spare, kPlain)); }, "1", true,
     [](const TreeWorld& w) { return describeHandle(w.root.slots[0], false); }, "\"spare\""},
    {"RemoveObject", 5, [](TreeWorld& w) { w.number.emplace(w.root.RemoveObject("./a/b", kAny)); }, "1", true,
     [](const TreeWorld& w) { return describeHandle(w.root.slots[0], false); }, "empty"},

    // Parameters along a path, with the caller's stack.
    {"GetParameterList", 58, [](TreeWorld& w) { w.names.emplace(w.root.GetParameterList(&w.stack)); },
     "[\"p\", \"./a/x\", \"./a/q\", \"./a/b/y\", \"./c/z\"]"},
    {"IsParameter", 25, [](TreeWorld& w) { w.number.emplace(w.root.IsParameter("./a/b/y", &w.stack)); }, "1"},
    {"IsParameter through an empty slot", 13,
     [](TreeWorld& w) { w.number.emplace(w.root.IsParameter("./zz/y", &w.stack)); }, "0"},
    {"GetParameter", 12, [](TreeWorld& w) { w.number.emplace(w.root.GetParameter("./a/b/y", w.out, &w.stack)); },
     "1", true, [](const TreeWorld& w) { return bits(w.out.payload); }, "41a00000"},
    {"SetParameter", 7, [](TreeWorld& w) { w.number.emplace(w.root.SetParameter("./a/x", w.five, &w.stack)); },
     "1", true, [](const TreeWorld& w) { return parameterBits(*w.a); }, "x=40a00000 q=41300000"},
    {"GetParameterDescription", 26,
     [](TreeWorld& w) { w.text.emplace(w.root.GetParameterDescription("./a/b/y", &w.stack)); }, "\"about y\""},
    {"GetParameterType", 7, [](TreeWorld& w) { w.number.emplace(w.root.GetParameterType("./a/x", &w.stack)); },
     "3"},
    {"GetParameterValues", 13,
     [](TreeWorld& w) { w.values.emplace(w.root.GetParameterValues("./a/b/y", &w.stack)); },
     "values 41a00000 c1a00000"},
    {"IsParameterEnabled", 7, [](TreeWorld& w) { w.number.emplace(w.root.IsParameterEnabled("./a/x", &w.stack)); },
     "1"},

    // Messages.
    {"GetMessageList", 39, [](TreeWorld& w) { w.names.emplace(w.root.GetMessageList(&w.stack)); },
     "[\"hello\", \"./a/ping\", \"./a/b/pong\"]"},
    {"IsMessage", 13, [](TreeWorld& w) { w.number.emplace(w.root.IsMessage("./a/ping", &w.stack)); }, "1"},
    {"ParseMessage", 12, [](TreeWorld& w) { w.number.emplace(w.root.ParseMessage("./a/b/pong", &w.stack)); }, "1",
     true, [](const TreeWorld& w) { return std::to_string(w.b->parsed); }, "1"},
    {"GetMessageDescription", 14,
     [](TreeWorld& w) { w.text.emplace(w.root.GetMessageDescription("./a/ping", &w.stack)); }, "\"message ping\""},

    // The object stack answering for its entries, from the top down.
    {"ObjectStack GetParameterList", 92,
     [](TreeWorld& w) { w.names.emplace(w.answering.GetParameterList(nullptr)); },
     "[\"x\", \"q\", \"./b/y\", \"p\", \"./a/x\", \"./a/q\", \"./a/b/y\", \"./c/z\"]"},
    {"ObjectStack GetMessageList", 63, [](TreeWorld& w) { w.names.emplace(w.answering.GetMessageList(nullptr)); },
     "[\"ping\", \"./b/pong\", \"hello\", \"./a/ping\", \"./a/b/pong\"]"},
    {"ObjectStack GetParameter", 6,
     [](TreeWorld& w) { w.number.emplace(w.answering.GetParameter("./b/y", w.out, nullptr)); }, "1", true,
     [](const TreeWorld& w) { return bits(w.out.payload); }, "41a00000"},
    {"ObjectStack SetParameter", 6,
     [](TreeWorld& w) { w.number.emplace(w.answering.SetParameter("./b/y", w.five, nullptr)); }, "1", true,
     [](const TreeWorld& w) { return parameterBits(*w.b); }, "y=40a00000"},
    {"ObjectStack ParseMessage", 6,
     [](TreeWorld& w) { w.number.emplace(w.answering.ParseMessage("./b/pong", nullptr)); }, "1", true,
     [](const TreeWorld& w) { return std::to_string(w.b->parsed); }, "1"},
};

TEST(ObjectModelAllocationFailure, EveryOperationLeavesTheTreeTheStackAndTheOutArgumentAsTheyWere) {
    for (const Operation& op : kOperations) {
        SCOPED_TRACE(op.name);
        auto outcome = failEachAllocationInTurnOnFresh([] { return std::make_unique<TreeWorld>(); }, op.act,
                                                       [](const TreeWorld& w) { return snapshot(w); });
        EXPECT_EQ(outcome.allocations, op.allocations);
        if (!outcome.world) continue;
        TreeWorld& w = *outcome.world;
        EXPECT_EQ(describeAnswer(w), op.answer);
        if (op.writes) {
            EXPECT_EQ(op.written(w), op.wrote);
        } else {
            dropAnswers(w);
            EXPECT_EQ(snapshot(w), outcome.before) << "a reading operation changed what it read";
        }
    }
}

}  // namespace
