// Compiled programs written record by record, for tests that run the executor without the
// compiler: every record kind with its payload, expressions parsed by the script core.
#pragma once

#include <cstring>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/script/interpreter.h"
#include "executor/execute.h"
#include "include/opcode.h"

// One letter of a word block.
struct TestWord {
    char letter;
    // Decides whether the constant or the expression below holds the word's value.
    int kind;                          // LETTER_KIND
    float constant = 0;                // kinds 2 and 4
    const char* expression = nullptr;  // kinds 1 and 3

    // Leaves expression null, and that null is how Block recognises a constant. The two expression
    // makers set the pointer, so the 0 they pass as constant is not used.
    static TestWord Const(char letter, float value) { return {letter, LETTER_CONSTANT, value}; }
    static TestWord Rel(char letter, float value) { return {letter, LETTER_INCREMENTAL_CONSTANT, value}; }
    static TestWord Expr(char letter, const char* text) { return {letter, LETTER_EXPRESSION, 0, text}; }
    static TestWord RelExpr(char letter, const char* text) { return {letter, LETTER_INCREMENTAL_EXPRESSION, 0, text}; }
};

// The records hold plain pointers to expressions and loop data, and the builder owns what they
// point to. It must therefore outlive each run of its program.
class ProgramBuilder {
public:
    explicit ProgramBuilder(int fileIndex = 1) : m_fileIndex(fileIndex) {}
    ~ProgramBuilder()
    {
        // This body runs before the members are destroyed, so the loop data owned by m_loopOwners
        // is still there to reach the labels through. The labels come from new[] in Loop and need
        // delete[].
        for (LOOP_PARS* loop : m_loops)
            delete[] loop->m_label;
    }
    // The records of a copy would point to expressions owned by the original, and both destructors
    // would free the same labels.
    ProgramBuilder(const ProgramBuilder&) = delete;
    ProgramBuilder& operator=(const ProgramBuilder&) = delete;

    CompiledProgram& Program() { return m_program; }
    int Size() const { return m_program.GetItemsInContainer(); }
    // The index is not checked here. The reference points into the program's own storage, so fetch
    // it again after adding a record rather than keeping it.
    OPCODE& At(int index) { return m_program.GetData()[index]; }
    // Affects only records added afterwards, which lets one program mix records of several files.
    void SetFileIndex(int fileIndex) { m_fileIndex = fileIndex; }

    // Appends a record and returns its index, the number that links and jump targets use. A link
    // or index of -1 means none.
    int Record(int kind, int line, int link = -1, int index = -1)
    {
        OPCODE r{};
        r.m_line = line;
        r.m_fileIndex = m_fileIndex;
        r.m_blockNumber = -1;
        r.m_link = link;
        r.m_index = index;
        r.m_kind = kind;
        if (m_program.Add(r) < 0)
            throw std::bad_alloc();
        return Size() - 1;
    }
    // For links that point forward: add the record with -1, then set the link once the index of
    // its target is known.
    void SetLink(int record, int link) { At(record).m_link = link; }

    CInterpreter* Expression(const char* text, int line = 1)
    {
        auto interpreter = std::make_unique<CInterpreter>();
        // A text that does not parse throws at once, so a mistyped expression fails the test where
        // the program is built and not as a strange result of the run.
        if (interpreter->ParseExpression(text, line) != 0)
            throw std::invalid_argument(std::string("expression does not parse: ") + text);
        m_interpreters.push_back(std::move(interpreter));
        // The interpreter stays at its address while the vector grows, because only the owning
        // pointer moves. Pointers already stored in records stay valid.
        return m_interpreters.back().get();
    }

