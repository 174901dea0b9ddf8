// The calculator's work queue: the worker calls held back while a compensated contour is open, in
// program order, so that moves, M functions, parameters, traces, messages, dwells and G cycles
// still reach the worker in the order of the program once the contour's corners are known.
// Used only on the thread that runs the executor; it has no lock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "include/calc_records.h"
#include "include/cmd_params.h"

class CVirtualWorker;
struct OPCODE;

// One held worker call.
struct WORK_DATA {
    enum Kind : int32_t {
        kRecord = 1,      // a move (LinearMove, CircularMove, ThreadMove by m_function) or a G record
        kMFunction = 2,   // MFunction (record, 0)
        kTrace = 3,       // TraceInstruction of the instruction
        kParameter = 4,   // SetParameter: index in m_argument, value in m_value
        kMessage = 5,     // ShowMessage of m_text
        kDwell = 6,       // Dwell of m_value ms
        kGCycle = 7,      // GFunctionWithParams of m_block
        kParameters = 8,  // SetParameters of m_params (a refresh of them all)
    };

    WORK_DATA();

    int32_t m_kind = 0;
    CMD_PARAMS m_record;                    // the command; for kinds 4 to 7 its source line and file
    const OPCODE* m_instruction = nullptr;  // kinds 3 and 4; the compiled program outlives the run
    std::string m_text;                     // kind 5: a copy of the message
    int32_t m_key = 0;                      // kind 1: the move's element number while it may change
    bool m_contourApproach = false;         // kind 1: the move onto a compensated contour's first element
    CALC_BLOCK m_block;                     // kind 7: a copy of the block
    double m_value = 0;                     // kind 4: the parameter value; kind 6: the dwell in ms
    std::vector<double> m_params;           // kind 8: a copy of the run's parameters
};

class CWorkQueue {
public:
    bool IsEmpty() const { return m_records.empty(); }
    std::size_t Count() const { return m_records.size(); }

    // A new record, newest of all.
    void Push(std::unique_ptr<WORK_DATA> record) { m_records.push_front(std::move(record)); }

    // The newest record with that key, or null.
    WORK_DATA* FindNewest(int32_t key);
    // Puts the record on the newer side of the newest record with that key, so that the replay sends
    // it right after that one; false (and the record dropped) when no record has the key.
    bool InsertAfter(int32_t key, std::unique_ptr<WORK_DATA> record);
    // Frees the newest record with that key and every record newer than it, unsent; nothing when no
    // record has the key.
    void DiscardFrom(int32_t key);
    // Frees the record unsent; false when the queue does not hold it.
    bool Remove(const WORK_DATA* record);
    // The queue holds the record.
    bool Holds(const WORK_DATA* record) const;
    // Frees every move record (straight, arc, thread) unsent, the other records kept in order.
    void DropMoves();
    // Sends, oldest first, the records older than the oldest one with that key (every record when
    // none has it), and frees them; as Replay when a call throws.
    void ReplayOlderThan(int32_t key, CVirtualWorker* worker);
    // Sends every record, oldest first, to the worker and frees it. A record whose call throws is
    // freed too; the records behind it stay queued and the exception passes on.
    void Replay(CVirtualWorker* worker);
    // Rewrites the queue in one pass, oldest record first: `edit` takes each record and appends what
    // takes its place (the record, changed or not, nothing, or more records) to `out`.
    void Rewrite(const std::function<void(std::unique_ptr<WORK_DATA> record,
                                          std::vector<std::unique_ptr<WORK_DATA>>& out)>& edit);
    // Frees every record without sending it.
    void Clear() { m_records.clear(); }

    // The record at position i from the newest (tests).
    const WORK_DATA& At(std::size_t i) const { return *m_records[i]; }

private:
    std::deque<std::unique_ptr<WORK_DATA>> m_records;  // front: newest
};
