// The calculator's work queue (see work_queue.h).
#include "calc/work_queue.h"

#include <algorithm>

#include "include/CVirtualWorker.h"
#include "include/opcode.h"

namespace {

void Send(CVirtualWorker& worker, WORK_DATA& data)
{
    CMD_PARAMS& record = data.m_record;
    const SourceRef source{record.m_line, record.m_file};
    switch (data.m_kind) {
    case WORK_DATA::kRecord:
        switch (record.m_function) {
        case 0:
        case 1:
            worker.LinearMove(&record);
            break;
        case 2:
        case 3:
            worker.CircularMove(&record);
            break;
        case 33:
            worker.ThreadMove(&record);
            break;
        default:
            worker.GFunction(&record);
            break;
        }
        break;
    case WORK_DATA::kMFunction:
        worker.MFunction(&record, 0);
        break;
    case WORK_DATA::kTrace: {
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
        worker.Dwell(&source, static_cast<int>(data.m_value));
        break;
    case WORK_DATA::kParameters:
        worker.SetParameters(data.m_params.data(), static_cast<int>(data.m_params.size()));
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

WORK_DATA* CWorkQueue::FindNewest(int32_t key)
{
    for (auto& record : m_records)
        if (record->m_key == key)
            return record.get();
    return nullptr;
}

bool CWorkQueue::InsertAfter(int32_t key, std::unique_ptr<WORK_DATA> record)
{
    for (auto it = m_records.begin(); it != m_records.end(); ++it) {
        if ((*it)->m_key == key) {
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
    if (found != m_records.end())
        m_records.erase(m_records.begin(), found + 1);
}

bool CWorkQueue::Remove(const WORK_DATA* record)
{
    const auto found =
        std::find_if(m_records.begin(), m_records.end(), [record](const auto& held) { return held.get() == record; });
    if (found == m_records.end())
        return false;
    m_records.erase(found);
    return true;
}

bool CWorkQueue::Holds(const WORK_DATA* record) const
{
    return std::any_of(m_records.begin(), m_records.end(), [record](const auto& held) { return held.get() == record; });
}

void CWorkQueue::DropMoves()
{
    std::erase_if(m_records, [](const auto& record) {
        const int32_t f = record->m_record.m_function;
        return record->m_kind == WORK_DATA::kRecord && (f == 0 || f == 1 || f == 2 || f == 3 || f == 33);
    });
}

void CWorkQueue::ReplayOlderThan(int32_t key, CVirtualWorker* worker)
{
    const auto oldest =
        std::find_if(m_records.rbegin(), m_records.rend(), [key](const auto& record) { return record->m_key == key; });
    std::size_t count = static_cast<std::size_t>(std::distance(m_records.rbegin(), oldest));
    while (count-- > 0 && !m_records.empty()) {
        std::unique_ptr<WORK_DATA> record = std::move(m_records.back());
        m_records.pop_back();
        if (worker != nullptr)
            Send(*worker, *record);
    }
}

void CWorkQueue::Replay(CVirtualWorker* worker)
{
    if (worker == nullptr) {
        Clear();
        return;
    }
    while (!m_records.empty()) {
        std::unique_ptr<WORK_DATA> oldest = std::move(m_records.back());
        m_records.pop_back();
        Send(*worker, *oldest);
    }
}

void CWorkQueue::Rewrite(const std::function<void(std::unique_ptr<WORK_DATA> record,
                                                  std::vector<std::unique_ptr<WORK_DATA>>& out)>& edit)
{
    std::vector<std::unique_ptr<WORK_DATA>> out;
    out.reserve(m_records.size());
    while (!m_records.empty()) {
        std::unique_ptr<WORK_DATA> oldest = std::move(m_records.back());
        m_records.pop_back();
        edit(std::move(oldest), out);
    }
    for (std::unique_ptr<WORK_DATA>& record : out)
        m_records.push_front(std::move(record));
}
