// Tests of the script core's containers: growth rules, ordering, ownership and the refusals that
// keep bad indexes and failed allocations from touching memory outside a block.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/foundation/arena.h"
#include "core/foundation/fixed_stack.h"
#include "core/foundation/linear_array.h"
#include "core/foundation/owning_ptr.h"
#include "core/foundation/tlist.h"

namespace {

// A block allocator that fails once its budget of successful allocations is spent.
struct BudgetAllocator {
    // Shared by every container that uses this allocator, so a test can let a container be built
    // first and then set it to 0 to make the next allocation fail.
    static inline int budget = INT_MAX;
    static void* Alloc(std::size_t bytes) noexcept
    {
        if (budget <= 0)
            return nullptr;
        // Only successful allocations are charged, and Free gives nothing back.
        --budget;
        return RtBlockAllocator::Alloc(bytes);
    }
    static void Free(void* block) noexcept { RtBlockAllocator::Free(block); }
};

// Restores the unlimited budget before and after each test, so that a test left early by a failed
// ASSERT does not starve the next one. ResizingBudgetAllocator has a budget of its own, which this
// fixture does not touch.
class ContainerWithoutMemory : public ::testing::Test {
protected:
    void SetUp() override { BudgetAllocator::budget = INT_MAX; }
    void TearDown() override { BudgetAllocator::budget = INT_MAX; }
};

// The capacities an array passes through while `appends` elements are added one by one.
template <class Append>
std::vector<int> CapacitySequence(LinearArray<int>& array, int appends, Append append)
{
    // Begins with the capacity the constructor chose. After that a value is recorded only when an
    // append changed the capacity.
    std::vector<int> seen{array.GetCapacity()};
    for (int i = 0; i < appends; ++i) {
        append(array, i);
        if (array.GetCapacity() != seen.back())
            seen.push_back(array.GetCapacity());
    }
    return seen;
}

struct GrowthCase {
    // The first two are passed to the constructor, and appends is the number of elements then
    // added.
    int capacity, step, appends;
    std::vector<int> capacities;
    // The step GetGrowth must report after the last append. It has doubled once for each growth on
    // the way.
    int finalStep;
};

TEST(LinearArrayGrowth, GenericAddGrowsToNextMultipleOfDoublingStep)
{
    // A full array grows by its current step, less the remainder of capacity by step, and then
    // doubles the step. Each row appends just enough elements to force the last growth: with
    // capacity 1, the ninth element takes 8 to 16.
    const GrowthCase cases[] = {
        {1, 1, 9, {1, 2, 4, 8, 16}, 16},
        {0, 0, 3, {1, 2, 4}, 4},  // capacity and step below 1 become 1
        {256, 256, 1025, {256, 512, 1024, 2048}, 2048},
        {5, 3, 13, {5, 6, 12, 24}, 24},  // 5 -> 5+3-(5%3) = 6, then whole steps of 6, 12
        {4096, 4096, 4097, {4096, 8192}, 8192},
    };
    for (const auto& c : cases) {
        LinearArray<int> array(c.capacity, c.step);
        const auto seen =
            CapacitySequence(array, c.appends, [](LinearArray<int>& a, int i) { ASSERT_EQ(a.Add(i), 0); });
        EXPECT_EQ(seen, c.capacities) << "capacity " << c.capacity << " step " << c.step;
        EXPECT_EQ(array.GetGrowth(), c.finalStep);
        ASSERT_EQ(array.GetItemsInContainer(), c.appends);
        for (int i = 0; i < c.appends; ++i)
            ASSERT_EQ(array[i], i);
    }
}

TEST(LinearArrayGrowth, RecordAppendGrowsByCountPlusDoublingStep)
{
    // Here the step is added to the capacity as it is and then doubled: 5 + 3 = 8, 8 + 6 = 14, 14
    // + 12 = 26, which leaves a step of 24.
    const GrowthCase cases[] = {
        {256, 256, 1025, {256, 512, 1024, 2048}, 2048},
        {5, 3, 15, {5, 8, 14, 26}, 24},  // no rounding to a multiple, unlike Add
        {1, 1, 5, {1, 2, 4, 8}, 8},
    };
    for (const auto& c : cases) {
        LinearArray<int> array(c.capacity, c.step);
        const auto seen = CapacitySequence(array, c.appends, [](LinearArray<int>& a, int i) { a.AppendNew() = i; });
        EXPECT_EQ(seen, c.capacities) << "capacity " << c.capacity << " step " << c.step;
        EXPECT_EQ(array.GetGrowth(), c.finalStep);
        for (int i = 0; i < c.appends; ++i)
            ASSERT_EQ(array[i], i);
    }
}

TEST(LinearArrayGrowth, RulesDifferAfterAnUnevenGrow)
{
    LinearArray<int> generic(256, 256), records(256, 256);
    for (auto* a : {&generic, &records}) {
        // Grow adds exactly the slots asked for, 256 + 10 = 266, so the capacity is no longer a
        // multiple of the step and the two append rules give different results.
        ASSERT_EQ(a->Grow(10), 0);
        ASSERT_EQ(a->GetCapacity(), 266);
        // Fills all 266 slots, so that the next append has to grow the block.
        for (int i = 0; i < 266; ++i)
            ASSERT_EQ(a->Add(i), 0);
        EXPECT_EQ(a->GetGrowth(), 256);  // Grow leaves the step alone
    }
    generic.Add(266);
    records.AppendNew() = 266;
    EXPECT_EQ(generic.GetCapacity(), 512);  // 266 + 256 - 10
    EXPECT_EQ(records.GetCapacity(), 522);  // 266 + 256
    EXPECT_EQ(generic[266], 266);
    EXPECT_EQ(records[266], 266);
}

TEST(LinearArrayGrowth, FirstBlockAfterReleaseDoesNotDoubleTheStep)
{
    // The fifth element takes both arrays from 4 to 8 slots and doubles the step to 8, so the
    // reset by the flush can be seen.
    LinearArray<int> generic(4, 4), records(4, 4);
    for (int i = 0; i < 5; ++i) {
        generic.Add(i);
        records.AppendNew() = i;
    }
    ASSERT_EQ(generic.GetGrowth(), 8);
    generic.Flush(LinearArray<int>::FlushRelease);
    records.Flush(LinearArray<int>::FlushRelease);
    EXPECT_EQ(generic.GetCapacity(), 0);
    EXPECT_EQ(generic.GetData(), nullptr);

    generic.Add(1);
    records.AppendNew() = 1;
    // The first block has the initial size of 4, and the step stays 4. An ordinary growth would
    // have doubled it to 8.
    EXPECT_EQ(generic.GetCapacity(), 4);
    EXPECT_EQ(records.GetCapacity(), 4);
    EXPECT_EQ(generic.GetGrowth(), 4);
    EXPECT_EQ(records.GetGrowth(), 4);
}

TEST(LinearArrayGrowth, ByteBufferDoublesItsStepOnAFirstBlockAfterRelease)
{
    LinearArray<char> text(4096, 4096);
    // One element more than the block holds, so the capacity and the step both go from 4096 to
    // 8192.
    for (int i = 0; i < 4097; ++i)
        ASSERT_EQ(text.Add('a'), 0);
    ASSERT_EQ(text.GetGrowth(), 8192);
    text.Flush(LinearArray<char>::FlushRelease);
    ASSERT_EQ(text.GetGrowth(), 4096);

    ASSERT_EQ(text.Add('b'), 0);
    EXPECT_EQ(text.GetCapacity(), 4096);
    // A char array differs from the int array in the test above: allocating the first block after
    // a release already counts as a growth, so the step doubles from 4096 to 8192.
    EXPECT_EQ(text.GetGrowth(), 8192);
    EXPECT_EQ(text[0], 'b');
}

TEST(LinearArrayFlush, KeepModeEmptiesButKeepsBlockAndResetsStep)
{
    LinearArray<int> array(2, 2);
    // Takes the capacity from 2 over 4 to 8 and the step to 8, so the step must visibly return to
    // 2 while the 8 slots stay.
    for (int i = 0; i < 5; ++i)
        array.Add(i);
    const int* block = array.GetData();
    const int capacity = array.GetCapacity();
    array.Flush(LinearArray<int>::FlushKeepBlock);
    EXPECT_EQ(array.GetItemsInContainer(), 0);
    EXPECT_EQ(array.GetData(), block);
    EXPECT_EQ(array.GetCapacity(), capacity);
    EXPECT_EQ(array.GetGrowth(), 2);
    // Indexing is checked against the count, not the capacity: the kept block still has slots, but
    // none is in use.
    EXPECT_THROW(array[0], std::out_of_range);
}

TEST(LinearArrayFlush, RecordAppendAfterKeepFlushGivesAFreshSlot)
{
    LinearArray<std::string> labels(4, 4, false);
    labels.AppendNew() = "OLD";
    labels.Flush(LinearArray<std::string>::FlushKeepBlock);
    // The slot that held OLD is still in the kept block, so the append must hand it out with a
    // default value and not with its former text.
    EXPECT_EQ(labels.AppendNew(), "");
}

TEST(LinearArrayGrow, NonPositiveCountChangesNothing)
{
    LinearArray<int> array(8, 8);
    array.Add(7);
    const int* block = array.GetData();
    // A count of zero or less is answered with 0, as a success, and not with -1. INT_MIN is the
    // case where careless arithmetic on the count would overflow.
    for (int n : {0, -1, INT_MIN}) {
        EXPECT_EQ(array.Grow(n), 0);
        EXPECT_EQ(array.GetCapacity(), 8);
        EXPECT_EQ(array.GetData(), block);
    }
    EXPECT_EQ(array.Grow(100), 0);
    // Grow adds exactly the count it is given, 8 + 100, without rounding to the step.
    EXPECT_EQ(array.GetCapacity(), 108);
    EXPECT_EQ(array[0], 7);
}

TEST(LinearArrayGrow, ReserveMakesRoomBeyondTheCount)
{
    LinearArray<char> text(4096, 4096);
    for (char c : std::string("abc"))
        text.Add(c);
    ASSERT_EQ(text.Reserve(10000), 0);
    // Reserve counts from the elements in use and not from the capacity: 3 stored plus 10000 more.
    EXPECT_GE(text.GetCapacity(), 10003);
    const char* block = text.GetData();
    for (int i = 0; i < 10000; ++i)
        text.Add('x');
    EXPECT_EQ(text.GetData(), block);  // no reallocation while appending into the reserve
    EXPECT_EQ(text.Reserve(0), 0);
    EXPECT_EQ(std::string(text.GetData(), 3), "abc");
}

TEST(LinearArrayGrow, SetCapacityRefusesToDropElements)
{
    LinearArray<int> array(4, 4);
    for (int i = 0; i < 3; ++i)
        array.Add(i);
    // Three elements do not fit in two slots, so the call fails and leaves the block as it was.
    EXPECT_EQ(array.SetCapacity(2), -1);
    EXPECT_EQ(array.GetCapacity(), 4);
    EXPECT_EQ(array.SetCapacity(3), 0);
    EXPECT_EQ(array.GetCapacity(), 3);
    EXPECT_EQ(array[2], 2);
    array.Flush(LinearArray<int>::FlushKeepBlock);
    // With no elements left, a capacity of 0 is allowed and gives the block back.
    EXPECT_EQ(array.SetCapacity(0), 0);
    EXPECT_EQ(array.GetData(), nullptr);
}

TEST(LinearArrayGrow, AddOfOwnElementSurvivesReallocation)
{
    LinearArray<std::string> names(1, 1, false);
    names.Add(std::string(100, 'a'));  // long enough to live on the heap
    // The capacity goes 1, 2, 4, 8, so the second, third and fifth elements replace the block. The
    // argument refers into the old block, so its value must be taken before that block is freed.
    for (int i = 0; i < 6; ++i)
        ASSERT_EQ(names.Add(names[0]), 0);  // some of these replace the block the source lives in
    for (const auto& name : names)
        EXPECT_EQ(name, std::string(100, 'a'));
    LinearArray<int> numbers(2, 2);
    numbers.Add(41);
    numbers.Add(42);
    // Two elements fill the array, so this insert both replaces the block and shifts the elements.
    // Reading numbers[1] after the shift would give 41 instead of 42.
    ASSERT_EQ(numbers.InsertAt(0, numbers[1]), 0);
    EXPECT_EQ(numbers[0], 42);
}

TEST(LinearArrayGrow, MoveOnlyElementsAreOwnedAndFreedOnce)
{
    // ASan reports a leak or a double free if ownership is lost while growing or removing.
    LinearArray<std::unique_ptr<std::string>> owners(1, 1, false);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(owners.Add(std::make_unique<std::string>(50, char('a' + i))), 0);
    // Makes sure that the array is full, so that the next Add must replace the block while its
    // argument still lies in it.
    ASSERT_EQ(owners.GetCapacity(), owners.GetItemsInContainer());
    ASSERT_EQ(owners.Add(std::move(owners[3])), 0);  // moved out of the block being replaced
    // Moving out of a slot does not remove it: the slot stays in the array as a null pointer, and
    // the new element is number 4.
    EXPECT_EQ(owners[3], nullptr);
    EXPECT_EQ(*owners[4], std::string(50, 'd'));
    owners.AppendNew() = std::make_unique<std::string>("record");
    // The remaining five move down by one: b, c, the null pointer, d, record.
    ASSERT_EQ(owners.RemoveAt(0), 0);
    EXPECT_EQ(*owners[0], std::string(50, 'b'));
    EXPECT_EQ(*owners[4], "record");
    owners.Flush(decltype(owners)::FlushKeepBlock);  // the old values go when their slots do
}

TEST(LinearArrayEdit, InsertAndRemoveKeepOrder)
{
    LinearArray<std::string> words(2, 2, false);
    for (const char* w : {"b", "d"})
        words.Add(w);
    // Goes to the front, so both existing words move up. The next insert then counts positions in
    // a, b, d.
    ASSERT_EQ(words.InsertAt(0, "a"), 0);
    ASSERT_EQ(words.InsertAt(2, "c"), 0);
    ASSERT_EQ(words.InsertAt(4, "e"), 0);  // at the count: appends
    std::string joined;
    for (const auto& w : words)
        joined += w;
    EXPECT_EQ(joined, "abcde");

    ASSERT_EQ(words.RemoveAt(1), 0);
    // Both ends of a range are inclusive, and ends outside the array are cut to it. After b has
    // gone the array is a, c, d, e.
    ASSERT_EQ(words.RemoveRange(-5, 1), 0);  // clipped to 0..1: removes "a", "c"
    ASSERT_EQ(words.GetItemsInContainer(), 2);
    EXPECT_EQ(words[0], "d");
    EXPECT_EQ(words[1], "e");
    // The end is cut to the last element, so only e at index 1 goes.
    ASSERT_EQ(words.RemoveRange(1, 100), 0);
    // The start lies behind the end, which counts as success with nothing to do, unlike RemoveAt
    // with a bad index.
    ASSERT_EQ(words.RemoveRange(3, 2), 0);  // empty after clipping: nothing happens
    ASSERT_EQ(words.GetItemsInContainer(), 1);
    ASSERT_EQ(words.RemoveAt(0), 0);
    EXPECT_EQ(words.GetCapacity(), 0);  // an array emptied by removal gives its block back
    EXPECT_EQ(words.GetData(), nullptr);
    EXPECT_EQ(words.Add("again"), 0);
    EXPECT_EQ(words[0], "again");
}

TEST(LinearArrayEdit, BadIndexesAreRefusedAndChangeNothing)
{
    LinearArray<int> array(4, 4);
    for (int i = 0; i < 3; ++i)
        array.Add(i * 10);
    // The array holds 3 elements in 4 slots. Index 3 lies inside the block but is not in use, so
    // it cannot be removed, yet an insert there would be an append. That is why the first refused
    // insert is at 4.
    const struct {
        const char* what;
        int (*op)(LinearArray<int>&);
    } refusals[] = {
        {"insert below 0", [](LinearArray<int>& a) { return a.InsertAt(-1, 5); }},
        {"insert past the count", [](LinearArray<int>& a) { return a.InsertAt(4, 5); }},
        {"remove below 0", [](LinearArray<int>& a) { return a.RemoveAt(-1); }},
        {"remove at the count", [](LinearArray<int>& a) { return a.RemoveAt(3); }},
        {"remove far out", [](LinearArray<int>& a) { return a.RemoveAt(INT_MAX); }},
    };
    for (const auto& r : refusals) {
        EXPECT_EQ(r.op(array), -1) << r.what;
        ASSERT_EQ(array.GetItemsInContainer(), 3) << r.what;
        // The elements are 0, 10 and 20, so a sum of 30 shows that no refused call overwrote or
        // shifted them.
        EXPECT_EQ(array[0] + array[1] + array[2], 30) << r.what;
    }
    EXPECT_THROW(array[3], std::out_of_range);
    EXPECT_THROW(array[-1], std::out_of_range);
    const auto& constArray = array;
    EXPECT_THROW(constArray[100], std::out_of_range);

    LinearArray<int> released(4, 4);
    released.Flush(LinearArray<int>::FlushRelease);
    EXPECT_EQ(released.RemoveAt(0), -1);
    // An array without elements refuses a range with -1, while a range that is empty after
    // clipping on a filled array answers 0.
    EXPECT_EQ(released.RemoveRange(0, 10), -1);
    EXPECT_EQ(released.GetItemsInContainer(), 0);
}

TEST(LinearArrayCopy, ReusesALargeEnoughBlockElseTakesExactlyTheSourceCount)
{
    LinearArray<std::string> source(2, 2, false);
    for (const char* s : {"one", "two", "three"})
        source.Add(s);

    // Its 16 slots hold the three source elements, so the copy must keep the block and only
    // replace what is in it.
    LinearArray<std::string> big(16, 4, false);
    big.Add("stale");
    const auto* block = big.GetData();
    ASSERT_EQ(big.Copy(source), 0);
    EXPECT_EQ(big.GetData(), block);
    EXPECT_EQ(big.GetCapacity(), 16);

    // Two elements have doubled the step to 2 and left 2 slots. Three source elements need a new
    // block, which gets exactly 3 slots instead of a size from the growth rule.
    LinearArray<std::string> small(1, 1, false);
    small.Add("a");
    small.Add("b");
    ASSERT_EQ(small.Copy(source), 0);
    EXPECT_EQ(small.GetCapacity(), 3);
    EXPECT_EQ(small.GetGrowth(), 1);  // back to its initial step

    for (const auto* copy : {&big, &small}) {
        ASSERT_EQ(copy->GetItemsInContainer(), 3);
        EXPECT_EQ((*copy)[2], "three");
    }
    // Copying an array onto itself must succeed without clearing the elements it is about to read.
    ASSERT_EQ(small.Copy(small), 0);
    EXPECT_EQ(small[0], "one");

    LinearArray<std::string> assigned(1, 1, false);
    assigned = source;
    LinearArray<std::string> constructed(source);
    LinearArray<std::string> moved(std::move(constructed));
    EXPECT_EQ(assigned[1], "two");
    EXPECT_EQ(moved[1], "two");
    // The move takes over the elements and leaves its source empty but valid, so its count can
    // still be asked.
    EXPECT_EQ(constructed.GetItemsInContainer(), 0);
}

using FlakyArray = LinearArray<int, BudgetAllocator>;

TEST_F(ContainerWithoutMemory, FailedAllocationsLeaveArraysIntact)
{
    FlakyArray array(2, 2);
    array.Add(1);
    array.Add(2);
    // The two slots are full and no block can be had from here on, so each call below that needs
    // more room must fail.
    BudgetAllocator::budget = 0;
    EXPECT_EQ(array.Add(3), -1);
    EXPECT_EQ(array.InsertAt(0, 3), -1);
    EXPECT_EQ(array.Grow(10), -1);
    EXPECT_EQ(array.Reserve(10), -1);
    // AppendNew returns a reference and has no error code to give, so it reports the failure by
    // throwing, where the other calls answer -1.
    EXPECT_THROW(array.AppendNew(), std::bad_alloc);
    EXPECT_EQ(array.GetCapacity(), 2);
    ASSERT_EQ(array.GetItemsInContainer(), 2);
    EXPECT_EQ(array[0] + array[1], 3);
    BudgetAllocator::budget = INT_MAX;
    // The same array grows normally once memory is back, so the failed attempts left nothing half
    // done.
    EXPECT_EQ(array.Add(3), 0);
    EXPECT_EQ(array[2], 3);
}

TEST_F(ContainerWithoutMemory, ArrayWithoutBlockReportsFailureAndRecovers)
{
    BudgetAllocator::budget = 0;
    // A constructor without memory does not throw. It leaves an array with capacity 0, and the
    // first Add that finds memory allocates the block.
    FlakyArray array(8, 8);
    EXPECT_EQ(array.GetCapacity(), 0);
    EXPECT_EQ(array.GetData(), nullptr);
    EXPECT_EQ(array.Add(1), -1);
    EXPECT_EQ(array.GetItemsInContainer(), 0);
    FlakyArray source(4, 4);  // budget 0: no block either, but nothing to copy
    EXPECT_EQ(array.Copy(source), 0);
    BudgetAllocator::budget = INT_MAX;
    EXPECT_EQ(array.Add(1), 0);
    EXPECT_EQ(array.GetCapacity(), 8);
}

// A block source that resizes blocks in place, with the same budget: the growth of a byte-copyable
// array goes through Resize.
struct ResizingBudgetAllocator {
    static inline int budget = INT_MAX;
    // Counts the calls, refused ones included, so that a test can tell growth in place from growth
    // through new blocks.
    static inline int resizes = 0;
    static void* Alloc(std::size_t bytes) noexcept { return budget-- > 0 ? std::malloc(bytes) : nullptr; }
    static void* Resize(void* block, std::size_t bytes) noexcept
    {
        ++resizes;
        // As with realloc, a null answer leaves the old block valid, and the array relies on this
        // to keep its elements when growth fails.
        return budget-- > 0 ? std::realloc(block, bytes) : nullptr;
    }
    static void Free(void* block) noexcept { std::free(block); }
};

// Byte-copyable, but its default value is not all zero bytes.
struct Marked {
    int value = 0;
    // A default of -1 makes a slot that was merely zeroed differ from one that was really
    // constructed.
    int mark = -1;
};

TEST_F(ContainerWithoutMemory, ResizedBlocksKeepTheElementsAndConstructTheSlotsAdded)
{
    // Both counters are static and outside the fixture's reset, so the test sets them itself.
    ResizingBudgetAllocator::budget = INT_MAX;
    ResizingBudgetAllocator::resizes = 0;
    LinearArray<Marked, ResizingBudgetAllocator> array(2, 2);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(array.Add(Marked{i, i}), 0);
    ASSERT_EQ(array.Reserve(5000), 0);
    // Doubling from 2 slots to 1024 alone takes nine growths, well above the bound, and Reserve
    // adds to them.
    EXPECT_GT(ResizingBudgetAllocator::resizes, 5);  // grown in place, not through new blocks
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(array[i].value + array[i].mark, 2 * i) << i;
    // Every slot beyond the count holds the default value, up to the one past the capacity.
    const Marked* data = array.GetData();
    // The loop includes the index equal to the capacity: the block has one slot more than it
    // reports, and that slot is constructed too.
    for (int i = array.GetItemsInContainer(); i <= array.GetCapacity(); ++i)
        ASSERT_EQ(data[i].mark, -1) << i;

    const int capacity = array.GetCapacity();
    ResizingBudgetAllocator::budget = 0;
    // The count is 1000, so room for another full capacity of elements cannot be in the block
    // already. The array has to resize, which the empty budget refuses.
    EXPECT_EQ(array.Reserve(capacity), -1);
    EXPECT_EQ(array.GetCapacity(), capacity);
    ASSERT_EQ(array.GetItemsInContainer(), 1000);
    EXPECT_EQ(array[999].value, 999);
    ResizingBudgetAllocator::budget = INT_MAX;
    ASSERT_EQ(array.SetCapacity(1000), 0);  // shrinking keeps what is in use
    EXPECT_EQ(array[999].mark, 999);
    // After shrinking, index 1000 is the extra slot behind the capacity and must hold the default
    // value again, not an old element.
    EXPECT_EQ(array.GetData()[1000].mark, -1);
}

TEST(LinearArrayLimits, SizesBeyondTheAllocatorAreRefused)
{
    struct Big {
        char bytes[1 << 20];
    };
    // Each element takes 1 MiB, so a modest count already goes past what the allocator can be
    // asked for.
    LinearArray<Big> big(1, 1);
    EXPECT_EQ(big.Grow(5000), -1);  // 5001 MiB does not fit the allocator's 32-bit size
    EXPECT_EQ(big.GetCapacity(), 1);
    LinearArray<char> bytes(1, 1);
    EXPECT_EQ(bytes.Grow(INT_MAX), -1);  // the capacity itself would overflow
    EXPECT_EQ(bytes.SetCapacity(INT_MAX), -1);
    EXPECT_EQ(bytes.GetCapacity(), 1);
    LinearArray<Big> tooBigAtStart(INT_MAX, 1);
    // A constructor given an impossible size ends up like one without memory: no block and
    // capacity 0.
    EXPECT_EQ(tooBigAtStart.GetCapacity(), 0);
}

TEST(LinearSortedArray, KeepsAscendingOrderAndArrivalOrderOfEquals)
{
    using Entry = std::pair<int, char>;
    // Compares the number only, so entries with the same number count as equal and the letter
    // shows the order in which they arrived.
    struct ByKey {
        bool operator()(const Entry& a, const Entry& b) const { return a.first < b.first; }
    };
    LinearSortedArray<Entry, ByKey> sorted(1, 1);
    const Entry arrivals[] = {{5, 'a'}, {1, 'b'}, {5, 'c'}, {3, 'd'}, {9, 'e'}, {1, 'f'}, {5, 'g'}};
    for (const auto& e : arrivals)
        ASSERT_EQ(sorted.Add(e), 0);
    std::string order;
    for (const auto& e : sorted)
        order += e.second;
    // By key this is 1: b, f; 3: d; 5: a, c, g; 9: e. A new element goes behind its equals.
    EXPECT_EQ(order, "bfdacge");

    EXPECT_EQ(sorted.Find({3, '?'}), 2);
    EXPECT_EQ(sorted.Find({5, '?'}), 3);  // the first of the equal keys
    // 4 would belong at index 3, where a 5 stands, so the search must compare the element it lands
    // on before it reports a hit.
    EXPECT_EQ(sorted.Find({4, '?'}), -1);
    // 10 would belong behind the last element, so the search must also check its position against
    // the count before it reads there.
    EXPECT_EQ(sorted.Find({10, '?'}), -1);
    EXPECT_EQ(sorted.LowerBound({5, '?'}), 3);
    // One past the last 5: the equal keys occupy indexes 3 to 5.
    EXPECT_EQ(sorted.UpperBound({5, '?'}), 6);

    LinearSortedArray<double> empty(1, 1);
    EXPECT_EQ(empty.Find(1.0), -1);
}

TEST(LinearPtrArray, HoldsPointersWithoutOwningThem)
{
    std::vector<std::string> owned{"x", "y", "z"};
    {
        LinearPtrArray<std::string> pointers(1, 1);
        for (auto& s : owned)
            ASSERT_EQ(pointers.Add(&s), 0);
        // Three pointers take the capacity from 1 over 2 to 4, by the same rule as for other
        // elements.
        EXPECT_EQ(pointers.GetCapacity(), 4);
        EXPECT_EQ(*pointers[2], "z");
        // Drops only the pointer. The string it points to remains in the vector.
        ASSERT_EQ(pointers.RemoveAt(0), 0);
        EXPECT_EQ(*pointers[0], "y");
    }
    EXPECT_EQ(owned[0] + owned[1] + owned[2], "xyz");  // the objects outlive the array
}

struct Counted {
    // Goes up on construction and down on destruction, so a leak leaves it above 0 and a double
    // delete below.
    static inline int alive = 0;
    Counted() { ++alive; }
    virtual ~Counted() { --alive; }
};
struct CountedChild : Counted {
    std::string payload = std::string(64, 'p');  // leaks under ASan unless deleted as a child
};
struct Pooled : RtAllocated {
    virtual ~Pooled() = default;
    double values[8] = {};
};

TEST(OwningPointers, PtrDeletesThroughVirtualDestructorExactlyOnce)
{
    Counted::alive = 0;
    {
        Ptr<Counted> p(new CountedChild);
        EXPECT_EQ(Counted::alive, 1);
        Ptr<Counted> q(std::move(p));
        EXPECT_FALSE(p);
        q.Reset(new CountedChild);
        EXPECT_EQ(Counted::alive, 1);  // the first child went when replaced
        // Release gives the object up without deleting it. The raw pointer goes to r, which then
        // deletes it once at the end of the scope.
        Counted* kept = q.Release();
        EXPECT_FALSE(q);
        Ptr<Counted> r(kept);
    }
    EXPECT_EQ(Counted::alive, 0);

    Ptr<Pooled> pooled(new Pooled);  // lives in the outside allocator's block
    pooled->values[7] = 1.5;
    EXPECT_EQ(pooled->values[7], 1.5);
}

TEST(OwningPointers, PtrArrOwnsOneHeapArray)
{
    PtrArr<char> text;
    ASSERT_TRUE(text.Allocate(16));
    // The text needs 11 bytes with its terminator, and the array has 16.
    std::strcpy(text, "whole file");
    PtrArr<char> moved(std::move(text));
    EXPECT_FALSE(text);
    EXPECT_STREQ(moved.Get(), "whole file");
    ASSERT_TRUE(moved.Allocate(4));  // replaces (and frees) the first array
    // A newly allocated array starts out zeroed, so none of the old text shows through.
    EXPECT_EQ(moved[0], '\0');
}

// A list of ints whose node labels are string literals the test keeps.
using IntList = TList<int>;

// Follows the node links and leaves the cursor alone, so checking the contents does not disturb
// the state under test.
std::vector<int> Values(const IntList& list)
{
    std::vector<int> out;
    for (auto* n = list.GetHead(); n; n = n->next)
        out.push_back(n->value);
    return out;
}

TEST(TList, AddInsertsAfterTheCursorAndFollowsTheTail)
{
    IntList list;
    // Add puts the cursor on the new node, so repeated adds build the list in order.
    list.Add(1);
    list.Add(3);
    list.First();
    list.Add(2);  // after the head, before 3
    EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list.GetCursor()->value, 2);
    EXPECT_EQ(list.GetTail()->value, 3);
    // Moves from 2 to 3, the last node.
    list.Next();
    list.Add(4);  // the cursor was the tail: the new node becomes the tail
    EXPECT_EQ(list.GetTail()->value, 4);
    EXPECT_TRUE(list.AtTail());
    EXPECT_EQ(list.GetItemsInContainer(), 4);
}

