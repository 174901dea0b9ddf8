// The machine command record that travels from the calculator through the worker to the driver,
// and the fixed-capacity ring in which the worker keeps the commands the driver has not finished.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "platform/allocator.h"

struct SIMPLE_TOOL_TYPE;  // the 776-byte tool record of the tools table

// "No value" in a coordinate, feed, letter or parameter: the largest float below 2^127 (bits
// 0x7EFFFFFF), exactly the same number as a double. Anything at or above it counts as not given.
inline constexpr double INVALID_VALUE = 1.7014117331926443e38;
inline constexpr float INVALID_VALUE_F = 1.7014117331926443e38f;
static_assert(static_cast<double>(INVALID_VALUE_F) == INVALID_VALUE);

inline constexpr bool IsGiven(double value) { return value < INVALID_VALUE; }

// Where a block stands in the source: line and host file index (two int32, in this order).
struct SourceRef {
    int32_t m_line;
    int32_t m_file;
};
static_assert(sizeof(SourceRef) == 8);

// One machine command, or a position read back from the driver. Plain bytes, copied by value;
// its layout is shared with every driver library, which reads and writes only the first
// kDriverBytes. Groups are X, Y, Z, C in millimetres (C in degrees); letters are A to Z.
struct CMD_PARAMS {
    enum : int { X = 0, Y = 1, Z = 2, C = 3 };
    static constexpr std::size_t kDriverBytes = 328;  // what a driver reads and writes
    static constexpr std::size_t kLetterCount = 26;

    double m_rawStart[4];  // programmed start, never converted; position record: actual position
    double m_rawEnd[4];    // programmed end, never converted; position record: commanded end
    double m_start[4];     // tool-path start, tool offset added before it goes to the driver
    double m_end[4];       // tool-path end: the point every driver moves to
    double m_rawAux[4];    // G53..G57: the work offset X, Y, Z; position record: work offset in force
    double m_aux[4];       // arc: centre X, Y, Z and the radius in place of C; converted
    float m_letters[kLetterCount];  // A..Z as written in the block
    int32_t m_function;    // G or M number (queued M: 10000 + M; markers: negative kind); -1 fresh
    int32_t m_argument;    // parameter index, marker argument, arc plane 17/18/19 or axis
    int32_t m_tool;        // tool number of a tool change or a position record
    int32_t m_line;        // source line of the block
    int32_t m_file;        // source file index of the block (host's file table)
    int32_t m_number;      // running command number in this run; position: last finished command
    int32_t m_feedMode;    // 1 feed per minute (mm/min), 0 feed per spindle revolution (mm)
    int32_t m_spare1;
    int32_t m_sequence;    // queue sequence: 1, 2, 3.. sent to the driver, -1 marker, <= 0 local
    int32_t m_spare2;

    // Letter k of the block ('A' .. 'Z').
    float& Letter(char letter) { return m_letters[letter - 'A']; }
    float Letter(char letter) const { return m_letters[letter - 'A']; }

    // A fresh command: every group 0, letters not given except F and S (0), no function, feed
    // per minute. The spares and the queue sequence keep what they held.
    void Init()
    {
        std::memset(m_rawStart, 0, sizeof m_rawStart);
        std::memset(m_rawEnd, 0, sizeof m_rawEnd);
        std::memset(m_start, 0, sizeof m_start);
        std::memset(m_end, 0, sizeof m_end);
        std::memset(m_rawAux, 0, sizeof m_rawAux);
        std::memset(m_aux, 0, sizeof m_aux);
        for (float& letter : m_letters)
            letter = INVALID_VALUE_F;
        Letter('F') = 0.0f;
        Letter('S') = 0.0f;
        m_function = -1;
        m_argument = m_tool = m_line = m_file = m_number = 0;
        m_feedMode = 1;
    }

    // The target (group 4) becomes p, and the programmed end follows it.
    void SetPosition(const double p[4])
    {
        std::memcpy(m_end, p, sizeof m_end);
        std::memcpy(m_rawEnd, m_end, sizeof m_rawEnd);
    }

