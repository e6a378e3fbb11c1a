#include "book/ColorUtils.h"
#include "platform/input/PointerEvents.h"
#include "platform/ui/ApplicationResources.h"
#include "platform/ui/ContentDialog.h"
#include "shell/MainPage.h"

#include <QPainter>
#include <QPointer>

namespace mq {

namespace {

// The page's own cover: it dims what lies under a dialog and takes every
// pointer and wheel event meant for it, so nothing under it is drawn on.
class DialogCover : public QWidget {
public:
    explicit DialogCover(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("DialogCoverGrid"));
        setAttribute(Qt::WA_NoMousePropagation);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(0, 0, 0, 0x66)); }
    bool event(QEvent* event) override {
        if (platform::IsPointerEvent(event->type())) {
            event->accept();
            return true;
        }
        return QWidget::event(event);
    }
};

} // namespace

void MainPage::ShowDialogCoverGrid() {
    platform::ApplicationResources& resources = platform::ApplicationResources::Current();
    const QString key = QString::fromLatin1(platform::ApplicationResources::PageBackgroundMediumAltMediumBrush);
    // A second show must not save the clear brush put in place by the first.
    if (!_coverShown) {
        _savedDialogBrush = resources.Value(key);
        resources.Insert(key, QVariant::fromValue(ColorUtils::GetClearBrush()));
        _coverShown = true;
    }
    if (!DialogCoverGrid)
        DialogCoverGrid = new DialogCover(this);
    DialogCoverGrid->setGeometry(rect());
    DialogCoverGrid->show();
    DialogCoverGrid->raise();
}

void MainPage::HideDialogCoverGrid() {
    if (_coverShown) {
        const QString key = QString::fromLatin1(platform::ApplicationResources::PageBackgroundMediumAltMediumBrush);
        platform::ApplicationResources::Current().Insert(key, _savedDialogBrush);
        _savedDialogBrush = QVariant();
        _coverShown = false;
    }
    if (DialogCoverGrid)
        DialogCoverGrid->hide();
}

QCoro::Task<void> MainPage::ShowContentDialog(platform::ContentDialog& dialog) {
    ShowDialogCoverGrid();
    const QPointer<MainPage> page(this);
    co_await dialog.ShowAsync(this);
    // The page may have gone while the dialog was open; it put the brush back then.
    if (page)
        HideDialogCoverGrid();
}

} // namespace mq
