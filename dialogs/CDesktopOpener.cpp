#include "dialogs/CDesktopOpener.h"

#include <QCoreApplication>
#include <QObject>
#include <QProcess>
#include <QTimer>

#include <memory>
#include <utility>

namespace orv {
namespace {

struct OpenerSettings {
    CDesktopOpener::Opener opener;
    QString program;
    std::chrono::milliseconds bound = CDesktopOpener::kOpenerBound;
};

OpenerSettings& Settings() {
    static OpenerSettings settings;
    return settings;
}

// One outcome per opener, to a receiver that still exists.
class OutcomeDelivery {
public:
    OutcomeDelivery(QObject* receiver, CDesktopOpener::Done done)
        : m_receiver(receiver), m_hasReceiver(receiver != nullptr), m_done(std::move(done)) {}

    void Deliver(CDesktopOpener::Outcome outcome, int exitStatus) {
        if (m_delivered) {
            return;
        }
        m_delivered = true;
        if (m_hasReceiver && m_receiver.isNull()) {
            return;
        }
        if (m_done) {
            // Moved out first: the receiver may start another opener, or go, inside it.
            CDesktopOpener::Done done = std::move(m_done);
            done(outcome, exitStatus);
        }
    }

private:
    QPointer<QObject> m_receiver;
    bool m_hasReceiver;
    CDesktopOpener::Done m_done;
    bool m_delivered = false;
};

} // namespace

void CDesktopOpener::Open(const QString& path, QObject* receiver, Done done) {
    const OpenerSettings& settings = Settings();
    if (settings.opener) {
        // Answered from the event loop as the desktop's opener is: the caller has returned first.
        const Outcome outcome = settings.opener(path);
        auto delivery = std::make_shared<OutcomeDelivery>(receiver, std::move(done));
        QTimer::singleShot(
            0, receiver != nullptr ? receiver : QCoreApplication::instance(),
            [delivery, outcome] { delivery->Deliver(outcome, outcome == Outcome::Shown ? 0 : -1); });
        return;
    }
    const QString program =
        settings.program.isEmpty() ? QString::fromLatin1(kOpenerProgram) : settings.program;
    RunOpener(program, path, settings.bound, receiver, std::move(done));
}

CDesktopOpener::Opener CDesktopOpener::Install(Opener opener) {
    return std::exchange(Settings().opener, std::move(opener));
}

QString CDesktopOpener::InstallProgram(const QString& program, std::chrono::milliseconds bound) {
    Settings().bound = program.isEmpty() ? kOpenerBound : bound;
    return std::exchange(Settings().program, program);
}

void CDesktopOpener::RunOpener(const QString& program, const QString& path, std::chrono::milliseconds bound,
                               QObject* receiver, Done done) {
    // Owned by nobody: it deletes itself when the opener ends, which may be long after the bound.
    auto* process = new QProcess();
    process->setProgram(program);
    process->setArguments({path});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    auto delivery = std::make_shared<OutcomeDelivery>(receiver, std::move(done));
    QObject::connect(process, &QProcess::finished, process,
                     [process, delivery](int exitCode, QProcess::ExitStatus status) {
                         process->deleteLater();
                         if (status != QProcess::NormalExit) {
                             delivery->Deliver(Outcome::Failed, -1);
                             return;
                         }
                         delivery->Deliver(exitCode == 0 ? Outcome::Shown : Outcome::Failed, exitCode);
                     });
    // Queued: an opener that cannot start says so inside start(), before the caller has returned.
    QObject::connect(
        process, &QProcess::errorOccurred, process,
        [process, delivery](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart) {
                process->deleteLater();
                delivery->Deliver(Outcome::Failed, -1);
            }
        },
        Qt::QueuedConnection);
    // The bound's timer belongs to the process: an opener that ended first takes it along.
    auto* limit = new QTimer(process);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, process,
                     [delivery] { delivery->Deliver(Outcome::HandedOver, -1); });
    limit->start(bound);
    process->start();
}

} // namespace orv
