// What a fuzz target does when an answer differs from its model: says which
// check failed and on what, then aborts, which libFuzzer and the replay driver
// both report as a crash of that input.
#ifndef VEXIL_FUZZ_CHECK_H
#define VEXIL_FUZZ_CHECK_H

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition, ...)                                                           \
    do {                                                                                     \
        if (!(condition)) {                                                                  \
            std::fprintf(stderr, "%s:%d: check failed: %s: ", __FILE__, __LINE__, #condition); \
            std::fprintf(stderr, __VA_ARGS__);                                               \
            std::fputc('\n', stderr);                                                        \
            std::abort();                                                                    \
        }                                                                                    \
    } while (false)

#endif  // VEXIL_FUZZ_CHECK_H