TEST(TList, RemovingSecondToLastKeepsTheTailValid)
{
    IntList list;
    for (int v : {1, 2, 3})
        list.Add(v);
    list.First();
    list.Next();  // cursor on 2; its successor 3 is the tail
    // A removal with a successor copies the successor's content into the cursor's node and frees
    // the successor's node. Here that node was the tail, so the tail must move to the cursor's
    // node.
    ASSERT_TRUE(list.RemoveAt());
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3}));
    EXPECT_EQ(list.GetTail(), list.GetCursor());
    // An add through a stale tail or cursor would touch the freed node, or lose the new element.
    list.Add(4);
    EXPECT_EQ(Values(list), (std::vector<int>{1, 3, 4}));
    EXPECT_EQ(list.GetTail()->value, 4);
}

TEST(TList, RemovingAtTailHeadAndOnlyNode)
{
    IntList list;
    for (int v : {1, 2, 3})
        list.Add(v);
    ASSERT_TRUE(list.RemoveAt());  // cursor at the tail: predecessor takes over
    EXPECT_EQ(list.GetCursor()->value, 2);
    EXPECT_EQ(list.GetTail()->value, 2);
    list.First();
    ASSERT_TRUE(list.RemoveAt());  // head with a successor: 2 moves into the head node
    EXPECT_EQ(Values(list), (std::vector<int>{2}));
    // The only node has neither a successor nor a predecessor, so head, tail and cursor all become
    // null.
    ASSERT_TRUE(list.RemoveAt());
    EXPECT_EQ(list.GetHead(), nullptr);
    EXPECT_EQ(list.GetTail(), nullptr);
    EXPECT_EQ(list.GetCursor(), nullptr);
    EXPECT_EQ(list.GetItemsInContainer(), 0);
    EXPECT_FALSE(list.RemoveAt());
    EXPECT_THROW(list.Current(), std::out_of_range);
    // An emptied list must start again like a new one, setting head and tail from the first node.
    list.Add(9);
    EXPECT_EQ(Values(list), (std::vector<int>{9}));
}

