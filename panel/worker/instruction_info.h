// Instruction information texts: short titles of executed blocks with the chain of library
// subprograms a run is inside, information texts for tool tips, and what the library subprograms
// say of themselves ("$$Info:", "$$ToolTip:", "$$Format:"). Linked into the panel library; its
// worker and the lathe simulator each own a COpcodeToInfo. The tables behind the free functions
// are shared by the whole process and safe to read from any thread while they are loaded again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "include/opcode.h"

class CVirtualScriptApp;

// The file of the texts, in the program's system folder: one "id<TAB>text" a line, "\n" in a text
// standing for a line break.
inline constexpr const char* kInstructionTextsFile = "InstructionTexts.txt";

// Loads every title and information text from the texts file; false when it cannot be read (the
// titles are then empty and the information texts missing). A text handed out by an earlier load
// stays valid.
bool LoadPanelMessages(const std::filesystem::path& textsFile);

// Titles: the empty text for a number that has none.
const char* StraightMoveTitle(int number);  // G0, G1, G33
const char* ArcTitle(int number);           // G2, G3
const char* GFunctionTitle(int number);
const char* MFunctionTitle(int number);
const char* InstructionKindTitle(int kind);  // OPCODE_KIND

// Information texts (syntax line, line break, description): null when there is none.
const char* MFunctionInfo(int number);
const char* InstructionKindInfo(int kind);
// Built-in G functions have their text; any other G number gives the tool-tip text of the current
// library's G subprogram of that number, empty when there is none.
const char* GFunctionInfo(int number);
// The info text of the current library's L subprogram of that number, empty when there is none.
const char* LSubprogramInfo(int number);
// The tool tip of one compiled record, chosen by its kind; null when there is none.
const char* InstructionToolTip(const OPCODE& record);

// Scans the library folder's files "*<extension>" for their markers into the library of that
// extension, which becomes the current one. -1 when no file matches, else 0.
int32_t ScanProgramInfo(const std::string& folder, const std::string& extension, CVirtualScriptApp* host);
// Forgets every library scanned; no text a library handed out may be used after this.
void FreeLibraryInfo();

// Follows a run through library subprograms and gives the titles of its blocks, preceded by the
// chain of subprograms the run is inside. Owned and used by one worker (or the simulator).
class COpcodeToInfo {
public:
    static constexpr size_t kChainTextSize = 256;  // characters of the chain text, the last a NUL
    static constexpr size_t kBlockTextSize = 384;

    virtual ~COpcodeToInfo() = default;

    // Entering a library subprogram: letter 'L' for an L subprogram, any other for a G one.
    void PushCall(int letter, int number);
    void PopCall();
    void Reset();

    // The chain followed by the title, or an empty text while block texts are off. The text stays
    // valid until the next call.
    const char* LineText(int number);
    const char* ArcText(int number);
    const char* GText(int number);
    const char* MText(int number);
    const char* KindText(int kind);

    const std::string& ChainText() const { return m_chainText; }

    // 1 at construction; the worker sets it at every run start from its driver.
    int32_t m_blockTextsOn = 1;

private:
    const char* BlockText(const char* title);
    void RebuildChain();

    std::vector<std::string> m_callChain;
    std::string m_chainText;
    std::string m_blockText;
};
