// The tool chain's entry points as the main program's parts call them: one pointer per entry point,
// null when the library or the name is missing (the caller then skips the call). The program fills
// it from the bound library; tests fill it with fakes.
#pragma once

#include "include/toolchain_api.h"

struct ToolChainCalls {
#define ZELVO_TOOLCHAIN_CALL(name) toolchain_api::name##Fn name = nullptr;
    ZELVO_TOOLCHAIN_ENTRY_POINTS(ZELVO_TOOLCHAIN_CALL)
#undef ZELVO_TOOLCHAIN_CALL
};
