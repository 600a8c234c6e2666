#pragma once

#include "project/nodes/QNode.h"

namespace orv {

class QScanContainer;

// Holds a node's scan container from construction to destruction, so that every way out of the
// guarded code gives the node's lock back.
class QNodeLockGuard {
public:
    explicit QNodeLockGuard(QNode& node) : m_node(node), m_container(node.LockScanContainer()) {}
    ~QNodeLockGuard() { m_node.UnlockScanContainer(); }
    QNodeLockGuard(const QNodeLockGuard&) = delete;
    QNodeLockGuard& operator=(const QNodeLockGuard&) = delete;

    // The container as the node's lock handed it over; null when the node has none.
    QScanContainer* Get() const { return m_container; }

private:
    QNode& m_node;
    QScanContainer* m_container;
};

} // namespace orv
