// A small tree of the object model for allocation tests: its nodes' hooks
// allocate only what they hand back, in the model's own containers, and record
// nothing, so every allocation an operation makes is the tree's or an answer's.
// A snapshot reads every node, slot, stack and out-argument the operations can
// reach, bit for bit.
#ifndef VEXIL_TESTS_OBJECTS_LEAN_TREE_H
#define VEXIL_TESTS_OBJECTS_LEAN_TREE_H

#include <bit>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "objects/ObjectStack.h"
#include "tests/support/FloatKind.h"

namespace vexil::test {

using Orza::Handle;
using Orza::Handles;
using Orza::Names;
using Orza::Object;
using Orza::ObjectStack;
using Orza::String;
using Orza::Values;
using Orza::Variable;

struct LeanNode : Object {
    struct Parameter {
        const char* name;
        float value;
    };

    Type type;
    Parameter parameters[2] = {};  // a row without a name is unused
    const char* messages[2] = {};  // listed and taken
    int parsed = 0;                // messages taken so far
    unsigned slotCount;
    Handle slots[3];

    explicit LeanNode(const char* name, Type t = TypeObject, unsigned slotsInUse = 0)
        : type(t), slotCount(slotsInUse > 3 ? 3 : slotsInUse) {
        SetName(name);
    }

    Type GetType() const override { return type; }
    unsigned GetSubObjects() const override { return slotCount; }
    Handle* GetSubObjectReference(unsigned i) override { return i < slotCount ? &slots[i] : nullptr; }

    const Parameter* find(const String& name) const {
        for (const Parameter& p : parameters)
            if (p.name && name.equals(p.name, true, false, x::npos, 0)) return &p;
        return nullptr;
    }
    Names GetLocalParameterList(ObjectStack*) const override {
        Names names;
        for (const Parameter& p : parameters)
            if (p.name) names.append(String(p.name));
        return names;
    }
    bool GetLocalParameter(const String& name, Variable& value, ObjectStack*) const override {
        const Parameter* p = find(name);
        if (p) value = FloatKind::make(p->value);
        return p != nullptr;
    }
    bool SetLocalParameter(const String& name, const Variable& value, ObjectStack*) override {
        auto* p = const_cast<Parameter*>(find(name));
        if (p) p->value = FloatKind::value(value);
        return p != nullptr;
    }
    String GetLocalParameterDescription(const String& name, ObjectStack*) const override { return "about " + name; }
    Values GetLocalParameterValues(const String& name, ObjectStack*) const override {
        const Parameter* p = find(name);
        if (!p) return Values();
        Values choices(2);
        choices[0] = FloatKind::make(p->value);
        choices[1] = FloatKind::make(-p->value);
        return choices;
    }

    Names GetLocalMessageList(ObjectStack*) const override {
        Names names;
        for (const char* m : messages)
            if (m) names.append(String(m));
        return names;
    }
    bool ParseLocalMessage(const String& name, ObjectStack*) override {
        for (const char* m : messages)
            if (m && name.equals(m, true, false, x::npos, 0)) {
                ++parsed;
                return true;
            }
        return false;
    }
    String GetLocalMessageDescription(const String& name, ObjectStack*) const override { return "message " + name; }
};

inline constexpr Object::Type kOtherType = static_cast<Object::Type>(7);

// root (p; hello) with slots: a (x, q; ping) -> b (y; pong), an empty slot,
// c of another type (z). The caller's stack holds the caller's own entry and
// no room to spare, so that every descent's entry allocates; a second stack
// answers for root and a. Each operation's answer goes into the optional of
// its kind (filled by construction, which allocates nothing).
struct TreeWorld {
    LeanNode root{"root", Object::TypeObject, 3};
    LeanNode* a = new LeanNode("a", Object::TypeObject, 1);
    LeanNode* b = new LeanNode("b");
    LeanNode* c = new LeanNode("c", kOtherType);
    Handle spare{new LeanNode("spare")};  // what the writes put into slots
    LeanNode caller{"caller"};
    ObjectStack stack;
    ObjectStack answering;
    Variable out = FloatKind::make(-1.5f);  // the caller's variable a read writes to
    Handle which;                           // the caller's empty handle that selects a slot
    const Variable five = FloatKind::make(5.0f);

    std::optional<String> text;
    std::optional<Names> names;
    std::optional<Values> values;
    std::optional<Handle> handle;
    std::optional<Handles> handles;
    std::optional<unsigned> number;

