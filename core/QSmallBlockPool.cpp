#include "core/QSmallBlockPool.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <new>
#include <sys/mman.h>

namespace orv {

namespace {

// Pages are asked for in runs this long; each is resident only once a block in it was handed out.
constexpr size_t kRun = size_t{1} << 20;

struct FreeBlock {
    FreeBlock* next;
};

class Pool {
public:
    void* Allocate(size_t bytes) {
        const size_t size = Rounded(bytes);
        const std::lock_guard<std::mutex> lock(m_lock);
        FreeBlock*& head = m_free[size / QSmallBlockPool::kGrain];
        if (head != nullptr) {
            FreeBlock* block = head;
            head = block->next;
            return block;
        }
        if (m_left < size) {
            void* run = ::mmap(nullptr, kRun, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (run == MAP_FAILED) {
                throw std::bad_alloc();
            }
            // What was left of the last run is too small for this size: it stays unused.
            m_next = static_cast<uint8_t*>(run);
            m_left = kRun;
        }
        void* block = m_next;
        m_next += size;
        m_left -= size;
        return block;
    }

    void Free(void* block, size_t bytes) noexcept {
        const size_t size = Rounded(bytes);
        const std::lock_guard<std::mutex> lock(m_lock);
        FreeBlock*& head = m_free[size / QSmallBlockPool::kGrain];
        head = new (block) FreeBlock{head};
    }

private:
    static size_t Rounded(size_t bytes) {
        const size_t grain = QSmallBlockPool::kGrain;
        return bytes == 0 ? grain : (bytes + grain - 1) / grain * grain;
    }

    std::mutex m_lock;
    std::array<FreeBlock*, QSmallBlockPool::kLargest / QSmallBlockPool::kGrain + 1> m_free{};
    uint8_t* m_next = nullptr;
    size_t m_left = 0;
};

// Never destroyed: blocks may be freed by objects that outlive every static.
Pool& ThePool() {
    static Pool* pool = new Pool();
    return *pool;
}

// Under the address sanitizer every block is the heap's, so that its checks see them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif

} // namespace

void* QSmallBlockPool::Allocate(size_t bytes) {
    if (!kPooled || bytes > kLargest) {
        return ::operator new(bytes);
    }
    return ThePool().Allocate(bytes);
}

void QSmallBlockPool::Free(void* block, size_t bytes) noexcept {
    if (block == nullptr) {
        return;
    }
    if (!kPooled || bytes > kLargest) {
        ::operator delete(block);
        return;
    }
    ThePool().Free(block, bytes);
}

} // namespace orv
