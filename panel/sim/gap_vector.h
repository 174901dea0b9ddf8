// A sequence kept in one block with a gap at the place of its last change: replacing a stretch moves
// only the elements between the gap and that stretch, not every element behind it, so a list that
// is changed again and again near one place (a cut working along the stock) costs each change about
// its own size however long the list has grown.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <type_traits>
#include <utility>
#include <vector>

namespace sim {

template <class T>
class GapVector {
public:
    using value_type = T;
    using size_type = size_t;
    using difference_type = std::ptrdiff_t;
    using reference = T&;
    using const_reference = const T&;

    template <bool Const>
    class Iter {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using Owner = std::conditional_t<Const, const GapVector, GapVector>;
        using reference = std::conditional_t<Const, const T&, T&>;
        using pointer = std::conditional_t<Const, const T*, T*>;

        Iter() = default;
        Iter(Owner* owner, size_t at) : m_owner(owner), m_at(at) {}
        operator Iter<true>() const
            requires(!Const)
        {
            return {m_owner, m_at};
        }

        reference operator*() const { return (*m_owner)[m_at]; }
        pointer operator->() const { return &(*m_owner)[m_at]; }
        reference operator[](difference_type n) const { return (*m_owner)[Moved(n)]; }
        Iter& operator++() { ++m_at; return *this; }
        Iter operator++(int) { Iter before = *this; ++m_at; return before; }
        Iter& operator--() { --m_at; return *this; }
        Iter operator--(int) { Iter before = *this; --m_at; return before; }
        Iter& operator+=(difference_type n) { m_at = Moved(n); return *this; }
        Iter& operator-=(difference_type n) { m_at = Moved(-n); return *this; }
        friend Iter operator+(Iter i, difference_type n) { return i += n; }
        friend Iter operator+(difference_type n, Iter i) { return i += n; }
        friend Iter operator-(Iter i, difference_type n) { return i -= n; }
        friend difference_type operator-(const Iter& a, const Iter& b)
        {
            return static_cast<difference_type>(a.m_at) - static_cast<difference_type>(b.m_at);
        }
        friend bool operator==(const Iter& a, const Iter& b) { return a.m_at == b.m_at; }
        friend auto operator<=>(const Iter& a, const Iter& b) { return a.m_at <=> b.m_at; }
        size_t Index() const { return m_at; }

    private:
        size_t Moved(difference_type n) const { return static_cast<size_t>(static_cast<difference_type>(m_at) + n); }
        Owner* m_owner = nullptr;
        size_t m_at = 0;
    };
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    GapVector() = default;
    GapVector(std::initializer_list<T> items) : m_block(items) {}
    // Takes the elements of `v` (its block, with no gap).
    explicit GapVector(std::vector<T>&& v) : m_block(std::move(v)) {}
    GapVector(const GapVector& other) { AssignFrom(other); }
    GapVector& operator=(const GapVector& other)
    {
        if (this != &other)
            AssignFrom(other);
        return *this;
    }
    GapVector(GapVector&& other) noexcept
        : m_block(std::move(other.m_block)),
          m_gap(std::exchange(other.m_gap, 0)),
          m_gapSize(std::exchange(other.m_gapSize, 0))
    {
        other.m_block.clear();
    }
    GapVector& operator=(GapVector&& other) noexcept
    {
        m_block = std::move(other.m_block);
        other.m_block.clear();
        m_gap = std::exchange(other.m_gap, 0);
        m_gapSize = std::exchange(other.m_gapSize, 0);
        return *this;
    }

    size_t size() const { return m_block.size() - m_gapSize; }
    bool empty() const { return size() == 0; }
    T& operator[](size_t i) { return m_block[i < m_gap ? i : i + m_gapSize]; }
    const T& operator[](size_t i) const { return m_block[i < m_gap ? i : i + m_gapSize]; }
    T& back() { return (*this)[size() - 1]; }
    const T& back() const { return (*this)[size() - 1]; }
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size()}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    void clear()
    {
        m_block.clear();
        m_gap = m_gapSize = 0;
    }
    void reserve(size_t n) { m_block.reserve(n + m_gapSize); }
    void push_back(const T& item) { Replace(size(), size(), &item, &item + 1); }

