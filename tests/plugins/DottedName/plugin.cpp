// A plug-in with nothing in it: only its file's name is under test.
extern "C" void kroDottedNameFixture() {}
