// The DIN compiler: turns the text of a part program into the OPCODE array that the executor runs.
// One instance per compile context (the plug-in keeps a run instance and a help instance; each
// library subprogram is compiled by an instance of its own).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "core/foundation/arena.h"
#include "core/foundation/fast_search.h"
#include "core/foundation/rt_block_allocator.h"
#include "include/CVirtualCompiler.h"
#include "include/CVirtualScriptApp.h"
#include "include/opcode.h"

class CZozOvoriler;

namespace zelvo::compiler {

// Library subprograms loaded during one compile; shared by the main compiler and every nested one.
struct LibraryTable {
    std::vector<EXT_SUB> entries;
    // Subprograms whose files are being compiled right now; a call back into one of them is a cycle.
    std::vector<std::pair<int32_t, int32_t>> inProgress;
    ~LibraryTable();
    void Clear();
};

// The label a library subprogram's records are appended behind: "@@@L100@@@", "@@@G81@@@".
std::string LibraryLabel(int letter, int number);

}  // namespace zelvo::compiler

class CZozOvoriler : public CVirtualCompiler {
public:
    static constexpr int kMaxBlocks = 1000;
    using Pos = const unsigned char*;  // a scanning position in the NUL-terminated text

    CZozOvoriler();
    ~CZozOvoriler() override;
    CZozOvoriler(const CZozOvoriler&) = delete;
    CZozOvoriler& operator=(const CZozOvoriler&) = delete;

    // CVirtualCompiler
    void Compile(const char* text, int length, int lineCount, int fileIndex) override;
    void Flush() override;
    LinearArray<OPCODE>* GetBinary() override;
    void BreakCompile() override;

    // 1 when the file must be compiled again, 0 when the compiled program is current.
    int NeedCompile(int fileIndex);

    // The text pass: compiles one text into this compiler's (emptied) program.
    void CompileText(const char* text, int length, int lineCount, int fileIndex,
                     zelvo::compiler::LibraryTable* libraries);

    void SetHelpMode(bool help, int cursorOffset)
    {
        m_help = help;
        m_helpCursor = cursorOffset;
    }
    void SetSwap(bool swap) { m_swap = swap; }
    bool Swap() const { return m_swap; }
    // Reads the G2/G3 swap from the program's settings file; without the file the swap is off.
    void ReadSwapSetting(const std::string& programPath);

    // The listing of the compiled program, one entry per record (the ".exp" file's text).
    std::string Listing() const;

    int CurrentLine() const { return m_line; }
    int CurrentFileIndex() const { return m_fileIndex; }

private:
    enum class BlockType { kG, kAddress, kM, kT };

    struct OpenBlock {
        int32_t kind;    // OP_FOR, OP_IF (IF ... THEN), OP_ELSE or OP_WHILE
        int32_t record;  // FOR record, IF record, ELSE jump, or the IF record of a WHILE
        int32_t line;
    };

    // --- records and links
    OPCODE& Record(int index);
    int RecordCount() const;
    OPCODE& AppendRecord(int kind, int blockNumber);
    int EmitOpcode(int kind, int blockNumber, const char* text);
    int EmitWordBlock(int kind, int blockNumber, int index, const WORD_BLOCK* block);
    int EmitLoop(int blockNumber, const char* label);
    void MakeLoop(int record, int blockNumber, const char* label, LETTER_ENTRY count);
    void RemoveLastRecord();
    void DefineLabel(const std::string& name, int blockNumber);
    int FindLabelTarget(const char* name, int referringRecord);
    // The first record with this block number, or -1.
    int FirstRecordOfBlock(int32_t number);
    void ResolveLinks(bool finalPass);
    void ClearLabels();
    static void ReleasePayload(OPCODE& record);
    static void MoveRecord(OPCODE& source, OPCODE& destination, int base);
    // Appends a record and moves source into it (MoveRecord).
    void AppendMovedRecord(OPCODE& source, int base);
    static void ReleaseBlock(WORD_BLOCK& block);

    // --- text pass
    void ReleaseProgram(int flushMode);
    void ReserveProgram(int lineCount);
    void ReportProgress();
    Pos CompileStatement(Pos p, int& blockNumber, bool& nFlag, bool& statement);
    Pos ParseBlockNumber(Pos p, int& blockNumber);
    Pos CompileDirective(Pos p);
    // The file name of a line marker from after its opening quote; p is left on what ends it.
    static std::string ReadMarkerFileName(Pos& p, bool preprocessed);
    Pos CompileComment(Pos p, int blockNumber);
    Pos CompileCommentOrLabel(Pos p, int blockNumber, bool allowLabel, bool emitComment);
    // Runs the C preprocessor over the text from textOffset on; its output becomes the text.
    void RunPreprocessor(size_t textOffset);
    // Counts a line end; a "#line" marker near the top of the range cannot make the count wrap.
    void NextLine()
    {
        if (m_line < INT32_MAX)
            ++m_line;
    }
    int WarningLine(const std::string& messages) const;
    // Warns when a control byte at stop ends the pass before the end of the text.
    void WarnTextCutShort(Pos stop);

