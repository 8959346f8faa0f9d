// The literal reference implementation (tests/solve-reference), built into this test executable.
#include "solve-reference/workbench_reference.cpp"
