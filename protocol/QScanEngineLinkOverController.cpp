/*
 * Passes each engine-link call straight through, with no logic of its own: the two channel
 * connections go to the communication layer, and the driver connection, run, stop, command checks
 * and state go to the state controller.
 */
#include "protocol/QScanEngineLinkOverController.h"

#include "protocol/QCommLayer.h"
#include "protocol/QUIBBStateController.h"

namespace orv {

bool QScanEngineLinkOverController::ConnectCommandChannel(const std::string& host, uint16_t port) {
    m_layer.ConnectCommandChannel(host, port);
    return true;
}

bool QScanEngineLinkOverController::ConnectDataChannel(const std::string& host, uint16_t port) {
    m_layer.ConnectDataChannel(host, port);
    return true;
}

// Reconnects the channels and starts the engine-version and scan-head detections, whose replies
// bring the controller to Ready.
bool QScanEngineLinkOverController::CreateDriverConnection() {
    return m_controller.ConnectAndDetect();
}

void QScanEngineLinkOverController::DestroyDriverConnection() {
    m_controller.DestroyDriverConnection();
}

// The controller takes the continuous flag as a byte: true becomes 1 and false becomes 0.
bool QScanEngineLinkOverController::RunScan(QNodeMediator& mediator, bool continuous) {
    return m_controller.RunScan(mediator, continuous ? 1 : 0);
}

void QScanEngineLinkOverController::StopScan() {
    m_controller.StopScan();
}

bool QScanEngineLinkOverController::IsCommandAllowed(uint32_t command) {
    return m_controller.IsCommandAllowed(command);
}

// The raw workflow state, for example 12 while scanning.
int32_t QScanEngineLinkOverController::GetWorkflowState() {
    return m_controller.GetState();
}

} // namespace orv
