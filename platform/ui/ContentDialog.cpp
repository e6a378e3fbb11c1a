/*
 * Shows a dialog card inside an existing window and hands its result to an awaiting coroutine.
 * ShowAsync makes a DialogCover as a child of the window, which takes the dialog as its own child,
 * sizes and centres it, and holds the promise being awaited. A button, Escape or Hide() leads to
 * Close, which has the cover return the dialog to its former parent, settle the promise and delete
 * itself later. Destroying the dialog or the window while open ends the same wait with None. The
 * dialog's `_cover` and the cover's `_dialog` point at each other while open, and `_finished` lets
 * only the first ending take effect.
 */
#include "platform/ui/ContentDialog.h"

#include "platform/input/PointerEvents.h"
#include "platform/ui/ApplicationResources.h"

#include <QApplication>
#include <QCoroFuture>
#include <QEvent>
#include <QFuture>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPromise>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace mq::platform {

namespace {

ContentDialog::Answerer& TestAnswerer() {
    static ContentDialog::Answerer answerer;
    return answerer;
}

// Room kept free around the card when the window is small.
constexpr int WindowMargin = 24;
constexpr int CardPadding = 24;
constexpr int CardRadius = 8;
constexpr int MinimumCardWidth = 320;

// The brush's opacity scales the colour's own alpha: alpha 0.5 with opacity 0.5 gives 0.25. The
// clamp keeps an opacity outside 0 to 1 from producing an invalid alpha.
QColor BrushColor(const SolidColorBrush& brush) {
    QColor color = brush.Color;
    color.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * brush.Opacity, 0.0, 1.0)));
    return color;
}

} // namespace

// Spans the window while a dialog is open: dims it, keeps the pointer from
// what lies beneath, holds the dialog centred and keeps Tab inside it.
class DialogCover : public QWidget {
public:
    DialogCover(QWidget* window, ContentDialog* dialog) : QWidget(window), _dialog(dialog) {
        setAttribute(Qt::WA_AcceptTouchEvents);
        setFocusPolicy(Qt::NoFocus);
        _dimming = BrushColor(ApplicationResources::Current().Brush(
            QString::fromLatin1(ApplicationResources::PageBackgroundMediumAltMediumBrush)));
        _promise->start();
        // Remembered before Open moves the focus into the dialog, and only when it lies in this
        // window, so closing does not pull the focus over from another one.
        if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == window)
            _focusBefore = focus;
        setGeometry(window->rect());
        window->installEventFilter(this);
        // Reparenting hides a widget, which is why Open shows the dialog explicitly.
        dialog->setParent(this);
        dialog->installEventFilter(this);
    }

    ~DialogCover() override {
        if (_finished)
            return;
        // The window is going with the dialog still open: the dialog goes
        // back to its owner instead of being destroyed with the window.
        _finished = true;
        QPointer<ContentDialog> dialog = _dialog;
        GiveBack();
        Settle(ContentDialogResult::None);
        if (dialog)
            emit dialog->Closed(ContentDialogResult::None);
    }

    QFuture<ContentDialogResult> Future() const { return _promise->future(); }
    ContentDialog* Dialog() const { return _dialog; }

    void Open() {
        Place();
        raise();
        show();
        _dialog->show();
        FocusFirst();
    }

    // The dialog closed with `result`.
    void Finish(ContentDialogResult result) {
        if (_finished)
            return;
        // Set before anything else runs, so a nested call returns early and the destructor that
        // follows deleteLater does not end the dialog a second time.
        _finished = true;
        GiveBack();
        Settle(result);
        // Deferred because this can run inside a click or key event of a control that was under
        // the cover, and because Close is still using the cover.
        deleteLater();
    }

    // The dialog is being destroyed while open.
    void Release() {
        if (_finished)
            return;
        _finished = true;
        _dialog->removeEventFilter(this);
        _dialog = nullptr;
        RestoreFocus();
        hide();
        Settle(ContentDialogResult::None);
        deleteLater();
    }

