/*
 * Implements DrawList's moves, clearing, appending and block growth. Primitives are built in place
 * in byte blocks the list owns, so ending the list runs each destructor along the next links and
 * then frees the blocks all at once. Moves and AppendList hand over links and blocks together, and
 * they reset the source to the state of a new list so it can be reused.
 */
#include "core/drawing/DrawList.h"

#include <algorithm>
#include <utility>

namespace orv {

DrawList::DrawList(DrawList&& other) noexcept
    : m_head(std::exchange(other.m_head, nullptr)), m_tail(std::exchange(other.m_tail, nullptr)),
      m_blocks(std::move(other.m_blocks)), m_cursor(std::exchange(other.m_cursor, nullptr)),
      m_left(std::exchange(other.m_left, 0)),
      m_nextBlockBytes(std::exchange(other.m_nextBlockBytes, kFirstBlockBytes)) {
    // A moved-from vector is valid but not guaranteed empty; clearing it keeps the other list from
    // holding blocks it no longer owns.
    other.m_blocks.clear();
}

DrawList& DrawList::operator=(DrawList&& other) noexcept {
    if (&other != this) {
        // Our primitives are ended while their blocks still exist, before the move replaces
        // m_blocks.
        Clear();
        m_head = std::exchange(other.m_head, nullptr);
        m_tail = std::exchange(other.m_tail, nullptr);
        m_blocks = std::move(other.m_blocks);
        other.m_blocks.clear();
        m_cursor = std::exchange(other.m_cursor, nullptr);
        m_left = std::exchange(other.m_left, 0);
        m_nextBlockBytes = std::exchange(other.m_nextBlockBytes, kFirstBlockBytes);
    }
    return *this;
}

DrawList::~DrawList() {
    Clear();
}

void DrawList::Clear() noexcept {
    DrawBase_t* current = std::exchange(m_head, nullptr);
    m_tail = nullptr;
    while (current != nullptr) {
        DrawBase_t* next = current->m_next;
        // Next is read before the destructor runs, and every destructor runs before
        // m_blocks.clear() frees the memory the primitives live in.
        current->~DrawBase_t();
        current = next;
    }
    m_blocks.clear();
    m_cursor = nullptr;
    m_left = 0;
    m_nextBlockBytes = kFirstBlockBytes;
}

void DrawList::AppendList(DrawList&& other) {
    if (&other == this || other.m_head == nullptr) {
        return;
    }
    // After this reserve the moves into m_blocks cannot reallocate, so no block is left split
    // between the two lists.
    m_blocks.reserve(m_blocks.size() + other.m_blocks.size());
    for (std::unique_ptr<std::byte[]>& block : other.m_blocks) {
        m_blocks.push_back(std::move(block));
    }
    other.m_blocks.clear();
    if (m_tail == nullptr) {
        m_head = other.m_head;
    } else {
        m_tail->m_next = other.m_head;
        other.m_head->m_previous = m_tail;
    }
    m_tail = other.m_tail;
    other.m_head = nullptr;
    other.m_tail = nullptr;
    other.m_cursor = nullptr;
    other.m_left = 0;
    other.m_nextBlockBytes = kFirstBlockBytes;
}

void DrawList::DropTail() noexcept {
    DrawBase_t* last = m_tail;
    if (last == nullptr) {
        return;
    }
    m_tail = last->m_previous;
    if (m_tail == nullptr) {
        m_head = nullptr;
    } else {
        m_tail->m_next = nullptr;
    }
    // Only the destructor runs; the bytes stay in their block until Clear.
    last->~DrawBase_t();
}

void DrawList::NewBlock(size_t atLeast) {
    // Growth example: a 200-byte primitive with 1024 next gets a 1024-byte block, and later blocks
    // double up to 64 KiB. A larger primitive gets a block of exactly its size. Whatever was left
    // in the previous block is not used again.
    const size_t bytes = std::max(atLeast, m_nextBlockBytes);
    // Room for the block's pointer first, so that a failed allocation leaves the list as it was.
    if (m_blocks.size() == m_blocks.capacity()) {
        m_blocks.reserve(std::max<size_t>(8, 2 * m_blocks.capacity()));
    }
    m_blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(bytes));
    m_cursor = m_blocks.back().get();
    m_left = bytes;
    m_nextBlockBytes = std::min(m_nextBlockBytes * 2, kLargestBlockBytes);
}

} // namespace orv