TEST(TList, SavedCursorStaysOnALiveNodeAcrossRemoval)
{
    IntList list;
    for (int v : {1, 2, 3})
        list.Add(v);
    list.SaveCursor();  // on 3, the tail
    list.First();
    list.Next();
    // The saved cursor pointed at the node being freed, so the list must redirect it to the node
    // that now holds 3.
    ASSERT_TRUE(list.RemoveAt());  // 3 moves into 2's node; 3's node is freed
    list.RestoreCursor();
    EXPECT_EQ(list.Current(), 3);
    // The list is now 1, 3 with the cursor on the tail. The predecessor takes over, and the saved
    // cursor has to follow it to 1.
    ASSERT_TRUE(list.RemoveAt());
    list.RestoreCursor();
    EXPECT_EQ(list.Current(), 1);
}

TEST(TList, FindByLabelAndValueMovesCursorOnlyOnSuccess)
{
    char loop[] = "LOOP";
    char end[] = "END";
    IntList list;
    list.Add(10);
    list.Add(20, loop);
    list.Add(30, end);
    list.First();
    // A failed search must leave the cursor where it was, on 10.
    EXPECT_FALSE(list.FindLabel("loop"));  // labels compare case-sensitively
    EXPECT_FALSE(list.FindLabel(nullptr));
    EXPECT_EQ(list.Current(), 10);
    EXPECT_TRUE(list.FindLabel("END"));
    EXPECT_EQ(list.Current(), 30);
    // Compares addresses, not text: the list stores the pointer it was given and does not copy the
    // label.
    EXPECT_EQ(list.CurrentLabel(), end);
    EXPECT_TRUE(list.FindValue(20));
    EXPECT_EQ(list.CurrentLabel(), loop);
    EXPECT_FALSE(list.FindValue(99));
    EXPECT_EQ(list.Current(), 20);
    EXPECT_TRUE(list.Contains(10));

    IntList unlabelled;
    unlabelled.Add(1);
    unlabelled.Add(2);
    auto* cursor = unlabelled.GetCursor();
    // These nodes were added without labels, so the search has to pass over them without comparing
    // text.
    EXPECT_FALSE(unlabelled.FindLabel("LOOP"));
    EXPECT_EQ(unlabelled.GetCursor(), cursor);
}

