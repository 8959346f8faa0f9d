// The literal reference implementation, built in for the speed comparison.
#include "../../tests/solve-reference/deals_reference.cpp"
