// A library for the loader's tests: its one function says which copy
// answered; its variables are exports that are not functions.
#include "KROExport.h"

KRO_PLUGIN_EXPORT int kroDynLibProbe() { return 7; }

// Declared, then defined: the export macro says "extern", which a definition
// with an initialiser may not.
KRO_PLUGIN_EXPORT int kroDynLibProbeValue;
KRO_PLUGIN_EXPORT thread_local int kroDynLibProbeThreadValue;
int kroDynLibProbeValue = 7;
thread_local int kroDynLibProbeThreadValue = 7;
