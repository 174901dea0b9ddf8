// Shared helpers of the compiler tests: a compact text form of compiled records, a host that keeps
// what the compiler tells it, and temporary program folders.
#pragma once

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "compiler/zoz_compiler.h"
#include "include/compiler_api.h"
#include "include/opcode.h"
#include "include/xexec.h"
#include "platform/module.h"
#include "toolchain/console_script_app.h"

namespace compiler_test {

// One record as "N<block> <kind text>", the block number only when one is in force.
inline std::string Describe(const LinearArray<OPCODE>& program, int index)
{
    // The text is what tests compare against, so a change to spacing or order here changes the
    // expected strings. A block number of -1 means none is in force and leaves out the prefix.
    const OPCODE& r = program[index];
    std::string out;
    if (r.m_blockNumber != -1)
        out += "N" + std::to_string(r.m_blockNumber) + " ";
    // Appends the words in alphabetical order, not in the order they were written, and leaves out
    // the block's own letter because block() has already printed it. An incremental constant of 5
    // on X comes out as " dX5", and an expression on X as " X=expr".
    auto letters = [&](const WORD_BLOCK& b, int own) {
        std::string s;
        for (int i = 0; i < 26; ++i) {
            const LETTER_ENTRY& e = b.m_letters[i];
            if (e.m_kind == LETTER_ABSENT || i == own)
                continue;
            s += ' ';
            if (e.m_kind == LETTER_INCREMENTAL_CONSTANT || e.m_kind == LETTER_INCREMENTAL_EXPRESSION)
                s += 'd';
            s += static_cast<char>('A' + i);
            if (e.m_kind == LETTER_CONSTANT || e.m_kind == LETTER_INCREMENTAL_CONSTANT) {
                char v[32];
                // %g drops trailing zeros and keeps six significant digits: 10.0 prints as "10",
                // and 1.2345678 as "1.23457". Values that differ only past the sixth digit look
                // the same in the text.
                std::snprintf(v, sizeof v, "%g", e.m_constant);
                s += v;
            } else {
                s += "=expr";
            }
        }
        // Further M numbers follow the lettered words; entries of zero or below are skipped.
        for (int32_t m : b.m_extraM)
            if (m > 0)
                s += " M" + std::to_string(m);
        return s;
    };
    auto link = [&] { return "->" + std::to_string(r.m_link); };
    auto block = [&](char letter) {
        // The lower-case 'g' marks a library G block in the text but shares the entry of 'G'.
        // Without the mapping its index would be 'g' - 'A' = 38, beyond the 26 letters.
        const int own = (letter == 'g' ? 'G' : letter) - 'A';
        std::string s(1, letter);
        const LETTER_ENTRY& e = r.m_block.m_letters[own];
        s += (e.m_kind == LETTER_EXPRESSION) ? std::string("=expr") : std::to_string(r.m_block.m_mainNumber);
        return s + letters(r.m_block, own);
    };
    switch (r.m_kind) {
    case OP_END:
        return out + "END";
    case OP_EXPRESSION:
        return out + "P" + std::to_string(r.m_index) + "=expr";
    case OP_G_BLOCK:
        return out + block('G');
    case OP_M_BLOCK:
        return out + block('M');
    case OP_LIB_G_BLOCK:
        return out + block('g');
    case OP_STORE_XYZ:
        return out + "STORE " + std::to_string(r.m_index);
    case OP_END_EXTERNAL:
        return out + "ENDEXT";
    case OP_FOR:
        // Only the presence of a step is shown, not its value: counter 5 with a step and link 9
        // gives "FOR P5 STEP->9".
        return out + "FOR P" + std::to_string(r.m_forPars->counterParamIdx) + (r.m_forPars->step ? " STEP" : "") +
               link();
    case OP_IF:
        return out + "IF" + link();
    case OP_CALL:
        return out + "CALL " + r.m_text + link();
    case OP_RETURN:
        return out + "RETURN";
    case OP_JUMP:
        return out + "JUMP" + (r.m_text[0] ? std::string(" ") + r.m_text : "") + link();
    case OP_LOOP: {
        // The cast cuts off the fraction, so a constant count of 2.9 prints as "x2".
        std::string count = r.m_loopPars->m_countKind == LETTER_EXPRESSION
                                ? "=expr"
                                : std::to_string(static_cast<int>(r.m_loopPars->m_constant));
        return out + "LOOP " + r.m_loopPars->m_label + link() + " x" + count;
    }
    case OP_BREAK:
        return out + "BREAK" + link();
    case OP_PUSH:
        return out + "PUSH";
    case OP_POP:
        return out + "POP";
    case OP_COMMENT:
        return out + "//";
    case OP_LABEL:
        return out + r.m_text + ":";
    case OP_ERROR:
        return out + "ERROR " + r.m_text;
    case OP_PRINT:
        return out + "PRINT " + r.m_text;
    // A kind without a case of its own still gives a readable text with its number, so a
    // comparison fails visibly instead of passing on an empty string.
    default:
        return out + "kind " + std::to_string(r.m_kind);
    }
}

// Puts "; " between records and none at the end; an empty program gives an empty string.
inline std::string DescribeAll(const LinearArray<OPCODE>& program)
{
    std::string out;
    for (int i = 0; i < program.GetItemsInContainer(); ++i) {
        if (i)
            out += "; ";
        out += Describe(program, i);
    }
    return out;
}

// A console host that keeps every trace and message line it is given.
class RecordingHost : public CConsoleScriptApp {
public:
    struct Line {
        MESSAGE_RECORD record;
        int flags;
        std::string text;
    };

