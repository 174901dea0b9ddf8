// What a file's access control list grants: the attribute's bytes read as the system keeps them,
// each entry within the mask that the file's group bits show, and a list that is not understood
// told apart from one that grants nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "platform/access_list.h"
#include "tests/support/access_list.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using platform::GrantedAccess;
using testsupport::AccessListOf;
using testsupport::kMask;
using testsupport::kNamedGroup;
using testsupport::kNamedUser;
using testsupport::kOthers;
using testsupport::kOwner;
using testsupport::kOwningGroup;

namespace {

constexpr uint32_t kReader = 4243;
constexpr uint32_t kOutsiders = 4246;

struct ListCase {
    const char* name;
    std::string list;
    mode_t mode;  // as the file's stat shows it: group bits are the list's mask
    std::optional<GrantedAccess> granted;
};

}  // namespace

TEST(AccessList, EachEntryGrantsWithinTheMaskAndAListNotUnderstoodGrantsNothingKnown)
{
    const ListCase cases[] = {
        // setfacl -b; chmod 640: the minimal list holds what the bits say.
        {"minimal", AccessListOf({{kOwner, 6}, {kOwningGroup, 4}, {kOthers, 0}}), 0640, GrantedAccess{4, 0, 7, 7, 0}},
        // chmod 600, setfacl -m u:reader:r: the group bits show the mask, the group gets its own entry.
        {"named reader",
         AccessListOf({{kOwner, 6}, {kNamedUser, 4, kReader}, {kOwningGroup, 0}, {kMask, 4}, {kOthers, 0}}), 0640,
         GrantedAccess{0, 0, 4, 7, 4}},
        // setfacl -m u:reader:rw, m::r: the mask takes the write away.
        {"masked writer",
         AccessListOf({{kOwner, 6}, {kNamedUser, 6, kReader}, {kOwningGroup, 6}, {kMask, 4}, {kOthers, 4}}), 0644,
         GrantedAccess{4, 4, 4, 7, 4}},
        // chmod 644, setfacl -m u:reader:-, g:outsiders:rw: the least and the most of the named.
        {"named user and group",
         AccessListOf({{kOwner, 6},
                       {kNamedUser, 0, kReader},
                       {kOwningGroup, 4},
                       {kNamedGroup, 6, kOutsiders},
                       {kMask, 6},
                       {kOthers, 4}}),
         0664, GrantedAccess{4, 4, 0, 6, 6}},
        // setfacl -m m::-: the mask leaves every entry nothing.
        {"empty mask",
         AccessListOf({{kOwner, 6}, {kNamedUser, 7, kReader}, {kOwningGroup, 7}, {kMask, 0}, {kOthers, 5}}), 0605,
         GrantedAccess{0, 5, 0, 7, 0}},
        // A version header alone: nothing named, the owning group has no entry.
        {"no entry", AccessListOf({}), 0644, GrantedAccess{0, 4, 7, 7, 0}},
        {"another version", AccessListOf({{kOwner, 6}, {kOwningGroup, 4}, {kOthers, 4}}, 1), 0644, std::nullopt},
        {"a version of more than 16 bits", AccessListOf({{kOwner, 6}, {kOwningGroup, 4}, {kOthers, 4}}, 0x10002), 0644,
         std::nullopt},
        {"cut entry", AccessListOf({{kOwner, 6}, {kOwningGroup, 4}, {kOthers, 4}}).substr(0, 4 + 2 * 8 + 5), 0644,
         std::nullopt},
        {"empty", std::string(), 0644, std::nullopt},
        {"cut header", std::string("\x02\x00", 2), 0644, std::nullopt},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<GrantedAccess> granted = platform::AccessGrantedBy(c.list, c.mode);
        ASSERT_EQ(granted.has_value(), c.granted.has_value());
        if (granted) {
            EXPECT_EQ(granted->owningGroup, c.granted->owningGroup);
            EXPECT_EQ(granted->others, c.granted->others);
            EXPECT_EQ(granted->leastNamedUser, c.granted->leastNamedUser);
            EXPECT_EQ(granted->leastNamedGroup, c.granted->leastNamedGroup);
            EXPECT_EQ(granted->mostNamed, c.granted->mostNamed);
        }
    }
    EXPECT_EQ(platform::AccessGrantedByMode(0754), (GrantedAccess{5, 4, 7, 7, 0}));
}

// The attribute read from a file: a file without a list grants by its bits, one with a list by the
// list; where the list cannot be read (the file is gone, the descriptor closed), nothing is known,
// never the bits alone.
TEST(AccessList, AFileGrantsByItsListWhereItHasOne)
{
    testsupport::TempFolder folder;
    const fs::path file = folder.Write("part.kp", "G00 X1\n");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    EXPECT_EQ(platform::AccessGrantedByFile(file, 0100640), (GrantedAccess{4, 0, 7, 7, 0}));
    EXPECT_EQ(platform::AccessGrantedByFile(folder.path() / "gone.kp", 0100640), std::nullopt);
    EXPECT_EQ(platform::AccessGrantedByOpenFile(-1, 0100640), std::nullopt);
    const std::string list =
        AccessListOf({{kOwner, 6}, {kNamedUser, 4, kReader}, {kOwningGroup, 0}, {kMask, 4}, {kOthers, 0}});
    if (::setxattr(file.c_str(), platform::kAccessListAttribute, list.data(), list.size(), 0) != 0)
        GTEST_SKIP() << "this file system keeps no access control list: " << std::strerror(errno);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(platform::AccessGrantedByFile(file, info.st_mode), (GrantedAccess{0, 0, 4, 7, 4}));
}
