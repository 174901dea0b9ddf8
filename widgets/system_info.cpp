// Machine facts from /sys, /proc and the storage information of Qt.
#include "widgets/system_info.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "core/script/number_text.h"

// Reads facts about the processor and the storage from the running system at each call; the object
// keeps no state, so the calls can come in any order. The speed comes from the cpufreq file or,
// failing that, from /proc/cpuinfo through ParseCpuInfoMhz. GetDriveInfo asks Qt which storage
// holds a path and lets DriveTypeOfFileSystem turn the names into a type.
bool COXSysInfo::IsNT(bool& isNT) const
{
    isNT = true;
    return true;
}

// Remembers the number on the last processor line and takes the clock that follows it: for
// processor 1, "processor : 1" and then "cpu MHz : 2399.6" give 2400. mhz is written only on
// success.
bool COXSysInfo::ParseCpuInfoMhz(const std::string& cpuinfo, int processor, uint32_t& mhz)
{
    std::istringstream lines(cpuinfo);
    std::string line;
    int current = -1;
    while (std::getline(lines, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string key = line.substr(0, colon);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t'))
            key.pop_back();
        size_t start = colon + 1;
        while (start < line.size() && line[start] == ' ')
            ++start;
        const std::string value = line.substr(start);
        if (key == "processor") {
            current = numtext::ParseDecimalPrefix(value);
        } else if (key == "cpu MHz" && current == processor) {
            double parsed = 0;
            // The bounds keep the rounded clock well within uint32_t. An unusable clock ends the
            // search at once.
            if (numtext::ParseDoublePrefix(value, parsed) == std::errc() && parsed >= 1 && parsed < 1e6) {
                mhz = uint32_t(parsed + 0.5);
                return true;
            }
            return false;
        }
    }
    return false;
}

bool COXSysInfo::GetProcessorSpeed(uint32_t& mhz, int processor) const
{
    mhz = 0;
    if (processor < 0)
        return false;
    std::ifstream frequency("/sys/devices/system/cpu/cpu" + std::to_string(processor) + "/cpufreq/cpuinfo_max_freq");
    long long kHz = 0;
    // An absent file fails the extraction and leads on to /proc/cpuinfo. So does a value under
    // 1000 kHz, which the division would turn into 0; 3600000 gives 3600.
    if (frequency >> kHz && kHz >= 1000) {
        mhz = uint32_t(kHz / 1000);
        return true;
    }
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::stringstream text;
    text << cpuinfo.rdbuf();
    return ParseCpuInfoMhz(text.str(), processor, mhz);
}

bool COXSysInfo::GetProcessorCount(int& count) const
{
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure and hardware_concurrency may return 0, so the count is at
    // least 1.
    count = online > 0 ? int(online) : int(std::max(1u, std::thread::hardware_concurrency()));
    return true;
}

int COXSysInfo::DriveTypeOfFileSystem(const std::string& fileSystem, const std::string& device)
{
    static const char* const kRemote[] = {"nfs",   "nfs4",       "cifs", "smbfs", "smb3",
                                          "sshfs", "fuse.sshfs", "9p",   "afs",   "ncpfs"};
    static const char* const kRamDisk[] = {"tmpfs", "ramfs"};
    static const char* const kCdRom[] = {"iso9660", "udf"};
    for (const char* name : kRemote)
        if (fileSystem == name)
            return kDriveRemote;
    for (const char* name : kRamDisk)
        if (fileSystem == name)
            return kDriveRamDisk;
    for (const char* name : kCdRom)
        if (fileSystem == name)
            return kDriveCdRom;
    // Tested before the empty name, so an optical drive is recognised even when its file system
    // has no name.
    if (device.rfind("/dev/sr", 0) == 0)
        return kDriveCdRom;
    if (fileSystem.empty())
        return kDriveUnknown;
    // A name in none of the lists, such as ext4, counts as a fixed disk.
    return kDriveFixed;
}

bool COXSysInfo::GetDriveInfo(const std::string& path, std::string& fileSystem, int& type) const
{
    const QString location = QString::fromStdString(path);
    if (path.empty() || !QFileInfo::exists(location))
        return false;
    const QStorageInfo storage(location);
    const int kind = DriveTypeOfFileSystem(storage.fileSystemType().toStdString(), storage.device().toStdString());
    if (kind == kDriveUnknown || kind == kDriveNoRoot)
        return false;
    type = kind;
    if (!storage.isValid() || !storage.isReady())
        return false;
    fileSystem = storage.fileSystemType().toStdString();
    return true;
}