TEST(TList, OwnerKeepsValuesAndLabels)
{
    // The list frees its nodes only; the owner deletes what they point to (ASan checks both).
    TStack<std::string*> stack;
    for (int i = 0; i < 3; ++i)
        stack.Add(new std::string(40, char('a' + i)), new char[4]{'L', char('0' + i), 0});
    // Must run before Clear, because the nodes hold the only pointers to the strings and labels.
    for (auto* n = stack.GetHead(); n; n = n->next) {
        delete n->value;
        delete[] n->label;
    }
    stack.Clear();
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetHead(), nullptr);
}

TEST_F(ContainerWithoutMemory, ListWithoutNodeMemoryRefusesTheAdd)
{
    TList<int, BudgetAllocator> list;
    list.Add(1);
    BudgetAllocator::budget = 0;
    // The node is allocated before any link changes, so the failed add leaves count, tail and
    // cursor on the first element.
    EXPECT_EQ(list.Add(2), -1);
    EXPECT_EQ(list.GetItemsInContainer(), 1);
    EXPECT_EQ(list.GetCursor(), list.GetTail());
    EXPECT_EQ(list.Current(), 1);
}

TEST(CFixedStack, PushAndPopRefuseBeyondTheBlock)
{
    CFixedStack stack;
    double v = 0;
    EXPECT_EQ(stack.GetCapacity(), 0);
    EXPECT_FALSE(stack.Push(1.0));  // no block yet
    EXPECT_FALSE(stack.Pop(v));
    ASSERT_EQ(stack.Reserve(3), 0);
    for (double d : {1.0, 2.0, 3.0})
        EXPECT_TRUE(stack.Push(d));
    EXPECT_FALSE(stack.Push(4.0));
    // GetTop is the index of the top element: 2 with three values, and -1 when the stack is empty.
    EXPECT_EQ(stack.GetTop(), 2);
    EXPECT_TRUE(stack.Peek(v));
    EXPECT_EQ(v, 3.0);
    EXPECT_TRUE(stack.Pop(v));
    EXPECT_EQ(v, 3.0);
    ASSERT_EQ(stack.Reserve(8), 0);  // contents are discarded
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(stack.GetTop(), -1);
    EXPECT_FALSE(stack.Pop(v));
    // A refused Pop does not write to its argument, which still holds the value popped before.
    EXPECT_EQ(v, 3.0);
    EXPECT_EQ(stack.Reserve(INT_MAX), -1);  // beyond the allocator's 32-bit size
    // A failed Reserve leaves the stack without a block. A LinearArray would have kept its old
    // one.
    EXPECT_EQ(stack.GetCapacity(), 0);
    EXPECT_FALSE(stack.Push(1.0));
}

