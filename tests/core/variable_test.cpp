/*
 * Checks how x::variable<float> hands its work to the table its type pointer names. The null kind
 * has four tables, one for each mix of constant and reference, and operations on a null move the
 * variable between them. FloatKind supplies a kind with a real value and counts its destructs,
 * which shows whose table released an old value.
 */
#include <gtest/gtest.h>

#include <utility>

#include "core/Cluster.h"
#include "core/Variable.h"
#include "tests/support/FloatKind.h"

namespace {

using Variable = x::variable<float>;
using vexil::test::FloatKind;

TEST(Variable, DefaultIsAPlainNull) {
    const Variable v;
    EXPECT_EQ(v.type, &Variable::xNullTable);
    EXPECT_EQ(v.typeCode(), 0u);
    EXPECT_TRUE(v.isNull());
    EXPECT_FALSE(v.isConstant());
    EXPECT_FALSE(v.isReference());
}

TEST(Variable, NullTables) {
    const struct {
        const Variable::table* table;
        bool constant, reference;
    } tables[] = {{&Variable::xNullTable, false, false},
                  {&Variable::xReferenceNullTable, false, true},
                  {&Variable::xConstNullTable, true, false},
                  {&Variable::xConstReferenceNullTable, true, true}};
    for (const auto& t : tables) {
        EXPECT_EQ(t.table->construct, &Variable::xConstruct);
        EXPECT_EQ(t.table->copycon, &Variable::xCopycon);
        EXPECT_EQ(t.table->destruct, &Variable::xDestruct);
        EXPECT_EQ(t.table->assign, &Variable::xAssign);
        EXPECT_EQ(t.table->fix, &Variable::xFix);
        EXPECT_EQ(t.table->reserved, nullptr);
        EXPECT_EQ(t.table->derefer != nullptr, t.reference);
        EXPECT_EQ(t.table->typeCode, 0u);
        EXPECT_EQ(t.table->constant, t.constant ? 1 : 0);
        EXPECT_EQ(t.table->zero[0] | t.table->zero[1] | t.table->zero[2], 0);

        Variable v;
        // The flags choose the table, not the source, which is a plain null each time. xConstruct
        // below takes no reference flag and leaves a non-reference even where v was one.
        Variable::xCopycon(v, Variable(), t.constant, t.reference);
        EXPECT_EQ(v.type, t.table);
        Variable::xConstruct(v, t.constant);
        EXPECT_EQ(v.isConstant(), t.constant);
        EXPECT_FALSE(v.isReference());
    }
}

// fix(false) clears constness and keeps the reference; dereferencing then clears the reference.
// The second variable skips the fix to show that dereferencing keeps constness.
TEST(Variable, FixAndDereferenceKeepWhatTheyShould) {
    Variable v;
    Variable::xCopycon(v, Variable(), true, true);
    EXPECT_EQ(v.type, &Variable::xConstReferenceNullTable);
    v.fix(false);
    EXPECT_EQ(v.type, &Variable::xReferenceNullTable);
    v.dereference();
    EXPECT_EQ(v.type, &Variable::xNullTable);
    Variable c;
    Variable::xCopycon(c, Variable(), true, true);
    Variable::xDerefer(c);
    EXPECT_EQ(c.type, &Variable::xConstNullTable);
}

TEST(Variable, AssigningANullDestroysTheOldValueThroughItsOwnTable) {
    Variable target = FloatKind::make(2.5f);
    Variable source;
    Variable::xCopycon(source, Variable(), true, false);
    // The counter is static, so it is cleared after the setup to count this assignment alone.
    FloatKind::destructs = 0;
    target = source;
    EXPECT_EQ(FloatKind::destructs, 1) << "the float's destruct ran";
    EXPECT_EQ(target.type, &Variable::xConstNullTable) << "the source's constness and reference property";
}

TEST(Variable, ARealKindPlugsIn) {
    Variable v;
    v = FloatKind::make(0.25f, true);
    EXPECT_EQ(v.typeCode(), FloatKind::kTypeCode);
    EXPECT_TRUE(v.isConstant());
    EXPECT_EQ(FloatKind::value(v), 0.25f);

    const Variable copy(v);
    EXPECT_EQ(copy.type, &FloatKind::kConst);
    EXPECT_EQ(FloatKind::value(copy), 0.25f);
    // Self-assignment must not destroy the value before it is read.
    v = std::as_const(v);
    EXPECT_EQ(FloatKind::value(v), 0.25f);

    // Parameter values travel in clusters of variables.
    x::cluster<Variable> values(3);
    values[1] = FloatKind::make(7.0f);
    x::cluster<Variable> copied;
    copied.reset(values);
    EXPECT_TRUE(copied[0].isNull());
    EXPECT_EQ(FloatKind::value(copied[1]), 7.0f);
    FloatKind::destructs = 0;
    // The temporary is a null and goes through the null table's destruct, so the one count is the
    // old 7.0. The original element keeps its value, which proves the cluster copied it.
    copied[1] = Variable();
    EXPECT_EQ(FloatKind::destructs, 1);
    EXPECT_TRUE(copied[1].isNull());
    EXPECT_EQ(FloatKind::value(values[1]), 7.0f);
}

}  // namespace
