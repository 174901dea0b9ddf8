// The fixed-capacity command ring: filling, wrapping, retiring, refusing when full, searching by
// sequence number, copying, and the size a worker gives it for a driver's look-ahead.
#include <gtest/gtest.h>

#include <climits>

#include "panel/worker/fixed_queue.h"

namespace {

CMD_PARAMS Command(int32_t sequence, int32_t function = 1)
{
    CMD_PARAMS record{};
    record.Init();
    record.m_sequence = sequence;
    record.m_function = function;
    return record;
}

// A ring that tests can put into a given state of its indices.
class RingAt : public CFixedCMDQueue {
public:
    RingAt(int capacity, int write, int read) : CFixedCMDQueue(capacity) { SetIndices(write, read); }
    explicit RingAt(const CFixedCMDQueue& other) : CFixedCMDQueue(other) {}
    void MoveIndices(int write, int read) { SetIndices(write, read); }
};

TEST(FixedQueue, FreshQueueIsEmpty)
{
    CFixedCMDQueue queue(8);
    EXPECT_EQ(queue.Capacity(), 8);
    EXPECT_EQ(queue.MaxCount(), 7);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.Pop(), nullptr);
    EXPECT_EQ(queue.Front(), nullptr);
    EXPECT_EQ(queue.FindSequence(0), nullptr);
}

TEST(FixedQueue, FillsToOneBelowCapacityThenRefusesWithoutOverwriting)
{
    CFixedCMDQueue queue(4);
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(queue.Push(Command(i))) << i;
    EXPECT_TRUE(queue.IsFull());
    EXPECT_EQ(queue.Count(), 3);

    EXPECT_FALSE(queue.Push(Command(4)));
    EXPECT_EQ(queue.Count(), 3);  // a fourth record would have made the ring look empty
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(queue.Pop()->m_sequence, i);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(FixedQueue, RetiresInOrderAcrossTheWrap)
{
    CFixedCMDQueue queue(4);
    int next = 1, retired = 0;
    // Keep two in flight while pushing through the end of the block several times.
    for (int round = 0; round < 10; ++round) {
        while (queue.Count() < 2)
            ASSERT_TRUE(queue.Push(Command(next++)));
        const CMD_PARAMS* oldest = queue.Pop();
        ASSERT_NE(oldest, nullptr);
        EXPECT_EQ(oldest->m_sequence, ++retired);
    }
    EXPECT_EQ(queue.Count(), 1);
    EXPECT_EQ(queue.Front()->m_sequence, retired + 1);
}

TEST(FixedQueue, FullRingRefusesMarkersAndCommandsAlike)
{
    CFixedCMDQueue queue(3);
    int32_t counter = 0;
    CMD_PARAMS current{};
    const int32_t source[2] = {10, 1};
    ASSERT_TRUE(queue.QueueCommand(Command(0), counter, current));
    ASSERT_TRUE(queue.QueueMarker(source, -3, 5));
    EXPECT_FALSE(queue.QueueMarker(source, -3, 6));
    EXPECT_FALSE(queue.QueueCommand(Command(0), counter, current));
    EXPECT_FALSE(queue.QueueRecord(Command(0)));
    EXPECT_EQ(counter, 1);  // a refused command is not numbered
    EXPECT_EQ(queue.Count(), 2);
}

TEST(FixedQueue, CountsAWrappedRange)
{
    RingAt queue(4, 1, 3);
    EXPECT_EQ(queue.Count(), 2);
    EXPECT_FALSE(queue.IsEmpty());
}

TEST(FixedQueue, FindSequenceSearchesFromTheTailThroughTheWrap)
{
    CFixedCMDQueue queue(4);
    // Move the indices so that the live range is slots 3 and 0.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(queue.Push(Command(100 + i)));
    for (int i = 0; i < 3; ++i)
        queue.Pop();
    ASSERT_TRUE(queue.Push(Command(7)));  // slot 3
    ASSERT_TRUE(queue.Push(Command(8)));  // slot 0
    EXPECT_EQ(queue.Count(), 2);

    ASSERT_NE(queue.FindSequence(7), nullptr);
    EXPECT_EQ(queue.FindSequence(7)->m_sequence, 7);
    ASSERT_NE(queue.FindSequence(8), nullptr);
    EXPECT_EQ(queue.FindSequence(8)->m_sequence, 8);
    // Slots 1 and 2 still hold retired records; they are outside the range.
    EXPECT_EQ(queue.FindSequence(101), nullptr);
    EXPECT_EQ(queue.FindSequence(102), nullptr);
}

TEST(FixedQueue, FindSequenceFindsTheOldestOfEqualNumbers)
{
    CFixedCMDQueue queue(8);
    ASSERT_TRUE(queue.Push(Command(-1, -3)));
    ASSERT_TRUE(queue.Push(Command(-1, -4)));
    EXPECT_EQ(queue.FindSequence(-1)->m_function, -3);
}

TEST(FixedQueue, CopyTakesEverySlotAndBothIndices)
{
    CFixedCMDQueue queue(4);
    for (int i = 1; i <= 3; ++i)
        ASSERT_TRUE(queue.Push(Command(i)));
    queue.Pop();
    queue.Pop();  // slots 0 and 1 are now outside the live range

    RingAt copy(queue);
    EXPECT_EQ(copy.Capacity(), 4);
    EXPECT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.Front()->m_sequence, 3);
    EXPECT_EQ(copy.FindSequence(1), nullptr);
    // Widening the range over the retired slots shows that their bytes came along.
    copy.MoveIndices(3, 0);
    ASSERT_NE(copy.FindSequence(1), nullptr);
    ASSERT_NE(copy.FindSequence(2), nullptr);

    queue.Pop();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(copy.Count(), 3);  // copies are independent
}

