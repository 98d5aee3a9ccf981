// The noise as a VEXIL_LIBM_COS build has it, in a namespace of its own, so
// that find_cosine_witnesses holds both cosines' noise in one process: the
// same source compiled again with the C library's cos, every name moved from
// vexil to vexil_libm.
#define VEXIL_LIBM_COS 1
#define vexil vexil_libm
#include "noise/Perlin.cpp"
#include "noise/HashTables.cpp"
