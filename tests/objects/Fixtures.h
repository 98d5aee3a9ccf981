// Small derived objects to build trees from: fixed slots, local parameters
// carrying float variables, local messages, hooks that record the stack they
// were handed, and a count of destructions.
#ifndef VEXIL_TESTS_OBJECTS_FIXTURES_H
#define VEXIL_TESTS_OBJECTS_FIXTURES_H

#include <stdexcept>
#include <string>
#include <vector>

#include "objects/ObjectStack.h"
#include "tests/support/FloatKind.h"

namespace vexil::test {

using Orza::Handle;
using Orza::Names;
using Orza::Object;
using Orza::ObjectStack;
using Orza::String;
using Orza::Values;
using Orza::Variable;

// Builds object trees whose nodes log what the model passes to them, so that a test can compare
// the log with the tree it set up. A test gets a node from make or constructs one, then fills its
// slots, parameters and messages directly, without the model's own checks. The model calls back
// through the overridden hooks, which look names up in those vectors and copy the stack they
// receive through entries. The destruction count is shared by every node, so it means something
// only after a reset.
inline std::string str(const String& s) { return std::string(s.text(), s.length()); }

inline std::vector<std::string> strs(const Names& names) {
    std::vector<std::string> all;
    for (const String& s : names) all.push_back(str(s));
    return all;
}

// Copies the pointers, because the caller may change its stack after the hook returns. The copy
// owns nothing, and a null stack gives the same empty list as a stack without entries.
inline std::vector<const Object*> entries(const ObjectStack* stack) {
    if (!stack) return {};
    return std::vector<const Object*>(stack->objects.begin(), stack->objects.end());
}

struct Node : Object {
    // Nothing in this struct resets the count; a test sets it to 0 just before the releases it
    // wants to count.
    static inline int destroyed = 0;

    Type type;
    std::string label;
    unsigned slotCount;
    Handle slots[4];

    struct Parameter {
        std::string name;
        float value;
        bool enabled = true;
    };
    std::vector<Parameter> parameters;
    std::vector<std::string> messages;   // listed
    std::vector<std::string> accepting;  // taken by ParseLocalMessage
    bool throwing = false;                // GetLocalParameter throws

    // What the hooks saw: the stack's entries at each call.
    mutable std::vector<std::vector<const Object*>> parameterStacks;
    // The logs are mutable because the hooks that fill them are const.
    mutable std::vector<std::vector<const Object*>> messageListStacks;
    // Needed beside messageListStacks, where a null stack and an empty one look alike. Once set it
    // stays set.
    mutable bool messageListSawNull = false;
    mutable int descriptionCalls = 0;
    std::vector<std::string> parsed;

    // More than four slots are cut to the size of the array: 9 gives slotCount 4.
    explicit Node(const char* name = "", Type t = TypeObject, unsigned slotsInUse = 0)
        : type(t), slotCount(slotsInUse > 4 ? 4 : slotsInUse) {
        SetName(name);
    }
    ~Node() override { ++destroyed; }

    Type GetType() const override { return type; }
    String GetLabel() const override { return label.c_str(); }
    unsigned GetSubObjects() const override { return slotCount; }
    // Hands out the slot's own address, so the caller can replace the handle in it. The limit is
    // slotCount and not the array: with two slots in use, index 3 gives null.
    Handle* GetSubObjectReference(unsigned i) override { return i < slotCount ? &slots[i] : nullptr; }

    // The first of several equal names wins. The result points into parameters and goes stale when
    // that vector grows.
    const Parameter* find(const String& name) const {
        for (const Parameter& p : parameters)
            if (name.equals(p.name.c_str(), true, false, x::npos, 0)) return &p;
        return nullptr;
    }

    Names GetLocalParameterList(ObjectStack*) const override {
        Names names;
        for (const Parameter& p : parameters) names.append(String(p.name.c_str()));
        return names;
    }
    bool GetLocalParameter(const String& name, Variable& value, ObjectStack* stack) const override {
        // Logged before the throw and the lookup, so calls that fail are on record too. In both of
        // those cases value is left untouched.
        parameterStacks.push_back(entries(stack));
        if (throwing) throw std::runtime_error("hook failed");
        const Parameter* p = find(name);
        if (!p) return false;
        value = FloatKind::make(p->value);
        return true;
    }
    bool SetLocalParameter(const String& name, const Variable& value, ObjectStack*) override {
        // Casting const away is sound here: this method is not const, so the vector it points into
        // may be modified.
        Parameter* p = const_cast<Parameter*>(find(name));
        if (!p) return false;
        p->value = FloatKind::value(value);
        return true;
    }
    String GetLocalParameterDescription(const String& name, ObjectStack*) const override {
        ++descriptionCalls;
        return "about " + name;
    }
    Values GetLocalParameterValues(const String& name, ObjectStack*) const override {
        const Parameter* p = find(name);
        if (!p) return Values();
        // Offers the current value and its negative, so 20 gives 20 and -20.
        Values choices(2);
        choices[0] = FloatKind::make(p->value);
        choices[1] = FloatKind::make(-p->value);
        return choices;
    }
    bool IsLocalParameterEnabled(const String& name, ObjectStack*) const override {
        const Parameter* p = find(name);
        // A name the node does not have counts as enabled.
        return !p || p->enabled;
    }

    Names GetLocalMessageList(ObjectStack* stack) const override {
        if (!stack) messageListSawNull = true;
        messageListStacks.push_back(entries(stack));
        Names names;
        for (const std::string& m : messages) names.append(String(m.c_str()));
        return names;
    }
    bool ParseLocalMessage(const String& name, ObjectStack*) override {
        // Checks accepting and not messages, so a test can have a message listed but refused, or
        // taken without being listed.
        for (const std::string& m : accepting)
            if (name.equals(m.c_str(), true, false, x::npos, 0)) {
                parsed.push_back(m);
                return true;
            }
        return false;
    }
    String GetLocalMessageDescription(const String& name, ObjectStack*) const override {
        ++descriptionCalls;
        return "message " + name;
    }
};

// A new node in an owning handle, and a view of it.
struct Made {
    Handle handle;
    // Does not own the node: it is valid only while handle, a slot or another handle still holds
    // it.
    Node* node;
};
inline Made make(const char* name = "", Object::Type type = Object::TypeObject, unsigned slots = 0) {
    Node* node = new Node(name, type, slots);
    return {Handle(node), node};
}

}  // namespace vexil::test

#endif  // VEXIL_TESTS_OBJECTS_FIXTURES_H
