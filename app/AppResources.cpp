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
    EnsureAppResources();
    QIcon icon;
    for (const int size : kProgramIconSizes) {
        // Read as the PNG it is. Naming the format does not spare the image plugins: Qt still loads each
        // to ask it about the format, as the MDI windows' own title-bar icons make it do in any case.
        icon.addPixmap(QPixmap(QString::fromLatin1(kProgramIconPattern).arg(size), "PNG"));
    }
    return icon;
}

void EnsureAppResources() {
    static const bool registered = [] {
        RegisterOrvilantResources();
        return true;
    }();
    (void)registered;
}

} // namespace orv
