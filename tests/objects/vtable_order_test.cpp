// The order of Orza::Object's virtual operations, written out a second time
// independently: calling each slot of a real object through this view must
// reach the operation of that name.
#include <gtest/gtest.h>

#include "tests/objects/Fixtures.h"

namespace vexil::test {

using Orza::Handles;
using Type = Object::Type;

// Outside an anonymous namespace, so that the compiler cannot assume that no
// class derives from it and resolve its calls to the pure declarations.
struct ObjectView {
    // The destructor comes first and takes up both a complete and a deleting entry in the table,
    // so it shifts every operation after it by two.
    virtual ~ObjectView() = 0;  // two slots
    // From here on position decides which function is reached, and the signature decides how
    // arguments and result are passed. Both must match Object: an entry added, dropped or moved
    // shifts all the later ones, and a changed type breaks the call even at the right position.
    virtual Type GetType() const = 0;
    virtual String GetLabel() const = 0;
    virtual String GetVersion() const = 0;
    virtual String GetDescription() const = 0;
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual bool Start() = 0;
    virtual bool Stop() = 0;
    virtual bool Pause(bool (*)(void*), void*) = 0;
    virtual bool Enable(bool) = 0;
    virtual bool IsEnabled() const = 0;
    virtual float GetProgress(String&) const = 0;
    virtual bool IsDegenerate() const = 0;
    virtual void Optimize() = 0;
    virtual void CleanUp() = 0;
    virtual Handle MakeCopy() const = 0;
    virtual Handle MakeOptimizedCopy() const = 0;
    virtual unsigned GetSubObjects() const = 0;
    virtual Handle* GetSubObjectReference(unsigned) = 0;
    // Names play no part in the dispatch, so the view can use names of its own, such as this one,
    // to keep similar operations apart.
    virtual const Handle* GetSubObjectReferenceConst(unsigned) const = 0;
    virtual Handle GetSubObject(unsigned) const = 0;
    virtual Handle GetSubObjectByName(const String&, Type) const = 0;
    virtual bool SetSubObject(unsigned, const Handle&) = 0;
    virtual bool SetSubObjectByHandle(Handle&, const Handle&) = 0;
    virtual String GetSubObjectIdentifier(unsigned) const = 0;
    virtual Type GetSubObjectType(unsigned) const = 0;
    virtual Handles GetSubObjectList() const = 0;
    virtual Names GetSubObjectIdentifierList() const = 0;
    virtual bool AddSubObject(const String&, const Handle&, Type) = 0;
    virtual bool RemoveSubObjectByName(const String&, Type) = 0;
    virtual bool RemoveSubObject(unsigned) = 0;
    virtual unsigned RemoveAllSubObjects() = 0;
    virtual unsigned FindSubObject(const String&, Type) const = 0;
    virtual bool AddObject(const String&, const Handle&, Type) = 0;
    virtual bool RemoveObject(const String&, Type) = 0;
    virtual Handle GetObject(const String&, Type) const = 0;
    // Messages come as two runs, first the four local hooks and then the four operations that
    // follow paths. The parameters below repeat this pattern with eight of each.
    virtual Names GetLocalMessageList(ObjectStack*) const = 0;
    virtual bool IsLocalMessage(const String&, ObjectStack*) const = 0;
    virtual bool ParseLocalMessage(const String&, ObjectStack*) = 0;
    virtual String GetLocalMessageDescription(const String&, ObjectStack*) const = 0;
    virtual Names GetMessageList(ObjectStack*) const = 0;
    virtual bool IsMessage(const String&, ObjectStack*) const = 0;
    virtual bool ParseMessage(const String&, ObjectStack*) = 0;
    virtual String GetMessageDescription(const String&, ObjectStack*) const = 0;
    virtual Names GetLocalParameterList(ObjectStack*) const = 0;
    virtual bool IsLocalParameter(const String&, ObjectStack*) const = 0;
    virtual bool GetLocalParameter(const String&, Variable&, ObjectStack*) const = 0;
    virtual bool SetLocalParameter(const String&, const Variable&, ObjectStack*) = 0;
    virtual String GetLocalParameterDescription(const String&, ObjectStack*) const = 0;
    virtual std::uint32_t GetLocalParameterType(const String&, ObjectStack*) const = 0;
    virtual Values GetLocalParameterValues(const String&, ObjectStack*) const = 0;
    virtual bool IsLocalParameterEnabled(const String&, ObjectStack*) const = 0;
    virtual Names GetParameterList(ObjectStack*) const = 0;
    virtual bool IsParameter(const String&, ObjectStack*) const = 0;
    virtual bool GetParameter(const String&, Variable&, ObjectStack*) const = 0;
    virtual bool SetParameter(const String&, const Variable&, ObjectStack*) = 0;
    virtual String GetParameterDescription(const String&, ObjectStack*) const = 0;
    virtual std::uint32_t GetParameterType(const String&, ObjectStack*) const = 0;
    virtual Values GetParameterValues(const String&, ObjectStack*) const = 0;
    virtual bool IsParameterEnabled(const String&, ObjectStack*) const = 0;
    virtual unsigned GetGroups(ObjectStack*) const = 0;
    virtual String GetGroupName(unsigned, ObjectStack*) const = 0;
    virtual unsigned GetGroupItems(unsigned, ObjectStack*) const = 0;
    virtual std::uint32_t GetGroupItemType(unsigned, unsigned, ObjectStack*) const = 0;
    virtual String GetGroupItemIdentifier(unsigned, unsigned, ObjectStack*) const = 0;
    virtual String GetName() const = 0;
    virtual void SetName(const String&) = 0;
    virtual bool CheckName(const String&) const = 0;
    virtual const String& GetActualNameConst() const = 0;
    virtual String& GetActualName() = 0;
};
// A pure virtual destructor still needs a body for any derived class's destructor to call, and the
// body has to stand outside the class because one declaration cannot be both pure and defaulted.
ObjectView::~ObjectView() = default;

}  // namespace vexil::test

