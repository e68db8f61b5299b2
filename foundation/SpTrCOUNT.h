// The reference-counted base of every shared object, and the RAII holder through which
// code keeps one reference so that every path, exceptions included, releases it.
#pragma once
#include <cstdint>
#include <utility>

class SpTrCOUNT {
public:
    SpTrCOUNT() = default;
    // A copy starts with no references: the count belongs to the object, not its value.
    SpTrCOUNT(const SpTrCOUNT&) : count(0) {}
    SpTrCOUNT& operator=(const SpTrCOUNT&) { return *this; }
    virtual ~SpTrCOUNT() = default;

    static void addRef(SpTrCOUNT* object)
    {
        if (object) ++object->count;
    }
    // Deletes the object when the count drops below one (so releasing a never-added object deletes it).
    static void release(SpTrCOUNT* object)
    {
        if (!object) return;
        if (--object->count < 1) delete object;
    }

    int32_t count = 0;
};

// Holds one reference to a counted object; releases it when the holder goes away.
template <class T>
class SpTrefHOLDER {
public:
    SpTrefHOLDER() = default;
    // Takes a new reference to the object.
    explicit SpTrefHOLDER(T* object) : ptr(object) { SpTrCOUNT::addRef(ptr); }
    SpTrefHOLDER(const SpTrefHOLDER& other) : ptr(other.ptr) { SpTrCOUNT::addRef(ptr); }
    SpTrefHOLDER(SpTrefHOLDER&& other) noexcept : ptr(std::exchange(other.ptr, nullptr)) {}
    SpTrefHOLDER& operator=(SpTrefHOLDER other) noexcept
    {
        std::swap(ptr, other.ptr);
        return *this;
    }
    ~SpTrefHOLDER() { releaseHeldRef(); }

    // Adopts a reference the caller already holds (no add-ref).
    static SpTrefHOLDER adopt(T* object)
    {
        SpTrefHOLDER h;
        h.ptr = object;
        return h;
    }
    void reset(T* object = nullptr) { *this = SpTrefHOLDER(object); }
    // Hands the reference to the caller, who must release it.
    T* detach() { return std::exchange(ptr, nullptr); }

    T* get() const { return ptr; }
    T* operator->() const { return ptr; }
    T& operator*() const { return *ptr; }
    explicit operator bool() const { return ptr != nullptr; }

private:
    void releaseHeldRef()
    {
        SpTrCOUNT::release(ptr);
        ptr = nullptr;
    }
    T* ptr = nullptr;
};
