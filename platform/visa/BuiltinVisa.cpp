/*
 * Implements the VISA entry points in-process for raw socket resources. Every handle it hands out
 * (resource manager, find list or socket session) is a number in one locked SessionTable, and each
 * entry function looks its object up there. Socket operations run on a shared_ptr copy outside the
 * table lock, so a concurrent close can abort them without freeing the session underneath.
 * BuiltinVisaEntryPoints packages these functions as the same VisaEntryPoints table that a loaded
 * library would fill.
 */
#include "platform/visa/BuiltinVisa.h"

#include "platform/log/InformationLog.h"
#include "platform/visa/VisaConfiguration.h"
#include "platform/visa/VisaResourceName.h"
#include "platform/visa/VisaSocketSession.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace orv::visa {

namespace {

// The placeholder session of a system without an analyser, as a session number.
constexpr Session kPlaceholderSession = static_cast<Session>(-900);

enum class ObjectKind { ResourceManager, FindList, Socket };

// One handle's state. Which fields matter depends on kind: socket for sessions, found and
// nextFound for find lists, vendorOption for resource managers.
struct VisaObject {
    ObjectKind kind = ObjectKind::ResourceManager;
    Session owner = kNoSession; // the resource manager it was opened through
    std::shared_ptr<VisaSocketSession> socket;
    std::vector<std::string> found; // a find list's names after the first
    size_t nextFound = 0;
    uint16_t vendorOption = 0; // kept for a resource manager
};

// Maps session numbers to objects, taking m_lock on every access. Socket hands out shared
// ownership so that the lock is not held during socket I/O.
class SessionTable {
public:
    static SessionTable& Instance() {
        // Never destroyed: drivers may still close sessions while the process ends.
        static SessionTable* table = new SessionTable;
        return *table;
    }

    Session Add(VisaObject object) {
        std::lock_guard<std::mutex> guard(m_lock);
        Session session = kNoSession;
        // Takes the counter and advances it, skipping kNoSession, the placeholder session and any
        // number still in the table, so a live handle is not handed out twice.
        do {
            session = m_next++;
        } while (session == kNoSession || session == kPlaceholderSession || m_objects.count(session) != 0);
        m_objects.emplace(session, std::move(object));
        return session;
    }

    // Returns false for an unknown number as well as for an object of another kind.
    bool IsKind(Session session, ObjectKind kind) {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_objects.find(session);
        return found != m_objects.end() && found->second.kind == kind;
    }

    std::shared_ptr<VisaSocketSession> Socket(Session session) {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_objects.find(session);
        if (found == m_objects.end() || found->second.kind != ObjectKind::Socket) {
            return nullptr;
        }
        return found->second.socket;
    }

    // Runs `use` on the object under the table's lock; kErrorInvalidObject when there is none.
    template <class Use> Status WithObject(Session session, Use use) {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_objects.find(session);
        if (found == m_objects.end()) {
            return kErrorInvalidObject;
        }
        // `use` runs with the non-recursive lock held, so it must not call back into the table.
        return use(found->second);
    }

    // Closing a resource manager also removes every object opened through it. Their sockets are
    // moved out and aborted only after the lock is released.
    Status Close(Session session) {
        std::vector<std::shared_ptr<VisaSocketSession>> closing;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            const auto found = m_objects.find(session);
            if (found == m_objects.end()) {
                return kErrorInvalidObject;
            }
            if (found->second.kind == ObjectKind::ResourceManager) {
                // erase returns the following element, so the loop advances without touching the
                // erased iterator.
                for (auto it = m_objects.begin(); it != m_objects.end();) {
                    if (it->second.owner == session) {
                        if (it->second.socket) {
                            closing.push_back(std::move(it->second.socket));
                        }
                        it = m_objects.erase(it);
                    } else {
                        ++it;
                    }
                }
            }
            // The session is looked up again after the erasures. It is still present: a resource
            // manager's own owner is kNoSession, which Add never hands out.
            auto again = m_objects.find(session);
            if (again->second.socket) {
                closing.push_back(std::move(again->second.socket));
            }
            m_objects.erase(again);
        }
        // An operation still running on another thread holds its own reference; it wakes and ends.
        for (const std::shared_ptr<VisaSocketSession>& socket : closing) {
            socket->Abort();
        }
        return kSuccess;
    }

private:
    std::mutex m_lock;
    std::unordered_map<Session, VisaObject> m_objects;
    Session m_next = 1;
};

// A configured name the built-in layer cannot open is told once per run, with its reason: otherwise the
// search only reports that it found nothing.
void ReportUnservedNameOnce(const std::string& name) {
    // These are function-local statics. insert returns false for a name already reported, and the
    // log call runs after the lock is released.
    static std::mutex lock;
    static std::unordered_set<std::string> reported;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!reported.insert(name).second) {
            return;
        }
    }
    AddInformationMessage(1, "VISA resource '" + name + "' is left out without a VISA library: it is " +
                                 BuiltinRefusalReason(name) + ".");
}

