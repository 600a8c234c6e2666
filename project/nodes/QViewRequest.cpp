/*
 * Defines the request base's destructor and the note and overlay request factories. Each factory
 * allocates with nothrow, so a failed allocation yields null rather than an exception.
 */
#include "project/nodes/QViewRequest.h"

#include <new>

namespace orv {

QViewRequest::~QViewRequest() = default;

QNoteViewRequest::QNoteViewRequest(uint32_t /*unused*/, QNodeMediator* mediator) : m_pMediator(mediator) {}

std::unique_ptr<QViewRequest> QNoteViewRequest::Create(QNodeMediator* mediator) {
    return std::unique_ptr<QViewRequest>(new (std::nothrow) QNoteViewRequest(0, mediator));
}

// The mediator is not kept: the overlay request carries no data.
QOverlayViewRequest::QOverlayViewRequest(uint32_t /*unused*/, QNodeMediator* /*mediator*/) {}

std::unique_ptr<QViewRequest> QOverlayViewRequest::Create(QNodeMediator* mediator) {
    return std::unique_ptr<QViewRequest>(new (std::nothrow) QOverlayViewRequest(0, mediator));
}

} // namespace orv
