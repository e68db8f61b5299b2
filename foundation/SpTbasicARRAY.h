// Growable arrays (plain, counted-pointer and constructed-element variants) with one growth
// rule, and the forward and reverse array iterators that skip null elements.
#pragma once
#include "foundation/SpTrCOUNT.h"
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <utility>

// The growable array. Slots 0 .. count-1 are in use; new slots are value-initialised (null or
// zero). Elements are copied by assignment, so element types with constructors work too.
template <class T>
class SpTbasicARRAY {
public:
    explicit SpTbasicARRAY(int32_t step = 10) : growStep(step) {}
    SpTbasicARRAY(const SpTbasicARRAY& other) { assign(other); }
    SpTbasicARRAY(SpTbasicARRAY&& other) noexcept { adoptEmptying(other); }
    SpTbasicARRAY& operator=(const SpTbasicARRAY& other) { return assign(other); }
    SpTbasicARRAY& operator=(SpTbasicARRAY&& other) noexcept
    {
        if (this != &other) {
            freeStorage();
            adoptEmptying(other);
        }
        return *this;
    }
    ~SpTbasicARRAY() { freeStorage(); }

    T& operator[](int32_t i) { return items[i]; }
    const T& operator[](int32_t i) const { return items[i]; }

    void append(const T& x)
    {
        if (count >= allocated) grow(0);
        items[count] = x;
        ++count;
    }
    void storeAt(int32_t i, const T& x)
    {
        if (i >= allocated) grow(i);
        items[i] = x;
        count = std::max(count, i + 1);
    }

    // Adds max(index - allocated + 1, growStep) slots (just growStep for index 0), then doubles
    // the step. Borrowed storage is left to its owner and the array owns the new storage.
    void grow(int32_t index)
    {
        if (growStep < 1) growStep = 1;
        int64_t extra = growStep;
        if (index != 0) extra = std::max<int64_t>(int64_t(index) - allocated + 1, growStep);
        int64_t newSize = allocated + extra;
        if (newSize > std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
        std::unique_ptr<T[]> fresh(new T[size_t(newSize)]());
        std::copy(items, items + allocated, fresh.get());
        freeStorage();
        items = fresh.release();
        allocated = int32_t(newSize);
        borrowed = false;
        growStep = growStep > std::numeric_limits<int32_t>::max() / 2 ? std::numeric_limits<int32_t>::max()
                                                                       : growStep * 2;
    }
    // New slots are already null; kept as the named operation callers use.
    void growZeroed(int32_t index) { grow(index); }

    // Copy: other's step, allocated and count, with all allocated slots copied; owns the copy.
    SpTbasicARRAY& assign(const SpTbasicARRAY& other)
    {
        if (this == &other) return *this;
        std::unique_ptr<T[]> fresh(other.allocated > 0 ? new T[size_t(other.allocated)]() : nullptr);
        std::copy(other.items, other.items + other.allocated, fresh.get());
        freeStorage();
        items = fresh.release();
        growStep = other.growStep;
        allocated = other.allocated;
        count = other.count;
        borrowed = false;
        return *this;
    }
    // Move: takes other's storage and fields; other keeps its fields but is marked borrowed, so it
    // never frees the storage.
    SpTbasicARRAY& takeStorage(SpTbasicARRAY& other)
    {
        if (this == &other) return *this;
        freeStorage();
        items = other.items;
        growStep = other.growStep;
        allocated = other.allocated;
        count = other.count;
        borrowed = false;
        other.borrowed = true;
        return *this;
    }

    // First used slot equal to x; -1 when absent.
    int32_t indexOf(const T& x) const
    {
        for (int32_t i = 0; i < count; ++i)
            if (items[i] == x) return i;
        return -1;
    }
    // Moves the later slots down by one; the old last slot keeps its value.
    void removeAt(int32_t i)
    {
        std::copy(items + i + 1, items + count, items + i);
        --count;
    }
    // For arrays of counted pointers: releases slot i, moves the later slots down, nulls the old last.
    void releaseAt(int32_t i)
    {
        SpTrCOUNT::release(items[i]);
        std::move(items + i + 1, items + count, items + i);
        items[--count] = nullptr;
    }
    // For arrays of counted pointers: releases and nulls the used slots; the storage stays.
    void releaseAll()
    {
        for (int32_t i = 0; i < count; ++i) {
            SpTrCOUNT::release(items[i]);
            items[i] = nullptr;
        }
        count = 0;
    }

    T* items = nullptr;
    int32_t allocated = 0;
    int32_t count = 0;
    int32_t growStep = 10;
    bool borrowed = false;

protected:
    void freeStorage()
    {
        if (!borrowed) delete[] items;
        items = nullptr;
    }

private:
    void adoptEmptying(SpTbasicARRAY& other)
    {
        items = std::exchange(other.items, nullptr);
        allocated = std::exchange(other.allocated, 0);
        count = std::exchange(other.count, 0);
        growStep = other.growStep;
        borrowed = std::exchange(other.borrowed, false);
    }
};

// The array for element types with constructors, assignment and destructors: the storage holds
// `allocated` constructed elements, grown and copied by the same rule.
template <class T>
class SpTeffARRAY : public SpTbasicARRAY<T> {
public:
    using SpTbasicARRAY<T>::SpTbasicARRAY;
};

// The array of counted pointers: slots that never received an item are null, and the array
// holds one reference to every non-null item.
template <class T>
class SpTrefARRAY : public SpTbasicARRAY<T*> {
    using Base = SpTbasicARRAY<T*>;
public:
    using Base::items;
    using Base::count;
    using Base::borrowed;