    // Copies `other`'s elements into this block (the block kept where it is large enough).
    void AssignFrom(const GapVector& other)
    {
        m_block.clear();
        m_gap = m_gapSize = 0;
        m_block.reserve(other.size());
        m_block.insert(m_block.end(), other.m_block.begin(), other.m_block.begin() + static_cast<std::ptrdiff_t>(other.m_gap));
        m_block.insert(m_block.end(), other.m_block.begin() + static_cast<std::ptrdiff_t>(other.m_gap + other.m_gapSize),
                       other.m_block.end());
    }

    // Replaces the elements [from, to) with [first, last) (random-access iterators): the elements
    // between the gap and `from` move, the rest stay where they are.
    template <class It>
    void Replace(size_t from, size_t to, It first, It last)
    {
        const auto count = static_cast<size_t>(std::distance(first, last));
        const size_t common = std::min(to - from, count);
        for (size_t i = 0; i < common; ++i)
            (*this)[from + i] = first[static_cast<std::ptrdiff_t>(i)];
        from += common;
        first += static_cast<std::ptrdiff_t>(common);
        if (from == to && common == count)
            return;
        MoveGap(from);
        m_gapSize += to - from;  // the elements [from, to) join the gap
        const size_t more = count - common;
        if (more > m_gapSize)
            Widen(more);
        std::copy(first, last, m_block.begin() + static_cast<std::ptrdiff_t>(m_gap));
        m_gap += more;
        m_gapSize -= more;
    }
    template <class C>
    void Replace(size_t from, size_t to, const C& with)
    {
        Replace(from, to, with.begin(), with.end());
    }

    // The elements [from, to) side by side in the block (the gap moved off them where it lay
    // inside): a pointer to the first.
    const T* Contiguous(size_t from, size_t to)
    {
        if (m_gap > from && m_gap < to)
            MoveGap(to);
        return m_block.data() + (from < m_gap ? from : from + m_gapSize);
    }

    // Calls visit(pointer, count) for the elements [from, to), in order, a stretch at a time.
    template <class Visit>
    void ForEachStretch(size_t from, size_t to, Visit visit)
    {
        if (from < std::min(to, m_gap))
            visit(m_block.data() + from, std::min(to, m_gap) - from);
        const size_t after = std::max(from, m_gap);
        if (after < to)
            visit(m_block.data() + after + m_gapSize, to - after);
    }

    friend bool operator==(const GapVector& a, const GapVector& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    // Moves the gap to begin before element `at`.
    void MoveGap(size_t at)
    {
        const auto block = m_block.begin();
        const auto gap = static_cast<std::ptrdiff_t>(m_gap), size = static_cast<std::ptrdiff_t>(m_gapSize);
        const auto to = static_cast<std::ptrdiff_t>(at);
        if (at < m_gap)
            std::move_backward(block + to, block + gap, block + gap + size);
        else if (at > m_gap)
            std::move(block + gap + size, block + to + size, block + gap);
        m_gap = at;
    }
    // Makes the gap hold at least `need` elements, with room to spare: the whole block is moved
    // once for many changes.
    void Widen(size_t need)
    {
        const size_t gap = need + std::max<size_t>(64, size() / 16);
        const size_t tail = m_block.size() - m_gap - m_gapSize;
        m_block.resize(m_block.size() - m_gapSize + gap);
        std::move_backward(m_block.begin() + static_cast<std::ptrdiff_t>(m_gap + m_gapSize),
                           m_block.begin() + static_cast<std::ptrdiff_t>(m_gap + m_gapSize + tail), m_block.end());
        m_gapSize = gap;
    }

    std::vector<T> m_block;
    size_t m_gap = 0;      // where the gap begins: the elements before it stand where they are
    size_t m_gapSize = 0;  // the elements behind the gap stand this far back
};

}  // namespace sim
