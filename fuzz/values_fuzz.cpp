// The values of whole parts and their reports against arbitrary simulated-
// kernel states: the accessors' target (accessors_fuzz.cpp) with every input
// also read whole through the value layer and reported.
#define KTWI_FUZZ_WHOLE_PART 1
#include "accessors_fuzz.cpp"  // NOLINT(bugprone-suspicious-include): the same target, built again
