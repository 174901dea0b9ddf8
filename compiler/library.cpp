// Library subprograms: L calls and G numbers served by files of the library folder, compiled once
// per compile by nested compilers and appended behind the program.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "compiler/messages.h"
#include "compiler/scan_util.h"
#include "compiler/system_services.h"
#include "compiler/zoz_compiler.h"
#include "platform/paths.h"

using namespace zelvo::compiler;

namespace {

constexpr int kMaxLDigits = 15;
constexpr int kMaxQuote = 1023;
constexpr int64_t kFirstLibraryL = 100;
constexpr int64_t kFirstRepeatedL = 1000;

}  // namespace

namespace zelvo::compiler {

// Builds the name that joins a call to its subprogram: CompileLCall puts it in the LOOP record,
// AppendLibrarySubs defines it, and ResolveLinks matches the two. 'L' and 1200 give "@@@L1200@@@".
// As it does not start with a digit, FindLabelTarget looks it up as a label and not as an N
// number.
std::string LibraryLabel(int letter, int number)
{
    char label[64];
    std::snprintf(label, sizeof label, "@@@%c%i@@@", letter, number);
    return label;
}

LibraryTable::~LibraryTable()
{
    Clear();
}

// Entries already taken over by AppendLibrarySubs hold a null compiler, on which delete does
// nothing.
void LibraryTable::Clear()
{
    for (EXT_SUB& entry : entries)
        delete entry.m_compiler;
    entries.clear();
    inProgress.clear();
}

}  // namespace zelvo::compiler

// The file takes the extension of the current m_fileName: L1200 called from "part.zoz" is looked
// for as "L1200.zoz" in the library folder.
std::string CZozOvoriler::LibrarySubPath(int letter, int number) const
{
    std::string folder = platform::WithSlashes(m_app ? HostLibraryPath(m_app) : std::string("./LIB"));
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    char name[64];
    std::snprintf(name, sizeof name, "%c%i", letter, number);
    return folder + name + std::filesystem::path(m_fileName).extension().string();
}

// Returns true once the table holds the subprogram, so a second call of the same one compiles
// nothing. False means no table, no host or no text, and CompileLCall reports that as an unknown
// subprogram.
bool CZozOvoriler::LoadLibrarySub(int letter, int number)
{
    if (!m_libraries)
        return false;
    for (const EXT_SUB& entry : m_libraries->entries)
        if (entry.m_letter == letter && entry.m_number == number)
            return true;
    if (!m_app)
        return false;

    const std::string path = FindCompanionFile(LibrarySubPath(letter, number));
    for (const auto& [openLetter, openNumber] : m_libraries->inProgress) {
        // The file is being compiled further up this chain of calls: loading it again would
        // never end.
        if (openLetter == letter && openNumber == number)
            ThrowError(kMsgCyclicLibrarySub, path.c_str());
    }
    HostText text = HostFileText(m_app, path);
    if (!text.data || text.length <= 0)
        return false;
    const int fileIndex = HostFileToIndex(m_app, path);

    auto nested = std::make_unique<CZozOvoriler>();
    nested->Init(m_app);
    nested->m_forHelp = m_help || m_forHelp;
    m_libraries->inProgress.emplace_back(letter, number);
    // The guard takes the entry off again on every way out, also when CompileText throws.
    // Otherwise a later call of this subprogram would be reported as cyclic.
    struct InProgress {
        LibraryTable* table;
        ~InProgress() { table->inProgress.pop_back(); }
    } inProgress{m_libraries};
    // The nested compiler shares this table, so subprograms called from the library file are found
    // or added in it too. The entry itself is added only after its text has compiled.
    nested->CompileText(text.data.get(), text.length, text.lineCount, fileIndex, m_libraries);
    m_libraries->entries.push_back(EXT_SUB{letter, number, nested.release()});
    return true;
}

CZozOvoriler::Pos CZozOvoriler::CompileLCall(Pos p, int blockNumber)
{
    Pos start = p;
    p = SkipBlanks(p + 1);
    if (!IsDigit(*p))
        ThrowError(kMsgBadLCall, RestOfLine(start + 1, kMaxQuote).c_str());
    int64_t n = 0;
    ReadDigits(p, kMaxLDigits, n);
    if (!FitsInt32(n))
        ThrowError(kMsgBadLCall, RestOfLine(start + 1, kMaxQuote).c_str());
    if (n < kFirstLibraryL)
        ThrowError(kMsgUnknownLibrarySub, static_cast<int>(n));
    int count = 1;
    int subprogram = static_cast<int>(n);
    // From L1000 on, the last two digits are the repeat count and the rest names the file: L1203
    // gives count 3 and subprogram 1200. L100 to L999 name the file whole and run once.
    if (n >= kFirstRepeatedL) {
        count = static_cast<int>(n % 100);
        subprogram = static_cast<int>(n / 100 * 100);
    }
    if (!LoadLibrarySub('L', subprogram))
        ThrowError(kMsgUnknownLibrarySub, static_cast<int>(n));

    EmitOpcode(OP_PUSH, -1, nullptr);
    EmitWordBlock(OP_STORE_XYZ, blockNumber, subprogram, nullptr);
    // The LOOP record has only the label for now; its link stays -1 until ResolveLinks runs after
    // the subprogram's label has been defined.
    const int loop = EmitLoop(blockNumber, LibraryLabel('L', subprogram).c_str());
    Record(loop).m_loopPars->m_countKind = LETTER_CONSTANT;
    Record(loop).m_loopPars->m_constant = static_cast<float>(count);
    EmitOpcode(OP_END_EXTERNAL, -1, nullptr);
    EmitOpcode(OP_POP, -1, nullptr);
    return p;
}

void CZozOvoriler::AppendLibrarySubs()
{
    for (EXT_SUB& entry : m_libraries->entries) {
        DefineLabel(LibraryLabel(entry.m_letter, entry.m_number), -1);
        // Taken after DefineLabel, which appends a LABEL record of its own, so base is the index
        // of the first moved record. With base 51, a link to record 4 of the subprogram becomes
        // 55, while an unset link stays -1.
        const int base = RecordCount();
        LinearArray<OPCODE>& source = *entry.m_compiler->m_program;
        const int count = source.GetItemsInContainer();
        for (int i = 0; i < count; ++i)
            AppendMovedRecord(source[i], base);
        if (m_app) {
            const std::string& name = entry.m_compiler->m_mainFileName;
            m_libraryTimes[name] = HostFileTime(m_app, HostFileToIndex(m_app, name));
        }
        // The moved records' expressions live in the subprogram's arena: it goes with this program.
        m_arena.Adopt(entry.m_compiler->m_arena);
        delete entry.m_compiler;
        // Nulled so that LibraryTable::Clear does not delete the compiler a second time.
        entry.m_compiler = nullptr;
    }
}
