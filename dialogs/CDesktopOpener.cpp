#include "dialogs/CDesktopOpener.h"

#include "platform/CLocale.h"
#include "platform/log/InformationLog.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <utility>

namespace orv {
namespace {

CDesktopOpener::Opener& Installed() {
    static CDesktopOpener::Opener opener;
    return opener;
}

} // namespace

bool CDesktopOpener::Open(const QString& path) {
    if (Installed()) {
        return Installed()(path);
    }
    int status = -1;
    const bool opened = RunOpener(QString::fromLatin1(kOpenerProgram), path, kOpenerBound, &status);
    if (!opened) {
        AddInformationMessage(1, FormatC("The desktop's opener (%s) did not open '%s': exit status %d.",
                                         kOpenerProgram, path.toStdString().c_str(), status));
    }
    return opened;
}

CDesktopOpener::Opener CDesktopOpener::Install(Opener opener) {
    return std::exchange(Installed(), std::move(opener));
}

bool CDesktopOpener::RunOpener(const QString& program, const QString& path, std::chrono::milliseconds bound,
                               int* exitStatus) {
    if (exitStatus != nullptr) {
        *exitStatus = -1;
    }
    // Owned by nobody once it outlives the wait: it deletes itself when the opener ends.
    auto* process = new QProcess();
    process->setProgram(program);
    process->setArguments({path});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    QEventLoop loop;
    bool ended = false;
    bool startFailed = false;
    QObject::connect(process, &QProcess::finished, &loop, [&] {
        ended = true;
        loop.quit();
    });
    QObject::connect(process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart) {
            startFailed = true;
            loop.quit();
        }
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    process->start();
    if (!startFailed && !ended) {
        limit.start(bound);
        loop.exec();
    }
    if (startFailed) {
        delete process;
        return false;
    }
    if (!ended) {
        // Still running: the application stays in the foreground of its opener.
        QObject::disconnect(process, nullptr, &loop, nullptr);
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        return true;
    }
    const bool normal = process->exitStatus() == QProcess::NormalExit;
    const int code = process->exitCode();
    process->deleteLater();
    if (!normal) {
        return false;
    }
    if (exitStatus != nullptr) {
        *exitStatus = code;
    }
    return code == 0;
}

} // namespace orv
