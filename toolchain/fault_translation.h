// Processor faults on the threads that compile and run. Floating-point traps stay masked (the checks
// of the compiler and executor raise their own messages) and memory faults are bugs that nothing
// catches, so no signal handler turns faults into exceptions. What is left: each compile or run entry
// makes sure its thread computes with masked traps, and a caught COXSEHException is described to the
// user with the fault table's text.
#pragma once

#include <cstdint>
#include <string>

#include "toolchain/host_api.h"

// Per-thread state, made on the thread's first use.
struct HOST_API COXSEHState {
    bool installed = false;  // EnableFaultTranslation has run on this thread
    int previousTraps = 0;   // the floating-point traps (FE_* bits) enabled before it ran
};

// The calling thread's state.
HOST_API COXSEHState& CurrentFaultState();

// Called first by every tool-chain entry that compiles or runs: on the thread's first call, notes the
// enabled floating-point traps and masks them all; later calls do nothing. Answers whether this call
// did the masking.
HOST_API bool EnableFaultTranslation();

// The fault table's text of a code; empty for a code without text.
HOST_API std::string FaultText(uint32_t code);

// The box text of a described fault: the fault's text and "\nSave all documents and start the
// application again."; empty for a code without text.
HOST_API std::string FaultDescription(uint32_t code);

// Shows the description through the platform's prompt seam, caption "SEH Exception", on top of other
// windows; a code without text shows nothing. On the thread that caught the fault.
HOST_API void DescribeFault(uint32_t code);