    explicit SpTrefARRAY(int32_t step = 10) : Base(step) {}
    SpTrefARRAY(const SpTrefARRAY& other) : Base(other) { addRefUsed(); }
    SpTrefARRAY(SpTrefARRAY&&) noexcept = default;
    SpTrefARRAY& operator=(const SpTrefARRAY& other) { return assign(other); }
    SpTrefARRAY& operator=(SpTrefARRAY&& other) noexcept
    {
        if (this != &other) {
            releaseOwned();
            Base::operator=(std::move(other));
        }
        return *this;
    }
    // Releases the items from the last to the first, unless the storage is borrowed.
    ~SpTrefARRAY() { releaseOwned(); }

    // Adds a reference and stores x after the used slots; returns its index.
    int32_t append(T* x)
    {
        // Grow first: a failed growth must not leave a reference behind.
        if (count >= this->allocated) grow(0);
        SpTrCOUNT::addRef(x);
        Base::append(x);
        return count - 1;
    }
    // Stores x in slot i, taking a reference to it and releasing what the slot held.
    void storeAt(int32_t i, T* x)
    {
        if (i >= this->allocated) grow(i);
        SpTrCOUNT::addRef(x);
        T* old = items[i];
        Base::storeAt(i, x);
        SpTrCOUNT::release(old);
    }
    void grow(int32_t index) { Base::grow(index); }

    // The removed item's reference passes to the caller; the old last slot becomes null.
    void removeAt(int32_t i)
    {
        Base::removeAt(i);
        items[count] = nullptr;
    }

    // Copies the slots and takes a reference to every copied item.
    SpTrefARRAY& assign(const SpTrefARRAY& other)
    {
        if (this == &other) return *this;
        SpTrefARRAY copy(other);
        releaseOwned();
        Base::operator=(std::move(static_cast<Base&>(copy)));
        return *this;
    }
    SpTrefARRAY& takeStorage(SpTrefARRAY& other)
    {
        if (this == &other) return *this;
        releaseOwned();
        Base::takeStorage(other);
        return *this;
    }

    bool isAllNull() const
    {
        for (int32_t i = 0; i < count; ++i)
            if (items[i]) return false;
        return true;
    }

private:
    void addRefUsed()
    {
        for (int32_t i = 0; i < count; ++i) SpTrCOUNT::addRef(items[i]);
    }
    void releaseOwned()
    {
        if (borrowed) return;
        for (int32_t i = count - 1; i >= 0; --i) {
            SpTrCOUNT::release(items[i]);
            items[i] = nullptr;
        }
    }
};

// Reverses the first n entries in place; nothing for n < 2.
template <class P>
void reversePointerArray(P* items, int32_t n)
{
    if (n < 2) return;
    std::reverse(items, items + n);
}

// ---------------------------------------------------------------------------------------------
// Array iterators: while advance() is true, use current(). Null (or zero) elements are skipped;
// the array must not change its storage during a walk.

template <class T>
class SpTaryITER {
public:
    explicit SpTaryITER(const SpTbasicARRAY<T>* walked = nullptr) : array(walked) {}
    explicit SpTaryITER(const SpTbasicARRAY<T>& walked) : array(&walked) {}

    virtual bool advance()
    {
        int32_t n = size();
        for (++index; index < n && isNull(array->items[index]);) ++index;
        return index < n;
    }
    virtual ~SpTaryITER() = default;
    virtual void restart() { index = -1; }
    virtual T current() const
    {
        if (index < 0 || index >= size()) return T{};
        return array->items[index];
    }

    int32_t index = -1;
    const SpTbasicARRAY<T>* array = nullptr;

protected:
    int32_t size() const { return array ? array->count : 0; }
    static bool isNull(const T& x) { return x == T{}; }
};

template <class T>
class SpTrevARYiter : public SpTaryITER<T> {
public:
    using SpTaryITER<T>::index;
    using SpTaryITER<T>::array;

    explicit SpTrevARYiter(const SpTbasicARRAY<T>* walked = nullptr) : SpTaryITER<T>(walked) { index = this->size(); }
    explicit SpTrevARYiter(const SpTbasicARRAY<T>& walked) : SpTrevARYiter(&walked) {}

    bool advance() override
    {
        for (--index; index >= 0 && this->isNull(array->items[index]);) --index;
        return index >= 0;
    }
    void restart() override { index = this->size(); }
};