protected:
    bool event(QEvent* event) override {
        // Pointer input stops at the cover: an ignored event would go on to
        // the window beneath.
        if (IsPointerEvent(event->type())) {
            event->accept();
            return true;
        }
        return QWidget::event(event);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            // A LayoutRequest reaches the dialog when its contents change size, so the card is
            // measured and centred again while open.
            Place();
        } else if (watched == _dialog && event->type() == QEvent::LayoutRequest) {
            Place();
        }
        return QWidget::eventFilter(watched, event);
    }

    void paintEvent(QPaintEvent*) override {
        if (_dimming.alpha() == 0)
            return;
        QPainter painter(this);
        painter.fillRect(rect(), _dimming);
    }

    // Tab and Backtab go round the dialog's own controls only.
    bool focusNextPrevChild(bool next) override {
        const QList<QWidget*> chain = FocusChain();
        if (chain.isEmpty())
            return true;
        const qsizetype at = chain.indexOf(QApplication::focusWidget());
        qsizetype to = 0;
        if (at < 0)
            to = next ? 0 : chain.size() - 1;
        else
            to = (at + (next ? 1 : chain.size() - 1)) % chain.size();
        chain.at(to)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

private:
    void Place() {
        if (!_dialog)
            return;
        // The margin wins over the minimum card width: in a window 300 wide the room is 300 - 48 =
        // 252, so a card raised to 320 is cut to 252 and starts at x = 24. With no room left the
        // card is still 1 by 1.
        const QSize room(std::max(0, width() - 2 * WindowMargin), std::max(0, height() - 2 * WindowMargin));
        QSize size = _dialog->sizeHint().expandedTo(_dialog->minimumSizeHint());
        size.setWidth(std::max(size.width(), MinimumCardWidth));
        size = size.boundedTo(room).expandedTo(QSize(1, 1));
        _dialog->setGeometry(QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size));
    }

    // The dialog's controls that Tab reaches: the body's first, in the order
    // they read, then the buttons under it.
    QList<QWidget*> FocusChain() const {
        QList<QWidget*> body;
        QList<QWidget*> rest;
        if (!_dialog)
            return body;
        QWidget* widget = _dialog;
        // Qt's focus chain is a ring through the whole window, so the walk starts at the dialog,
        // skips widgets outside it and stops on coming back round. The dialog has StrongFocus and
        // so lands in `rest` itself.
        do {
            if ((widget == _dialog || _dialog->isAncestorOf(widget)) && widget->isVisible() && widget->isEnabled() &&
                (widget->focusPolicy() & Qt::TabFocus) && !body.contains(widget) && !rest.contains(widget))
                (_dialog->ContentArea()->isAncestorOf(widget) ? body : rest).append(widget);
            widget = widget->nextInFocusChain();
        } while (widget && widget != _dialog);
        return body + rest;
    }

    // The first of the dialog's controls that takes the focus, or the dialog itself.
    void FocusFirst() {
        const QList<QWidget*> chain = FocusChain();
        QWidget* first = _dialog;
        for (QWidget* widget : chain) {
            if (widget != _dialog) {
                first = widget;
                break;
            }
        }
        first->setFocus(Qt::ActiveWindowFocusReason);
    }

    void RestoreFocus() {
        if (_focusBefore)
            _focusBefore->setFocus(Qt::OtherFocusReason);
    }

    void GiveBack() {
        // A dialog that was given another parent while open stays where it is. Otherwise it
        // returns to `_ownerParent`, or to no parent if that one has been destroyed.
        if (_dialog && _dialog->parentWidget() == this) {
            _dialog->removeEventFilter(this);
            _dialog->hide();
            _dialog->setParent(_dialog->_ownerParent);
        }
        if (_dialog)
            _dialog->_cover = nullptr;
        RestoreFocus();
        hide();
    }

    void Settle(ContentDialogResult result) {
        if (_promise->future().isFinished())
            return;
        // The result must go in before finish(), as a finished promise takes no more results.
        _promise->addResult(result);
        _promise->finish();
    }

    QPointer<ContentDialog> _dialog;
    QPointer<QWidget> _focusBefore;
    QColor _dimming;
    std::shared_ptr<QPromise<ContentDialogResult>> _promise = std::make_shared<QPromise<ContentDialogResult>>();
    bool _finished = false;
};

ContentDialog::ContentDialog(QWidget* parent) : QWidget(parent) {
    // Lets the dialog hold the focus when it has no focusable control, so Escape still arrives in
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(CardPadding, CardPadding, CardPadding, CardPadding);
    layout->setSpacing(16);

    _titleLabel = new QLabel(this);
    _titleLabel->setTextFormat(Qt::PlainText);
    QFont titleFont = _titleLabel->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.4);
    titleFont.setBold(true);
    _titleLabel->setFont(titleFont);
    _titleLabel->hide();
    layout->addWidget(_titleLabel);

    _contentArea = new QWidget(this);
    layout->addWidget(_contentArea, 1);

    _buttonRow = new QWidget(this);
    auto* buttons = new QHBoxLayout(_buttonRow);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    _primaryButton = new QPushButton(_buttonRow);
    _secondaryButton = new QPushButton(_buttonRow);
    _closeButton = new QPushButton(_buttonRow);
    for (QPushButton* button : {_primaryButton, _secondaryButton, _closeButton}) {
        button->setAutoDefault(false);
        buttons->addWidget(button);
    }
    layout->addWidget(_buttonRow);

    connect(_primaryButton, &QPushButton::clicked, this, [this] {
        // A listener may delete the dialog, hence the guarded pointer. It may also call Hide():
        // the dialog then closes with None, and the Close below finds no cover and does nothing.
        QPointer<ContentDialog> self(this);
        emit PrimaryButtonClick();
        if (self)
            Close(ContentDialogResult::Primary);
    });
    connect(_secondaryButton, &QPushButton::clicked, this, [this] {
        QPointer<ContentDialog> self(this);
        emit SecondaryButtonClick();
        if (self)
            Close(ContentDialogResult::Secondary);
    });
    connect(_closeButton, &QPushButton::clicked, this, [this] {
        QPointer<ContentDialog> self(this);
        emit CloseButtonClick();
        if (self)
            Close(ContentDialogResult::None);
    });
    UpdateButtons();
    // Never a window of its own: it is shown only inside a cover.
    hide();
}

