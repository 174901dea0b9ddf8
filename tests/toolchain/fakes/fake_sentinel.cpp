// A library whose code announces itself the moment it is loaded: a refused one must leave no record.
#include "tests/toolchain/fakes/fake_recorder.h"

namespace {
struct Announce {
    Announce() { FakeRecord("sentinel loaded"); }
};
Announce g_announce;
}  // namespace
