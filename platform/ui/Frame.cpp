/*
 * Keeps pages in a list parallel to a stacked layout, the last live entry being the one shown.
 * Navigate appends and GoBack takes from the end, each announcing the result through Navigated.
 * Keys and mouse end in RequestBack, which reports what the subscribers left in Handled.
 */
#include "platform/ui/Frame.h"

#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcut>
#include <QStackedLayout>
#include <algorithm>

namespace mq::platform {

Frame::Frame(QWidget* parent) : QWidget(parent), _layout(new QStackedLayout(this)) {
    _layout->setContentsMargins(0, 0, 0, 0);
    for (const QKeySequence& keys : {QKeySequence(Qt::ALT | Qt::Key_Left), QKeySequence(Qt::Key_Back)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { RequestBack(); });
    }
}

Frame::~Frame() = default;

QWidget* Frame::Navigate(const PageFactory& factory) {
    QWidget* page = factory ? factory(this) : nullptr;
    if (!page)
        return nullptr;
    // The entries are guarded pointers, so a page deleted elsewhere leaves a null that must not
    // count as a page.
    _pages.removeAll(nullptr);
    _pages.append(page);
    _layout->addWidget(page);
    _layout->setCurrentWidget(page);
    emit Navigated(page, NavigationMode::New);
    return page;
}

QWidget* Frame::Content() const {
    for (auto it = _pages.crbegin(); it != _pages.crend(); ++it)
        if (*it)
            return *it;
    return nullptr;
}

int Frame::BackStackDepth() const {
    const auto held =
        std::count_if(_pages.cbegin(), _pages.cend(), [](const QPointer<QWidget>& p) { return !p.isNull(); });
    return std::max(0, static_cast<int>(held) - 1);
}

bool Frame::GoBack() {
    _pages.removeAll(nullptr);
    if (_pages.size() < 2)
        return false;
    QWidget* left = _pages.takeLast();
    QWidget* shown = _pages.last();
    _layout->setCurrentWidget(shown);
    // The earlier page is already current here, so the layout need not choose a replacement.
    // Removal leaves the widget a child of the frame, still needing to be hidden and deleted.
    _layout->removeWidget(left);
    left->hide();
    left->deleteLater();
    emit Navigated(shown, NavigationMode::Back);
    return true;
}

bool Frame::RequestBack() {
    BackRequestedEventArgs e;
    emit BackRequested(e);
    return e.Handled;
}

void Frame::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::BackButton) {
        event->accept();
        RequestBack();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace mq::platform
