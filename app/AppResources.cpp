#include "app/AppResources.h"

#include <QPixmap>
#include <QString>
#include <QtGlobal>

// Outside the namespace: the registration function that rcc generates is global.
static void RegisterOrvilantResources() {
    Q_INIT_RESOURCE(orvilant);
}

namespace orv {

QIcon ProgramIcon() {
    // Read once: the application, the information window and every project window show it, and each
    // reading decodes all its sizes. Made on first use, after the application object, and kept for
    // the process (a picture is never freed after the application object that made it is gone).
    static const QIcon* const icon = [] {
        EnsureAppResources();
        auto* const made = new QIcon;
        for (const int size : kProgramIconSizes) {
            // Read as the PNG it is. Naming the format does not spare the image plugins: Qt still loads
            // each to ask it about the format, as the MDI windows' own title-bar icons make it do in
            // any case.
            made->addPixmap(QPixmap(QString::fromLatin1(kProgramIconPattern).arg(size), "PNG"));
        }
        return made;
    }();
    return *icon;
}

void EnsureAppResources() {
    static const bool registered = [] {
        RegisterOrvilantResources();
        return true;
    }();
    (void)registered;
}

} // namespace orv
