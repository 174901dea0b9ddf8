// The calculator's work queue (see work_queue.h).
#include "calc/work_queue.h"

#include <algorithm>

#include "include/CVirtualWorker.h"
#include "include/opcode.h"

namespace {

// Holds calculated work back from the worker and delivers it later, oldest first. New records
// enter at the front and SendOldest takes them from the back, handing each to Send, which picks
// the worker call by the record's kind. Until then records can be found, inserted, rewritten or
// dropped. Each one gets a serial, and m_live keeps a flag per serial, found at the serial minus
// m_firstSerial, so whatever takes a record out or puts it back has to keep the flags in step.
void Send(CVirtualWorker& worker, WORK_DATA& data)
{
    CMD_PARAMS& record = data.m_record;
    const SourceRef source{record.m_line, record.m_file};
    switch (data.m_kind) {
    case WORK_DATA::kRecord: {
        CMD_PARAMS shifted;
        CMD_PARAMS* sent = &record;
        // The shift is applied to a copy, so the queued record keeps its unshifted coordinates.
        if (data.m_shiftZ != 0 || data.m_shiftX != 0) {
            shifted = record;
            sent = &shifted;
            CMD_PARAMS& move = shifted;
            for (double* p : {move.m_start, move.m_end, move.m_rawStart, move.m_rawEnd}) {
                // A coordinate that is not given must stay so; adding a shift would turn it into
                // something else.
                if (IsGiven(p[CMD_PARAMS::Z]))
                    p[CMD_PARAMS::Z] += data.m_shiftZ;
                if (IsGiven(p[CMD_PARAMS::X]))
                    p[CMD_PARAMS::X] += data.m_shiftX;
            }
            // Only circular commands have m_aux moved along with their points; for other functions
            // it is passed on unchanged.
            if (move.m_function == 2 || move.m_function == 3) {
                move.m_aux[CMD_PARAMS::Z] += data.m_shiftZ;
                move.m_aux[CMD_PARAMS::X] += data.m_shiftX;
            }
        }
        switch (sent->m_function) {
        case 0:
        case 1:
            worker.LinearMove(sent);
            break;
        case 2:
        case 3:
            worker.CircularMove(sent);
            break;
        case 33:
            worker.ThreadMove(sent);
            break;
        default:
            worker.GFunction(sent);
            break;
        }
        break;
    }
    case WORK_DATA::kMFunction:
        worker.MFunction(&record, 0);
        break;
    case WORK_DATA::kTrace: {
        // A trace record must carry its instruction, which also supplies the source position in
        // place of the record's own.
        const OPCODE& r = *data.m_instruction;
        const SourceRef at{r.m_line, r.m_fileIndex};
        worker.TraceInstruction(&at, r.m_kind, r.m_index);
        break;
    }
    case WORK_DATA::kParameter:
        worker.SetParameter(&source, data.m_instruction != nullptr ? data.m_instruction->m_kind : 0, record.m_argument,
                            data.m_value);
        break;
    case WORK_DATA::kMessage:
        worker.ShowMessage(&source, data.m_text.c_str());
        break;
    case WORK_DATA::kDwell:
        // The cast drops the fraction: 250.9 is sent as 250.
        worker.Dwell(&source, static_cast<int>(data.m_value));
        break;
    case WORK_DATA::kParameters:
        worker.SetParameters(data.m_params.data(), static_cast<int>(data.m_params.size()));
        break;
    case WORK_DATA::kSpindle:
        worker.Spindle(&source, data.m_value);
        break;
    case WORK_DATA::kToolChange:
        if (data.m_tool != nullptr)
            worker.ToolChange(&source, data.m_tool->Record());
        break;
    case WORK_DATA::kG98Move:
        worker.G98Move(&record);
        break;
    case WORK_DATA::kGCycle:
        worker.GFunctionWithParams(&source, data.m_block.m_number, data.m_block.m_letters, CALC_BLOCK::kLetterCount);
        break;
    default:
        break;
    }
}

}  // namespace

WORK_DATA::WORK_DATA()
{
    m_record.Init();
    m_block.Init();
    m_block.m_number = -1;
}

// Serial and flag are added together, which keeps the flag's index right: with m_firstSerial 5,
// serial 7 has index 2.
void CWorkQueue::Enter(WORK_DATA& record)
{
    record.m_serial = ++m_lastSerial;
    m_live.push_back(true);
}

// The flags are dropped all at once, when no record is left that could need one. The serials run
// on instead of restarting, so an old id cannot match a newer record: after serial 7,
// m_firstSerial becomes 8 and the next record takes index 0.
void CWorkQueue::ForgetAllWhenEmpty()
{
    if (!m_records.empty())
        return;
    m_live.clear();
    m_firstSerial = m_lastSerial + 1;
}

void CWorkQueue::Push(std::unique_ptr<WORK_DATA> record)
{
    Enter(*record);
    m_records.push_front(std::move(record));
}

// The queue keeps ownership. The pointer survives changes around the record but not its sending or
// removal, so callers should hold the id and resolve it again.
WORK_DATA* CWorkQueue::Resolve(QueuedId id)
{
    if (!Holds(id))
        return nullptr;
    // The records the compensation keeps are those of the last elements: near the newest end.
    for (auto& record : m_records)
        if (record->m_serial == id.serial)
            return record.get();
    return nullptr;
}

