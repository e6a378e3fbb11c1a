#include "shell/Pages/AboutPage.h"

#include "book/FileUtils.h"
#include "platform/ui/CustomTitleBar.h"
#include "platform/ui/Frame.h"
#include "shell/MainPage.h"

#include <QLabel>
#include <QVBoxLayout>

namespace mq {

AboutPage::AboutPage(platform::Frame* frame) : QWidget(frame), _frame(frame) {
    setObjectName(QStringLiteral("AboutPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    TitleBar = new platform::CustomTitleBar(this);
    TitleBar->SetTitle(QStringLiteral("About"));
    TitleBar->SetIsBackButtonVisible(true);
    column->addWidget(TitleBar);

    AppFontIcon = new QLabel(QStringLiteral("\u24D8"), this);
    AppFontIcon->setObjectName(QStringLiteral("AppFontIcon"));
    AppFontIcon->setAlignment(Qt::AlignCenter);
    QFont iconFont = AppFontIcon->font();
    iconFont.setPixelSize(64);
    AppFontIcon->setFont(iconFont);
    column->addStretch(1);
    column->addWidget(AppFontIcon);

    AppNameTextBlock = new QLabel(MainPage::AppDisplayName, this);
    AppNameTextBlock->setAlignment(Qt::AlignCenter);
    AppNameTextBlock->setTextFormat(Qt::PlainText);
    column->addWidget(AppNameTextBlock);
    VersionTextBlock = new QLabel(QStringLiteral("Version ") + FileUtils::GetAppVersion(), this);
    VersionTextBlock->setAlignment(Qt::AlignCenter);
    VersionTextBlock->setTextFormat(Qt::PlainText);
    column->addWidget(VersionTextBlock);
    column->addStretch(2);

    connect(TitleBar, &platform::CustomTitleBar::BackButtonClick, this, &AboutPage::TitleBar_BackButtonClick);
    if (_frame)
        connect(_frame, &platform::Frame::BackRequested, this, &AboutPage::AboutPage_BackRequested);
}

void AboutPage::AboutPage_BackRequested(platform::BackRequestedEventArgs& e) {
    if (!_frame || !_frame->CanGoBack() || e.Handled)
        return;
    e.Handled = true;
    _frame->GoBack();
}

void AboutPage::TitleBar_BackButtonClick() {
    if (_frame)
        _frame->GoBack();
}

} // namespace mq
