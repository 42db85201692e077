// A library that the test plug-in built with KRO_TEST_PLUGIN_NEEDS_DEPENDENCY
// needs; the tests place it beside that plug-in, or leave it out.
#include "KROExport.h"

KRO_PLUGIN_EXPORT int kroTestDependency() { return 7; }
