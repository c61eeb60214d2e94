#pragma once
// The test binary's own source folder, for its fixtures. It is defined in a small source file that
// the build writes for each test binary, so the absolute path is compiled in once and not into every
// unit: the units then compile alike at any clone path and the compiler cache serves them.

extern const char vistrelTestSourceDir[];
#define VISTREL_TEST_SOURCE_DIR vistrelTestSourceDir
