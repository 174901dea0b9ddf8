// Growable arrays of the script core: LinearArray (records), LinearSortedArray (kept in order) and
// LinearPtrArray (non-owning pointers). Used by the compiler's program and label tables, the
// preprocessor's byte buffers, the tool chain's tables, the simulator's contours and many more.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "core/foundation/rt_block_allocator.h"

// A growable array. The block always holds one element more than the capacity; the elements from
// count up to capacity are constructed but not in use. Two growth rules exist:
//  - Add / InsertAt (generic): the capacity becomes the next multiple of the growth step above the
//    count; the step doubles when an existing block was replaced.
//  - AppendNew (record tables): the capacity becomes count + growth step; the step doubles when an
//    existing block was replaced, not on the first block.
// Every index is checked: a bad index gives -1 (or std::out_of_range from operator[]), never an
// access outside the block. A failed allocation leaves the array as it was.
template <class T, class BlockAlloc = RtBlockAllocator>
class LinearArray {
public:
    // Flush modes: keep the block for reuse, or give it back.
    static constexpr int FlushRelease = 0;
    static constexpr int FlushKeepBlock = 3;

    // Capacity and growth step below 1 become 1. `movable` lets growth move the elements as one
    // byte copy; it is honoured only for trivially copyable types, where a byte copy is sound.
    explicit LinearArray(int initialCapacity = 16, int growth = 16, bool movable = true)
        : m_growth(growth < 1 ? 1 : growth), m_initialGrowth(m_growth), m_movable(movable)
    {
        const int capacity = initialCapacity < 1 ? 1 : initialCapacity;
        if (CapacityFits(capacity)) {
            m_data = NewBlock(capacity);
            if (m_data)
                m_capacity = capacity;
        }
    }

    LinearArray(const LinearArray& other)
        : m_growth(other.m_initialGrowth), m_initialGrowth(other.m_initialGrowth), m_movable(other.m_movable)
    {
        if (Copy(other) != 0)
            throw std::bad_alloc();
    }

