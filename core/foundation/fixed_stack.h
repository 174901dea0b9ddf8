// The interpreter's evaluation stack of doubles: one block from the outside allocator, sized once
// per evaluation; push and pop are checked so a full or empty stack is an answer, not an overrun.
#pragma once

#include <climits>
#include <cstddef>
#include <utility>

#include "core/foundation/rt_block_allocator.h"

template <class BlockAlloc = RtBlockAllocator>
class BasicFixedStack {
public:
    BasicFixedStack() noexcept = default;  // no block, top -1, capacity 0
    BasicFixedStack(const BasicFixedStack&) = delete;
    BasicFixedStack& operator=(const BasicFixedStack&) = delete;
    ~BasicFixedStack() { BlockAlloc::Free(m_data); }

    // Discards the contents and replaces the block by one of n doubles (n <= 0: no block).
    // 0, or -1 when no block could be had (then capacity 0).
    int Reserve(int n)
    {
        BlockAlloc::Free(std::exchange(m_data, nullptr));
        m_top = -1;
        m_capacity = 0;
        if (n <= 0)
            return 0;
        if (std::size_t(n) > UINT_MAX / sizeof(double))
            return -1;
        m_data = static_cast<double*>(BlockAlloc::Alloc(std::size_t(n) * sizeof(double)));
        if (!m_data)
            return -1;
        m_capacity = n;
        return 0;
    }

    // False when the stack is full (nothing stored).
    bool Push(double value) noexcept
    {
        if (m_top + 1 >= m_capacity)
            return false;
        m_data[++m_top] = value;
        return true;
    }
    // False when the stack is empty (value untouched).
    bool Pop(double& value) noexcept
    {
        if (m_top < 0)
            return false;
        value = m_data[m_top--];
        return true;
    }
    // The top value without popping it; false when empty.
    bool Peek(double& value) const noexcept
    {
        if (m_top < 0)
            return false;
        value = m_data[m_top];
        return true;
    }

    void Clear() noexcept { m_top = -1; }
    // For an evaluator that has proved its pushes and pops in advance: the block itself, and the
    // count of values it leaves there (0 to capacity).
    double* Data() noexcept { return m_data; }
    void SetCount(int count) noexcept { m_top = count - 1; }
    bool IsEmpty() const noexcept { return m_top < 0; }
    int GetCount() const noexcept { return m_top + 1; }
    int GetTop() const noexcept { return m_top; }
    int GetCapacity() const noexcept { return m_capacity; }

private:
    double* m_data = nullptr;
    int m_top = -1;
    int m_capacity = 0;
};

using CFixedStack = BasicFixedStack<>;