    // The tool-path start (group 3) becomes p, and the programmed start follows it.
    void SetStartPoint(const double p[4])
    {
        std::memcpy(m_start, p, sizeof m_start);
        std::memcpy(m_rawStart, m_start, sizeof m_rawStart);
    }

    // Adds a tool offset to the converted groups 3, 4 and 6. Undefined coordinates take it too:
    // they stay far above INVALID_VALUE's threshold for any offset a machine can have.
    void AddOffset(const double o[4])
    {
        for (int axis = 0; axis < 4; ++axis) {
            m_start[axis] += o[axis];
            m_end[axis] += o[axis];
            m_aux[axis] += o[axis];
        }
    }

    // A tool-change record from the tool record's fixed layout; fields it does not name keep
    // their values.
    static void FillFromTool(CMD_PARAMS* out, const SIMPLE_TOOL_TYPE* tool);
};

static_assert(std::is_trivially_copyable_v<CMD_PARAMS>);
static_assert(std::is_standard_layout_v<CMD_PARAMS>);
static_assert(sizeof(CMD_PARAMS) == 336);
static_assert(offsetof(CMD_PARAMS, m_rawStart) == 0);
static_assert(offsetof(CMD_PARAMS, m_rawEnd) == 32);
static_assert(offsetof(CMD_PARAMS, m_start) == 64);
static_assert(offsetof(CMD_PARAMS, m_end) == 96);
static_assert(offsetof(CMD_PARAMS, m_rawAux) == 128);
static_assert(offsetof(CMD_PARAMS, m_aux) == 160);
static_assert(offsetof(CMD_PARAMS, m_letters) == 192);
static_assert(offsetof(CMD_PARAMS, m_function) == 296);
static_assert(offsetof(CMD_PARAMS, m_argument) == 300);
static_assert(offsetof(CMD_PARAMS, m_tool) == 304);
static_assert(offsetof(CMD_PARAMS, m_line) == 308);
static_assert(offsetof(CMD_PARAMS, m_file) == 312);
static_assert(offsetof(CMD_PARAMS, m_number) == 316);
static_assert(offsetof(CMD_PARAMS, m_feedMode) == 320);
static_assert(offsetof(CMD_PARAMS, m_sequence) == CMD_PARAMS::kDriverBytes);

// Byte offsets of the tool record that a tool change reads; the record itself belongs to the
// simulator's settings, whose header pins the same offsets.
namespace tool_record {
inline constexpr std::size_t kGeometry = 0;   // 8 doubles: X, Y, Z, C, then the end point X, Y, Z, C
inline constexpr std::size_t kRadius = 64;    // double, compensation radius
inline constexpr std::size_t kAfterRadius = 72;  // double
inline constexpr std::size_t kKind = 80;      // int32
inline constexpr std::size_t kNumber = 84;    // int32, tool number T counted from 1
inline constexpr std::size_t kLetterS = 88;   // int32 carried as the letter S
inline constexpr std::size_t kSize = 776;
}  // namespace tool_record

inline void CMD_PARAMS::FillFromTool(CMD_PARAMS* out, const SIMPLE_TOOL_TYPE* tool)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(tool);
    double geometry[8];
    double radius, afterRadius;
    int32_t kind, number, letterS;
    std::memcpy(geometry, bytes + tool_record::kGeometry, sizeof geometry);
    std::memcpy(&radius, bytes + tool_record::kRadius, sizeof radius);
    std::memcpy(&afterRadius, bytes + tool_record::kAfterRadius, sizeof afterRadius);
    std::memcpy(&kind, bytes + tool_record::kKind, sizeof kind);
    std::memcpy(&number, bytes + tool_record::kNumber, sizeof number);
    std::memcpy(&letterS, bytes + tool_record::kLetterS, sizeof letterS);

    out->Letter('T') = static_cast<float>(number);
    out->Letter('X') = static_cast<float>(geometry[0]);
    out->Letter('Y') = static_cast<float>(geometry[1]);
    out->Letter('Z') = static_cast<float>(geometry[2]);
    out->Letter('A') = static_cast<float>(geometry[4]);
    out->Letter('B') = static_cast<float>(geometry[5]);
    out->Letter('C') = static_cast<float>(geometry[6]);
    out->Letter('R') = static_cast<float>(radius);
    out->Letter('L') = static_cast<float>(afterRadius);
    out->Letter('N') = static_cast<float>(kind);
    out->Letter('S') = static_cast<float>(letterS);
    std::memcpy(out->m_start, geometry, sizeof out->m_start);
    std::memcpy(out->m_rawStart, out->m_start, sizeof out->m_rawStart);
    std::memcpy(out->m_end, geometry + 4, sizeof out->m_end);
    std::memcpy(out->m_rawEnd, out->m_end, sizeof out->m_rawEnd);
    out->m_tool = number;
}

