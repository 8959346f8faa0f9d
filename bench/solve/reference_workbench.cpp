// The literal reference implementation, built in for the speed comparison.
#include "../../tests/solve-reference/workbench_reference.cpp"