TEST_F(ContainerWithoutMemory, StackWithoutMemoryHasNoRoom)
{
    BasicFixedStack<BudgetAllocator> stack;
    BudgetAllocator::budget = 0;
    // The stack reports the failed allocation as -1 and stays at capacity 0, so the push is
    // refused and nothing is written.
    EXPECT_EQ(stack.Reserve(16), -1);
    EXPECT_EQ(stack.GetCapacity(), 0);
    EXPECT_FALSE(stack.Push(1.0));
}

TEST(Arena, HandsOutAlignedStorageAcrossBlocksUntilReleased)
{
    // Blocks start at 256 bytes and grow to at most 1024.
    CArena arena(256, 1024);
    EXPECT_TRUE(arena.IsEmpty());
    std::vector<char*> pieces;
    // The sizes run from 1 to 37 bytes and add up to 3635, more than three of the largest blocks,
    // so the loop crosses block boundaries with mixed alignments.
    for (int i = 0; i < 200; ++i) {
        const std::size_t align = std::size_t{1} << (i % 4);  // 1, 2, 4, 8
        auto* piece = static_cast<char*>(arena.Allocate(static_cast<std::size_t>(i % 37) + 1, align));
        ASSERT_NE(piece, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(piece) % align, 0u);
        // Fills the whole piece with its own letter, so a later piece that overlapped the start of
        // an earlier one would spoil the letter checked below.
        std::memset(piece, 'a' + i % 26, static_cast<std::size_t>(i % 37) + 1);
        pieces.push_back(piece);
    }
    // More than one block by now, and nothing handed out twice.
    for (size_t i = 0; i < pieces.size(); ++i)
        EXPECT_EQ(pieces[i][0], 'a' + static_cast<int>(i % 26)) << i;
    char* big = static_cast<char*>(arena.Allocate(5000));  // beyond the largest block
    ASSERT_NE(big, nullptr);
    std::memset(big, 0, 5000);
    EXPECT_TRUE(arena.Owns(big));
    EXPECT_TRUE(arena.Owns(pieces.front()));
    int outside = 0;
    EXPECT_FALSE(arena.Owns(&outside));
    EXPECT_FALSE(arena.Owns(nullptr));

    EXPECT_STREQ(arena.CopyText("G01 X10"), "G01 X10");
    EXPECT_EQ(arena.CopyText(nullptr), nullptr);
    arena.Release();
    EXPECT_TRUE(arena.IsEmpty());
    // Asks about the address only. The memory behind big has been given back and must not be read
    // any more.
    EXPECT_FALSE(arena.Owns(big));
    EXPECT_NE(arena.Allocate(8), nullptr);  // usable again
}