// A ring of plain records in one block from the outside allocator. A ring of n slots holds at most
// n - 1 records (equal indices mean empty); Push refuses a record that would overwrite one not yet
// popped. Used on one thread only; it has no lock.
template <class T>
class CFixedQueue {
    static_assert(std::is_trivially_copyable_v<T>, "records are moved as bytes");

public:
    explicit CFixedQueue(int capacity) { Allocate(capacity); }

    CFixedQueue(const CFixedQueue& other)
    {
        if (Allocate(other.m_capacity) && m_capacity > 0)
            std::memcpy(m_block, other.m_block, static_cast<std::size_t>(m_capacity) * sizeof(T));
        if (m_capacity == other.m_capacity) {
            m_write = other.m_write;
            m_read = other.m_read;
        }
    }
    CFixedQueue& operator=(const CFixedQueue&) = delete;

    virtual ~CFixedQueue()
    {
        rtAllocator::Free(m_block);
        m_block = nullptr;
    }

    // Number of slots; 0 when the block could not be allocated.
    int Capacity() const { return m_capacity; }
    // Most records the ring can hold at once.
    int MaxCount() const { return m_capacity > 0 ? m_capacity - 1 : 0; }

    int Count() const { return m_write >= m_read ? m_write - m_read : m_capacity - m_read + m_write; }
    bool IsEmpty() const { return m_write == m_read; }
    bool IsFull() const { return Count() >= MaxCount(); }

    // Copies the record in at the head; false (and nothing stored) when the ring is full.
    bool Push(const T& record)
    {
        T* slot = NextSlot();
        if (slot == nullptr)
            return false;
        std::memcpy(static_cast<void*>(slot), &record, sizeof(T));
        Advance();
        return true;
    }

    // The oldest record, removed from the ring; null when empty. The slot stays valid until the
    // ring wraps round to it again.
    T* Pop()
    {
        if (IsEmpty())
            return nullptr;
        T* record = &m_block[m_read];
        m_read = m_read + 1 == m_capacity ? 0 : m_read + 1;
        return record;
    }

    // The oldest record without removing it; null when empty.
    T* Front() { return IsEmpty() ? nullptr : &m_block[m_read]; }
    const T* Front() const { return IsEmpty() ? nullptr : &m_block[m_read]; }

    // The first record from the oldest on whose m_sequence is n; null when none.
    T* FindSequence(int n)
    {
        for (int i = m_read; i != m_write; i = i + 1 == m_capacity ? 0 : i + 1)
            if (m_block[i].m_sequence == n)
                return &m_block[i];
        return nullptr;
    }

    // Empties the ring; the slots keep their bytes.
    void Reset() { m_write = m_read = 0; }

    // A new block of `capacity` slots when the capacity differs, and the ring empty in any case.
    // False when the block cannot be had: the ring is then left with no slots and refuses every
    // record until a Resize succeeds.
    bool Resize(int capacity)
    {
        m_write = m_read = 0;
        if (capacity == m_capacity && (m_block != nullptr || capacity == 0))
            return true;
        rtAllocator::Free(m_block);
        m_block = nullptr;
        m_capacity = 0;
        return Allocate(capacity);
    }

protected:
    // The slot the next record goes into; null when the ring is full.
    T* NextSlot() { return IsFull() ? nullptr : &m_block[m_write]; }
    void Advance() { m_write = m_write + 1 == m_capacity ? 0 : m_write + 1; }