    RecordingHost() : CConsoleScriptApp("__no_such_ini__.INI", &m_sink, &m_sink) {}

    void OutputTrace(const MESSAGE_RECORD* record, int flags, std::string_view text) override
    {
        std::lock_guard lock(m_mutex);
        // A null record is stored as a value-initialized one, so a Line can be read without a null
        // check. The text is copied because a string_view does not own its characters and the Line
        // may outlive them.
        traces.push_back({record ? *record : MESSAGE_RECORD{}, flags, std::string(text)});
    }
    int OutputMessage(const MESSAGE_RECORD* record, int flags, std::string_view text) override
    {
        std::lock_guard lock(m_mutex);
        messages.push_back({record ? *record : MESSAGE_RECORD{}, flags, std::string(text)});
        return 0;
    }
    void PumpMessages(int) override { ++pumps; }

    // Compares the code alone, ignoring flags and text, and searches messages but not traces.
    bool HasMessage(int code) const
    {
        for (const Line& line : messages)
            if (line.record.code == code)
                return true;
        return false;
    }

    std::vector<Line> traces;
    std::vector<Line> messages;
    std::atomic<int> pumps{0};

private:
    std::ostringstream m_sink;
    // Held while either vector grows, since push_back may move the elements; pumps is atomic and
    // needs no lock.
    std::mutex m_mutex;
};

// A fresh folder under the system's temporary folder, removed at the end of the test.
// The whole content of a file, empty when it cannot be read.
inline std::string ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first iterator keep this a variable definition; without
    // them it would declare a function. Binary mode leaves line ends as they are in the file.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
}

// Creates its folder on construction and deletes it with everything inside on destruction, so
// paths from path() and Write() are of use only while the object lives.
class TempFolder {
public:
    TempFolder()
    {
        std::random_device random;
        // The random suffix keeps test programs running at the same time out of each other's
        // folders.
        path_ = std::filesystem::temp_directory_path() / ("zelvo_compiler_" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TempFolder()
    {
        std::error_code ec;
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    // The name may contain subfolders, which are created first. Returns the full path; an existing
    // file of that name is overwritten.
    std::string Write(const std::string& name, const std::string& text) const
    {
        const auto file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        // The temporary stream closes at the end of this statement, so the text is written out
        // before the path is returned.
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }

private:
    std::filesystem::path path_;
};

// The compiler plug-in loaded by file name from the build's bin folder, its entry points bound.
struct CompilerPlugin {
    CompilerPlugin()
    {
        // EXPECT_TRUE records a failed load with the module's error text but does not stop the
        // constructor, so the bindings below are still attempted.
        EXPECT_TRUE(module.Load(std::filesystem::path(ZELVO_BIN_DIR) / "Zelvo_ZozOvor.so")) << module.Error();
        init = module.Bind(compiler_api::kInit);
        compile = module.Bind(compiler_api::kCompile);
        compileForHelp = module.Bind(compiler_api::kCompileForHelp);
        getBinary = module.Bind(compiler_api::kGetBinary);
        needCompile = module.Bind(compiler_api::kNeedCompile);
        flush = module.Bind(compiler_api::kFlush);
        freeResources = module.Bind(compiler_api::kFreeResources);
        breakCompile = module.Bind(compiler_api::kBreakCompile);
    }
    ~CompilerPlugin()
    {
        // The destructor body runs before the members are destroyed, so module still exists during
        // this call. The check covers an entry point that was not bound.
        if (freeResources)
            freeResources();
    }

    platform::Module module;
    compiler_api::InitFn init = nullptr;
    compiler_api::CompileFn compile = nullptr;
    compiler_api::CompileForHelpFn compileForHelp = nullptr;
    compiler_api::GetBinaryFn getBinary = nullptr;
    compiler_api::NeedCompileFn needCompile = nullptr;
    compiler_api::FlushFn flush = nullptr;
    compiler_api::FreeResourcesFn freeResources = nullptr;
    compiler_api::BreakCompileFn breakCompile = nullptr;
};

}  // namespace compiler_test
