// A library for the loader's tests: its one export says which copy answered.
#include "KROExport.h"

KRO_PLUGIN_EXPORT int kroDynLibProbe() { return 7; }
