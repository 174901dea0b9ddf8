// A sequence kept in one block with gaps at the places of its last changes: replacing a stretch moves
// only the elements between the nearest gap and that stretch, not every element behind it, so a list
// that is changed again and again near a few places (a cut working along the stock, seen in each run
// of the drawing list) costs each change about its own size however long the list has grown.
#pragma once

#include <algorithm>
#include <array>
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
    GapVector(GapVector&& other) noexcept { *this = std::move(other); }
    GapVector& operator=(GapVector&& other) noexcept
    {
        m_block = std::move(other.m_block);
        other.m_block.clear();
        m_gaps = std::exchange(other.m_gaps, {});
        m_count = std::exchange(other.m_count, 0);
        m_gapTotal = std::exchange(other.m_gapTotal, 0);
        return *this;
    }

    size_t size() const { return m_block.size() - m_gapTotal; }
    bool empty() const { return size() == 0; }
    T& operator[](size_t i) { return m_block[Where(i)]; }
    const T& operator[](size_t i) const { return m_block[Where(i)]; }
    T& back() { return (*this)[size() - 1]; }
    const T& back() const { return (*this)[size() - 1]; }
    iterator begin() { return {this, 0}; }
    iterator end() { return {this, size()}; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    void clear()
    {
        m_block.clear();
        m_count = m_gapTotal = 0;
    }
    void push_back(const T& item) { Replace(size(), size(), &item, &item + 1); }

    // Copies `other`'s elements into this block, with no gap.
    void AssignFrom(const GapVector& other)
    {
        clear();
        m_block.reserve(other.size());
        const_cast<GapVector&>(other).ForEachStretch(0, other.size(), [this](const T* p, size_t count) {
            m_block.insert(m_block.end(), p, p + count);
        });
    }

    // Replaces the elements [from, to) with [first, last) (random-access iterators): the elements
    // between the nearest gap and `from` move, the rest stay where they are. A change far from
    // every gap opens a gap of its own (up to kGaps), so that changes in a few places by turns (a
    // list in runs, each changed at one place) do not move what lies between them.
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
        const size_t k = GapFor(from);
        MoveGap(k, from);
        for (size_t j = m_count; j-- > k + 1;) {
            if (m_gaps[j].at < to)
                MoveGap(j, to);  // off the elements going, which then stand right behind gap k
        }
        m_gaps[k].size += to - from;  // the elements [from, to) join the gap
        m_gapTotal += to - from;
        const size_t more = count - common;
        if (more > m_gaps[k].size)
            Widen(k, more);
        std::copy(first, last, m_block.begin() + static_cast<std::ptrdiff_t>(Start(k)));
        m_gaps[k].at += more;
        m_gaps[k].size -= more;
        m_gapTotal -= more;
        for (size_t j = k + 1; j < m_count; ++j)
            m_gaps[j].at = m_gaps[j].at + more - (to - from);  // the elements behind: as many more or fewer
    }
    template <class C>
    void Replace(size_t from, size_t to, const C& with)
    {
        Replace(from, to, with.begin(), with.end());
    }

    // The elements [from, to) side by side in the block (the gaps within moved off them): a
    // pointer to the first.
    T* Contiguous(size_t from, size_t to)
    {
        for (size_t k = m_count; k-- > 0;) {
            if (m_gaps[k].at > from && m_gaps[k].at < to)
                MoveGap(k, to);
        }
        return from < to ? &(*this)[from] : m_block.data();
    }

    // Calls visit(pointer, count) for the elements [from, to), in order, a stretch at a time.
    template <class Visit>
    void ForEachStretch(size_t from, size_t to, Visit visit)
    {
        size_t before = 0;  // the gaps' elements before `from`
        for (size_t k = 0; k <= m_count && from < to; ++k) {
            const size_t end = k < m_count ? std::min(to, m_gaps[k].at) : to;
            if (from < end) {
                visit(m_block.data() + from + before, end - from);
                from = end;
            }
            if (k < m_count)
                before += m_gaps[k].size;
        }
    }

    friend bool operator==(const GapVector& a, const GapVector& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    static constexpr size_t kGaps = 4;
    // A change this many elements or more from every gap opens a new one, while there are fewer
    // than kGaps.
    static constexpr size_t kFar = 256;
    struct Gap {
        size_t at = 0;    // the element it stands before
        size_t size = 0;  // elements it holds
    };

    // Where element i stands in the block.
    size_t Where(size_t i) const
    {
        size_t at = i;
        for (size_t k = 0; k < m_count && m_gaps[k].at <= i; ++k)
            at += m_gaps[k].size;
        return at;
    }
    // Where gap k begins in the block.
    size_t Start(size_t k) const
    {
        size_t at = m_gaps[k].at;
        for (size_t j = 0; j < k; ++j)
            at += m_gaps[j].size;
        return at;
    }
    // The gap for a change at `at`: the nearest, or a new one where all are far.
    size_t GapFor(size_t at)
    {
        // The last gap at or before `at` and the first after it: moving either crosses no other.
        size_t k = 0;
        while (k < m_count && m_gaps[k].at <= at)
            ++k;
        size_t best = m_count, distance = 0;
        if (k > 0) {
            best = k - 1;
            distance = at - m_gaps[k - 1].at;
        }
        if (k < m_count && (best == m_count || m_gaps[k].at - at < distance)) {
            best = k;
            distance = m_gaps[k].at - at;
        }
        if (best < m_count && (distance < kFar || m_count == kGaps))
            return best;
        std::move_backward(m_gaps.begin() + static_cast<std::ptrdiff_t>(k),
                           m_gaps.begin() + static_cast<std::ptrdiff_t>(m_count),
                           m_gaps.begin() + static_cast<std::ptrdiff_t>(m_count + 1));
        m_gaps[k] = Gap{at, 0};
        ++m_count;
        return k;
    }
    // Moves gap k to stand before element `at` (no other gap between).
    void MoveGap(size_t k, size_t at)
    {
        const auto block = m_block.begin();
        const auto start = static_cast<std::ptrdiff_t>(Start(k)), size = static_cast<std::ptrdiff_t>(m_gaps[k].size);
        const auto shift = static_cast<std::ptrdiff_t>(at) - static_cast<std::ptrdiff_t>(m_gaps[k].at);
        // An empty gap moves by its place alone: shifting would move each element onto itself,
        // which empties an element that owns storage (a string, a vector).
        if (size > 0 && shift < 0)
            std::move_backward(block + start + shift, block + start, block + start + size);
        else if (size > 0 && shift > 0)
            std::move(block + start + size, block + start + size + shift, block + start);
        m_gaps[k].at = at;
    }
    // Makes gap k hold at least `need` elements, with room to spare: the block behind it is moved
    // once for many changes.
    void Widen(size_t k, size_t need)
    {
        const size_t gap = need + std::max<size_t>(64, size() / 16);
        const size_t end = Start(k) + m_gaps[k].size, old = m_block.size();
        m_block.resize(old + gap - m_gaps[k].size);
        std::move_backward(m_block.begin() + static_cast<std::ptrdiff_t>(end),
                           m_block.begin() + static_cast<std::ptrdiff_t>(old), m_block.end());
        m_gapTotal += gap - m_gaps[k].size;
        m_gaps[k].size = gap;
    }

    std::vector<T> m_block;
    std::array<Gap, kGaps> m_gaps{};  // the first m_count, by place
    size_t m_count = 0;
    size_t m_gapTotal = 0;  // elements all gaps hold
};

}  // namespace sim
