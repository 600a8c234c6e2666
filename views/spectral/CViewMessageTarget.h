#pragma once

// The message target of a result view: what is posted or sent to the view runs the view's handler
// on the target's thread.

#include "platform/msg/MessageTarget.h"

#include <cstdint>
#include <functional>
#include <utility>

namespace orv {

class CViewMessageTarget final : public MessageTarget {
public:
    using Handler = std::function<int64_t(const Message& message)>;

    CViewMessageTarget(MessageThread& thread, Handler handler)
        : MessageTarget(thread), m_handler(std::move(handler)) {}

protected:
    int64_t HandleMessage(Message& message) override { return m_handler(message); }

private:
    Handler m_handler;
};

} // namespace orv