void CopyName(const std::string& name, char* description) {
    // Copies the terminating null too, so `description` must hold name.size() + 1 bytes.
    std::memcpy(description, name.c_str(), name.size() + 1);
}

extern "C" {

// Each call creates a new resource manager; no default is shared between callers.
Status BuiltinViOpenDefaultRM(Session* resourceManager) {
    if (resourceManager == nullptr) {
        return kErrorUserBuffer;
    }
    *resourceManager = SessionTable::Instance().Add(VisaObject{});
    return kSuccess;
}

Status BuiltinViOpen(Session resourceManager, const char* resource, AccessMode mode, uint32_t /*timeoutMs*/,
                     Session* session) {
    if (session == nullptr) {
        return kErrorUserBuffer;
    }
    *session = kNoSession;
    // `session` is cleared before any other check, so every failure leaves it as kNoSession.
    SessionTable& table = SessionTable::Instance();
    if (!table.IsKind(resourceManager, ObjectKind::ResourceManager)) {
        return kErrorInvalidObject;
    }
    if (resource == nullptr) {
        return kErrorInvalidResourceName;
    }
    // Locks and configured attributes have no meaning here; other bits are not access modes.
    if ((mode & ~AccessMode{7}) != 0) {
        return kErrorInvalidAccessMode;
    }
    const ResourceNameReading reading = ReadResourceName(resource);
    // A name the built-in layer cannot serve carries, in refusal, the status to return.
    if (!reading.socket) {
        return reading.refusal;
    }
    std::unique_ptr<VisaSocketSession> socket;
    // Only a negative status fails; a positive warning from the open still registers the session.
    if (const Status status = VisaSocketSession::Open(*reading.socket, socket); status < 0) {
        return status;
    }
    VisaObject object;
    object.kind = ObjectKind::Socket;
    object.owner = resourceManager;
    object.socket = std::move(socket);
    *session = table.Add(std::move(object));
    return kSuccess;
}

Status BuiltinViClose(Session object) {
    // Closing kNoSession is answered with a warning rather than an error.
    if (object == kNoSession) {
        return kWarnNullObject;
    }
    return SessionTable::Instance().Close(object);
}

Status BuiltinViFindRsrc(Session resourceManager, const char* expression, Session* findList, uint32_t* count,
                         char* description) {
    // Outputs are reset first, so on any error the caller sees no list and a count of 0.
    if (findList != nullptr) {
        *findList = kNoSession;
    }
    if (count != nullptr) {
        *count = 0;
    }
    SessionTable& table = SessionTable::Instance();
    if (!table.IsKind(resourceManager, ObjectKind::ResourceManager)) {
        return kErrorInvalidObject;
    }
    if (expression == nullptr) {
        return kErrorInvalidExpression;
    }
    const std::optional<VisaResourceExpression> compiled = VisaResourceExpression::Compile(expression);
    if (!compiled) {
        return kErrorInvalidExpression;
    }
    std::vector<std::string> found;
    // Only configured socket names are searched. A matching name the layer cannot open is reported
    // once and skipped, not counted.
    for (const std::string& name : GetConfiguredSocketResources()) {
        if (!compiled->Matches(name)) {
            continue;
        }
        if (ReadResourceName(name).socket) {
            found.push_back(name);
        } else {
            ReportUnservedNameOnce(name);
        }
    }
    if (found.empty()) {
        return kErrorResourceNotFound;
    }
    if (count != nullptr) {
        *count = static_cast<uint32_t>(found.size());
    }
    if (description != nullptr) {
        CopyName(found.front(), description);
    }
    VisaObject list;
    list.kind = ObjectKind::FindList;
    list.owner = resourceManager;
    list.found = std::move(found);
    // For example, with matches A, B and C the call reports count 3 and name A. viFindNext then
    // yields B, then C, then kErrorResourceNotFound, because nextFound starts at 1.
    list.nextFound = 1;
    const Session session = table.Add(std::move(list));
    if (findList != nullptr) {
        *findList = session;
    } else {
        // A caller that passes no list pointer still gets the count and the first name, and the
        // list is released at once.
        table.Close(session);
    }
    return kSuccess;
}

Status BuiltinViFindNext(Session findList, char* description) {
    // Runs under the table lock, so advancing nextFound cannot interleave with another viFindNext
    // on the same list.
    return SessionTable::Instance().WithObject(findList, [description](VisaObject& object) -> Status {
        if (object.kind != ObjectKind::FindList) {
            return kErrorInvalidObject;
        }
        if (object.nextFound >= object.found.size()) {
            return kErrorResourceNotFound;
        }
        if (description != nullptr) {
            CopyName(object.found[object.nextFound], description);
        }
        ++object.nextFound;
        return kSuccess;
    });
}

Status BuiltinViSetAttribute(Session object, Attribute attribute, AttrState value) {
    // Socket sessions handle every attribute themselves. The only other attribute accepted is a
    // resource manager's vendor manager option, of which the low 16 bits are kept.
    if (const std::shared_ptr<VisaSocketSession> socket = SessionTable::Instance().Socket(object)) {
        return socket->SetAttribute(attribute, value);
    }
    return SessionTable::Instance().WithObject(object, [attribute, value](VisaObject& o) -> Status {
        if (o.kind == ObjectKind::ResourceManager && attribute == kAttrVendorManagerOption) {
            o.vendorOption = static_cast<uint16_t>(value);
            return kSuccess;
        }
        return kErrorUnsupportedAttribute;
    });
}

Status BuiltinViGetAttribute(Session object, Attribute attribute, void* value) {
    if (const std::shared_ptr<VisaSocketSession> socket = SessionTable::Instance().Socket(object)) {
        return socket->GetAttribute(attribute, value);
    }
    return SessionTable::Instance().WithObject(object, [attribute, value](VisaObject& o) -> Status {
        if (o.kind == ObjectKind::ResourceManager && attribute == kAttrVendorManagerOption) {
            if (value == nullptr) {
                return kErrorUserBuffer;
            }
            // Writes exactly two bytes, so `value` must point at a 16-bit field.
            std::memcpy(value, &o.vendorOption, sizeof o.vendorOption);
            return kSuccess;
        }
        return kErrorUnsupportedAttribute;
    });
}

Status BuiltinViRead(Session session, unsigned char* buffer, uint32_t count, uint32_t* returned) {
    if (const std::shared_ptr<VisaSocketSession> socket = SessionTable::Instance().Socket(session)) {
        return socket->Read(buffer, count, returned);
    }
    // On an unknown session the count is still set to 0 before the error is returned.
    if (returned != nullptr) {
        *returned = 0;
    }
    return kErrorInvalidObject;
}

Status BuiltinViScanf(Session session, const char* format, ...) {
    const std::shared_ptr<VisaSocketSession> socket = SessionTable::Instance().Socket(session);
    if (!socket) {
        return kErrorInvalidObject;
    }
    // The arguments are forwarded as a va_list, so the session parses the format itself.
    va_list args;
    va_start(args, format);
    const Status status = socket->Scanf(format, args);
    va_end(args);
    return status;
}

Status BuiltinViPrintf(Session session, const char* format, ...) {
    const std::shared_ptr<VisaSocketSession> socket = SessionTable::Instance().Socket(session);
    if (!socket) {
        return kErrorInvalidObject;
    }
    va_list args;
    va_start(args, format);
    const Status status = socket->Printf(format, args);
    va_end(args);
    return status;
}

Status BuiltinViFlush(Session session, uint16_t mask) {
    if (const std::shared_ptr<VisaSocketSession> socket = SessionTable::Instance().Socket(session)) {
        return socket->Flush(mask);
    }
    return kErrorInvalidObject;
}

// A raw SCPI socket carries the data stream only: it has no message beside it that reaches the
// instrument's interface (VXI-11 has its device_clear call on the core channel, HiSLIP its device clear
// on the asynchronous channel; those resources need a vendor library, whose viClear sends them). A
// "*CLS" or anything else written into the stream would wait behind the sweep it was meant to end. So
// there is no device clear here, and nothing is touched: the caller knows the instrument was not
// cleared.
Status BuiltinViClear(Session session) {
    // A socket session always answers unsupported; any other number is answered as an invalid
    // object.
    if (SessionTable::Instance().Socket(session)) {
        return kErrorUnsupportedOperation;
    }
    return kErrorInvalidObject;
}

} // extern "C"

} // namespace

const VisaEntryPoints& BuiltinVisaEntryPoints() {
    // Positions follow the field order of VisaEntryPoints. viClear is filled here too, so this
    // table is complete and also offers the device clear, which answers unsupported for sockets.
    static const VisaEntryPoints entryPoints{BuiltinViOpenDefaultRM, BuiltinViOpen,     BuiltinViClose,
                                             BuiltinViFindRsrc,      BuiltinViFindNext, BuiltinViSetAttribute,
                                             BuiltinViGetAttribute,  BuiltinViRead,     BuiltinViScanf,
                                             BuiltinViPrintf,        BuiltinViFlush,    BuiltinViClear};
    return entryPoints;
}

} // namespace orv::visa
