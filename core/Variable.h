// x::variable<F>: a variant value, a payload word and a pointer to the static
// type table of its kind. The table says how to construct, copy, destroy,
// assign and fix a value of the kind, whether it is a reference (it has a
// dereference) and whether it is constant. The module defines only the null
// kind, in four tables (plain, reference, constant, constant reference);
// kinds that carry values belong to the classes built on the object model.
#ifndef VEXIL_CORE_VARIABLE_H
#define VEXIL_CORE_VARIABLE_H

#include <cstddef>
#include <cstdint>

namespace x {

template <typename F>
class variable {
public:
    // Static data, nine fields in this order.
    struct table {
        void (*construct)(variable& v, bool constant);
        void (*copycon)(variable& destination, const variable& source, bool constant, bool reference);
        void (*destruct)(variable& v);
        void (*assign)(variable& destination, const variable& source);  // called through the source's table
        void (*fix)(variable& v, bool constant);                        // keeps the kind, sets constness
        const void* reserved;                                           // null in every table here
        void (*derefer)(variable& v);                                   // present only for reference kinds
        std::uint32_t typeCode;                                         // 0: no value
        std::uint8_t constant;                                          // 1 for constant kinds
        std::uint8_t zero[3];
    };

    // The null kind's tables and functions.
    static const table xNullTable;
    static const table xReferenceNullTable;
    static const table xConstNullTable;
    static const table xConstReferenceNullTable;

    static void xConstruct(variable& v, bool constant) noexcept { v.type = &nullTable(constant, false); }
    static void xCopycon(variable& d, const variable&, bool constant, bool reference) noexcept {
        d.type = &nullTable(constant, reference);
    }
    static void xDestruct(variable&) noexcept {}
    static void xAssign(variable& d, const variable& s) {
        d.type->destruct(d);
        d.type = &nullTable(s.isConstant(), s.isReference());
    }
    static void xFix(variable& v, bool constant) noexcept { v.type = &nullTable(constant, v.isReference()); }
    // A null reference dereferences to a null value of the same constness.
    static void xDerefer(variable& v) noexcept { v.type = &nullTable(v.isConstant(), false); }

    // A null variable. The payload is zeroed, which the null kind never reads.
    variable() noexcept : payload(0), type(&xNullTable) {}

    // A value of the source's kind, constness and reference property, made by
    // the source's table.
    variable(const variable& source) : payload(0), type(&xNullTable) {
        source.type->copycon(*this, source, source.isConstant(), source.isReference());
    }

    ~variable() { type->destruct(*this); }

    // The source's table decides what this variable becomes.
    variable& operator=(const variable& source) {
        source.type->assign(*this, source);
        return *this;
    }

    std::uint32_t typeCode() const noexcept { return type->typeCode; }
    bool isNull() const noexcept { return type->typeCode == 0; }
    bool isConstant() const noexcept { return type->constant != 0; }
    bool isReference() const noexcept { return type->derefer != nullptr; }

    // Through the table: constness changed in place, references resolved.
    void fix(bool constant) { type->fix(*this, constant); }
    void dereference() {
        if (type->derefer) type->derefer(*this);
    }

    // A kind's functions and its tables work on these two words directly.
    std::uint32_t payload;
    const table* type;

private:
    // The null kind's table of one constness and reference property.
    static constexpr table nullKind(bool constant, bool reference) noexcept {
        return {&xConstruct, &xCopycon, &xDestruct, &xAssign, &xFix, nullptr, reference ? &xDerefer : nullptr,
                0, std::uint8_t(constant ? 1 : 0), {0, 0, 0}};
    }

    static const table& nullTable(bool constant, bool reference) noexcept {
        return constant ? (reference ? xConstReferenceNullTable : xConstNullTable)
                        : (reference ? xReferenceNullTable : xNullTable);
    }
};

template <typename F>
inline constexpr typename variable<F>::table variable<F>::xNullTable = variable<F>::nullKind(false, false);
template <typename F>
inline constexpr typename variable<F>::table variable<F>::xReferenceNullTable = variable<F>::nullKind(false, true);
template <typename F>
inline constexpr typename variable<F>::table variable<F>::xConstNullTable = variable<F>::nullKind(true, false);
template <typename F>
inline constexpr typename variable<F>::table variable<F>::xConstReferenceNullTable = variable<F>::nullKind(true, true);

// The layouts: a payload word and a table pointer; a table of seven
// pointer-sized fields, the type code and the constant word (36 bytes on a
// 32-bit target).
static_assert(sizeof(variable<float>) == 2 * sizeof(void*));
static_assert(offsetof(variable<float>, payload) == 0 && offsetof(variable<float>, type) == sizeof(void*));
static_assert(sizeof(variable<float>::table) == 7 * sizeof(void*) + 8);
static_assert(offsetof(variable<float>::table, typeCode) == 7 * sizeof(void*));
static_assert(offsetof(variable<float>::table, constant) == 7 * sizeof(void*) + 4);

}  // namespace x

#endif  // VEXIL_CORE_VARIABLE_H
