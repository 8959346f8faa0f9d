// The literal reference implementation (tests/solve-reference), built into this test executable.
#include "solve-reference/deals_reference.cpp"