TEST(FixedQueue, ResetKeepsTheBlockAndEmptiesTheRing)
{
    CFixedCMDQueue queue(4);
    ASSERT_TRUE(queue.Push(Command(1)));
    queue.Reset();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.Capacity(), 4);
    EXPECT_TRUE(queue.Push(Command(2)));
}

TEST(FixedQueue, ResizeEmptiesAndChangesTheCapacity)
{
    CFixedCMDQueue queue(4);
    ASSERT_TRUE(queue.Push(Command(1)));
    ASSERT_TRUE(queue.Resize(16));
    EXPECT_EQ(queue.Capacity(), 16);
    EXPECT_TRUE(queue.IsEmpty());
    ASSERT_TRUE(queue.Push(Command(2)));
    ASSERT_TRUE(queue.Resize(16));  // same capacity: same block, emptied
    EXPECT_TRUE(queue.IsEmpty());
}

TEST(FixedQueue, ABlockThatCannotBeHadLeavesARingThatRefusesEverything)
{
    CFixedCMDQueue queue(4);
    EXPECT_FALSE(queue.Resize(INT_MAX));  // INT_MAX records of 336 bytes do not fit one block
    EXPECT_EQ(queue.Capacity(), 0);
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_FALSE(queue.Push(Command(1)));
    EXPECT_EQ(queue.Pop(), nullptr);
    EXPECT_EQ(queue.FindSequence(1), nullptr);
    EXPECT_TRUE(queue.Resize(8));  // and recovers with a size that fits
    EXPECT_TRUE(queue.Push(Command(1)));

    CFixedCMDQueue none(-5);
    EXPECT_EQ(none.Capacity(), 0);
    EXPECT_FALSE(none.Push(Command(1)));
}

TEST(FixedQueue, WorkerQueueHoldsAtLeastAThousandAndTenBeyondTheLookAhead)
{
    const struct {
        int lookAhead;
        int commands;
    } cases[] = {
        {0, 1000},
        {10, 1000},
        {990, 1000},
        {991, 1001},
        {5000, 5010},
        {-5000, 5010},     // a negative look-ahead counts by its magnitude
        {-99990, 100000},  // the PC driver's answer
        {INT_MIN, INT_MAX - 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CFixedCMDQueue::CommandsFor(c.lookAhead), c.commands) << c.lookAhead;
}

TEST(FixedQueue, ResizedForALookAheadTheQueueTakesThatManyCommands)
{
    CFixedCMDQueue queue;
    ASSERT_TRUE(queue.ResizeForLookAhead(1200));
    EXPECT_EQ(queue.MaxCount(), 1210);
    int32_t counter = 0;
    CMD_PARAMS current{};
    for (int i = 0; i < 1210; ++i)
        ASSERT_TRUE(queue.QueueCommand(Command(0), counter, current)) << i;
    EXPECT_FALSE(queue.QueueCommand(Command(0), counter, current));
    EXPECT_EQ(counter, 1210);
}

TEST(FixedQueue, QueuedCommandIsNumberedAndBecomesCurrentWhenTheQueueWasEmpty)
{
    CFixedCMDQueue queue(8);
    int32_t counter = 4;
    CMD_PARAMS current{};
    current.Init();
    CMD_PARAMS first = Command(999, 1);
    first.m_line = 12;
    first.m_spare = 77;  // beyond the driver's bytes: not stored

    ASSERT_TRUE(queue.QueueCommand(first, counter, current));
    EXPECT_EQ(counter, 5);
    EXPECT_EQ(current.m_sequence, 5);
    EXPECT_EQ(current.m_line, 12);
    EXPECT_EQ(queue.Front()->m_sequence, 5);
    EXPECT_EQ(queue.Front()->m_line, 12);

    CMD_PARAMS second = Command(0, 2);
    second.m_line = 13;
    ASSERT_TRUE(queue.QueueCommand(second, counter, current));
    EXPECT_EQ(counter, 6);
    EXPECT_EQ(current.m_line, 12);  // only a command into an empty queue is the current motion
    EXPECT_EQ(queue.FindSequence(6)->m_function, 2);
}

TEST(FixedQueue, MarkerIsAFreshRecordWithSourceKindAndArgument)
{
    CFixedCMDQueue queue(8);
    const SourceRef source{33, 2};  // as the worker's operations get it
    ASSERT_TRUE(queue.QueueMarker(source, -5, 17));
    const CMD_PARAMS* marker = queue.Pop();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->m_line, 33);
    EXPECT_EQ(marker->m_file, 2);
    EXPECT_EQ(marker->m_function, -5);
    EXPECT_EQ(marker->m_argument, 17);
    EXPECT_EQ(marker->m_sequence, -1);
    EXPECT_EQ(marker->m_feedMode, 1);
    EXPECT_EQ(marker->Letter('X'), INVALID_VALUE_F);
}

TEST(FixedQueue, WholeRecordKeepsItsOwnSequence)
{
    CFixedCMDQueue queue(8);
    CMD_PARAMS local = Command(-2, 4);
    local.m_spare = 9;
    ASSERT_TRUE(queue.QueueRecord(local));
    const CMD_PARAMS* stored = queue.Pop();
    EXPECT_EQ(stored->m_sequence, -2);
    EXPECT_EQ(stored->m_spare, 9);
}

}  // namespace