    LinearArray(LinearArray&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_count(std::exchange(other.m_count, 0)),
          m_capacity(std::exchange(other.m_capacity, 0)), m_growth(other.m_growth),
          m_initialGrowth(other.m_initialGrowth), m_movable(other.m_movable)
    {
        other.m_growth = other.m_initialGrowth;
    }

    LinearArray& operator=(const LinearArray& other)
    {
        if (Copy(other) != 0)
            throw std::bad_alloc();
        return *this;
    }

    LinearArray& operator=(LinearArray&& other) noexcept
    {
        if (this != &other) {
            FreeBlock(m_data, m_capacity);
            m_data = std::exchange(other.m_data, nullptr);
            m_count = std::exchange(other.m_count, 0);
            m_capacity = std::exchange(other.m_capacity, 0);
            m_growth = other.m_growth;
            m_initialGrowth = other.m_initialGrowth;
            m_movable = other.m_movable;
            other.m_growth = other.m_initialGrowth;
        }
        return *this;
    }

    virtual ~LinearArray() { FreeBlock(m_data, m_capacity); }

    // Appends a copy (generic growth). 0, or -1 when no block could be had (nothing changes).
    int Add(const T& value)
    {
        if (m_data && m_count < m_capacity) {
            m_data[m_count++] = value;
            return 0;
        }
        T copy(value);  // `value` may live in the block about to be replaced
        if (!GrowGeneric())
            return -1;
        m_data[m_count++] = std::move(copy);
        return 0;
    }

    // Appends by moving (also for move-only element types). 0, or -1 when no block could be had;
    // `value` is then left untouched.
    int Add(T&& value)
    {
        if (m_data && m_count < m_capacity) {
            m_data[m_count++] = std::move(value);
            return 0;
        }
        // `value` may live in the block about to be replaced: find it again by its index.
        const int own = IndexOf(&value);
        if (!GrowGeneric())
            return -1;
        m_data[m_count] = std::move(own >= 0 ? m_data[own] : value);
        ++m_count;
        return 0;
    }

    // Appends a fresh default value and returns it (record-table growth). Throws std::bad_alloc
    // when no block could be had; the array is then unchanged.
    T& AppendNew()
    {
        if (!m_data || m_count >= m_capacity) {
            const bool replacing = m_data != nullptr;
            if (!Reallocate(std::int64_t(m_count) + m_growth))
                throw std::bad_alloc();
            if (replacing)
                DoubleGrowth();
        }
        T& slot = m_data[m_count];
        slot = T();  // a slot reused after Flush or a removal may hold an old value
        ++m_count;
        return slot;
    }

    // Inserts a copy before `index` (0..count; count appends), growing like Add.
    // 0, or -1 for an index outside 0..count or when no block could be had.
    int InsertAt(int index, const T& value)
    {
        if (index < 0 || index > m_count)
            return -1;
        if (m_data && m_count < m_capacity) {
            T copy(value);
            ShiftUp(index);
            m_data[index] = std::move(copy);
            ++m_count;
            return 0;
        }
        T copy(value);
        if (!GrowGeneric())
            return -1;
        ShiftUp(index);
        m_data[index] = std::move(copy);
        ++m_count;
        return 0;
    }

    // Removes the element at `index`; the block is given back when the array becomes empty.
    // 0, or -1 when there is no block or the index is not in use.
    int RemoveAt(int index)
    {
        if (!m_data || index < 0 || index >= m_count)
            return -1;
        return RemoveSpan(index, index);
    }

    // Removes the elements first..last inclusive, clipped to the elements in use; nothing happens
    // when the clipped range is empty. -1 when there is no block, else 0.
    int RemoveRange(int first, int last)
    {
        if (!m_data)
            return -1;
        if (first < 0)
            first = 0;
        if (last > m_count - 1)
            last = m_count - 1;
        if (first > last)
            return 0;
        return RemoveSpan(first, last);
    }

    // Adds n to the capacity (a new block, elements moved). n <= 0 changes nothing.
    // 0, or -1 when no block could be had (the array is unchanged).
    int Grow(int n)
    {
        if (n <= 0)
            return 0;
        return Reallocate(std::int64_t(m_capacity) + n) ? 0 : -1;
    }

    // Makes room for n more elements beyond the count. 0, or -1 when no block could be had.
    int Reserve(int n)
    {
        if (n <= 0)
            return 0;
        const std::int64_t need = std::int64_t(m_count) + n;
        if (m_data && need <= m_capacity)
            return 0;
        return Reallocate(need) ? 0 : -1;
    }

    // Sets the capacity to exactly n (n >= count); 0 with an empty array gives the block back.
    // 0, or -1 when n is below the count or no block could be had.
    int SetCapacity(int n)
    {
        if (n < m_count || n < 0)
            return -1;
        if (n == 0) {
            Release();
            return 0;
        }
        if (m_data && n == m_capacity)
            return 0;
        return Reallocate(n) ? 0 : -1;
    }

    // Empties the array and returns the growth step to its initial value; FlushKeepBlock keeps
    // the block, any other mode gives it back.
    void Flush(int mode)
    {
        m_count = 0;
        m_growth = m_initialGrowth;
        if (mode != FlushKeepBlock)
            Release();
    }

    // Replaces the contents with copies of other's elements, in order. When the block is too
    // small it is replaced by one of exactly other's count. 0, or -1 when no block could be had
    // (the array is then empty).
    int Copy(const LinearArray& other)
    {
        if (this == &other)
            return 0;
        m_count = 0;
        m_growth = m_initialGrowth;
        if (m_capacity < other.m_count || !m_data) {
            Release();
            if (other.m_count > 0 && !Reallocate(other.m_count))
                return -1;
        }
        for (int i = 0; i < other.m_count; ++i)
            m_data[m_count++] = other.m_data[i];
        return 0;
    }

    int GetItemsInContainer() const noexcept { return m_count; }
    bool IsEmpty() const noexcept { return m_count == 0; }
    int GetCapacity() const noexcept { return m_capacity; }
    int GetGrowth() const noexcept { return m_growth; }
    int GetInitialGrowth() const noexcept { return m_initialGrowth; }
    bool IsMovable() const noexcept { return m_movable; }

    // The elements in use, 0..count-1; the pointer is null while there is no block and changes
    // whenever the array grows.
    T* GetData() noexcept { return m_data; }
    const T* GetData() const noexcept { return m_data; }

    T& operator[](int index)
    {
        CheckIndex(index);
        return m_data[index];
    }
    const T& operator[](int index) const
    {
        CheckIndex(index);
        return m_data[index];
    }

    T* begin() noexcept { return m_data; }
    T* end() noexcept { return m_data ? m_data + m_count : nullptr; }
    const T* begin() const noexcept { return m_data; }
    const T* end() const noexcept { return m_data ? m_data + m_count : nullptr; }

protected:
    void CheckIndex(int index) const
    {
        if (index < 0 || index >= m_count)
            throw std::out_of_range("LinearArray index out of range");
    }

private:
    static constexpr bool kByteCopy = std::is_trivially_copyable_v<T>;

    // The block holds capacity + 1 elements and its byte size must fit the allocator's 32 bits.
    static bool CapacityFits(std::int64_t capacity)
    {
        return capacity >= 1 && capacity < INT_MAX && std::uint64_t(capacity + 1) * sizeof(T) <= UINT_MAX;
    }

    // Elements whose default value is all zero bytes need no construction: a zeroed block holds
    // them already, and the system's fresh pages are not touched until an element is used.
    static constexpr bool kZeroBlock = std::is_trivially_default_constructible_v<T> &&
                                       std::is_trivially_destructible_v<T> && requires(std::size_t bytes)
    {
        BlockAlloc::AllocZeroed(bytes);
    };

    static T* NewBlock(int capacity)
    {
        if constexpr (kZeroBlock)
            return static_cast<T*>(BlockAlloc::AllocZeroed(std::size_t(capacity + 1) * sizeof(T)));
        void* raw = BlockAlloc::Alloc(std::size_t(capacity + 1) * sizeof(T));
        if (!raw)
            return nullptr;
        T* block = static_cast<T*>(raw);
        int built = 0;
        try {
            for (; built <= capacity; ++built)
                new (block + built) T();
        } catch (...) {
            while (built > 0)
                block[--built].~T();
            BlockAlloc::Free(raw);
            throw;
        }
        return block;
    }

    static void FreeBlock(T* block, int capacity) noexcept
    {
        if (!block)
            return;
        if constexpr (!std::is_trivially_destructible_v<T>) {
            for (int i = 0; i <= capacity; ++i)
                block[i].~T();
        }
        BlockAlloc::Free(block);
    }

    void Release() noexcept
    {
        FreeBlock(m_data, m_capacity);
        m_data = nullptr;
        m_capacity = 0;
        m_count = 0;
    }

    // A block source that can resize a block in place (the C heap's realloc, which moves a large
    // block by remapping its pages): a byte-copyable array grows without copying its elements into
    // a new block and touching every page of it, only the slots added are constructed.
    static constexpr bool kResizable = requires(void* block, std::size_t bytes)
    {
        BlockAlloc::Resize(block, bytes);
    };

    // Replaces the block by one for `capacity` elements and moves the elements in use into it.
    bool Reallocate(std::int64_t capacity)
    {
        if (!CapacityFits(capacity) || capacity < m_count)
            return false;
        if constexpr (kResizable && kByteCopy && std::is_nothrow_default_constructible_v<T>) {
            if (m_data && m_movable) {
                void* resized = BlockAlloc::Resize(m_data, std::size_t(capacity + 1) * sizeof(T));
                if (!resized)
                    return false;  // the old block stays as it was
                T* block = static_cast<T*>(resized);
                for (std::int64_t i = std::int64_t(m_capacity) + 1; i <= capacity; ++i)
                    new (block + i) T();
                m_data = block;
                m_capacity = int(capacity);
                return true;
            }
        }
        T* block = NewBlock(int(capacity));
        if (!block)
            return false;
        if (m_data) {
            if (kByteCopy && m_movable) {
                if (m_count > 0)
                    std::memcpy(static_cast<void*>(block), static_cast<const void*>(m_data),
                                std::size_t(m_count) * sizeof(T));
            } else {
                try {
                    for (int i = 0; i < m_count; ++i)
                        block[i] = std::move(m_data[i]);
                } catch (...) {
                    FreeBlock(block, int(capacity));  // an element type that copies may throw
                    throw;
                }
            }
            FreeBlock(m_data, m_capacity);
        }
        m_data = block;
        m_capacity = int(capacity);
        return true;
    }

    bool GrowGeneric()
    {
        const bool replacing = m_data != nullptr;
        const std::int64_t capacity = std::int64_t(m_count) + m_growth - m_count % m_growth;
        if (!Reallocate(capacity))
            return false;
        // Byte buffers (the compiler's preprocessor output and error text) double their step on a
        // first block too, so a buffer refilled after a releasing flush grows as fast as before it.
        if (replacing || std::is_same_v<T, char>)
            DoubleGrowth();
        return true;
    }

    // The index of the slot `p` points at, or -1 when it is not in the block.
    int IndexOf(const T* p) const noexcept
    {
        std::less<const T*> before;
        if (!m_data || before(p, m_data) || !before(p, m_data + m_capacity + 1))
            return -1;
        return int(p - m_data);
    }

    void DoubleGrowth() noexcept { m_growth = m_growth > INT_MAX / 2 ? INT_MAX : m_growth * 2; }

    // Opens a gap at `index`; the block has room for count + 1 elements.
    void ShiftUp(int index)
    {
        if constexpr (kByteCopy) {
            std::memmove(static_cast<void*>(m_data + index + 1), static_cast<const void*>(m_data + index),
                         std::size_t(m_count - index) * sizeof(T));
        } else {
            for (int i = m_count; i > index; --i)
                m_data[i] = std::move(m_data[i - 1]);
        }
    }

    int RemoveSpan(int first, int last)
    {
        const int removed = last - first + 1;
        for (int i = last + 1; i < m_count; ++i)
            m_data[i - removed] = std::move(m_data[i]);
        if constexpr (!kByteCopy) {
            // Let go of what the vacated slots still own.
            for (int i = m_count - removed; i < m_count; ++i)
                m_data[i] = T();
        }
        m_count -= removed;
        if (m_count == 0)
            Release();
        return 0;
    }

    T* m_data = nullptr;
    int m_count = 0;
    int m_capacity = 0;
    int m_growth;
    int m_initialGrowth;
    bool m_movable;
};

// A LinearArray kept in ascending order by `Less`. Add inserts after every element that is not
// greater than the new one, so equal elements keep their order of arrival. Add hides the base's
// (it is not virtual): reach a sorted array through its own type, not as a LinearArray.
template <class T, class Less = std::less<T>, class BlockAlloc = RtBlockAllocator>
class LinearSortedArray : public LinearArray<T, BlockAlloc> {
    using Base = LinearArray<T, BlockAlloc>;

public:
    explicit LinearSortedArray(int initialCapacity = 16, int growth = 16, bool movable = true)
        : Base(initialCapacity, growth, movable)
    {}