bool CWorkQueue::Remove(QueuedId id)
{
    if (!Holds(id))
        return false;
    const auto found = std::find_if(m_records.begin(), m_records.end(),
                                    [id](const auto& held) { return held->m_serial == id.serial; });
    if (found == m_records.end())
        return false;
    Forget(**found);
    m_records.erase(found);
    ForgetAllWhenEmpty();
    return true;
}

void CWorkQueue::Clear()
{
    m_records.clear();
    ForgetAllWhenEmpty();
}

// The queue must not be empty. The record leaves the queue before it is sent, so a worker that
// throws does not get it a second time. Without a worker it is simply discarded.
void CWorkQueue::SendOldest(CVirtualWorker* worker)
{
    std::unique_ptr<WORK_DATA> oldest = std::move(m_records.back());
    m_records.pop_back();
    Forget(*oldest);
    ForgetAllWhenEmpty();
    if (worker != nullptr)
        Send(*worker, *oldest);
}

WORK_DATA* CWorkQueue::FindNewest(int32_t key)
{
    for (auto& record : m_records)
        if (record->m_key == key)
            return record.get();
    return nullptr;
}

// The new record takes over the shift of the one it follows and is sent right after it. Its serial
// is higher than those of records still newer in the queue, so serials do not give the queue
// order. If the key is not found, the record passed in is destroyed.
bool CWorkQueue::InsertAfter(int32_t key, std::unique_ptr<WORK_DATA> record)
{
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if ((*it)->m_key == key) {
            record->m_shiftZ = (*it)->m_shiftZ;
            record->m_shiftX = (*it)->m_shiftX;
            Enter(*record);
            m_records.insert(it, std::move(record));
            return true;
        }
    }
    return false;
}

void CWorkQueue::DiscardFrom(int32_t key)
{
    const auto found =
        std::find_if(m_records.begin(), m_records.end(), [key](const auto& record) { return record->m_key == key; });
    if (found == m_records.end())
        return;
    // The range takes in the found record itself: with keys 9, 8, 7, 6 from the newest, discarding
    // from 8 leaves 7 and 6.
    for (auto it = m_records.begin(); it != found + 1; ++it)
        Forget(**it);
    m_records.erase(m_records.begin(), found + 1);
    ForgetAllWhenEmpty();
}

void CWorkQueue::DropMoves()
{
    std::erase_if(m_records, [this](const auto& record) {
        const int32_t f = record->m_record.m_function;
        // These are the functions that Send passes on as linear, circular or thread moves;
        // everything else stays in its order.
        const bool move = record->m_kind == WORK_DATA::kRecord && (f == 0 || f == 1 || f == 2 || f == 3 || f == 33);
        if (move)
            Forget(*record);
        return move;
    });
    ForgetAllWhenEmpty();
}

// Stops at the oldest record with the key, which itself stays: with 4, 5, 7 from the oldest, key 7
// sends 4 and 5. If no record has the key, the whole queue is sent. The number is worked out
// beforehand because sending invalidates the iterators.
void CWorkQueue::ReplayOlderThan(int32_t key, CVirtualWorker* worker)
{
    const auto oldest =
        std::find_if(m_records.rbegin(), m_records.rend(), [key](const auto& record) { return record->m_key == key; });
    std::size_t count = static_cast<std::size_t>(std::distance(m_records.rbegin(), oldest));
    while (count-- > 0 && !m_records.empty())
        SendOldest(worker);
}

void CWorkQueue::Replay(CVirtualWorker* worker)
{
    if (worker == nullptr) {
        Clear();
        return;
    }
    while (!m_records.empty())
        SendOldest(worker);
}

// Passes the records to edit from the oldest on and makes out the new queue, in the order written.
// Edit keeps a record by moving it to out and drops it by leaving it; new records are told by
// serial 0. The flags are not reset while the queue runs empty in the loop, since records in out
// still need their indexes.
void CWorkQueue::Rewrite(const std::function<void(std::unique_ptr<WORK_DATA>& record,
                                                  std::vector<std::unique_ptr<WORK_DATA>>& out)>& edit)
{
    std::vector<std::unique_ptr<WORK_DATA>> out;
    out.reserve(m_records.size());
    std::unique_ptr<WORK_DATA> oldest;
    try {
        while (!m_records.empty()) {
            oldest = std::move(m_records.back());
            m_records.pop_back();
            // Held again below if it takes its own place.
            Forget(*oldest);
            edit(oldest, out);
            oldest.reset();
        }
    } catch (...) {
        // Nothing is lost: what the edit wrote so far and the record it held (unless it had passed
        // it on) go back in front of the records it had not reached, in order, and stay held.
        if (oldest) {
            m_live[oldest->m_serial - m_firstSerial] = true;
            m_records.push_back(std::move(oldest));
        }
        // Goes backwards so that the oldest ends up at the back again: if 1 was written and 2
        // failed, 2 is put back first and then 1, ready to be sent before it.
        for (auto record = out.rbegin(); record != out.rend(); ++record) {
            if ((*record)->m_serial == 0)
                Enter(**record);
            else
                m_live[(*record)->m_serial - m_firstSerial] = true;
            m_records.push_back(std::move(*record));
        }
        throw;
    }
    for (std::unique_ptr<WORK_DATA>& record : out) {
        if (record->m_serial == 0)
            Enter(*record);
        else
            m_live[record->m_serial - m_firstSerial] = true;
        m_records.push_front(std::move(record));
    }
    ForgetAllWhenEmpty();
}
