// Compiles the shared precompiled headers of the test programs; it has no tests of its own.
