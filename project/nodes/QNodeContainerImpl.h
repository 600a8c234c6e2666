/*
 * Adapts a host object to the abstract node container by forwarding each virtual call, with its
 * arguments unchanged, to the host method of the same name. The adapter holds the host by
 * reference and does not own it.
 */
#pragma once

#include "project/nodes/QNodeContainer.h"

namespace orv {

// The node container that a project window's container or project view embeds: it hands every
// operation to its host, which answers for the nodes it holds.
template <class Host> class QNodeContainerImpl : public QNodeContainer {
public:
    // The host must outlive the adapter, because only a reference is kept. Host must offer every
    // forwarded method with a compatible signature, and the compiler checks this when
    // QNodeContainerImpl<Host> is instantiated.
    explicit QNodeContainerImpl(Host& host) : m_host(host) {}

    // The method is const yet hands back a non-const host, because the const applies to the
    // reference member and not to the host it names.
    Host& GetHost() const { return m_host; }

    QNodeMediator* GetParentMediator(QNodeMediator& mediator) override {
        return m_host.GetParentMediator(mediator);
    }
    std::vector<QNodeMediator*> GetChildMediators(QNodeMediator& parent) override {
        return m_host.GetChildMediators(parent);
    }
    QProjectStorageManager* GetStorageManager() override { return m_host.GetStorageManager(); }
    void UpdateNodeItem(QNodeMediator& mediator, int32_t code) override {
        m_host.UpdateNodeItem(mediator, code);
    }
    void MarkModified() override { m_host.MarkModified(); }
    void RefreshAllNodeViews() override { m_host.RefreshAllNodeViews(); }
    void RebuildAllNodeViews(bool rebuild) override { m_host.RebuildAllNodeViews(rebuild); }
    QNodeMediator* GetPreferencesMediator() override { return m_host.GetPreferencesMediator(); }
    QNodeMediator* AddChildNode(QNodeMediator& parent, uint16_t kind) override {
        return m_host.AddChildNode(parent, kind);
    }
    // The host's answer comes back unchanged, so a refusal is seen here as false and nothing is
    // deleted.
    bool DeleteChildNode(QNodeMediator& child) override { return m_host.DeleteChildNode(child); }
    void AddSpectralScanDataToList(CSpectralScanData& scan, bool live, bool newEntry,
                                   QNodeMediator& mediator) override {
        m_host.AddSpectralScanDataToList(scan, live, newEntry, mediator);
    }
    void AddSpatialScanDataToList(CSpatialScanData& scan, bool live, bool newEntry,
                                  QNodeMediator& mediator) override {
        m_host.AddSpatialScanDataToList(scan, live, newEntry, mediator);
    }
    // The spectral-spatial and hand-held list methods take no newEntry flag, so only the first two
    // list forwarders pass one on.
    void AddSpectralSpatialScanDataToList(CSpectralSpatialScanData& scan, bool live,
                                          QNodeMediator& mediator) override {
        m_host.AddSpectralSpatialScanDataToList(scan, live, mediator);
    }
    void AddHandHeldProbeScanDataToList(CHandHeldProbeScanData& scan, bool live,
                                        QNodeMediator& mediator) override {
        m_host.AddHandHeldProbeScanDataToList(scan, live, mediator);
    }

private:
    // This is a reference, so the adapter can never be pointed at another host, and the base
    // already forbids copying.
    Host& m_host;
};

} // namespace orv