    // The text is the whole assignment, as in Assign(1, 1, "P1=1"), and param repeats the number
    // on its left side. The two are not compared, so the caller keeps them in step.
    int Assign(int line, int param, const char* text)
    {
        const int at = Record(OP_EXPRESSION, line, -1, param);
        At(at).m_expression = Expression(text, line);
        return at;
    }
    int If(int line, const char* condition, int link = -1)
    {
        const int at = Record(OP_IF, line, link);
        At(at).m_expression = Expression(condition, line);
        return at;
    }
    // The start is given as a bare expression and turned into an assignment here: counter 1 and
    // start "2" give "P1=2". A loop without a step keeps a null pointer instead of an expression
    // for 1.
    int For(int line, int counter, const char* start, const char* to, const char* step = nullptr, int exit = -1)
    {
        auto pars = std::make_unique<FOR_PARS>();
        const std::string assign = "P" + std::to_string(counter) + "=" + start;
        pars->assign = Expression(assign.c_str(), line);
        pars->to = Expression(to, line);
        pars->step = step != nullptr ? Expression(step, line) : nullptr;
        pars->firstEntry = 1;
        pars->counterParamIdx = counter;
        const int at = Record(OP_FOR, line, exit);
        // The address is taken before ownership moves to m_fors. Moving a unique_ptr does not move
        // the object, so the record's pointer stays good.
        At(at).m_forPars = pars.get();
        m_fors.push_back(std::move(pars));
        return at;
    }
    int Loop(int line, int target, int countKind, float constant, const char* expression = nullptr)
    {
        auto pars = std::make_unique<LOOP_PARS>();
        pars->m_countKind = countKind;
        // Both expression kinds need the expression argument and ignore the constant; for the
        // other kinds it is the reverse.
        if (countKind == LETTER_EXPRESSION || countKind == LETTER_INCREMENTAL_EXPRESSION)
            pars->m_expression = Expression(expression, line);
        else
            pars->m_constant = constant;
        // An array of one zero character, that is an empty string, since the target is already
        // given as a record index.
        pars->m_label = new char[1]{};
        m_loops.push_back(pars.get());
        const int at = Record(OP_LOOP, line, target);
        At(at).m_loopPars = pars.get();
        m_loopOwners.push_back(std::move(pars));
        return at;
    }
    int Text(int kind, int line, const char* text, int link = -1)
    {
        const int at = Record(kind, line, link);
        // Copies at most one character less than the field holds, and the next line ends the
        // string. A longer text is cut without an error.
        std::strncpy(At(at).m_text, text, kOpcodeTextSize - 1);
        At(at).m_text[kOpcodeTextSize - 1] = '\0';
        return at;
    }
    // The target is a record index, as returned by the methods that add records, and not a line
    // number.
    int Jump(int line, int target) { return Text(OP_JUMP, line, "", target); }
    int Call(int line, int target) { return Text(OP_CALL, line, "SUB", target); }
    int Return(int line) { return Record(OP_RETURN, line); }
    int Break(int line, int head) { return Text(OP_BREAK, line, "", head); }
    int Push(int line) { return Record(OP_PUSH, line); }
    int Pop(int line) { return Record(OP_POP, line); }
    int Print(int line, const char* list) { return Text(OP_PRINT, line, list); }
    int Error(int line, const char* list) { return Text(OP_ERROR, line, list); }
    int Label(int line, const char* name) { return Text(OP_LABEL, line, name); }
    int End(int line) { return Text(OP_END, line, ""); }

    // A word block of kind 3 (G), 4 (M) or 5 (library G, index = its G number).
    int Block(int kind, int line, int mainNumber, std::initializer_list<TestWord> words,
              std::initializer_list<int> extraM = {}, int index = -1)
    {
        const int at = Record(kind, line, -1, index);
        WORD_BLOCK& block = At(at).m_block;
        // Letters not listed keep kind 0, which is none of the four word kinds, and unused extra M
        // slots stay 0.
        std::memset(&block, 0, sizeof(block));
        block.m_mainNumber = mainNumber;
        for (const TestWord& word : words) {
            // Takes capital letters only, as the slot is the distance from A. A letter given twice
            // ends up with the kind of the later word.
            LETTER_ENTRY& entry = block.m_letters[word.letter - 'A'];
            entry.m_kind = word.kind;
            if (word.expression != nullptr)
                entry.m_expression = Expression(word.expression, line);
            else
                entry.m_constant = word.constant;
        }
        int slot = 0;
        for (int m : extraM)
            block.m_extraM[slot++] = m;
        return at;
    }
    int G(int line, int g, std::initializer_list<TestWord> words = {}, std::initializer_list<int> extraM = {})
    {
        return Block(OP_G_BLOCK, line, g, words, extraM);
    }
    int M(int line, int m, std::initializer_list<TestWord> words = {}) { return Block(OP_M_BLOCK, line, m, words); }
    int LibG(int line, int g, std::initializer_list<TestWord> words = {})
    {
        // The number is passed twice: as the main number of the block and as the record's index.
        return Block(OP_LIB_G_BLOCK, line, g, words, {}, g);
    }
    // The position store before a library call; subprogram = the L number, or -1 for a G call.
    int Store(int line, int subprogram = -1)
    {
        const int at = Block(OP_STORE_XYZ, line, -1, {}, {}, subprogram);
        return at;
    }

private:
    int m_fileIndex;
    CompiledProgram m_program{256, 256, true};
    std::vector<std::unique_ptr<CInterpreter>> m_interpreters;
    std::vector<std::unique_ptr<FOR_PARS>> m_fors;
    std::vector<std::unique_ptr<LOOP_PARS>> m_loopOwners;
    // Points to the same objects as m_loopOwners without owning them; the destructor uses it to
    // free the labels.
    std::vector<LOOP_PARS*> m_loops;
};
