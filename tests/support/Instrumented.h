// Whether this build runs under AddressSanitizer or ThreadSanitizer. Such a
// build runs many times slower, so a test leaves out there what would take
// minutes, and it reserves terabytes of address space, so a limit on that
// cannot stand for a shortage of memory.
#ifndef VEXIL_TESTS_SUPPORT_INSTRUMENTED_H
#define VEXIL_TESTS_SUPPORT_INSTRUMENTED_H

namespace vexil::test {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kInstrumented = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kInstrumented = true;
#else
constexpr bool kInstrumented = false;
#endif
#else
constexpr bool kInstrumented = false;
#endif

}  // namespace vexil::test

#endif  // VEXIL_TESTS_SUPPORT_INSTRUMENTED_H
