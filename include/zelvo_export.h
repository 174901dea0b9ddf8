// Export macro for the plain C entry points each deliverable offers by name.
#pragma once

#define ZELVO_EXPORT extern "C" __attribute__((visibility("default")))
