// An element type that counts what happens to it.
#ifndef VEXIL_TESTS_COUNTED_H
#define VEXIL_TESTS_COUNTED_H

namespace vexil::test {

struct Counted {
    static inline long made = 0;       // constructions of every kind
    static inline long copied = 0;     // copy constructions
    static inline long assigned = 0;   // copy assignments
    static inline long destroyed = 0;  // destructions

    static void resetCounts() { made = copied = assigned = destroyed = 0; }
    static long alive() { return made - destroyed; }

    int value = -1;  // -1 for a default element

    Counted() { ++made; }
    explicit Counted(int v) : value(v) { ++made; }
    Counted(const Counted& other) : value(other.value) {
        ++made;
        ++copied;
    }
    Counted& operator=(const Counted& other) {
        value = other.value;
        ++assigned;
        return *this;
    }
    ~Counted() { ++destroyed; }
};

}  // namespace vexil::test

#endif  // VEXIL_TESTS_COUNTED_H
