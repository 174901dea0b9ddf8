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

#include "calc/tool_state.h"
#include "include/calc_records.h"
#include "include/cmd_params.h"

class CVirtualWorker;
struct OPCODE;

// One held worker call.
struct WORK_DATA {
    enum Kind : int32_t {
        kRecord = 1,       // a move (LinearMove, CircularMove, ThreadMove by m_function) or a G record
        kMFunction = 2,    // MFunction (record, 0)
        kTrace = 3,        // TraceInstruction of the instruction
        kParameter = 4,    // SetParameter: index in m_argument, value in m_value
        kMessage = 5,      // ShowMessage of m_text
        kDwell = 6,        // Dwell of m_value ms
        kGCycle = 7,       // GFunctionWithParams of m_block
        kParameters = 8,   // SetParameters of m_params (a refresh of them all)
        kSpindle = 9,      // Spindle of m_value rpm (the spindle call after a stop)
        kToolChange = 10,  // ToolChange of m_tool (a tool change inside a contour)
        kG98Move = 11,     // G98Move of the record (a reference move inside a contour)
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
    std::unique_ptr<ToolState> m_tool;      // kind 10: the tool record handed over
    // Kind 1: what G92 blocks queued before this record move the coordinates by, Z and X: the
    // compensation works in the coordinates its contour began in, the worker gets the record in
    // those it was programmed in.
    double m_shiftZ = 0;
    double m_shiftX = 0;
    // Given by the queue: no other record of the calculator's life gets the same one.
    uint64_t m_serial = 0;
};

// A queued record as the compensation keeps it across calls: its serial number, which the queue
// resolves to the record while it holds it, and to nothing once the record was sent or freed (a
// record allocated later at the same address is another record).
struct QueuedId {
    uint64_t serial = 0;
    explicit operator bool() const { return serial != 0; }
    bool operator==(const QueuedId&) const = default;
};

class CWorkQueue {
public:
    bool IsEmpty() const { return m_records.empty(); }
    std::size_t Count() const { return m_records.size(); }

    // A new record, newest of all.
    void Push(std::unique_ptr<WORK_DATA> record);

    // The id of a record the queue holds; the record its id stands for, or null once it left.
    static QueuedId IdOf(const WORK_DATA* record) { return QueuedId{record != nullptr ? record->m_serial : 0}; }
    WORK_DATA* Resolve(QueuedId id);
    bool Holds(QueuedId id) const
    {
        return id.serial >= m_firstSerial && id.serial - m_firstSerial < m_live.size() &&
               m_live[id.serial - m_firstSerial];
    }
    // Frees the record unsent; false when the queue does not hold it.
    bool Remove(QueuedId id);

    // The newest record with that key, or null.
    WORK_DATA* FindNewest(int32_t key);
    // Puts the record on the newer side of the newest record with that key, so that the replay sends
    // it right after that one, in its coordinates; false (and the record dropped) when no record
    // has the key.
    bool InsertAfter(int32_t key, std::unique_ptr<WORK_DATA> record);
    // Frees the newest record with that key and every record newer than it, unsent; nothing when no
    // record has the key.
    void DiscardFrom(int32_t key);
    // Frees the record unsent (one found during the present call); false when the queue does not
    // hold it.
    bool Remove(const WORK_DATA* record) { return Remove(IdOf(record)); }
    // Frees every move record (straight, arc, thread) unsent, the other records kept in order.
    void DropMoves();
    // Sends, oldest first, the records older than the oldest one with that key (every record when
    // none has it), and frees them; as Replay when a call throws.
    void ReplayOlderThan(int32_t key, CVirtualWorker* worker);
    // Sends every record, oldest first, to the worker and frees it. A record whose call throws is
    // freed too; the records behind it stay queued and the exception passes on.
    void Replay(CVirtualWorker* worker);
    // Rewrites the queue in one pass, oldest record first: `edit` takes each record and appends what
    // takes its place (the record, changed or not, nothing, or more records) to `out`; a record it
    // leaves where it got it is freed. Where the edit throws, the queue holds what it appended so
    // far, the record it held (unless passed on) and the records not reached, in order.
    void Rewrite(const std::function<void(std::unique_ptr<WORK_DATA>& record,
                                          std::vector<std::unique_ptr<WORK_DATA>>& out)>& edit);
    // Frees every record without sending it.
    void Clear();

    // The record at position i from the newest (tests).
    const WORK_DATA& At(std::size_t i) const { return *m_records[i]; }

private:
    void Forget(const WORK_DATA& record) { m_live[record.m_serial - m_firstSerial] = false; }
    // A new serial for the record, held.
    void Enter(WORK_DATA& record);
    // Once the queue is empty no serial given so far can stand for a record again.
    void ForgetAllWhenEmpty();
    // Takes the oldest record out and sends it.
    void SendOldest(CVirtualWorker* worker);

    std::deque<std::unique_ptr<WORK_DATA>> m_records;  // front: newest
    // Whether the record of serial m_firstSerial + i is held, for every serial given since the queue
    // was last empty.
    std::vector<bool> m_live;
    uint64_t m_firstSerial = 1;
    uint64_t m_lastSerial = 0;
};