    // 0, or -1 when the array could not grow.
    int Add(const T& value) { return Base::InsertAt(UpperBound(value), value); }

    // Index of an element equal to value (neither less nor greater), or -1.
    int Find(const T& value) const
    {
        const int at = LowerBound(value);
        if (at < this->GetItemsInContainer() && !m_less(value, this->GetData()[at]))
            return at;
        return -1;
    }

    // First index whose element is not less than value.
    int LowerBound(const T& value) const
    {
        int lo = 0, hi = this->GetItemsInContainer();
        const T* data = this->GetData();
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (m_less(data[mid], value))
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    }

    // First index whose element is greater than value.
    int UpperBound(const T& value) const
    {
        int lo = 0, hi = this->GetItemsInContainer();
        const T* data = this->GetData();
        while (lo < hi) {
            const int mid = lo + (hi - lo) / 2;
            if (m_less(value, data[mid]))
                hi = mid;
            else
                lo = mid + 1;
        }
        return lo;
    }

    // Placing an element by position or appending a blank one would break the order.
    int InsertAt(int, const T&) = delete;
    T& AppendNew() = delete;

private:
    [[no_unique_address]] Less m_less;
};

// A growable array of pointers with the generic growth rule. It never deletes the objects pointed
// to: they belong to the array's owner, which deletes them before the array goes.
template <class T, class BlockAlloc = RtBlockAllocator>
class LinearPtrArray : public LinearArray<T*, BlockAlloc> {
public:
    explicit LinearPtrArray(int initialCapacity = 16, int growth = 16)
        : LinearArray<T*, BlockAlloc>(initialCapacity, growth, true)
    {}
};
