// KESTRIVA: indentation of a multi-layer specimen by a rigid cone. Works in the current
// directory and takes no arguments.

#include "kestriva/driver/run.h"

int main() { return kestriva::RunKestriva(); }