TEST(Arena, AdoptedBlocksStayValidAndGoWithTheAdopter)
{
    CArena keeper(128);
    char* before = keeper.CopyText("kept");
    // Runs once with an adopter that already has a block and once with an empty one, since linking
    // the adopted blocks starts from a different state in each.
    for (bool keeperEmpty : {false, true}) {
        CArena adopter(128);
        if (!keeperEmpty)
            adopter.CopyText("already here");
        CArena other(128);
        std::vector<char*> texts;
        for (int i = 0; i < 40; ++i)
            texts.push_back(other.CopyText(std::to_string(i).c_str()));
        // Hands the blocks over without copying, so the pointers in texts stay valid and from now
        // on live as long as the adopter.
        adopter.Adopt(other);
        EXPECT_TRUE(other.IsEmpty());
        EXPECT_NE(other.Allocate(16), nullptr);  // the emptied arena starts over
        // Allocating after the adoption must not reuse space that the adopted texts occupy, which
        // the loop below checks.
        char* after = adopter.CopyText("after");
        for (int i = 0; i < 40; ++i) {
            EXPECT_STREQ(texts[static_cast<size_t>(i)], std::to_string(i).c_str());
            EXPECT_TRUE(adopter.Owns(texts[static_cast<size_t>(i)]));
        }
        EXPECT_STREQ(after, "after");
    }  // the sanitizer finds what Release would miss or free twice
    EXPECT_STREQ(before, "kept");
}

