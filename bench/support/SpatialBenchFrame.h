/*
 * Benchmarks open node views through SpatialBenchFactory::CreateFrame. It takes the node kind from
 * the request, gets a spatial view from `makeView` or makes a plain CSpatialView, and hands both
 * to a SpatialBenchFrame. The frame ties that view to itself and to the node, sizes it to
 * `client`, shows it and runs its initial update. The factory remembers the frame in `last`. Set
 * `makeView` and `client` before the request, because CreateFrame reads them when it builds the
 * frame. The frame's window calls and the factory's settings and report calls do nothing beyond
 * returning fixed answers.
 */
#pragma once

// The frame and view factory the heat-map benchmarks open their nodes' views through: a frame
// holding the spatial view of the client size the benchmark asks for and, for a Spectral/Spatial
// node, its spectral view; nothing else of a frame is there.

#include "core/TypeIds.h"
#include "platform/msg/MessageTarget.h"
#include "project/nodes/QNodeMediator.h"
#include "project/windowinterfaces/QProjectWindow.h"
#include "project/windowinterfaces/QViewFactory.h"
#include "views/spatial/CSpatialView.h"
#include "views/spectral/CSpectralView.h"

#include <QSize>

#include <functional>
#include <memory>
#include <string>

namespace orv::bench {

class SpatialBenchFrame : public QViewFrame {
public:
    SpatialBenchFrame(MessageThread& thread, QNodeMediator* mediator, uint16_t kind,
                      std::unique_ptr<CSpatialView> spatial, QSize client)
        : m_target(thread) {
        // Only this kind gets a spectral view; for every other kind `spectral` stays null, so
        // GetSpectralView answers null.
        if (kind == kTypeSpectralSpatialScanNode) {
            spectral = std::make_unique<CSpectralView>(thread);
            spectral->SetMediator(mediator);
            spectral->SetNodeKind(kind);
        }
        // The view is given its frame, kind and node before it is sized and shown, and
        // OnInitialUpdate runs last, once the view already has the client size.
        view = std::move(spatial);
        view->SetFrame(this);
        view->SetNodeKind(kind);
        view->AttachNode(mediator);
        view->resize(client);
        view->show();
        view->OnInitialUpdate();
    }
    // The frame reports a window that is always shown, visible and in the normal state, and it
    // ignores every request to change that.
    bool HasWindow() const override { return true; }
    bool IsVisible() const override { return true; }
    QShowState GetShowState() const override { return QShowState::Normal; }
    void SetShowState(QShowState /*state*/) override {}
    void BringToTop() override {}
    void Show() override {}
    void SetTitle(const std::string& /*title*/) override {}
    std::string GetTitle() const override { return {}; }
    void DestroyWindow() override {}
    MessageTarget& GetMessageTarget() override { return m_target; }
    QSpectralViewInterface* GetSpectralView() override { return spectral.get(); }
    QSpatialViewInterface* GetSpatialView() override { return view.get(); }
    // These are public, so a benchmark can reach the concrete views without going through the
    // interfaces.
    std::unique_ptr<CSpectralView> spectral;
    std::unique_ptr<CSpatialView> view;

private:
    // Answers every message with 0 and acts on none of them.
    class Target : public MessageTarget {
    public:
        using MessageTarget::MessageTarget;

    protected:
        int64_t HandleMessage(Message& /*message*/) override { return 0; }
    } m_target;
};

class SpatialBenchFactory : public QViewFactory {
public:
    using ViewMaker = std::function<std::unique_ptr<CSpatialView>(MessageThread&)>;

    explicit SpatialBenchFactory(MessageThread& thread) : m_thread(thread) {}
    std::unique_ptr<QViewFrame> CreateFrame(const QFrameRequest& request) override {
        // A non-zero spectralSpatialKind wins; otherwise the mediator's own kind is used, and then
        // `request.mediator` must not be null.
        const uint16_t kind =
            request.spectralSpatialKind != 0 ? request.spectralSpatialKind : request.mediator->GetKind();
        std::unique_ptr<CSpatialView> spatial =
            makeView ? makeView(m_thread) : std::make_unique<CSpatialView>(m_thread);
        auto frame =
            std::make_unique<SpatialBenchFrame>(m_thread, request.mediator, kind, std::move(spatial), client);
        // Not owning: it points at the frame the caller now owns and is valid only while that
        // frame lives. Each new frame replaces it.
        last = frame.get();
        return frame;
    }
    // No settings sheet or page is ever made, and opening a report answers Opened without opening
    // anything.
    std::unique_ptr<QSettingsSheet> CreateSettingsSheet(const std::string& /*caption*/,
                                                        QProjectWindow* /*parent*/,
                                                        int32_t /*firstPage*/) override {
        return nullptr;
    }
    std::unique_ptr<QSettingsPage> CreateSettingsPage(QSettingsPageKind /*kind*/, QNodeMediator& /*mediator*/,
                                                      uint16_t /*scanKind*/) override {
        return nullptr;
    }
    QReportOpenResult OpenReportFile(QNodeMediator& /*mediator*/) override {
        return QReportOpenResult::Opened;
    }

    // The spatial view of the frames made next (empty: a plain CSpatialView), and their client size.
    ViewMaker makeView;
    QSize client;
    SpatialBenchFrame* last = nullptr;

private:
    MessageThread& m_thread;
};

} // namespace orv::bench
