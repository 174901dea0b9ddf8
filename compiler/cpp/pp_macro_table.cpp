// The macro table of the preprocessor: hashing, look-up, installing and removing entries (macros,
// predefined names and assertions).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/cpp/pp_state.h"

namespace zpp {

// Keeps names in hash chains and finds, adds and unlinks entries there. A negative length makes
// the functions measure the name by the idchar table, and a negative bucket makes them compute it
// with Hash, so a caller that passes its own bucket must have got it from the same hash. Install
// adds at the head without looking for a duplicate, so the newest entry of a name is found first
// and DeleteMacro uncovers the older one.
unsigned Hash(const char* name, int length)
{
    uint32_t h = 0;
    for (int i = 0; i < length; ++i)
        h = 4 * h + static_cast<unsigned char>(name[i]);
    return (h & 0x7fffffff) % kMacroBuckets;
}

namespace {
int NameLength(PpState& s, const char* name, int length)
{
    if (length >= 0)
        return length;
    int n = 0;
    while (s.chars.idchar[static_cast<unsigned char>(name[n])])
        ++n;
    return n;
}
}  // namespace

MacroNode* Lookup(PpState& s, const char* name, int length, int bucket)
{
    length = NameLength(s, name, length);
    if (bucket < 0)
        bucket = static_cast<int>(Hash(name, length));
    for (MacroNode* hp = s.macros.buckets[bucket]; hp; hp = hp->next)
        if (hp->length == length && std::memcmp(hp->name, name, length) == 0)
            return hp;
    return nullptr;
}

MacroNode* Install(PpState& s, const char* name, int length, int kind, void* value, int bucket)
{
    length = NameLength(s, name, length);
    if (bucket < 0)
        bucket = static_cast<int>(Hash(name, length));
    // Entry and name share one block, with the name right behind the node: a length of 3 asks for
    // sizeof(MacroNode) + 4 bytes, the last for the closing zero.
    auto* hp = static_cast<MacroNode*>(s.mem.Alloc(sizeof(MacroNode) + length + 1));
    hp->name = reinterpret_cast<char*>(hp + 1);
    std::memcpy(hp->name, name, length);
    hp->name[length] = 0;
    hp->length = length;
    hp->kind = kind;
    hp->value.defn = static_cast<MacroDef*>(value);
    hp->bucket = &s.macros.buckets[bucket];
    hp->next = s.macros.buckets[bucket];
    if (hp->next)
        hp->next->prev = hp;
    s.macros.buckets[bucket] = hp;
    return hp;
}

void DeleteMacro(PpState& s, MacroNode* hp)
{
    if (hp->prev)
        hp->prev->next = hp->next;
    if (hp->next)
        hp->next->prev = hp->prev;
    // A head entry has no predecessor to relink, so the bucket slot itself moves on.
    if (*hp->bucket == hp)
        *hp->bucket = hp->next;
    hp->next = hp->prev = nullptr;
    // An entry whose expansion is still on the input stack is only unlinked: the expansion's
    // cleanup touches it when popped, and the run's release frees it.
    if (hp->kind == T_DISABLED)
        return;
    if (hp->kind == T_MACRO && hp->value.defn) {
        MacroDef* d = hp->value.defn;
        for (MacroPattern* ap = d->pattern; ap;) {
            MacroPattern* next = ap->next;
            s.mem.Free(ap);
            ap = next;
        }
        if (d->nargs >= 0)
            s.mem.Free(d->argnames);
        s.mem.Free(d);
    }
    s.mem.Free(hp);
}

}  // namespace zpp
