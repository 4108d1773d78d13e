// Compiled only by the layering test: includes the one header named by
// TARVENA_PROBE_HEADER, in a target that links one library of the program.
#include TARVENA_PROBE_HEADER
