// COXSysInfo: a few facts about the machine for the editor (how fast the processor is, how many there
// are) and the file watcher (what kind of storage holds a file). Linux has no drive letters and no
// registry: storage is asked by path and the clock comes from cpufreq or /proc/cpuinfo.
#pragma once

#include <cstdint>
#include <string>

class COXSysInfo {
public:
    // Storage types, numbered as the file watcher knows them.
    enum DriveType {
        kDriveUnknown = 0,
        kDriveNoRoot = 1,
        kDriveRemovable = 2,
        kDriveFixed = 3,
        kDriveRemote = 4,
        kDriveCdRom = 5,
        kDriveRamDisk = 6,
    };

    // Whether the platform notifies file changes as the watcher expects (it does on Linux).
    bool IsNT(bool& isNT) const;
    // The clock of the processor in MHz (its highest cpufreq clock, else the one /proc/cpuinfo
    // reports); false with 0 when neither knows the processor.
    bool GetProcessorSpeed(uint32_t& mhz, int processor) const;
    bool GetProcessorCount(int& count) const;
    // The storage holding the path: its type and file-system name. False for a path that does not
    // exist (the outputs untouched) or a storage that is not ready (the type already stored).
    bool GetDriveInfo(const std::string& path, std::string& fileSystem, int& type) const;

    // Helpers over the text of the facts, for the readers above and their tests.
    static bool ParseCpuInfoMhz(const std::string& cpuinfo, int processor, uint32_t& mhz);
    static int DriveTypeOfFileSystem(const std::string& fileSystem, const std::string& device);
};
