// Singly linked list with a cursor (TList) and its stack form (TStack). The interpreter keeps its
// instruction list in one, with jump labels on the nodes; the parser's token sets are lists too.
#pragma once

#include <cstring>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "core/foundation/arena.h"
#include "core/foundation/rt_block_allocator.h"

// Nodes come from the block allocator, or from an arena the list is given, where they stay until the
// arena goes. The list never frees values or labels: they belong to its owner.
template <class T, class BlockAlloc = RtBlockAllocator>
class TList {
public:
    struct Node {
        T value;
        char* label;
        Node* next;
    };

    TList() noexcept = default;
    TList(const TList&) = delete;
    TList& operator=(const TList&) = delete;
    ~TList() { Clear(); }  // not virtual: a list is never deleted through a base

    // Inserts a node after the cursor and moves the cursor to it (on an empty list the node is
    // head, tail and cursor). The label pointer is stored as given. 0, or -1 when no node could
    // be had (the list is unchanged).
    int Add(const T& value, char* label = nullptr)
    {
        void* raw = m_arena ? m_arena->Allocate(sizeof(Node), alignof(Node)) : BlockAlloc::Alloc(sizeof(Node));
        if (!raw)
            return -1;
        Node* node;
        try {
            node = new (raw) Node{value, label, nullptr};
        } catch (...) {
            if (!m_arena)
                BlockAlloc::Free(raw);
            throw;
        }
        if (!m_head) {
            m_head = m_tail = node;
        } else {
            // A list always has a cursor once it has nodes; without one the node goes to the end.
            Node* after = m_cursor ? m_cursor : m_tail;
            node->next = after->next;
            after->next = node;
            if (after == m_tail)
                m_tail = node;
        }
        m_cursor = node;
        ++m_count;
        return 0;
    }

    // Removes the value at the cursor. With a successor, the successor's value and label move into
    // the cursor's node and the successor's node goes (constant time); at the tail the
    // predecessor becomes tail and cursor. False when there is nothing at the cursor.
    bool RemoveAt()
    {
        Node* node = m_cursor;
        if (!node)
            return false;
        if (Node* next = node->next) {
            node->value = std::move(next->value);
            node->label = next->label;
            node->next = next->next;
            if (next == m_tail)
                m_tail = node;
            if (m_saved == next)
                m_saved = node;  // the saved position's value now lives in the cursor's node
            FreeNode(next);
        } else {
            Node* prev = nullptr;
            if (node != m_head) {
                prev = m_head;
                while (prev->next != node)
                    prev = prev->next;
                prev->next = nullptr;
            } else {
                m_head = nullptr;
            }
            m_tail = prev;
            m_cursor = prev;
            if (m_saved == node)
                m_saved = prev;
            FreeNode(node);
        }
        --m_count;
        return true;
    }

    // The first node whose label equals text byte for byte becomes the cursor; false (cursor
    // unchanged) when there is none.
    bool FindLabel(const char* text)
    {
        if (!text)
            return false;
        for (Node* n = m_head; n; n = n->next) {
            if (n->label && std::strcmp(n->label, text) == 0) {
                m_cursor = n;
                return true;
            }
        }
        return false;
    }

    // The first node whose value equals value becomes the cursor; false (cursor unchanged) when
    // there is none.
    bool FindValue(const T& value)
    {
        for (Node* n = m_head; n; n = n->next) {
            if (n->value == value) {
                m_cursor = n;
                return true;
            }
        }
        return false;
    }

    // Whether some node holds value; the cursor stays.
    bool Contains(const T& value) const
    {
        for (const Node* n = m_head; n; n = n->next)
            if (n->value == value)
                return true;
        return false;
    }

    // Frees every node; values and labels stay with their owner. Nodes of an arena stay in it.
    void Clear() noexcept
    {
        Node* n = (m_arena && std::is_trivially_destructible_v<Node>) ? nullptr : m_head;
        while (n) {
            Node* next = n->next;
            FreeNode(n);
            n = next;
        }
        m_head = m_cursor = m_tail = m_saved = nullptr;
        m_count = 0;
    }

    // Nodes added from now on come from the arena (null: from the block allocator). Only for an
    // empty list; the arena must outlive the list's nodes.
    void UseArena(CArena* arena) noexcept { m_arena = arena; }
    CArena* Arena() const noexcept { return m_arena; }

    int GetItemsInContainer() const noexcept { return m_count; }
    bool IsEmpty() const noexcept { return m_count == 0; }

    Node* GetHead() const noexcept { return m_head; }
    Node* GetTail() const noexcept { return m_tail; }
    Node* GetCursor() const noexcept { return m_cursor; }
    // Moves the cursor to a node of this list (or null), e.g. a remembered jump target.
    void SetCursor(Node* node) noexcept { m_cursor = node; }

    // Cursor to the head; false on an empty list.
    bool First() noexcept
    {
        m_cursor = m_head;
        return m_cursor != nullptr;
    }
    // Cursor to the next node; false (cursor unchanged) at the tail or without a cursor.
    bool Next() noexcept
    {
        if (!m_cursor || !m_cursor->next)
            return false;
        m_cursor = m_cursor->next;
        return true;
    }
    bool AtTail() const noexcept { return m_cursor && m_cursor == m_tail; }

    // The value and label at the cursor; std::out_of_range without a cursor.
    T& Current()
    {
        if (!m_cursor)
            throw std::out_of_range("TList has no current node");
        return m_cursor->value;
    }
    char* CurrentLabel() const noexcept { return m_cursor ? m_cursor->label : nullptr; }

    // Lets a walker put the cursor back where it found it.
    void SaveCursor() noexcept { m_saved = m_cursor; }
    void RestoreCursor() noexcept { m_cursor = m_saved; }

private:
    void FreeNode(Node* node) noexcept
    {
        node->~Node();
        if (!m_arena)
            BlockAlloc::Free(node);
    }

    Node* m_head = nullptr;
    Node* m_cursor = nullptr;
    Node* m_tail = nullptr;
    Node* m_saved = nullptr;
    CArena* m_arena = nullptr;
    int m_count = 0;
};

// A list used as a stack; it adds no operation of its own.
template <class T, class BlockAlloc = RtBlockAllocator>
class TStack : public TList<T, BlockAlloc> {};
