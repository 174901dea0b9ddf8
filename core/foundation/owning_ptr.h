// Owning holders of the script core: Ptr (one object, deleted through its virtual destructor) and
// PtrArr (one heap array, e.g. a whole file's text). Both move but never copy, so one owner frees.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

// Owns one object. Objects that live in the outside allocator's blocks derive from RtAllocated,
// so the plain delete of the default deleter gives them back there.
template <class T, class Deleter = std::default_delete<T>>
class Ptr {
public:
    Ptr() noexcept = default;
    explicit Ptr(T* object) noexcept : m_object(object) {}
    Ptr(Ptr&& other) noexcept : m_object(other.Release()) {}
    Ptr& operator=(Ptr&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    Ptr(const Ptr&) = delete;
    Ptr& operator=(const Ptr&) = delete;
    virtual ~Ptr() { Reset(); }

    // Deletes the object held (if any) and takes `object`.
    void Reset(T* object = nullptr) noexcept
    {
        T* old = std::exchange(m_object, object);
        if (old)
            Deleter()(old);
    }
    // Gives up ownership without deleting.
    T* Release() noexcept { return std::exchange(m_object, nullptr); }

    T* Get() const noexcept { return m_object; }
    T* operator->() const noexcept { return m_object; }
    T& operator*() const noexcept { return *m_object; }
    explicit operator bool() const noexcept { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};

// Owns one heap array made with array new; deleted with array delete.
template <class T>
class PtrArr {
public:
    PtrArr() noexcept = default;
    // Takes a block made with `new T[n]`.
    explicit PtrArr(T* block) noexcept : m_block(block) {}
    PtrArr(PtrArr&& other) noexcept : m_block(other.Release()) {}
    PtrArr& operator=(PtrArr&& other) noexcept
    {
        if (this != &other)
            Reset(other.Release());
        return *this;
    }
    PtrArr(const PtrArr&) = delete;
    PtrArr& operator=(const PtrArr&) = delete;
    virtual ~PtrArr() { Reset(); }

    // Replaces the block by n value-initialised elements; false (holding nothing) when the heap
    // refuses.
    bool Allocate(std::size_t n)
    {
        Reset(new (std::nothrow) T[n]());
        return m_block != nullptr;
    }
    void Reset(T* block = nullptr) noexcept { delete[] std::exchange(m_block, block); }
    T* Release() noexcept { return std::exchange(m_block, nullptr); }

    T* Get() const noexcept { return m_block; }
    operator T*() const noexcept { return m_block; }
    explicit operator bool() const noexcept { return m_block != nullptr; }

private:
    T* m_block = nullptr;
};
