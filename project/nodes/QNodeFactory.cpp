/*
 * Builds project nodes and their mediators from a kind number. CreateNodeWithMediator checks the
 * kind and makes a fundamental mediator through the supplied maker, wrapping it in a proxy for the
 * three reference kinds. It then makes the node through CreateNode, links node and mediator both
 * ways, attaches the parent and pulls the inherited options. CreateNode picks the concrete class,
 * optionally draws a fresh ID and stamps the context and type. IDs come from a per-thread
 * generator plus the steady-clock millisecond count and are redrawn until the optional in-use
 * predicate accepts them.
 */
#include "project/nodes/QNodeFactory.h"

#include "core/QException.h"
#include "core/TypeIds.h"
#include "project/nodes/QNodeKinds.h"
#include "project/nodes/QNodeMediator.h"
#include "project/nodes/QProxyNodeMediator.h"

#include <chrono>
#include <random>
#include <stdexcept>

namespace orv {

namespace {

// One generator per thread, seeded once from the steady clock.
std::mt19937& NodeIdGenerator() {
    // Because of thread_local, each thread gets its own engine and callers on different threads
    // share no generator state. Each engine is seeded once, on that thread's first call.
    thread_local std::mt19937 generator(
        static_cast<std::mt19937::result_type>(std::chrono::steady_clock::now().time_since_epoch().count()));
    return generator;
}

// Counts the steady clock's milliseconds since its epoch, cut to 32 bits, so the value wraps
// around instead of growing without bound.
uint32_t MillisecondsSinceStart() {
    const auto elapsed = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// Maps a kind number to its concrete class. Any number without a case throws QException with the
// factory's invalid-type text.
std::unique_ptr<QNode> MakeNodeOfKind(uint16_t type) {
    switch (type) {
    case kTypePreferencesNode:
        return std::make_unique<QPreferencesNode>();
    case kTypeModuleNode:
        return std::make_unique<QModuleNode>();
    case kTypeSpectralScanNode:
        return std::make_unique<QSpectralScanNode>();
    case kTypeSpatialScanNode:
        return std::make_unique<QSpatialScanNode>();
    case kTypeSpectralSpatialScanNode:
        return std::make_unique<QSpectralSpatialScanNode>();
    case kTypeNoteNode:
        return std::make_unique<QNoteNode>();
    case kTypeProjectNode:
        return std::make_unique<QProjectNode>();
    case kTypeSpectralScanReferenceNode:
        return std::make_unique<QSpectralScanReferenceNode>();
    case kTypeSpatialScanReferenceNode:
        return std::make_unique<QSpatialScanReferenceNode>();
    case kTypeSpectralComparisonNode:
        return std::make_unique<QSpectralComparisonNode>();
    case kTypeSpatialComparisonNode:
        return std::make_unique<QSpatialComparisonNode>();
    case kTypeSpectralOverlayNode:
        return std::make_unique<QSpectralOverlayNode>();
    case kTypeOverlayNode:
        return std::make_unique<QOverlayNode>();
    case kTypeSpectralSpatialScriptingModuleNode:
        return std::make_unique<QSpectralSpatialScriptingModuleNode>();
    case kTypeCurrentClampModuleNode:
        return std::make_unique<QCurrentClampModuleNode>();
    case kTypeCableScanNode:
        return std::make_unique<QCableScanNode>();
    case kTypeWordReportNode:
        return std::make_unique<QWordReportNode>();
    case kTypeAmbientScanNode:
        return std::make_unique<QAmbientScanNode>();
    case kTypeAmbientScanReferenceNode:
        return std::make_unique<QAmbientScanReferenceNode>();
    case kTypeAntennaPositionScanNode:
        return std::make_unique<QAntennaPositionScanNode>();
    case kTypeNearFieldAmbientScanNode:
        return std::make_unique<QNearFieldAmbientScanNode>();
    case kTypeFarFieldAmbientScanNode:
        return std::make_unique<QFarFieldAmbientScanNode>();
    case kTypeAntennaScanNode:
        return std::make_unique<QAntennaScanNode>();
    case kTypeAntennaScanModuleNode:
        return std::make_unique<QAntennaScanModuleNode>();
    case kTypeDifferentRangeScanModuleNode:
        return std::make_unique<QDifferentRangeScanModuleNode>();
    case kTypeHandHeldProbeScanNode:
        return std::make_unique<QHandHeldProbeScanNode>();
    case kTypeBlindSpotReductionNode:
        return std::make_unique<QBlindSpotReductionNode>();
    case kTypeSpectralSpatialUserCompositeNode:
        return std::make_unique<CSpectralSpatialUserCompositeNode>();
    default:
        throw QException(QNodeFactory::kInvalidNodeTypeText);
    }
}

} // namespace

QNodeFactory::~QNodeFactory() = default;

bool QNodeFactory::IsNodeKind(uint16_t type) {
    // Everything outside the span from the Preferences kind to the user-composite kind is refused
    // before the switch, so the switch only removes gaps inside that span.
    if (type < kTypePreferencesNode || type > kTypeSpectralSpatialUserCompositeNode) {
        return false;
    }
    // These six numbers lie inside the span but are refused, so CreateNodeWithMediator throws for
    // them.
    switch (type) {
    case 2002:
    case 2020:
    case 2021:
    case 2022:
    case 2031:
    case 2032:
        return false;
    default:
        return true;
    }
}

// Only these three kinds get a proxy mediator in CreateNodeWithMediator.
bool QNodeFactory::IsReferenceKind(uint16_t type) {
    return type == kTypeSpectralScanReferenceNode || type == kTypeSpatialScanReferenceNode ||
           type == kTypeAmbientScanReferenceNode;
}

uint32_t QNodeFactory::DrawNodeId() const {
    std::mt19937& generator = NodeIdGenerator();
    for (;;) {
        // Unsigned addition wraps modulo 2^32, so, for example, 4294967000 + 500 gives 204, and no
        // sum overflows into an error.
        const uint32_t id = MillisecondsSinceStart() + static_cast<uint32_t>(generator());
        // Draws again until the value differs from kNoNodeId and the in-use predicate, when one is
        // set, does not claim it. With no predicate, only kNoNodeId is refused.
        if (id != kNoNodeId && !(m_idInUse && m_idInUse(id))) {
            return id;
        }
    }
}

std::unique_ptr<QNode> QNodeFactory::CreateNode(uint16_t type, bool assignNewId) {
    std::unique_ptr<QNode> node = MakeNodeOfKind(type);
    // Without a new ID, the node keeps the 0 that its constructor gave it.
    if (assignNewId) {
        node->SetID(DrawNodeId());
    }
    // Type is stamped here rather than in the kind's constructor, so GetType answers -1 until the
    // factory has run.
    node->SetContext(m_pContext);
    node->SetType(type);
    return node;
}

std::unique_ptr<QNodeMediator> QNodeFactory::CreateNodeWithMediator(QNodeMediator* parent,
                                                                    QNodeContainer* context, uint16_t type,
                                                                    QProjectStorageManager* /*storage*/,
                                                                    bool assignNewId) {
    // The context is stored before the checks, so later CreateNode calls see it even when this
    // call throws.
    m_pContext = context;
    if (!IsNodeKind(type)) {
        throw QException(kInvalidNodeTypeText);
    }
    // A missing maker is reported as std::logic_error, unlike the QException used for an invalid
    // kind.
    if (!m_makeFundamental) {
        throw std::logic_error("QNodeFactory: no maker of fundamental mediators");
    }

    std::unique_ptr<QProxyNodeMediator> proxy;
    // fundamental stays a raw view of the mediator whether the proxy or ownedFundamental ends up
    // owning it.
    std::unique_ptr<QNodeMediator> ownedFundamental = m_makeFundamental();
    QNodeMediator* fundamental = ownedFundamental.get();
    if (IsReferenceKind(type)) {
        proxy = std::make_unique<QProxyNodeMediator>();
        proxy->SetOwnMediator(std::move(ownedFundamental));
    }

    std::unique_ptr<QNode> node = CreateNode(type, assignNewId);
    QNode* madeNode = node.get();
    // The mediator takes ownership of the node first, and madeNode keeps a raw view so the node
    // can still be given its mediator; SetMediator also passes that mediator to the scan
    // container.
    fundamental->SetNode(std::move(node));
    madeNode->SetMediator(fundamental);
    // The parent must be attached before SyncOptionsFromParent, which walks from this mediator up
    // to its ancestors.
    fundamental->SetParentMediator(parent);

    madeNode->SyncOptionsFromParent();

    // Reference kinds return the proxy, which owns the fundamental mediator; every other kind
    // returns the fundamental mediator itself.
    if (proxy != nullptr) {
        return proxy;
    }
    return ownedFundamental;
}

} // namespace orv