ContentDialog::~ContentDialog() {
    if (_cover) {
        DialogCover* cover = _cover;
        _cover = nullptr;
        cover->Release();
    }
}

void ContentDialog::SetTitle(const QString& title) {
    _title = title;
    _titleLabel->setText(title);
    _titleLabel->setVisible(!title.isEmpty());
}

void ContentDialog::SetPrimaryButtonText(const QString& text) {
    _primaryText = text;
    UpdateButtons();
}

void ContentDialog::SetSecondaryButtonText(const QString& text) {
    _secondaryText = text;
    UpdateButtons();
}

void ContentDialog::SetCloseButtonText(const QString& text) {
    _closeText = text;
    UpdateButtons();
}

// Doubling turns "Save & exit" into "Save && exit", which Qt draws with a single ampersand; the
// text fields keep the original. Visibility is worked out from the texts because isVisible() is
// false for every button while the dialog itself is hidden.
void ContentDialog::UpdateButtons() {
    // A label is shown as given, never taken as a shortcut mark.
    const auto label = [](QString text) { return text.replace(QLatin1Char('&'), QLatin1String("&&")); };
    _primaryButton->setText(label(_primaryText));
    _secondaryButton->setText(label(_secondaryText));
    _closeButton->setText(label(_closeText));
    _primaryButton->setVisible(!_primaryText.isEmpty());
    _secondaryButton->setVisible(!_secondaryText.isEmpty());
    _closeButton->setVisible(!_closeText.isEmpty());
    _buttonRow->setVisible(!_primaryText.isEmpty() || !_secondaryText.isEmpty() || !_closeText.isEmpty());
}

void ContentDialog::SetAnswererForTesting(Answerer answerer) {
    TestAnswerer() = std::move(answerer);
}

ContentDialog* ContentDialog::OpenDialogOver(const QWidget* window) {
    if (!window)
        return nullptr;
    const QObjectList& children = window->children();
    // Later children stand higher, so the search runs backwards. Comparing `_cover` skips a cover
    // that has finished but still awaits deletion.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (auto* cover = dynamic_cast<DialogCover*>(*it); cover && cover->Dialog() && cover->Dialog()->_cover == cover)
            return cover->Dialog();
    }
    return nullptr;
}

QCoro::Task<ContentDialogResult> ContentDialog::ShowAsync(QWidget* parent) {
    if (const Answerer& answerer = TestAnswerer()) {
        emit Loading();
        co_return answerer(*this);
    }
    QWidget* window = parent ? parent->window() : QApplication::activeWindow();
    // Opening over itself would make the dialog both parent and child of its cover.
    if (!window || _cover || window == this || isAncestorOf(window))
        co_return ContentDialogResult::None;

    emit Loading();
    // Read after Loading, so a parent set by a listener counts, and before the cover takes the
    // dialog over.
    _ownerParent = parentWidget();
    _cover = new DialogCover(window, this);
    // Taken before Open and Opened, since a listener may close the dialog there and clear
    // `_cover`; the wait then completes with the result already stored.
    QFuture<ContentDialogResult> closed = _cover->Future();
    _cover->Open();
    emit Opened();
    // This dialog may be gone once it has closed: nothing of it is read after the wait.
    const ContentDialogResult result = co_await closed;
    co_return result;
}

void ContentDialog::Hide() {
    Close(ContentDialogResult::None);
}

// Finish clears `_cover`, so a second call does nothing, and Closed listeners see a dialog that is
// no longer open and may be shown again.
void ContentDialog::Close(ContentDialogResult result) {
    if (!_cover)
        return;
    _cover->Finish(result);
    emit Closed(result);
}

void ContentDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        Hide();
    event->accept();
}

void ContentDialog::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset centres the one-pixel outline on whole pixels: a card 320 wide is
    // outlined from 0.5 to 319.5.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), CardRadius, CardRadius);
    painter.fillPath(card, palette().color(QPalette::Window));
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(card);
}

} // namespace mq::platform
