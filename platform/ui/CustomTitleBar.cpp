/*
 * Lays out a back button and a title label in one row, the label taking the spare width. Clicks on
 * the button are passed on as the bar's own BackButtonClick signal.
 */
#include "platform/ui/CustomTitleBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace mq::platform {

CustomTitleBar::CustomTitleBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TitleBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 8, 2);
    row->setSpacing(8);

    BackButton = new QToolButton(this);
    BackButton->setObjectName(QStringLiteral("TitleBarBackButton"));
    BackButton->setAccessibleName(QStringLiteral("Back"));
    BackButton->setToolTip(QStringLiteral("Back"));
    BackButton->setText(QStringLiteral("\u2190"));
    BackButton->setAutoRaise(true);
    BackButton->setMinimumSize(40, 32);
    BackButton->setVisible(false);
    row->addWidget(BackButton);

    TitleTextBlock = new QLabel(this);
    TitleTextBlock->setObjectName(QStringLiteral("TitleTextBlock"));
    // A title containing markup is shown literally instead of being rendered as rich text.
    TitleTextBlock->setTextFormat(Qt::PlainText);
    row->addWidget(TitleTextBlock, 1);

    connect(BackButton, &QToolButton::clicked, this, &CustomTitleBar::BackButtonClick);
}

QString CustomTitleBar::Title() const {
    return TitleTextBlock->text();
}

void CustomTitleBar::SetTitle(const QString& title) {
    TitleTextBlock->setText(title);
}

void CustomTitleBar::SetIsBackButtonVisible(bool visible) {
    // Kept apart from the widget's state because isVisible() is also false while the bar or its
    // window is hidden; the getter reports what was asked for.
    _backButtonVisible = visible;
    BackButton->setVisible(visible);
}

} // namespace mq::platform
