/*
 * Holds the memory behind DbRows, the error's constructor, and the default runGroups. Small
 * buffers live on the C heap through realloc. From 128 KiB on, a buffer moves to pages mapped from
 * the system, which are grown by mremap or by copying and are unmapped on release. A DbRows keeps
 * every cell's UTF-8 back to back in one buffer and each cell's end, with a null flag in its top
 * bit, in another. runGroups runs the groups one after another through the engine's own query and
 * transaction calls.
 */
#include "DbEngine.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

EDatabaseError::EDatabaseError(const QString& message)
    : std::runtime_error(message.toStdString())
    , Message(message) {}

namespace {

// From this size on a buffer has pages of its own.
constexpr size_t OwnPagesFrom = size_t(128) << 10;

#ifdef _WIN32
size_t wholePages(size_t bytes) {
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    const auto page = size_t(system.dwPageSize);
    // Rounds up to whole pages: with 4096-byte pages, 5000 bytes become 8192.
    return (bytes + page - 1) / page * page;
}

void* mapPages(size_t bytes) {
    void* pages = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (!pages) throw std::bad_alloc();
    return pages;
}

void unmapPages(void* pages, size_t) {
    VirtualFree(pages, 0, MEM_RELEASE);
}

// Windows cannot grow a mapping in place: new pages, and the bytes copied over.
void* remapPages(void* pages, size_t oldBytes, size_t newBytes) {
    void* grown = mapPages(newBytes);
    std::memcpy(grown, pages, oldBytes);
    unmapPages(pages, oldBytes);
    return grown;
}
#else
size_t wholePages(size_t bytes) {
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

void* mapPages(size_t bytes) {
    void* pages = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED) throw std::bad_alloc();
    return pages;
}

void unmapPages(void* pages, size_t bytes) {
    munmap(pages, bytes);
}

void* remapPages(void* pages, size_t oldBytes, size_t newBytes) {
    // MREMAP_MAYMOVE lets the mapping move, so the caller takes the address returned.
    void* grown = mremap(pages, oldBytes, newBytes, MREMAP_MAYMOVE);
    if (grown == MAP_FAILED) throw std::bad_alloc();
    return grown;
}
#endif

} // namespace

DbRows::Bytes::Bytes(Bytes&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_capacity(std::exchange(other.m_capacity, 0)) {}

DbRows::Bytes& DbRows::Bytes::operator=(Bytes&& other) noexcept {
    // Without this test, a move into itself would release the buffer it is about to take.
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

// A buffer has pages of its own exactly when its capacity is OwnPagesFrom or more.
void DbRows::Bytes::reserve(size_t bytes) {
    // The buffer at least doubles and is never under 4096 bytes: 10 bytes into an empty buffer
    // reserve 4096.
    size_t capacity = std::max({bytes, 2 * m_capacity, size_t(4096)});
    void* grown = nullptr;
    if (capacity < OwnPagesFrom) {
        grown = std::realloc(m_data, capacity);
        if (!grown) throw std::bad_alloc();
    } else if (m_capacity >= OwnPagesFrom) {
        // The capacity is the exact mapped size, which is what release unmaps later.
        capacity = wholePages(capacity);
        grown = remapPages(m_data, m_capacity, capacity);
    } else {
        capacity = wholePages(capacity);
        grown = mapPages(capacity);
        // Only the m_size bytes in use are copied.
        if (m_size > 0) std::memcpy(grown, m_data, m_size);
        std::free(m_data);
    }
    m_data = static_cast<char*>(grown);
    m_capacity = capacity;
}

void DbRows::Bytes::release() {
    // The capacity alone tells which allocator owns the memory.
    if (m_capacity >= OwnPagesFrom)
        unmapPages(m_data, m_capacity);
    else
        std::free(m_data);
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
}

void DbRows::clear() {
    columns.clear();
    rowCount = 0;
    changed = 0;
    m_text.release();
    m_ends.release();
}

void DbRows::addNumber(qint64 value) {
    // Room for any qint64: at most 19 digits and a sign.
    char digits[24];
    const std::to_chars_result written = std::to_chars(std::begin(digits), std::end(digits), value);
    // The length is where to_chars stopped: -42 gives 3.
    addCell(digits, int(written.ptr - digits), false);
}

quint32 DbRows::endOf(size_t cell) const {
    quint32 end;
    // Read by memcpy because the bytes carry no alignment for a quint32.
    std::memcpy(&end, m_ends.data() + cell * sizeof end, sizeof end);
    return end;
}

QByteArrayView DbRows::text(size_t cell) const {
    // A cell starts where the one before it ended. For "ab", null, "c" the ends are 2, 2|NullBit
    // and 3, so the third cell spans 2 to 3.
    const quint32 start = cell == 0 ? 0 : endOf(cell - 1) & ~NullBit;
    const quint32 end = endOf(cell) & ~NullBit;
    // A text, even an empty one, is never the null view that stands for no value.
    static constexpr char Empty[] = "";
    // When every cell is null or empty, no text has been stored and data() may be null.
    return QByteArrayView(m_text.size() > 0 ? m_text.data() + start : Empty, qsizetype(end - start));
}

std::vector<DbGroupResult> DbEngine::runGroups(const std::vector<std::vector<SqlText>>& groups,
                                               int /*timeoutSeconds*/) {
    std::vector<DbGroupResult> results(groups.size());
    for (size_t g = 0; g < groups.size(); ++g) {
        // A group of one statement runs alone, with no begin or commit.
        const bool transaction = groups[g].size() > 1;
        const SqlText* sent = nullptr;
        try {
            if (transaction) beginTransaction();
            for (const SqlText& sql : groups[g]) {
                // Remembered so that an error that names no statement can be given the one that
                // failed.
                sent = &sql;
                // The rows are added before the statement runs, so a failed statement also has its
                // entry.
                query(sql, results[g].rows.emplace_back());
            }
            if (transaction) commitTransaction();
        } catch (EDatabaseError& e) {
            // rollbackTransaction never throws, so the catch ends normally and the next group
            // runs.
            if (transaction) rollbackTransaction();
            if (e.Statement.isEmpty() && sent) e.Statement = sent->shown();
            results[g].error = e;
        }
    }
    return results;
}
