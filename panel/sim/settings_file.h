// Reading and writing a part program's settings file: the V1.0 line format and the INI format.
// Called by CSimConfig's LoadFromIni and SetChanged.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CSimConfig;
struct LatheMachineSettings;

namespace simsettings {

// What a read found wrong: an error that ended it (nothing applied then), and warnings on values
// that were taken from their defaults. Texts name the file and, where there is one, the line.
struct ReadReport {
    std::string error;
    std::vector<std::string> warnings;
};

// The value of key in section of an INI file, or nothing when the key is missing (an empty value
// is a value).
std::optional<std::string> ReadIniValue(const std::filesystem::path& file, std::string_view section,
                                        std::string_view key);

// The message of a settings file that could not be read, with the reason (file and cause).
std::string ReadErrorText(const std::string& reason);

// Reads a settings file of either format (told apart by its first line) into config and, for a
// V1.0 file, the machine settings. A file that cannot be read, or is larger than the settings
// files' bound, is the report's error.
ReadReport ReadSettingsFile(const std::filesystem::path& file, CSimConfig& config, LatheMachineSettings& machine);
// Reads a V1.0 file into config and the machine settings.
ReadReport ReadV1File(const std::filesystem::path& file, CSimConfig& config, LatheMachineSettings& machine);
// Reads an INI-format file into config; a missing file, section or key leaves a member as it was,
// and so does a number that is none or out of its bound (a warning names it).
ReadReport ReadIniFile(const std::filesystem::path& file, CSimConfig& config);
// The text of config's own sections in the INI format, as WriteIniFile writes them: two settings
// that give the same text hold the same in their file.
std::string IniFileText(const CSimConfig& config);
// Writes config in the INI format: to a file beside it, renamed over it. Sections of an INI-format
// file that the settings do not own are kept. With program, the file is readable by no one who may
// not read the program (platform::ReplaceFileContents with it). False with a message in error when
// it cannot.
bool WriteIniFile(const std::filesystem::path& file, const CSimConfig& config, std::string& error,
                  const std::filesystem::path& program = {});

}  // namespace simsettings
