// The names of kept copies: a copy is known by its program's name only under the names the
// program writes, so that no other file beside a program is taken for one of its copies.
#include <gtest/gtest.h>

#include "app/kept_copies.h"

TEST(KeptCopies, OnlyTheNamesCopiesAreWrittenUnderCountAsCopies)
{
    for (int n : {1, 2, 9, 10, 123}) {
        const std::string name = kept_copies::CopyName("05_partoff.kp", n);
        EXPECT_EQ(kept_copies::CopyNumber(name, "05_partoff.kp"), n) << name;
        EXPECT_EQ(kept_copies::NamedProgram("/p/" + name), "/p/05_partoff.kp") << name;
    }
    const struct {
        const char* copy;
        const char* program;
    } others[] = {
        {"a.kp.1.save", "a.kp"},     {"a.kp.02.save", "a.kp"}, {"a.kp.-2.save", "a.kp"},
        {"a.kp.x.save", "a.kp"},     {"a.kp..save", "a.kp"},   {"a.kpx.save", "a.kp"},
        {"a.kp.2.save.bak", "a.kp"}, {"b.kp.save", "a.kp"},    {"a.kp.save", ""},
    };
    for (const auto& other : others)
        EXPECT_EQ(kept_copies::CopyNumber(other.copy, other.program), 0) << other.copy << " of " << other.program;
    EXPECT_EQ(kept_copies::NamedProgram("/d/untitled-3.kp.save"), "/d/untitled-3.kp");
    EXPECT_EQ(kept_copies::NamedProgram("/d/a.kp.x.save"), "/d/a.kp.x");
    EXPECT_EQ(kept_copies::NamedProgram("/d/a.kp"), "");
    EXPECT_EQ(kept_copies::NamedProgram("/d/.save"), "");
}
