// LLVM's FuzzedDataProvider, which splits a fuzz input into typed values. It
// ships in Clang's resource directory; that directory cannot be on GCC's
// include path (its own stddef.h would shadow GCC's), so CMake hands over the
// header's full path instead.
#ifndef VEXIL_FUZZ_FUZZED_DATA_H
#define VEXIL_FUZZ_FUZZED_DATA_H

#include VEXIL_FUZZED_DATA_PROVIDER

#endif  // VEXIL_FUZZ_FUZZED_DATA_H
