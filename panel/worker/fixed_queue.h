// The fixed-capacity ring in which the worker keeps the commands the driver has not finished and
// the markers of instructions still to be reported.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "include/cmd_params.h"
#include "platform/allocator.h"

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

    // The i-th record from the oldest (0: the oldest); null beyond the newest.
    T* Peek(int i)
    {
        if (i < 0 || i >= Count())
            return nullptr;
        const int slot = m_read + i;
        return &m_block[slot >= m_capacity ? slot - m_capacity : slot];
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

    // The first record from the oldest on that satisfies the predicate; null when none.
    template <class Predicate>
    T* FindIf(Predicate predicate)
    {
        for (int i = m_read; i != m_write; i = i + 1 == m_capacity ? 0 : i + 1)
            if (predicate(m_block[i]))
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
    void SetIndices(int write, int read)
    {
        m_write = write;
        m_read = read;
    }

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
