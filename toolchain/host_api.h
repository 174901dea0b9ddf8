// Visibility of the host services' own interface: one shared library per process (the per-thread
// fault state must be one for the program and the tool chain it loads), exporting what HOST_API marks.
#pragma once

#define HOST_API __attribute__((visibility("default")))
