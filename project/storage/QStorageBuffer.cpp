/*
 * Allocates the storage buffer's fixed byte block once, when the buffer is constructed.
 */
#include "project/storage/QStorageBuffer.h"

namespace orv {

// The bytes are default-initialised, so their contents start unspecified.
QStorageBuffer::QStorageBuffer(uint32_t capacity)
    : m_capacity(capacity), m_bytes(std::make_unique_for_overwrite<uint8_t[]>(capacity)) {}

QStorageBuffer::~QStorageBuffer() = default;

} // namespace orv
