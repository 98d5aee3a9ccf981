// Object paths through a small tree of Orza::Objects: fuzzed names and paths
// handed to the lookup, parameter and message operations, with objects added
// and removed by path on the way and hooks that throw. Whatever the path, the
// object stack passed in comes back exactly as it was given, every hook sees
// the caller's entries at the bottom of its stack, and the answers agree with
// one another (a parameter that reads has a type, choices and a description;
// a message that exists has a description).
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/support/Check.h"
#include "fuzz/support/FuzzedData.h"
#include "tests/objects/Fixtures.h"

namespace {

using namespace vexil::test;

// root (p, "./odd", "x/y"; hello) with slots: a (x, q disabled, ""; ping, pong
// taken) -> b (y, p), ab (x), a second "a" (z; ping taken), an empty slot.
struct Tree {
    Node root{"root", Object::TypeObject, 4};
    Made a = make("a", Object::TypeObject, 2), b = make("b", Object::TypeObject, 1), ab = make("ab"),
         twin = make("a");
    Node* nodes[5] = {&root, a.node, b.node, ab.node, twin.node};

    Tree() {
        root.parameters = {{"p", 1.0f}, {"./odd", 2.0f}, {"x/y", 3.0f}};
        a.node->parameters = {{"x", 10.0f}, {"q", 11.0f, false}, {"", 12.0f}};
        b.node->parameters = {{"y", 20.0f}, {"p", 21.0f}};
        ab.node->parameters = {{"x", 30.0f}};
        twin.node->parameters = {{"z", 40.0f}};
        root.messages = root.accepting = {"hello"};
        a.node->messages = {"ping", "pong"};
        a.node->accepting = {"pong"};
        twin.node->messages = twin.node->accepting = {"ping"};
        root.slots[0] = a.handle;
        a.node->slots[0] = b.handle;
        root.slots[1] = ab.handle;
        root.slots[2] = twin.handle;
    }

    bool throwing() const {
        for (const Node* n : nodes)
            if (n->throwing) return true;
        return false;
    }
};

const char* const kFragments[] = {"./", "a/", "b/", "ab/", "x", "y", "p", "q", "z", "/", ".", "ping", "pong",
                                  "hello", "odd", "", "A/", "./a", "n/", "n"};

// A path of known fragments, or any bytes.
std::string anyPath(FuzzedDataProvider& in) {
    if (in.ConsumeIntegralInRange<int>(0, 3) == 0) return in.ConsumeRandomLengthString(24);
    std::string path;
    for (int k = in.ConsumeIntegralInRange<int>(1, 5); k > 0; --k)
        path += kFragments[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kFragments) - 1)];
    return path;
}

Object::Type anyType(FuzzedDataProvider& in) {
    static const Object::Type types[] = {Object::TypeObject, Object::TypeObjectStack, Object::TypeAny,
                                         static_cast<Object::Type>(7)};
    return types[in.ConsumeIntegralInRange<int>(0, 3)];
}

// Every stack a hook recorded begins with the caller's entries.
void checkHookStacks(const Tree& tree, const std::vector<const Object*>& caller) {
    for (Node* n : tree.nodes) {
        for (const auto* recorded : {&n->parameterStacks, &n->messageListStacks})
            for (const std::vector<const Object*>& seen : *recorded) {
                FUZZ_CHECK(seen.empty() || (seen.size() >= caller.size() &&
                                            std::equal(caller.begin(), caller.end(), seen.begin())),
                           "a hook of %s saw a stack without the caller's entries at the bottom", n->GetName().text());
            }
        n->parameterStacks.clear();
        n->messageListStacks.clear();
    }
}

void step(FuzzedDataProvider& in, Tree& tree, ObjectStack* stack) {
    const String name(anyPath(in).c_str());
    Node& root = tree.root;
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
        case 0:
        case 1: {  // the parameter reads agree with one another
            Variable value = FloatKind::make(-1.0f);
            const bool found = root.GetParameter(name, value, stack);
            const bool listed = root.IsParameter(name, stack);
            const std::uint32_t type = root.GetParameterType(name, stack);
            const Values choices = root.GetParameterValues(name, stack);
            const String description = root.GetParameterDescription(name, stack);
            FUZZ_CHECK(found == listed && (type != 0) == found && (choices.size() == 2) == found &&
                           !description.empty() == found,
                       "\"%s\": read %d, listed %d, type %u, %u choices, description \"%s\"", name.text(), found,
                       listed, type, choices.size(), description.text());
            if (!found) FUZZ_CHECK(FloatKind::value(value) == -1.0f, "\"%s\": a failed read wrote", name.text());
            break;
        }
        case 2: {
            root.SetParameter(name, FloatKind::make(in.ConsumeFloatingPoint<float>()), stack);
            break;
        }
        case 3: {
            root.IsParameterEnabled(name, stack);
            break;
        }
        case 4: {  // messages
            const bool exists = root.IsMessage(name, stack);
            const String description = root.GetMessageDescription(name, stack);
            FUZZ_CHECK(!description.empty() == exists, "\"%s\": message %d, description \"%s\"", name.text(), exists,
                       description.text());
            root.ParseMessage(name, stack);
            break;
        }
        case 5: {
            if (in.ConsumeBool())
                root.GetParameterList(stack);
            else
                root.GetMessageList(stack);
            break;
        }
        case 6: {  // lookups by path
            const Object::Type type = anyType(in);
            const unsigned i = root.FindSubObject(name, type);
            FUZZ_CHECK(i == x::npos || i < root.GetSubObjects(), "FindSubObject gave slot %u", i);
            const Handle found = root.GetObject(name, type);
            if (!found.empty()) (*found).GetName();
            break;
        }
        case 7: {  // a new object, or none, at a path
            Handle handle;
            if (in.ConsumeBool()) {
                Made made = make("n", Object::TypeObject, 1);
                made.node->parameters = {{"v", 50.0f}};
                made.node->messages = made.node->accepting = {"m"};
                handle = made.handle;
            }
            root.AddObject(name, handle, anyType(in));
            break;
        }
        case 8: {
            root.RemoveObject(name, anyType(in));
            break;
        }
        case 9: {  // a hook that throws from now on, or stops
            Node* n = tree.nodes[in.ConsumeIntegralInRange<int>(0, 4)];
            n->throwing = !n->throwing;
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Tree tree;
    Node callers[3] = {Node("caller 0"), Node("caller 1"), Node("caller 2")};
    ObjectStack stack;
    const int entries = in.ConsumeIntegralInRange<int>(-1, 3);  // -1: no stack at all
    for (int k = 0; k < entries; ++k) stack.objects.append(&callers[k]);
    ObjectStack* const given = entries < 0 ? nullptr : &stack;
    const std::vector<const Object*> before = vexil::test::entries(given);

    for (int k = 0; k < 64 && in.remaining_bytes() > 0; ++k) {
        const bool throwing = tree.throwing();
        try {
            step(in, tree, given);
        } catch (const std::runtime_error&) {
            FUZZ_CHECK(throwing, "a throw without a throwing hook");
        }
        FUZZ_CHECK(vexil::test::entries(given) == before, "the stack came back with %zu entries, given %zu",
                   vexil::test::entries(given).size(), before.size());
        checkHookStacks(tree, before);
    }
    return 0;
}
