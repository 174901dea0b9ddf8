// The copies that an end on a signal keeps of modified programs: their names, their record in the
// user's settings until the user has dealt with them, and the search for them at a later start.
// The editor pane writes them; the application object names them and brings them back.
#pragma once

#include <string>
#include <vector>

class QSettings;

struct KeptCopy {
    std::string copy;     // the copy's path
    std::string program;  // the program whose text it holds; empty: an untitled one (or not known)
};

namespace kept_copies {

// The record: an array of Copy / Program entries under this key.
inline constexpr const char* kSettingsKey = "Editor/KeptCopies";

// The n-th name (n from 1) of a copy of the program file fileName: "<file>.save", then
// "<file>.<n>.save"; of an untitled program: "untitled-<n>.kp.save".
std::string CopyName(const std::string& fileName, int n);
std::string UntitledCopyName(int n);
// n when copyName is CopyName(fileName, n), else 0.
int CopyNumber(const std::string& copyName, const std::string& fileName);

// The program file a copy is named after, in the copy's folder; empty for a name of no copy.
std::string NamedProgram(const std::string& copy);

// The record (also one an earlier version wrote: a list of the copies' paths).
std::vector<KeptCopy> Read(QSettings& settings);
void Write(QSettings& settings, const std::vector<KeptCopy>& copies);

// Every copy that exists as a regular file of the user's own (no link): the recorded ones, those
// beside each of the programs (and beside the recorded ones' programs) under their names, and
// every ".save" file in dataFolder; each once, with the program the record gives it (else the one
// it stands beside).
std::vector<KeptCopy> Find(const std::vector<KeptCopy>& recorded, const std::vector<std::string>& programs,
                           const std::string& dataFolder);

// Of the copies of one program the newest (last written, then the highest number), which is
// brought back first; every untitled copy stands alone. In the order of copies.
std::vector<KeptCopy> NewestOfEachProgram(const std::vector<KeptCopy>& copies);

// The copies of earlier content that whole-file writes left when an end of the process cut them
// short (platform::OldBytesCopiesIn): in the data folder and beside each of the programs; each
// once, sorted within each folder.
std::vector<std::string> InterruptedWrites(const std::vector<std::string>& programs, const std::string& dataFolder);

}  // namespace kept_copies
