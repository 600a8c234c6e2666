/*
 * Maps clipboard format names to MIME types and checks whether clipboard or drag data offers a
 * format a helper knows. It also moves clipboard objects through drags and pastes. Objects are
 * serialised in two passes, counting bytes and then writing them into one MIME entry. Drags use an
 * installable runner, or a plain QDrag when none is installed, and the drop action becomes a
 * numeric effect for the caller.
 */
#include "app/controls/ClipboardFormats.h"

#include "app/controls/CClipboardObject.h"
#include "core/QDataReader.h"
#include "core/QDataWriter.h"
#include "project/export/CClipboardHelper.h"

#include <QAbstractScrollArea>
#include <QByteArray>
#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <memory>
#include <utility>

namespace orv {
namespace {

// An overlay ID, 32 bits.
constexpr qsizetype kDrawModelBytes = 4;

// A function-local static, so the runner exists on first use; it stays empty until
// InstallDragRunner sets one.
DragRunner& InstalledRunner() {
    static DragRunner runner;
    return runner;
}

Qt::DropAction RunQtDrag(QObject& source, QMimeData* data, Qt::DropActions allowed, const QPixmap* picture) {
    // Held by QPointer because the drag may be destroyed during exec; it is scheduled for deletion
    // only if it still exists.
    QPointer<QDrag> drag = new QDrag(&source);
    drag->setMimeData(data);
    if (picture != nullptr && !picture->isNull()) {
        drag->setPixmap(*picture);
        drag->setHotSpot(QPoint(0, 0));
    }
    const Qt::DropAction action = drag->exec(allowed, Qt::CopyAction);
    if (drag != nullptr) {
        drag->deleteLater();
    }
    return action;
}

int32_t DropEffectOf(Qt::DropAction action) {
    // Copy maps to 1, move and target move to 2, link to 4, and anything else, including an
    // ignored drop, to 0.
    switch (action) {
    case Qt::CopyAction:
        return 1;
    case Qt::MoveAction:
    case Qt::TargetMoveAction:
        return 2;
    case Qt::LinkAction:
        return 4;
    default:
        return 0;
    }
}

bool Offers(const QMimeData& data, const std::string& format) {
    return !format.empty() && data.hasFormat(ClipboardFormatMimeType(format));
}

} // namespace

CClipboardObject::~CClipboardObject() = default;

QString ClipboardFormatMimeType(const std::string& format) {
    if (format == "CF_TEXT") {
        return QStringLiteral("text/plain");
    }
    // Any name other than CF_TEXT gets the program's prefix and is lower-cased, so "Nodes" becomes
    // the prefix followed by "nodes".
    return QStringLiteral("application/x-orvilant-") + QString::fromLatin1(format.c_str()).toLower();
}

bool OffersClipboardFormat(const QMimeData& data, const CClipboardHelper& helper) {
    for (const CClipboardHelper::FormatPair& pair : helper.GetFormats()) {
        if (Offers(data, pair.first) || Offers(data, pair.second)) {
            return true;
        }
    }
    return false;
}

bool IsAnyFormatAvailable(CClipboardHelper& helper, const QMimeData* data) {
    const bool available = data != nullptr && OffersClipboardFormat(*data, helper);
    // The result is stored on the helper whether it is true or false.
    helper.SetAnyFormatAvailable(available);
    return available;
}

bool IsAnyFormatAvailable(std::span<CClipboardHelper> helpers, const QMimeData* data) {
    // Stops at the first helper that reports a format; helpers after it keep their previous flag.
    for (CClipboardHelper& helper : helpers) {
        if (IsAnyFormatAvailable(helper, data)) {
            return true;
        }
    }
    return false;
}

void RegisterDropTarget(QWidget& widget, bool accept) {
    widget.setAcceptDrops(accept);
    if (auto* area = qobject_cast<QAbstractScrollArea*>(&widget)) {
        // A scroll area's viewport gets the same setting, since its drop events arrive at the
        // viewport.
        area->viewport()->setAcceptDrops(accept);
    }
}

DragRunner InstallDragRunner(DragRunner runner) {
    // Returns the runner it replaces, so the caller can put it back.
    return std::exchange(InstalledRunner(), std::move(runner));
}

bool DragSerializedObject(QObject& source, const std::string& format, const CClipboardObject* object,
                          int32_t* dropEffect, const QPixmap* picture) {
    if (object == nullptr || dropEffect == nullptr) {
        return false;
    }
    QByteArray bytes;
    try {
        QCharCounterDataWriter counter;
        object->StoreClipboardData(counter);
        // The counting pass sizes the buffer so the writing pass fills it exactly. A throw from
        // either pass returns false before any drag starts.
        const uint32_t size = counter.m_count;
        bytes.resize(static_cast<qsizetype>(size));
        QCharArrayDataWriter writer(bytes.data(), size);
        object->StoreClipboardData(writer);
        writer.Close();
    } catch (const std::exception&) {
        return false;
    }
    auto data = std::make_unique<QMimeData>();
    data->setData(ClipboardFormatMimeType(format), bytes);
    const DragRunner& runner = InstalledRunner();
    const Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction;
    const Qt::DropAction action = runner ? runner(source, data.release(), allowed)
                                         : RunQtDrag(source, data.release(), allowed, picture);
    *dropEffect = DropEffectOf(action);
    return true;
}

bool PasteDrawModelObjects(CClipboardObject* target, const QMimeData* data) {
    if (data == nullptr) {
        // With no data given, the system clipboard is read.
        const QClipboard* clipboard = QGuiApplication::clipboard();
        data = clipboard != nullptr ? clipboard->mimeData() : nullptr;
        if (data == nullptr) {
            return false;
        }
    }
    const QString mime = ClipboardFormatMimeType(kDrawModelFormat);
    if (target == nullptr || !data->hasFormat(mime)) {
        return false;
    }
    const QByteArray bytes = data->data(mime);
    // Data shorter than one overlay ID is refused before reading.
    if (bytes.size() < kDrawModelBytes) {
        return false;
    }
    try {
        QCharArrayDataReader reader(bytes.constData(), static_cast<uint32_t>(bytes.size()));
        target->LoadClipboardData(reader);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

} // namespace orv
