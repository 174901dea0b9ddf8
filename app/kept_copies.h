// Kept copies: at an end on a signal the modified programs are written to copies and recorded in
// the user's settings; each later start names the copies and offers to bring them back, and the
// save of a program with a copy's text removes that copy. The application object calls in.
#pragma once

#include <string>
#include <vector>

class CEditorPane;
class CZelvoApp;
class QSettings;

struct KeptCopy {
    std::string copy;     // the copy's path
    std::string program;  // the program whose text it holds; empty: an untitled one (or not known)
};

namespace kept_copies {

// ---- the three moments ----

// At an end nobody can answer questions at (a termination signal): every modified program of the
// pane is written to a copy under a free name, never over an earlier one: "<file>.save" beside it,
// else "<file>.<n>.save" (n from 2); where its folder takes no file, and for an untitled program
// ("untitled-<n>.kp.save", n from 1), in the data folder; a program whose file name leaves no room
// for ".save" after it takes an untitled program's name there. Each is named on stderr and added
// to the record; the programs themselves stay as they are. A program whose copy could not be
// written anywhere is named on stderr.
void KeepModifiedPrograms(CEditorPane& pane, QSettings& settings);

// At a start, once it is complete: the copies that exist are named in the output pane and offered,
// each with when it was kept and whether its program was saved after it, to be brought back to
// their programs: "Ano" brings back each program's newest copy that is newer than the program's
// file, and an older copy only on a question of its own. On "Ne", or a signal meanwhile, they are
// offered again at the next start; unattended, named on stderr only. A recorded copy stays
// recorded until the user has dealt with it, unless its folder is there and the copy is gone.
void Offer(CZelvoApp& app);

// Brings a kept copy's text back to its program: the program opens (an untitled one when it has
// none, or no longer exists) with the copy's text as an unsaved change, so that a save writes the
// program and a run runs that text; once the program is saved with that text, the copy is removed
// and dropped from the record. False, with nothing changed, while a run goes on, when the copy
// cannot be read, or when the program's tab holds changes of its own.
bool BringBack(CZelvoApp& app, const KeptCopy& kept);

// Where copies go that cannot go beside their programs: the per-user data folder.
std::string DataFolder();

// ---- names ----

// The n-th name (n from 1) of a copy of the program file fileName: "<file>.save", then
// "<file>.<n>.save"; of an untitled program: "untitled-<n>.kp.save".
std::string CopyName(const std::string& fileName, int n);
std::string UntitledCopyName(int n);
// n when copyName is CopyName(fileName, n), else 0.
int CopyNumber(const std::string& copyName, const std::string& fileName);

// The program file a copy is named after, in the copy's folder; empty for a name of no copy.
std::string NamedProgram(const std::string& copy);

// ---- record and search ----

// The record: an array of Copy / Program entries under this key.
inline constexpr const char* kSettingsKey = "Editor/KeptCopies";

// The record (also one an earlier version wrote: a list of the copies' paths).
std::vector<KeptCopy> Read(QSettings& settings);
void Write(QSettings& settings, const std::vector<KeptCopy>& copies);

// Every copy that exists as a regular file of the user's own (no link): the recorded ones, those
// beside each of the programs (and beside the recorded ones' programs) under their names, and
// every ".save" file in dataFolder; each once, with the program the record gives it (else the one
// it stands beside).
std::vector<KeptCopy> Find(const std::vector<KeptCopy>& recorded, const std::vector<std::string>& programs,
                           const std::string& dataFolder);

// The copies of earlier content that whole-file writes left when an end of the process cut them
// short (platform::OldBytesCopiesIn): in the data folder, beside each of the programs, and beside
// every file whose write in place is noted in the data folder (platform::OldBytesCopiesNotedIn);
// each once, sorted within each folder.
std::vector<std::string> InterruptedWrites(const std::vector<std::string>& programs, const std::string& dataFolder);

}  // namespace kept_copies