    TreeWorld() {
        root.parameters[0] = {"p", 1.0f};
        root.messages[0] = "hello";
        a->parameters[0] = {"x", 10.0f};
        a->parameters[1] = {"q", 11.0f};
        a->messages[0] = "ping";
        b->parameters[0] = {"y", 20.0f};
        b->messages[0] = "pong";
        c->parameters[0] = {"z", 30.0f};
        root.slots[0] = Handle(a);
        a->slots[0] = Handle(b);
        root.slots[2] = Handle(c);
        stack.objects.append(&caller);
        answering.objects.append(&root);
        answering.objects.append(a);
    }
    TreeWorld(const TreeWorld&) = delete;
    TreeWorld& operator=(const TreeWorld&) = delete;
};

inline std::string text(const String& s) { return '"' + std::string(s.text(), s.length()) + '"'; }

inline std::string bits(std::uint32_t word) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(word));
    return digits;
}

inline std::string address(const void* p) {
    char digits[32];
    std::snprintf(digits, sizeof digits, "%p", p);
    return digits;
}

inline std::string describeNames(const Names& names) {
    std::string line = "[";
    for (const String& s : names) line += (line.size() > 1 ? ", " : "") + text(s);
    return line + "]";
}

inline std::string describeVariable(const Variable& v) {
    return "code " + std::to_string(v.typeCode()) + " table " + address(v.type) + " payload " + bits(v.payload);
}

// The object's name; with its node, also the node and its count of references.
inline std::string describeHandle(const Handle& h, bool withNode) {
    if (h.empty()) return "empty";
    const std::string name = text(h.get()->GetName());
    if (!withNode) return name;
    return name + " node " + address(h.shared()) + " references " + std::to_string(h.shared()->references);
}

// Each parameter as name=bits.
inline std::string parameterBits(const LeanNode& n) {
    std::string line;
    for (const LeanNode::Parameter& p : n.parameters)
        if (p.name) line += (line.empty() ? "" : " ") + std::string(p.name) + "=" + bits(std::bit_cast<std::uint32_t>(p.value));
    return line;
}

inline std::string describeNode(const LeanNode& n) {
    std::string line = text(n.GetActualName()) + " stored at " + address(n.GetActualName().data()) + " " +
                       parameterBits(n);
    line += " parsed " + std::to_string(n.parsed) + " slots";
    for (unsigned i = 0; i < n.slotCount; ++i) line += " [" + describeHandle(n.slots[i], true) + "]";
    return line;
}

inline std::string describeStack(const ObjectStack& s) {
    std::string line = std::to_string(s.objects.size()) + " entries:";
    for (const Object* o : s.objects) line += " " + text(o->GetActualName()) + " at " + address(o);
    return line;
}

inline std::vector<std::string> snapshot(const TreeWorld& w) {
    return {"root " + describeNode(w.root),
            "a " + describeNode(*w.a),
            "b " + describeNode(*w.b),
            "c " + describeNode(*w.c),
            "spare " + describeHandle(w.spare, true) + " " + describeNode(static_cast<const LeanNode&>(*w.spare.get())),
            "caller's stack " + describeStack(w.stack),
            "answering stack " + describeStack(w.answering),
            "out " + describeVariable(w.out),
            "which " + describeHandle(w.which, true),
            "five " + describeVariable(w.five)};
}

// Whatever answer the operation left in the world.
inline std::string describeAnswer(const TreeWorld& w) {
    std::string line;
    if (w.text) line += text(*w.text);
    if (w.names) line += describeNames(*w.names);
    if (w.values) {
        line += "values";
        for (const Variable& v : *w.values) line += " " + bits(v.payload);
    }
    if (w.handle) line += describeHandle(*w.handle, false);
    if (w.handles) {
        line += "handles";
        for (const Handle& h : *w.handles) line += " " + describeHandle(h, false);
    }
    if (w.number) line += std::to_string(*w.number);
    return line;
}

// Lets go of every answer, and with it of every handle an answer holds.
inline void dropAnswers(TreeWorld& w) {
    w.text.reset();
    w.names.reset();
    w.values.reset();
    w.handle.reset();
    w.handles.reset();
    w.number.reset();
}

}  // namespace vexil::test

#endif  // VEXIL_TESTS_OBJECTS_LEAN_TREE_H
