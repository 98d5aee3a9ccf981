// A value kind for x::variable<float> that carries a float, the way a class
// built on the object model plugs its own kinds in: four tables with the nine
// fields, a type code other than 0, an assign that gives the destination the
// source's kind and value, and a destruct (counted here) for what the payload
// holds.
#ifndef VEXIL_TESTS_FLOAT_KIND_H
#define VEXIL_TESTS_FLOAT_KIND_H

#include <bit>
#include <cstdint>

#include "core/Variable.h"

namespace vexil::test {

struct FloatKind {
    using Variable = x::variable<float>;
    using Table = Variable::table;
    static constexpr std::uint32_t kTypeCode = 3;
    static inline long destructs = 0;

    static void construct(Variable& v, bool constant) {
        v.type = &table(constant, false);
        v.payload = 0;
    }
    static void copycon(Variable& d, const Variable& s, bool constant, bool reference) {
        d.type = &table(constant, reference);
        d.payload = s.payload;
    }
    static void destruct(Variable&) { ++destructs; }
    static void assign(Variable& d, const Variable& s) {
        const std::uint32_t payload = s.payload;  // s may be d
        const Table& kind = table(s.isConstant(), s.isReference());
        d.type->destruct(d);
        d.type = &kind;
        d.payload = payload;
    }
    static void fix(Variable& v, bool constant) { v.type = &table(constant, v.isReference()); }
    static void derefer(Variable& v) { v.type = &table(v.isConstant(), false); }

    static constexpr Table kPlain = {&construct, &copycon, &destruct, &assign, &fix, nullptr, nullptr, kTypeCode, 0, {}};
    static constexpr Table kConst = {&construct, &copycon, &destruct, &assign, &fix, nullptr, nullptr, kTypeCode, 1, {}};
    static constexpr Table kReference = {&construct, &copycon, &destruct, &assign, &fix, nullptr, &derefer, kTypeCode, 0,
                                         {}};
    static constexpr Table kConstReference = {&construct, &copycon, &destruct, &assign, &fix, nullptr, &derefer,
                                              kTypeCode, 1, {}};

    static const Table& table(bool constant, bool reference) {
        return constant ? (reference ? kConstReference : kConst) : (reference ? kReference : kPlain);
    }

    static Variable make(float value, bool constant = false) {
        Variable v;
        construct(v, constant);
        v.payload = std::bit_cast<std::uint32_t>(value);
        return v;
    }
    static float value(const Variable& v) { return std::bit_cast<float>(v.payload); }
};

}  // namespace vexil::test

#endif  // VEXIL_TESTS_FLOAT_KIND_H
