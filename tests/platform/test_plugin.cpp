// A plug-in for the loader tests: a version block (added by the build), one entry point, and a
// static constructor that leaves a marker file, so a test can tell whether any of its code ran.
#include <cstdio>
#include <cstdlib>

#include "include/zelvo_export.h"

namespace {

struct LoadMarker {
    LoadMarker()
    {
        if (const char* path = std::getenv("ZELVO_TEST_PLUGIN_MARKER")) {
            if (std::FILE* f = std::fopen(path, "w")) {
                std::fputs(TEST_PLUGIN_NAME, f);
                std::fclose(f);
            }
        }
    }
} g_loadMarker;

}  // namespace

ZELVO_EXPORT int TestPlugin_Answer(int question)
{
    return question * 2;
}
