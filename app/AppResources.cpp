#include "app/AppResources.h"

#include <QIconEngine>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <QString>
#include <QtGlobal>

// Outside the namespace: the registration function that rcc generates is global.
static void RegisterOrvilantResources() {
    Q_INIT_RESOURCE(orvilant);
}

namespace orv {

namespace {

// The icon as its pictures make it, built on the first request for a picture of it.
const QIcon& DecodedProgramIcon() {
    // Kept for the process: a pixmap is never freed after the application object that made it is gone.
    static const QIcon* const icon = [] {
        auto* const made = new QIcon;
        for (const QImage& picture : ProgramIconPictures()) {
            made->addPixmap(QPixmap::fromImage(picture));
        }
        return made;
    }();
    return *icon;
}

// Stands for the program's icon until a window shows it or a picture of it is asked for: setting the
// application's icon, which every window without one of its own shows, then costs nothing.
class ProgramIconEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        DecodedProgramIcon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    // In device pixels, as the icon asks its engine (at a ratio of 1 the picture engine is asked as is).
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return DecodedProgramIcon().pixmap(size, 1.0, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return DecodedProgramIcon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return DecodedProgramIcon().availableSizes(mode, state);
    }
    bool isNull() override { return false; }
    QString key() const override { return QStringLiteral("orvilant.program"); }
    QIconEngine* clone() const override { return new ProgramIconEngine; }
};

} // namespace

const std::vector<QImage>& ProgramIconPictures() {
    // Whichever thread asks first decodes them (the start-up thread beside the first window does);
    // one asking meanwhile waits for that reading and never does it twice.
    static const std::vector<QImage> pictures = [] {
        EnsureAppResources();
        std::vector<QImage> read;
        for (const int size : kProgramIconSizes) {
            // Read as the PNG it is, without asking the image plugins whether they know it better.
            QImageReader reader(QString::fromLatin1(kProgramIconPattern).arg(size), "png");
            reader.setAutoDetectImageFormat(false);
            read.push_back(reader.read());
        }
        return read;
    }();
    return pictures;
}

QIcon ProgramIcon() {
    // One icon for the application, the information window and every project window.
    static const QIcon* const icon = new QIcon(new ProgramIconEngine);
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
