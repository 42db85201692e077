// The library of the fixture plug-in built with KRO_FIXTURE_SHIPS_LIBRARY:
// a library of the plug-in's own, which only its place beside the plug-in
// lets the system find.
#include "KROExport.h"

KRO_PLUGIN_EXPORT int kroFixtureLibraryAnswer() { return 7; }
