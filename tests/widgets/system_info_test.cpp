// Machine facts: present and sane on this machine, and the readers of their texts.
#include "widgets/system_info.h"

#include <gtest/gtest.h>

namespace {

// Checks COXSysInfo in two ways: queries about the machine running the test, where mostly ranges
// can be asserted, and static readers fed fixed text, where the exact answer is known. The queries
// return success and deliver their value through reference arguments, so the tests preload those
// arguments to tell a written value from one left alone.
TEST(COXSysInfo, AnswersWithSaneValues)
{
    COXSysInfo info;
    bool nt = false;
    EXPECT_TRUE(info.IsNT(nt));
    EXPECT_TRUE(nt);
    int count = 0;
    EXPECT_TRUE(info.GetProcessorCount(count));
    EXPECT_GE(count, 1);
    uint32_t mhz = 123;
    if (info.GetProcessorSpeed(mhz, 0)) {
        EXPECT_GE(mhz, 100u);
        EXPECT_LE(mhz, 20000u);
    } else {
        EXPECT_EQ(mhz, 0u);
    }
    // With 100000 the query has to fail and turn the preloaded 5 into 0. A failed speed query
    // clears its output, whereas a failed GetDriveInfo below leaves both of its outputs untouched.
    mhz = 5;
    EXPECT_FALSE(info.GetProcessorSpeed(mhz, 100000));
    EXPECT_EQ(mhz, 0u);
    std::string fileSystem = "untouched";
    int type = -7;
    EXPECT_FALSE(info.GetDriveInfo("/no/such/path/anywhere", fileSystem, type));
    EXPECT_EQ(fileSystem, "untouched");
    EXPECT_EQ(type, -7);
    if (info.GetDriveInfo("/", fileSystem, type)) {
        EXPECT_FALSE(fileSystem.empty());
        EXPECT_GE(type, COXSysInfo::kDriveRemovable);
    }
}

TEST(COXSysInfo, ReadsTheClockOfAProcessorFromCpuInfo)
{
    const std::string cpuinfo = "processor\t: 0\nmodel name\t: Some CPU\ncpu MHz\t\t: 2400.456\n\n"
                                "processor\t: 1\ncpu MHz\t\t: 799.5\n\nprocessor\t: 2\nmodel name\t: none\n";
    uint32_t mhz = 0;
    EXPECT_TRUE(COXSysInfo::ParseCpuInfoMhz(cpuinfo, 0, mhz));
    EXPECT_EQ(mhz, 2400u);
    // The clock is rounded to the nearest MHz, not cut off: 799.5 gives 800, while 2400.456 above
    // gives 2400.
    EXPECT_TRUE(COXSysInfo::ParseCpuInfoMhz(cpuinfo, 1, mhz));
    EXPECT_EQ(mhz, 800u);
    // Processor 2 has a block without a clock line and processor 7 has no block; both have to be
    // reported as failures.
    EXPECT_FALSE(COXSysInfo::ParseCpuInfoMhz(cpuinfo, 2, mhz));
    EXPECT_FALSE(COXSysInfo::ParseCpuInfoMhz(cpuinfo, 7, mhz));
}

TEST(COXSysInfo, StorageTypesFollowTheFileSystem)
{
    struct Case {
        const char* fileSystem;
        const char* device;
        int type;
    };
    const Case cases[] = {
        {"ext4", "/dev/sda1", COXSysInfo::kDriveFixed},   {"nfs4", "server:/x", COXSysInfo::kDriveRemote},
        {"cifs", "//s/x", COXSysInfo::kDriveRemote},      {"tmpfs", "tmpfs", COXSysInfo::kDriveRamDisk},
        {"iso9660", "/dev/sr0", COXSysInfo::kDriveCdRom}, {"", "", COXSysInfo::kDriveUnknown},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COXSysInfo::DriveTypeOfFileSystem(c.fileSystem, c.device), c.type) << c.fileSystem;
}

}  // namespace
