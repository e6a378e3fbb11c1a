#include "platform/ink/InkClipboard.h"

#include "platform/core/Failure.h"
#include "platform/ink/InkFile.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMimeData>
#include <algorithm>
#include <memory>

namespace mq::platform::InkClipboard {

namespace {
Q_LOGGING_CATEGORY(lcInkClipboard, "mq.ink.clipboard")

// The same ceiling as a page's ink file: a copy is at most a page.
constexpr qsizetype MaxClipboardBytes = qsizetype(512) * 1024 * 1024;

QClipboard* SystemClipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}
} // namespace

QString MimeType() {
    return QStringLiteral("application/x-marqueboard-ink");
}

bool SetStrokes(const QList<InkStrokePtr>& strokes) {
    QClipboard* clipboard = SystemClipboard();
    if (!clipboard)
        return false;
    // Written before the clipboard is touched, so ink that cannot be written leaves it as it was.
    QByteArray bytes;
    int leftOut = 0;
    try {
        // Nobody shows the clipboard's ink as a picture: copying draws none.
        bytes = InkFile::Write(strokes, &leftOut, InkFile::Picture::None);
    } catch (const Failure& failure) {
        qCWarning(lcInkClipboard) << "ink not copied:" << failure.Message();
        return false;
    }
    if (leftOut > 0) {
        qCWarning(lcInkClipboard) << leftOut << "stroke(s) with values that cannot be saved left out of the copy";
        if (leftOut == std::count_if(strokes.begin(), strokes.end(), [](const auto& s) { return s != nullptr; }))
            return false;
    }
    auto data = std::make_unique<QMimeData>();
    data->setData(MimeType(), bytes);
    // The clipboard takes ownership.
    clipboard->setMimeData(data.release());
    return true;
}

QList<InkStrokePtr> GetStrokes() {
    QClipboard* clipboard = SystemClipboard();
    const QMimeData* data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data || !data->hasFormat(MimeType()))
        return {};
    const QByteArray bytes = data->data(MimeType());
    // Another application may have put anything under our type.
    if (bytes.size() > MaxClipboardBytes)
        return {};
    QList<InkStrokePtr> strokes;
    try {
        strokes = InkFile::Read(bytes);
    } catch (const Failure& failure) {
        qCDebug(lcInkClipboard) << "ignoring the ink on the clipboard:" << failure.Message();
        return {};
    }
    // A stroke without points shows nothing and has no place to be pasted at.
    strokes.removeIf([](const InkStrokePtr& stroke) { return stroke->GetInkPoints().empty(); });
    return strokes;
}

bool HasStrokes() {
    return !GetStrokes().isEmpty();
}

} // namespace mq::platform::InkClipboard
