#include "Validator.h"

// kro-validate [options] <plug-in file or directory>...: runs a plug-in
// through the tests a host's life gives it, each in a process of its own.
int main(int argc, char** argv) { return KROValidate::validatorMain(argc, argv); }