namespace {

using namespace vexil::test;

// A node whose every answer names the operation that gave it.
struct Answering : Node {
    using Node::Node;
    String GetLabel() const override { return "label"; }
    String GetVersion() const override { return "version"; }
    String GetDescription() const override { return "description"; }
    // Start answers true while Stop keeps answering false. The two have the same signature and
    // stand side by side, so only differing answers can reveal a swap.
    bool Start() override { return true; }
    bool IsDegenerate() const override { return true; }
    float GetProgress(String&) const override { return 0.5f; }
    // The group operations return 3, 4 and 9, so reaching a neighbouring one gives a wrong number.
    unsigned GetGroups(ObjectStack*) const override { return 3; }
    // The answer depends on the index, which shows that the argument arrives as well as that the
    // right function is called.
    String GetGroupName(unsigned g, ObjectStack*) const override { return g == 1 ? "group" : ""; }
    unsigned GetGroupItems(unsigned, ObjectStack*) const override { return 4; }
    std::uint32_t GetGroupItemType(unsigned, unsigned, ObjectStack*) const override { return 9; }
    String GetGroupItemIdentifier(unsigned, unsigned, ObjectStack*) const override { return "item"; }
};

// A host sees only an address: nothing tells the compiler what lies there.
ObjectView* asView(Object* object) {
    // Going through void* keeps the address as it is, with no adjustment between the two unrelated
    // classes. The view therefore relies on the table pointer lying at the very start of an
    // Object.
    void* address = object;
    // The empty assembly claims to read and rewrite the address. After it the compiler can no
    // longer tell which object this is, so it has to make real calls through the table instead of
    // resolving them from the known type.
    asm volatile("" : "+r"(address));
    return static_cast<ObjectView*>(address);
}

// The object is not an ObjectView by its dynamic type, which the sanitizer's vptr check would
// report on each call, so that check is turned off for this function. real is the same object
// under its true type, used to compare addresses. The steps share state: child must stay in slot 0
// to the end, because the later paths go through it.
__attribute__((no_sanitize("vptr"))) void checkSlots(ObjectView* view, Answering& real) {
    ObjectView& v = *view;
    EXPECT_EQ(v.GetType(), Type(5));
    EXPECT_EQ(str(v.GetLabel()), "label");
    EXPECT_EQ(str(v.GetVersion()), "version");
    EXPECT_EQ(str(v.GetDescription()), "description");
    EXPECT_TRUE(v.Init());
    EXPECT_TRUE(v.Shutdown());
    EXPECT_TRUE(v.Start());
    EXPECT_FALSE(v.Stop());
    EXPECT_FALSE(v.Pause(nullptr, nullptr));
    EXPECT_FALSE(v.Enable(true));
    EXPECT_TRUE(v.IsEnabled());
    String text;
    EXPECT_EQ(v.GetProgress(text), 0.5f);
    EXPECT_TRUE(v.IsDegenerate());
    v.Optimize();
    v.CleanUp();
    EXPECT_TRUE(v.MakeCopy().empty());
    EXPECT_TRUE(v.MakeOptimizedCopy().empty());
    EXPECT_EQ(v.GetSubObjects(), 2u);
    // The two reference operations are asked for different slots and compared by address, so a
    // copy of the handle would not pass.
    EXPECT_EQ(v.GetSubObjectReference(0), &real.slots[0]);
    EXPECT_EQ(v.GetSubObjectReferenceConst(1), &real.slots[1]);
    EXPECT_EQ(str(v.GetSubObject(0u)->GetName()), "child");
    EXPECT_EQ(str(v.GetSubObjectByName("child", Object::TypeAny)->GetName()), "child");
    Made other = make("other");
    EXPECT_TRUE(v.SetSubObject(1u, other.handle));
    // This copy only identifies the object to replace. The slot that holds the same object is
    // given the empty handle, which leaves slot 1 empty, as the identifier list below shows.
    Handle which = real.slots[1];
    EXPECT_TRUE(v.SetSubObjectByHandle(which, Handle()));
    EXPECT_EQ(str(v.GetSubObjectIdentifier(0)), "child");
    EXPECT_EQ(v.GetSubObjectType(0), Object::TypeObject);
    EXPECT_EQ(v.GetSubObjectList().size(), 2u);
    EXPECT_EQ(strs(v.GetSubObjectIdentifierList()), (std::vector<std::string>{"child", ""}));
    // The object goes into the free slot 1 and keeps its own name, which is why the removal that
    // follows asks for "other" and not for "x".
    EXPECT_TRUE(v.AddSubObject("x", other.handle, Object::TypeAny));
    EXPECT_TRUE(v.RemoveSubObjectByName("other", Object::TypeAny));
    // Slot 1 is already empty by now, and removing from it still reports success.
    EXPECT_TRUE(v.RemoveSubObject(1u));
    EXPECT_EQ(v.FindSubObject("child", Object::TypeAny), 0u);
    EXPECT_FALSE(v.AddObject("q", Handle(), Type(3)));
    EXPECT_FALSE(v.RemoveObject("zz", Type(3)));
    EXPECT_EQ(v.GetObject("child", Object::TypeAny).get(), real.slots[0].get());
    EXPECT_EQ(strs(v.GetLocalMessageList(nullptr)), (std::vector<std::string>{"m"}));
    EXPECT_TRUE(v.IsLocalMessage("m", nullptr));
    EXPECT_TRUE(v.ParseLocalMessage("m", nullptr));
    EXPECT_EQ(str(v.GetLocalMessageDescription("m", nullptr)), "message m");
    EXPECT_EQ(strs(v.GetMessageList(nullptr)), (std::vector<std::string>{"m", "./child/cm"}));
    // The local and the path-following operations have the same signatures, so a path into child
    // tells them apart: a local hook knows only the node's own names.
    EXPECT_TRUE(v.IsMessage("./child/cm", nullptr));
    EXPECT_TRUE(v.ParseMessage("m", nullptr));
    EXPECT_EQ(str(v.GetMessageDescription("./child/cm", nullptr)), "message cm");
    EXPECT_EQ(strs(v.GetLocalParameterList(nullptr)), (std::vector<std::string>{"p"}));
    EXPECT_TRUE(v.IsLocalParameter("p", nullptr));
    // One variable serves both reads. It holds 1 after the local one and must hold 7 after the
    // read through the path, so a call that left it alone would be noticed.
    Variable value;
    EXPECT_TRUE(v.GetLocalParameter("p", value, nullptr));
    EXPECT_EQ(FloatKind::value(value), 1.0f);
    EXPECT_TRUE(v.SetLocalParameter("p", FloatKind::make(2.0f), nullptr));
    EXPECT_EQ(str(v.GetLocalParameterDescription("p", nullptr)), "about p");
    EXPECT_EQ(v.GetLocalParameterType("p", nullptr), FloatKind::kTypeCode);
    EXPECT_EQ(v.GetLocalParameterValues("p", nullptr).size(), 2u);
    // p was set up as disabled and child's c was not, so the local and the path-following form
    // give opposite answers.
    EXPECT_FALSE(v.IsLocalParameterEnabled("p", nullptr));
    EXPECT_EQ(strs(v.GetParameterList(nullptr)), (std::vector<std::string>{"p", "./child/c"}));
    EXPECT_TRUE(v.IsParameter("./child/c", nullptr));
    EXPECT_TRUE(v.GetParameter("./child/c", value, nullptr));
    EXPECT_EQ(FloatKind::value(value), 7.0f);
    EXPECT_TRUE(v.SetParameter("./child/c", FloatKind::make(8.0f), nullptr));
    EXPECT_EQ(str(v.GetParameterDescription("./child/c", nullptr)), "about c");
    EXPECT_EQ(v.GetParameterType("./child/c", nullptr), FloatKind::kTypeCode);
    EXPECT_EQ(v.GetParameterValues("./child/c", nullptr).size(), 2u);
    EXPECT_TRUE(v.IsParameterEnabled("./child/c", nullptr));
    EXPECT_EQ(v.GetGroups(nullptr), 3u);
    EXPECT_EQ(str(v.GetGroupName(1, nullptr)), "group");
    EXPECT_EQ(v.GetGroupItems(0, nullptr), 4u);
    EXPECT_EQ(v.GetGroupItemType(0, 0, nullptr), 9u);
    EXPECT_EQ(str(v.GetGroupItemIdentifier(0, 0, nullptr)), "item");
    EXPECT_EQ(str(v.GetName()), "real");
    // The new name must be seen by CheckName and through GetActualName, which ties the last five
    // entries to one stored string.
    v.SetName("renamed");
    EXPECT_TRUE(v.CheckName("renamed"));
    // Compares addresses, not text: both accessors must return a reference to the same string, one
    // taken through the view and the other by a normal call.
    EXPECT_EQ(&v.GetActualNameConst(), &real.GetActualName());
    EXPECT_EQ(str(v.GetActualName()), "renamed");
}

// A function of its own, since the sanitizer check has to be off for this call too. The delete
// goes through the view's deleting entry, which runs the destructor of the real class and frees
// the memory.
__attribute__((no_sanitize("vptr"))) void destroyThroughView(ObjectView* view) { delete view; }

TEST(ObjectInterfaceOrder, EverySlotAnswersInTheTablesOrder) {
    Node::destroyed = 0;
    {
        // The type 5 is the value GetType must return through the view. Two slots leave one free
        // beside child for the steps that set, add and remove.
        Answering real("real", Object::Type(5), 2);
        // The false disables p, which the check of the local enabled hook depends on.
        real.parameters = {{"p", 1.0f, false}};
        real.messages = {"m"};
        real.accepting = {"m"};
        Made child = make("child");
        child.node->parameters = {{"c", 7.0f}};
        child.node->messages = {"cm"};
        real.slots[0] = child.handle;
        checkSlots(asView(&real), real);
    }
    // The destructor slots: deleting through the view destroys the object.
    Node::destroyed = 0;
    // No handle owns this node, so the delete through the view is its only release.
    Object* doomed = new Node("doomed");
    destroyThroughView(asView(doomed));
    // The counter was reset after the first block had destroyed its own nodes, so the one counted
    // here is doomed.
    EXPECT_EQ(Node::destroyed, 1);
}

}  // namespace
