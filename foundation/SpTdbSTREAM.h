// The two byte carriers of the native model format: a read stream and a write stream, each
// over a binary file stream or a block of memory. Bytes are copied as held (little-endian),
// never converted; every record reader and writer goes through readBytes / writeBytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <memory>
#include <span>
#include <type_traits>

#include "foundation/SpTbasicARRAY.h"

// Owned by the model database; the streams only carry a pointer for the record readers.
class SpTdbMODEL;
class SpTdbENTITY;

class SpTdbREADstream {
public:
    // Buckets of the name registry; one position map each.
    static constexpr int kPositionMapCount = 128;
    // What bytesLeft() answers for a stream whose length cannot be known (a pipe).
    static constexpr std::uint64_t kUnknownSize = std::numeric_limits<std::uint64_t>::max();

    // Reads from a binary input stream, starting at its current position.
    explicit SpTdbREADstream(std::istream* source);
    // Reads from memory starting at offset 0; the caller keeps ownership of the buffer.
    SpTdbREADstream(const void* buffer, std::uint64_t size);
    ~SpTdbREADstream();
    SpTdbREADstream(const SpTdbREADstream&) = delete;
    SpTdbREADstream& operator=(const SpTdbREADstream&) = delete;

    // Copies the next n bytes into destination. When fewer than n remain, sets the overrun
    // flag, leaves the destination as it was (readers preset defaults for missing trailing
    // fields) and consumes nothing; a source of unknown length gives what it had and leaves
    // the rest. Never reads past the data. False on overrun.
    bool readBytes(void* destination, std::size_t n);

    // One scalar or plain record as stored (same bytes as readBytes); unchanged on overrun.
    template <class T>
    bool readValue(T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        // A stored flag byte may hold any value; read it into uint8_t, never straight into bool.
        static_assert(!std::is_same_v<T, bool>);
        return readBytes(&value, sizeof(T));
    }

    // Bytes that can still be read; kUnknownSize for a source of unknown length.
    std::uint64_t bytesLeft() const;
    // True when count items of itemSize bytes are still there: check this before sizing
    // memory from a stored count. Negative counts and overflowing products answer false; a
    // source of unknown length cannot refuse a count, so such callers bound it themselves.
    bool hasRoomFor(std::int64_t count, std::uint64_t itemSize) const;

    bool overrun() const { return m_overrun; }
    // Bytes consumed so far and the length of the data (kUnknownSize when unknown); after a
    // memory read, offset() == size() tells that the buffer was consumed exactly.
    std::uint64_t offset() const { return m_offset; }
    std::uint64_t size() const { return m_size; }
    bool isMemory() const { return m_source == nullptr; }

    // Set by the model's body reader before anything else is read.
    void setContext(SpTdbMODEL* model, std::int32_t version, const std::int32_t* typeCodeMap);
    std::int32_t version() const { return m_version; }
    SpTdbMODEL* model() const { return m_model; }
    const std::int32_t* typeCodeMap() const { return m_typeCodeMap; }

    // Bucket b of the file -> entry positions in the model's ring (growth step 6, empty at first).
    // Null for a bucket outside 0..127 (the bucket byte comes from the file).
    SpTbasicARRAY<std::int16_t>* positionMap(int bucket);

    // The entity factory: reads a type record and default-constructs the entity. Defined by
    // the model database, which owns the entity classes.
    SpTdbENTITY* readEntity();

private:
    std::istream* m_source = nullptr;
    const std::uint8_t* m_buffer = nullptr;
    std::uint64_t m_offset = 0;
    std::uint64_t m_size = 0;
    bool m_overrun = false;
    std::int32_t m_version = 0;
    SpTdbMODEL* m_model = nullptr;
    const std::int32_t* m_typeCodeMap = nullptr;
    std::unique_ptr<SpTbasicARRAY<std::int16_t>[]> m_positionMaps; // made on first use
};

class SpTdbWRITEstream {
public:
    // The memory form starts this large so an ordinary model packs without reallocating.
    static constexpr std::uint64_t kInitialCapacity = 5242880;

    // With a stream, writes go to it; with null, to a zero-filled memory buffer of 5 MiB.
    SpTdbWRITEstream(std::ostream* destination, SpTdbMODEL* model = nullptr);
    ~SpTdbWRITEstream();
    SpTdbWRITEstream(const SpTdbWRITEstream&) = delete;
    SpTdbWRITEstream& operator=(const SpTdbWRITEstream&) = delete;

    // Writes n bytes. The memory buffer doubles its capacity as often as needed; when it
    // cannot grow, "Memory allocation failed" is logged, the error flag is set and nothing
    // of these n bytes is written. Returns false when nothing could be written.
    bool writeBytes(const void* source, std::size_t n);

    template <class T>
    bool writeValue(const T& value)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        return writeBytes(&value, sizeof(T));
    }

    // Stream form: the stream's fail or bad state; memory form: a growth failed.
    bool failed() const;
    // For a record that cannot be written faithfully: the whole write then counts as failed.
    void markFailed();
    // The packed bytes of the memory form (empty for the stream form).
    std::span<const std::uint8_t> buffer() const { return {m_data, static_cast<std::size_t>(m_used)}; }
    std::uint64_t used() const { return m_used; }
    std::uint64_t capacity() const { return m_capacity; }
    SpTdbMODEL* model() const { return m_model; }

    // Largest capacity the memory form may grow to; growing beyond it counts as a failed
    // allocation. Unlimited (up to what the address space allows) by default.
    void setCapacityLimit(std::uint64_t limit) { m_capacityLimit = limit; }

private:
    bool growFor(std::uint64_t n);

    SpTdbMODEL* m_model = nullptr;
    std::ostream* m_destination = nullptr;
    std::uint8_t* m_data = nullptr;
    std::uint64_t m_used = 0;
    std::uint64_t m_capacity = 0;
    bool m_error = false;
    std::uint64_t m_capacityLimit = std::numeric_limits<std::ptrdiff_t>::max();
};
