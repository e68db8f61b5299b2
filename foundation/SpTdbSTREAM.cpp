// The native read and write streams over a file stream or a memory block.
#include "foundation/SpTdbSTREAM.h"

#include <cstdlib>
#include <cstring>
#include <istream>
#include <ostream>

#include "foundation/SpTmsgLOG.h"
#include "platform/os/BulkMemory.h"

namespace {

// Length of what is left in the stream from its current position, or kUnknownSize when the
// stream cannot seek (a pipe). The position and the stream's state are left as they were.
std::uint64_t lengthFromHere(std::istream& in)
{
    const std::ios::iostate state = in.rdstate();
    const std::istream::pos_type here = in.tellg();
    if (here == std::istream::pos_type(-1)) {
        in.clear(state);
        return SpTdbREADstream::kUnknownSize;
    }
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    in.clear(state);
    in.seekg(here);
    if (end == std::istream::pos_type(-1) || end < here)
        return SpTdbREADstream::kUnknownSize;
    return static_cast<std::uint64_t>(end - here);
}

void logAllocationFailure()
{
    msgLog.appendErrorTag().appendNarrowText("Memory allocation failed").endLine();
}

} // namespace

// ---- SpTdbREADstream --------------------------------------------------------------------

SpTdbREADstream::SpTdbREADstream(std::istream* source) : m_source(source)
{
    m_size = source ? lengthFromHere(*source) : 0;
}

SpTdbREADstream::SpTdbREADstream(const void* buffer, std::uint64_t size)
    : m_buffer(static_cast<const std::uint8_t*>(buffer)), m_size(buffer ? size : 0)
{
}

SpTdbREADstream::~SpTdbREADstream() = default;

std::uint64_t SpTdbREADstream::bytesLeft() const
{
    if (m_size == kUnknownSize)
        return kUnknownSize;
    return m_size - m_offset;
}

bool SpTdbREADstream::hasRoomFor(std::int64_t count, std::uint64_t itemSize) const
{
    if (count < 0)
        return false;
    const std::uint64_t items = static_cast<std::uint64_t>(count);
    if (itemSize != 0 && items > bytesLeft() / itemSize)
        return false;
    return items * itemSize <= bytesLeft();
}

bool SpTdbREADstream::readBytes(void* destination, std::size_t n)
{
    if (n == 0)
        return true;
    if (n > bytesLeft()) {
        m_overrun = true;
        return false;
    }
    if (!m_source) {
        std::memcpy(destination, m_buffer + m_offset, n);
        m_offset += n;
        return true;
    }
    m_source->read(static_cast<char*>(destination), static_cast<std::streamsize>(n));
    const std::size_t got = static_cast<std::size_t>(m_source->gcount());
    m_offset += got;
    if (got == n)
        return true;
    // The stream ended earlier than its length promised (or its length was unknown).
    m_overrun = true;
    return false;
}

void SpTdbREADstream::setContext(SpTdbMODEL* model, std::int32_t version, const std::int32_t* typeCodeMap)
{
    m_model = model;
    m_version = version;
    m_typeCodeMap = typeCodeMap;
}

SpTbasicARRAY<std::int16_t>* SpTdbREADstream::positionMap(int bucket)
{
    if (bucket < 0 || bucket >= kPositionMapCount)
        return nullptr;
    if (!m_positionMaps) {
        m_positionMaps = std::make_unique<SpTbasicARRAY<std::int16_t>[]>(kPositionMapCount);
        for (int b = 0; b < kPositionMapCount; ++b)
            m_positionMaps[b] = SpTbasicARRAY<std::int16_t>(6);
    }
    return &m_positionMaps[bucket];
}

// ---- SpTdbWRITEstream -------------------------------------------------------------------

SpTdbWRITEstream::SpTdbWRITEstream(std::ostream* destination, SpTdbMODEL* model)
    : m_model(model), m_destination(destination)
{
    if (destination)
        return;
    // Fresh pages from the system, cleared as they are first written: from the heap (where a warm
    // process's allocator takes a block this size) all 5 MiB were cleared for a model that fills a
    // few pages of them.
    m_data = static_cast<std::uint8_t*>(qvxos::allocateZeroedPages(kInitialCapacity));
    if (m_data)
        m_capacity = kInitialCapacity;
    else
        m_error = true;
}

SpTdbWRITEstream::~SpTdbWRITEstream()
{
    qvxos::releaseZeroedPages(m_data, m_capacity);
}

bool SpTdbWRITEstream::growFor(std::uint64_t n)
{
    const std::uint64_t needed = m_used + n;
    if (needed < m_used || needed > m_capacityLimit)
        return false;
    std::uint64_t capacity = m_capacity ? m_capacity : kInitialCapacity;
    while (capacity < needed) {
        if (capacity > m_capacityLimit / 2)
            return false;
        capacity *= 2;
    }
    auto* grown = static_cast<std::uint8_t*>(qvxos::allocateZeroedPages(static_cast<std::size_t>(capacity)));
    if (!grown)
        return false;
    if (m_used > 0)
        std::memcpy(grown, m_data, static_cast<std::size_t>(m_used));
    qvxos::releaseZeroedPages(m_data, m_capacity);
    m_data = grown;
    m_capacity = capacity;
    return true;
}

bool SpTdbWRITEstream::writeBytes(const void* source, std::size_t n)
{
    if (m_destination) {
        m_destination->write(static_cast<const char*>(source), static_cast<std::streamsize>(n));
        return !m_destination->fail();
    }
    if (n == 0)
        return true;
    if (n > m_capacity - m_used && !growFor(n)) {
        logAllocationFailure();
        m_error = true;
        return false;
    }
    std::memcpy(m_data + m_used, source, n);
    m_used += n;
    return true;
}

void SpTdbWRITEstream::markFailed()
{
    m_error = true;
    if (m_destination) m_destination->setstate(std::ios::failbit);
}

bool SpTdbWRITEstream::failed() const
{
    if (m_destination)
        return m_destination->fail();
    return m_error;
}
