// Whole-file writes that never leave half a file under a name: the editor's saves and kept copies,
// the INI profile's writes and the tools' output files go through here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/platform_api.h"

namespace platform {

// Makes bytes the whole content of file. A regular file (or none) is written through a new file
// beside it, unnamed where the file system allows (else under a temporary name), that is renamed
// over it once complete and synced with its folder, so a failed write leaves the old file as it
// was and removes only what this call created, and a killed one leaves no part of the new file. The file keeps its
// permissions, owner, group and extended attributes (its access control list), and a symbolic link
// keeps pointing at the rewritten file. Where a new file cannot stand for the old one (this process
// may not give it the owner, the group or an attribute, the file has other names, its folder takes
// no new file) the file is written in place once the new bytes are all at hand: its old bytes are
// first copied (beside it, else in the spare folder) and the copy is removed once the new bytes are
// synced, and space for them is taken before an old byte is overwritten. So a full disk or a size
// limit leaves the old bytes, a write that fails half-way puts them back, and a process killed
// half-way leaves them in the copy (OldBytesCopiesIn), which has its name only once it is whole.
// A copy that does not fit is refused as NoRoomForSafetyCopy. A file without write permission is
// refused (also for a process that may write anything: its mode bits count); so are a folder
// (FolderNotFile(), comparing equal to errc::is_a_directory) and anything else that is no regular
// file (a FIFO, a device: NotRegularFile()), before they are opened. Answers the cause of a failure, empty on success.
// With accessOf (the program a settings file belongs to), the file is for accessOf's readers only:
// a new one is narrowed as CreateFileWith narrows; one that grants someone more than a file written
// from accessOf may (what its access list grants counted) is narrowed to what it grants within that,
// without its list, where a new file stands for it; where it must be written in place, it is
// refused instead (its permissions are never narrowed in place: a reader who opened it before
// would read the new bytes through his descriptor), naming why in WriteErrorText.
PLATFORM_API std::error_code ReplaceFileContents(const std::filesystem::path& file, std::string_view bytes,
                                                 const std::filesystem::path& accessOf = {});

// The cause of a failed write of file as a message tells it after the file's name: the error's own
// text; for a file refused because its folder takes no new file, "do složky <folder> nelze
// zapisovat (<the system's error>)", followed by why the file under the name could not be written
// in place ("a soubor má i jiná jména (pevné odkazy)", "… patří jinému uživateli", "… je neměnný
// (atribut i)", "… je jen pro připisování (atribut a)", "… je jen pro čtení", "… dovoluje jiným víc,
// než by dovolil nový"); for a file refused in place for another reason, why ("soubor má i jiná
// jména (pevné odkazy) a dovoluje jiným víc, než dovoluje program", …); for a name the system cannot
// take whole, the limit it passes ("cesta má N bajtů, systém vezme celou nejvýš 4095", "jméno … má N
// bajtů, systém vezme nejvýš 255").
PLATFORM_API std::string WriteErrorText(const std::filesystem::path& file, const std::error_code& error);

// The refusal of a new file that could not be made (error: the system's error of making it): where
// its folder takes no new file (no write permission, an immutable folder, a read-only mount), one
// that WriteErrorText tells by naming the folder; else the error itself.
PLATFORM_API std::error_code NewFileError(int error);

// The cause of a stream or C-library open, write, flush or close that has just failed: errno, or
// errc::io_error when the library left none.
PLATFORM_API std::error_code LastWriteError();

// The refusal of a write in place on a disk too full (or a quota too small) for the copy of the
// file's old bytes, bytes long, in folder: "kopii starého textu nelze uložit do složky <folder> (na
// disku není místo pro N kB)". It compares equal to errc::no_space_on_device.
PLATFORM_API std::error_code NoRoomForSafetyCopy(std::uintmax_t bytes, const std::filesystem::path& folder);

// Writes bytes to a file that does not exist yet, never replacing one (errc::file_exists then);
// the file appears whole or not at all, synced with its folder. With accessOf (a copy of that
// file's contents), no other user may read or write the new file who may not do so with accessOf:
// its group and others get at most what accessOf grants them by their own entries (the owning
// group's entry of accessOf's access list, where it has one, not the list's mask that its group bits
// show), and no more than any user or group that list names gets (who would be in the group or
// among others of the new file); the group's only where the new file can have accessOf's group
// (elsewhere others get no more than accessOf's group, whose members they then include), and no
// access list its folder hands down; when accessOf cannot be examined, the owner alone. The owner
// may always read and write it.
PLATFORM_API std::error_code CreateFileWith(const std::filesystem::path& file, std::string_view bytes,
                                            const std::filesystem::path& accessOf = {});

// Puts a new file with bytes and permissions under the name file, in place of whatever stands
// there: a symbolic link, a file with other names, a FIFO or another user's file is replaced, never
// written through or into; a folder is refused (FolderNotFile()). The new file appears whole,
// synced with its folder, and nothing is left under another name, also when the process is killed
// meanwhile; a failed write leaves what stood there as it was. With accessOf, the permissions are
// narrowed as CreateFileWith narrows them.
PLATFORM_API std::error_code ReplaceNameWith(const std::filesystem::path& file, std::string_view bytes,
                                             std::filesystem::perms permissions,
                                             const std::filesystem::path& accessOf = {});

// Output written from a program beside it (a listing, a preprocessor's output, a run's dump or
// trace) under the name file: a new file, readable by no one who may not read the program accessOf
// (narrowed as CreateFileWith narrows), that takes the place of a regular file of that name and so
// never writes into another name of it. What is no regular file under the name is refused before
// anything is written: a folder (FolderNotFile()), and a symbolic link, a FIFO, a device or a
// socket (NotRegularFile()), so that output never goes where a link leads. Where the folder takes
// no new file (no write permission, an immutable folder, a read-only mount), the regular file under
// the name is written in place instead, when it is this process's user's, has no other name, this
// process may write it (its mode bits and the immutable and append-only flags count, also for a
// process that may write anything) and it grants no one more than a new output would (what its
// access list grants counted): its permissions are left as they are, since a reader who opened a
// wider file before would read the new text through his descriptor. Where even that cannot be done,
// the refusal (comparing equal to the system's error, such as errc::permission_denied) names the
// folder and why the file was passed over in WriteErrorText.

// Makes bytes the whole content of the output file, which appears whole, synced with its folder;
// written in place, it is written as ReplaceFileContents writes a file in place, but for the copy
// of its old bytes, which goes to TMPDIR where that is set, else to the spare folder; the write is
// noted in the spare folder as any other. A TMPDIR that does not exist is not made: the copy is
// refused naming it, as one that takes no new file or has no room for the copy.
PLATFORM_API std::error_code WriteOutputFile(const std::filesystem::path& file, std::string_view bytes,
                                             const std::filesystem::path& accessOf);

// Puts a new, empty output file under the name (or empties the one written in place) and opens it
// for a stream written from its start: the descriptor, or -1 with the cause in error.
PLATFORM_API int OpenOutputFile(const std::filesystem::path& file, const std::filesystem::path& accessOf,
                                std::error_code& error);
// The same as a C stream ("wb"), or null.
PLATFORM_API std::FILE* OpenOutputStream(const std::filesystem::path& file, const std::filesystem::path& accessOf,
                                         std::error_code& error);
// The same as a C++ stream: opens stream on it; the cause of a failure, else empty.
PLATFORM_API std::error_code OpenOutputStream(std::ofstream& stream, const std::filesystem::path& file,
                                              const std::filesystem::path& accessOf);

// The folder for the copy of a file's old bytes while it is written in place, where the file's own
// folder takes no new file: the program's data folder. Until one is given, the temporary folder
// (TMPDIR where that is set, else /tmp).
// Once one is given, each write in place is also noted there (the file's path, and for an output
// the folder its copy goes to, in "<file>.XXXXXX.writing") before its copy is taken, until the copy
// is gone, so that a later start finds a copy an end left beside any file or in TMPDIR
// (OldBytesCopiesNotedIn).
PLATFORM_API void SetSpareFolder(const std::filesystem::path& folder);

// The copies of old bytes that writes in place left in folder when they were cut short (the
// process was killed): regular files of this user's own, named "<file>.XXXXXX.prewrite" after the
// file written; sorted.
PLATFORM_API std::vector<std::filesystem::path> OldBytesCopiesIn(const std::filesystem::path& folder);

// The copies of old bytes beside the files whose writes in place the notes in folder (the spare
// folder) name, or in the folder a note names for the copy: regular files named after the file, of
// this user's own or of the file's owner (who gets the copy a write by root makes); sorted by note.
// A note whose folders are there but hold no such copy has served and is removed.
PLATFORM_API std::vector<std::filesystem::path> OldBytesCopiesNotedIn(const std::filesystem::path& folder);

}  // namespace platform
