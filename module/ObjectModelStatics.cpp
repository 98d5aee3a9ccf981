// The object-model unit of the module's statics: its own precisions, log
// handle and stream initialisation object. It is linked after the texture unit,
// so its initialisers run second and find the shared template statics built.
#include "module/Statics.h"
