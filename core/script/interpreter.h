// CInterpreter: one parsed expression or condition of the control language as a list of
// instructions, evaluated on a stack of doubles against the caller's parameters P00 to P149. The
// compiler parses one per expression, the executor evaluates it each time its record runs.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <memory>
#include <string>
#include <system_error>

#include "core/foundation/arena.h"
#include "core/foundation/fixed_stack.h"
#include "core/foundation/rt_block_allocator.h"
#include "core/foundation/tlist.h"
#include "core/script/instruction.h"
#include "core/script/script_api.h"

// What became of a parse's dump: the path of its file (empty where none was to be written) and,
// where it could not be written whole, the cause (nothing of it is then left under its name).
struct ScriptDump {
    std::string path;
    std::error_code error;
};

class SCRIPT_API CInterpreter : public RtAllocated {
public:
    using InstructionList = TList<CInstruction*>;

    // The run's parameter block: P00 to P149.
    static constexpr int kRunParameterCount = 150;
    // SAVE writes only below this index: P100 and up belong to the machine side.
    static constexpr int kWritableParameterCount = 100;

    // Keeps its instructions, labels and list nodes in a small arena of its own.
    CInterpreter();
    // Keeps them in the given arena (a compiled program's, shared by all its expressions), where
    // nothing is freed one by one: they go when the arena is released, which must come after this
    // interpreter's end. Instructions added by hand (List) then belong to the arena's owner too.
    explicit CInterpreter(CArena& arena);
    virtual ~CInterpreter();
    CInterpreter(const CInterpreter&) = delete;
    CInterpreter& operator=(const CInterpreter&) = delete;

    // A new interpreter; with an arena the object itself lives in it too, else on the heap. Throws
    // std::bad_alloc when no memory is left.
    static CInterpreter* Create(CArena* arena);
    // Ends an interpreter made by Create (null is ignored).
    static void Destroy(CInterpreter* interpreter);

    // Appends the instructions of one expression; 0, or kScriptFailure after the parser error hook
    // has stored the message (ScriptLastErrorText). The lexer turns a decimal comma into a point in
    // the text itself; the const form works on a copy. With dump set, a successful parse writes
    // "<line>.<n>.expr" into the current folder, and tells dumped (where given) what became of it.
    int32_t ParseExpression(char* text, int line, bool dump = false, ScriptDump* dumped = nullptr);
    int32_t ParseExpression(const char* text, int line, bool dump = false, ScriptDump* dumped = nullptr);
    // The condition of IF and WHILE: the same grammar; dump file "<line>.<n>.cond".
    int32_t ParseCondition(char* text, int line, bool dump = false, ScriptDump* dumped = nullptr);
    int32_t ParseCondition(const char* text, int line, bool dump = false, ScriptDump* dumped = nullptr);

    // Runs the list with the parameters bound (null: loads read 0, stores are refused); result is
    // set to 0, then to the value left on top. 0, or a negative code after the interpreter error
    // hook has stored the message (kScriptFailure, kScriptInvalidArg, or a function's own code).
    int32_t Evaluate(double* parameters, int count, double* result);
    // result = 1 when the value is nonzero, else 0.
    int32_t EvaluateCondition(double* parameters, int count, int* result);
    // For assignments: the value is not wanted.
    int32_t Execute(double* parameters, int count);

    // Reports a failure through the interpreter error hook; a non-negative result becomes
    // kScriptFailure. Returns the result. The message the hook stored is also kept with this
    // interpreter, so that a library other than the one that made it can read it.
    virtual int32_t OnError(InstructionList* list, int code, int32_t result);

    // The message of this interpreter's last failed evaluation: id -1 and empty text when the
    // last evaluation succeeded or failed without a message (CHECKARG, ERR_OP). Each shared
    // library keeps its own copy of the script core's per-thread last error; this record is the
    // one every library sees.
    int GetLastMessageId() const { return m_lastError ? m_lastError->id : -1; }
    const std::string& GetLastErrorText() const;

    // The compiler's listing: a line per instruction but unlabelled NOOPs: tab, label, tab, text.
    void WriteListing(std::ostream& out) const;
    // The dump: a line per instruction: label, tab, text. False when the file can't be written.
    bool DumpToFile(const std::string& path);

    const InstructionList& GetList() const { return m_list; }
    int GetInstructionCount() const { return m_list.GetItemsInContainer(); }

protected:
    // For derived interpreters that build or inspect their list themselves.
    InstructionList& List()
    {
        ForgetPlan();  // the list may change
        return m_list;
    }
    // Whether the list runs as a plan (made on the first evaluation), and a way to run it through
    // the checked steps instead until it changes: the two must give the same results and refusals.
    bool HasPlan() const { return m_plan != nullptr; }
    void UseCheckedSteps()
    {
        ForgetPlan();
        m_planTried = true;
    }

private:
    int32_t Parse(char* text, int line, bool dump, bool condition, ScriptDump* dumped);
    int32_t Run();
    int32_t Fail(InstructionList::Node* node, int code, int32_t result);

    // The list as the evaluator runs it once it is proved sound (evaluation_plan.cpp): a flat array
    // of steps, jumps resolved, common runs of instructions fused into one step, and every stack
    // access proved once instead of checked at each step. A list that cannot be proved (a hand-made
    // one) runs through Run's checked steps.
    struct Plan;
    SCRIPT_LOCAL bool MakePlan();
    void ForgetPlan();  // called by List(), inline in derived classes
    template <bool kLeaf>
    SCRIPT_LOCAL int32_t RunSteps(int from, double* sp, double top, double* parameters, double* result);
    int32_t RunPlan(double* parameters, double* result)
    {
        return RunSteps<true>(0, m_stack.Data(), 0, parameters, result);
    }
    SCRIPT_LOCAL int32_t FailAtNode(int node, int code, int32_t result);
    // Evaluate when the plan can't run (yet): makes it on the first run, else the checked steps.
    SCRIPT_LOCAL int32_t EvaluateUnplanned(double* parameters, int count, double* result);

    InstructionList::Node* ResolveJump(InstructionList::Node* from, CInstruction& jump);
    // Writes the list and closes the file: empty, or the cause of a write or close that failed.
    std::error_code WriteDump(std::FILE* file);

    // The last failure's message: made on the first failure that has one, kept for the next.
    struct ErrorRecord {
        int id = -1;
        std::string text;
    };

    // Members ordered by size: a compiled program holds tens of thousands of these.
    InstructionList m_list;
    CFixedStack m_stack;
    Plan* m_plan = nullptr;              // null: not made yet, or the list has none
    std::unique_ptr<CArena> m_ownArena;  // only for an interpreter made without an arena
    double* m_parameters = nullptr;      // bound during an evaluation only
    std::unique_ptr<ErrorRecord> m_lastError;
    int m_planNeeds = INT_MAX;  // the size of parameter block the plan runs on; INT_MAX: no plan
    int m_parameterCount = 0;
    bool m_inArena = false;  // the object itself lives in its arena (Create)
    bool m_planTried = false;
    bool m_end = false;
};
