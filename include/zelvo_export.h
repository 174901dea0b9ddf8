// How a plug-in offers its plain C entry points, and how a loader names one. Each plug-in declares
// its entry points once, in its own header in include/ (compiler_api.h, executor_api.h, ...): the
// plug-in includes that header where it defines them, so a definition whose signature strays from
// the declaration fails to compile, and every loader binds through the same header.
#pragma once

#define ZELVO_EXPORT extern "C" __attribute__((visibility("default")))

// An entry point as a loader binds it: the exported name with the function type of its
// declaration. platform::Module::Bind(entry) returns a pointer of that type.
template <class F>
struct EntryPoint {
    using Function = F;
    const char* name;
};

// The EntryPoint of a declared entry point: ZELVO_ENTRY_POINT(Compiler_Init).
#define ZELVO_ENTRY_POINT(function)                                                                                    \
    EntryPoint<decltype(&function)>                                                                                    \
    {                                                                                                                  \
#function                                                                                                      \
    }