TEST(Arena, AReservedLargeBlockIsOneHugePageAlignedRun)
{
    CArena arena(256, 1024);
    constexpr std::size_t kBlock = 3u << 20;  // beyond the largest block the arena would grow to
    // Must come before the allocation it is meant for: the next block the arena takes gets this
    // size, although it exceeds the 1024 limit.
    arena.ReserveNext(kBlock);
    constexpr std::size_t kPiece = 4096;
    auto* first = static_cast<char*>(arena.Allocate(kPiece, 16));
    ASSERT_NE(first, nullptr);
    // The block starts on a huge page, right before its header; the pieces follow one another.
    EXPECT_EQ((reinterpret_cast<std::uintptr_t>(first) - 16) % (2u << 20), 0u);
    char* last = first;
    // Counts the 16 header bytes as used. The 3 MiB block therefore holds 767 pieces, and the 4080
    // bytes left over are too few for another.
    for (std::size_t used = kPiece + 16; used + kPiece <= kBlock; used += kPiece) {
        auto* piece = static_cast<char*>(arena.Allocate(kPiece, 16));
        ASSERT_EQ(piece, last + kPiece);
        last = piece;
    }
    std::memset(first, 1, static_cast<std::size_t>(last + kPiece - first));  // all of it is ours
    EXPECT_TRUE(arena.Owns(last + kPiece - 1));
    auto* next = static_cast<char*>(arena.Allocate(kPiece, 16));  // the block is full: a new one
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, last + kPiece);
    arena.Release();
    EXPECT_FALSE(arena.Owns(first));
}

TEST(TList, NodesOfAnArenaStayInIt)
{
    CArena arena;
    TList<int> list;
    // Set while the list is still empty, so that all its nodes come from the arena. The arena is
    // declared first and so outlives the list.
    list.UseArena(&arena);
    EXPECT_EQ(list.Arena(), &arena);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(list.Add(i), 0);
    EXPECT_TRUE(arena.Owns(list.GetHead()));
    list.SetCursor(list.GetHead());
    // Removes 0 at the head: the 1 moves into the head node, and the list becomes 1, 2, 3, 4.
    ASSERT_TRUE(list.RemoveAt());  // the successor's node stays in the arena, unfreed
    list.SetCursor(list.GetTail());
    // At the tail the predecessor takes over, which drops the 4.
    ASSERT_TRUE(list.RemoveAt());
    EXPECT_EQ(list.GetItemsInContainer(), 3);
    EXPECT_EQ(list.GetHead()->value, 1);
    EXPECT_EQ(list.GetTail()->value, 3);
    // Only forgets the nodes, since their storage belongs to the arena and goes with it.
    list.Clear();
    EXPECT_TRUE(list.IsEmpty());
}

}  // namespace