    // Test access to the indices, for rings set up in a given state.
    void SetIndices(int write, int read) { m_write = write; m_read = read; }

private:
    bool Allocate(int capacity)
    {
        m_block = nullptr;
        m_capacity = 0;
        m_write = m_read = 0;
        if (capacity <= 0)
            return capacity == 0;
        if (static_cast<unsigned long long>(capacity) * sizeof(T) > UINT_MAX)
            return false;
        void* block = rtAllocator::Alloc(static_cast<unsigned>(capacity * sizeof(T)));
        if (block == nullptr)
            return false;
        m_block = static_cast<T*>(block);
        m_capacity = capacity;
        return true;
    }

    T* m_block = nullptr;  // capacity slots, one allocator block
    int32_t m_write = 0;   // slot of the next record (head)
    int32_t m_read = 0;    // slot of the oldest record (tail)
    int32_t m_capacity = 0;
};

// The worker's queue of commands sent to the driver and markers of instructions still to be
// reported, in the order they happened.
class CFixedCMDQueue : public CFixedQueue<CMD_PARAMS> {
public:
    // Least number of commands the worker's queue holds.
    static constexpr int kMinCommands = 1000;
    // Commands beyond the driver's look-ahead that still fit, so that markers queued between
    // two waits for the driver have room.
    static constexpr int kLookAheadMargin = 10;

    explicit CFixedCMDQueue(int capacity = 0) : CFixedQueue<CMD_PARAMS>(capacity) {}
    CFixedCMDQueue(const CFixedCMDQueue&) = default;
    ~CFixedCMDQueue() override = default;

    // Commands the worker's queue must hold for a driver with this look-ahead (a negative
    // look-ahead counts by its magnitude): max(1000, look-ahead + 10).
    static int CommandsFor(int lookAhead)
    {
        const long long ahead = lookAhead < 0 ? -static_cast<long long>(lookAhead) : lookAhead;
        const long long wanted = ahead + kLookAheadMargin;
        if (wanted < kMinCommands)
            return kMinCommands;
        return wanted > INT_MAX - 1 ? INT_MAX - 1 : static_cast<int>(wanted);
    }

    // Sizes the ring at a run start so that it holds CommandsFor(lookAhead) commands; empties it.
    bool ResizeForLookAhead(int lookAhead) { return Resize(CommandsFor(lookAhead) + 1); }

    // A command passed to the driver at this moment. The sequence counter advances and numbers
    // the entry; when the queue was empty the command is also the current motion. Only the
    // driver's part of the record is stored. False, with counter and queue unchanged, when full.
    bool QueueCommand(const CMD_PARAMS& command, int32_t& sequenceCounter, CMD_PARAMS& currentMotion)
    {
        CMD_PARAMS* slot = NextSlot();
        if (slot == nullptr)
            return false;
        const bool wasEmpty = IsEmpty();
        ++sequenceCounter;
        if (wasEmpty) {
            std::memcpy(&currentMotion, &command, CMD_PARAMS::kDriverBytes);
            currentMotion.m_sequence = sequenceCounter;
        }
        std::memcpy(slot, &command, CMD_PARAMS::kDriverBytes);
        slot->m_sequence = sequenceCounter;
        Advance();
        return true;
    }

    // An entry standing for an instruction to be reported later: a fresh record with the source
    // reference {line, file}, the (negative) kind and its argument. False when full.
    bool QueueMarker(const SourceRef& source, int32_t kind, int32_t argument)
    {
        const int32_t lineAndFile[2] = {source.m_line, source.m_file};
        return QueueMarker(lineAndFile, kind, argument);
    }
    bool QueueMarker(const int32_t source[2], int32_t kind, int32_t argument)
    {
        CMD_PARAMS* slot = NextSlot();
        if (slot == nullptr)
            return false;
        CMD_PARAMS marker{};
        marker.Init();
        marker.m_line = source[0];
        marker.m_file = source[1];
        marker.m_function = kind;
        marker.m_argument = argument;
        std::memcpy(slot, &marker, CMD_PARAMS::kDriverBytes);
        slot->m_sequence = -1;
        Advance();
        return true;
    }

    // A whole record as it is (a re-sent entry that the driver never numbered). False when full.
    bool QueueRecord(const CMD_PARAMS& record) { return Push(record); }
};