    // --- words and letters
    Pos CompileGWord(Pos p, int blockNumber, bool nFlag);
    // Warnings about a compiled G block whose words, or the block itself, come to nothing; a number
    // written on into an E where the G number takes no E but reads the number's word fails.
    void CheckGBlock(Pos start, Pos end, int64_t gNumber, const WORD_BLOCK& block);
    Pos CompileMWord(Pos p, int blockNumber, const WORD_BLOCK* start);
    Pos CompileTWord(Pos p, int blockNumber);
    Pos CompileLetterBlock(Pos p, int blockNumber, int32_t mainNumber);
    Pos ParseWords(Pos p, int record, WORD_BLOCK* local, BlockType type, std::string* name);
    Pos ParseLetter(Pos p, WORD_BLOCK& block, BlockType type);
    // The text of a number and the E written on into it ("J1e1"): from the number's letter (and
    // the d of an increment) before e, not before first, to end.
    static std::string NumberIntoE(Pos first, Pos e, Pos end);
    Pos ParseLetterValue(Pos p, LETTER_ENTRY& entry, bool incremental, BlockType type);
    // Returns null when the M word is no extra M number and ends the block.
    Pos ParseExtraM(Pos p, WORD_BLOCK& block);

    // --- control statements
    Pos CompileAssignment(Pos p, int blockNumber);
    Pos CompileIf(Pos p, int blockNumber);
    Pos CompileWhile(Pos p, int blockNumber);
    Pos CompileFor(Pos p, int blockNumber);
    Pos CompileElseEndError(Pos p, int blockNumber);
    Pos CompileCall(Pos p, int blockNumber);
    Pos CompileReturnOrRem(Pos p, int blockNumber, bool nFlag);
    void PushBlock(int kind, int record, int line);
    OpenBlock PopBlock(int messageId);
    const OpenBlock* FindOpenBlock(int kind) const;
    // The program's expressions live in its arena; one parsed only to be checked (keep false) does not.
    CInterpreter* ParseExpressionText(std::string text, bool keep = true);
    CInterpreter* ParseConditionText(std::string text);
    void CheckPrintList(const std::string& list);

    // --- library subprograms
    Pos CompileLCall(Pos p, int blockNumber);
    bool LoadLibrarySub(int letter, int number);
    void AppendLibrarySubs();
    std::string LibrarySubPath(int letter, int number) const;

    // --- messages
    [[noreturn]] void ThrowError(int id, ...);
    [[noreturn]] void ThrowErrorText(const std::string& text, int code = -1);
    void ReportError(int id, ...);
    // A debug file that could not be written whole, with why, as an error message to the host (the
    // compile goes on).
    void ReportFileNotWritten(const std::string& path, const std::error_code& error);
    void Progress(int id, int32_t total, int32_t current, int32_t fileIndex, const std::string& text);
    void ExpectKeyword(Pos p, const char* keyword);
    [[noreturn]] void FailKeyword(Pos p, const char* keyword);
    std::string FileNameForMessages() const;
    std::string RestOfLine(Pos p, size_t maxLength) const;

    // --- listing
    void WriteExpFile();

    std::unique_ptr<LinearArray<OPCODE>> m_program;
    CArena m_arena{64u << 10, 8u << 20};  // the program's parsed expressions, released with it
    std::vector<LABEL> m_labels;
    std::unordered_map<std::string, int32_t> m_labelIndex;  // name -> entry of m_labels
    bool m_labelErrors = false;
    std::unordered_map<int32_t, int32_t> m_blockIndex;  // block number -> its first record
    // The records that may name a target (CALL, JUMP, LOOP), in any order, some perhaps removed or
    // changed since: link resolution reads only these instead of every record.
    std::vector<int32_t> m_linkRecords;
    bool m_blockIndexBuilt = false;

    // Text pass state.
    struct FreeBlock {
        void operator()(char* block) const noexcept { RtBlockAllocator::Free(block); }
    };
    // The given text with a NUL behind it, in one block (on huge pages when it is long).
    std::unique_ptr<char, FreeBlock> m_text;
    std::string m_source;  // the preprocessor's output, when the text asked for it
    Pos m_textStart = nullptr;
    Pos m_textEnd = nullptr;  // the NUL behind the text
    int32_t m_fileIndex = 0;
    int32_t m_line = 1;
    int32_t m_lineCount = 0;
    std::string m_fileName;
    std::string m_mainFileName;
    zelvo::compiler::LibraryTable* m_libraries = nullptr;
    int64_t m_nextReportMs = 0;
    int32_t m_nextReportLine = 0;
    int32_t m_reportStep = 999;

    // A motion G without words whose block the next G word on its line ended: that G's position
    // and the motion's number.
    struct EmptyMotion {
        Pos nextG = nullptr;
        int32_t number = 0;
    } m_emptyMotion;
    std::set<int64_t> m_unservedWarned;  // G numbers already warned of in this text
    // In the G block being read: the first number written on into an E ("J1e1"), which reads as the
    // number and a word E; empty when there is none.
    std::string m_numberIntoE;
    Pos m_gStart = nullptr;  // the G of the G block being read

    bool m_help = false;
    // Set in the compiler of a library subprogram that a help compile loads: it compiles in full,
    // but like the help compile it shows no checks of the program's blocks.
    bool m_forHelp = false;
    bool ShowsBlockChecks() const { return !m_help && !m_forHelp; }
    int32_t m_helpCursor = 0;
    std::atomic<bool> m_break{false};
    bool m_swap = false;

    int64_t m_compiledTime = 0;
    int32_t m_compiledFileIndex = -1;
    CFastSearchA m_cppMarker{"$$UseCPP"};
    std::map<std::string, uint64_t> m_libraryTimes;  // library file -> its time when compiled

    std::array<OpenBlock, kMaxBlocks> m_blocks{};
    int m_blockCount = 0;
};
