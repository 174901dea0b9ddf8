// The tool chain library's own message texts (its string table), by id, and the texts of the plug-in
// checks. Templates are printf templates with narrow %s / %i.
#pragma once

namespace toolchain_text {

enum Id : int {
    kIniKeyMissing = 2019,     // INI path, key, extension, extension
    kIniBadLine = 2020,        // INI path, section, key
    kExtNotRegistered = 2021,  // extension, INI path
    kLoading = 2022,           // file
    kDriverNotOpened = 2023,   // INI path, driver file, current folder, last system error
    kOutOfMemory = 2024,
};

// The text of an id of the table; "" for any other id.
const char* Text(int id);

// The INI file exists but cannot be read (its path and the cause): every key of it reads as missing.
inline constexpr const char* kIniUnreadable = "Chyba při čtení .INI souboru (%s):\n%s";

// Refusals of a plug-in library and of its entry points (message boxes with the stop icon).
inline constexpr const char* kEntryPointMissing = "Funkce %s nenalezena v knihovně %s";
inline constexpr const char* kLibraryNotFound = "Knihovna %s nenalezena";
inline constexpr const char* kLibraryIsFolder = "Knihovna %s je složka, ne soubor";
inline constexpr const char* kLibraryNotAFile = "Knihovna %s není soubor, ale zařízení nebo jiný zvláštní objekt";
inline constexpr const char* kLibraryNotLoaded = "Knihovnu %s nelze načíst:\n%s";
inline constexpr const char* kBadVersion = "Chybná verze knihovny %s.\n\nPožadovaná verze:\t%s\nAktuální verze: \t%s";
inline constexpr const char* kBadClassId =
    "Chybná hodnota CLSID knihovny %s.\n\nPožadovaná hodnota:\t%s\nAktuální hodnota:    \t%s";

}  // namespace toolchain_text
