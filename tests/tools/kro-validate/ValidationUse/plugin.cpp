// Nothing is built: only the configure of the project is under test.
extern "C" void kroValidationUseFixture() {}
