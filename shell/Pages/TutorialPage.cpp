/*
 * Lays out a title bar, a stack that takes the spare height and a right-aligned return button in
 * one column, and leads both back controls to the same method, which sends the frame back.
 */
#include "shell/Pages/TutorialPage.h"

#include "platform/ui/CustomTitleBar.h"
#include "platform/ui/Frame.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace mq {

TutorialPage::TutorialPage(platform::Frame* frame) : QWidget(frame), _frame(frame) {
    setObjectName(QStringLiteral("TutorialPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);

    TitleBar = new platform::CustomTitleBar(this);
    TitleBar->SetTitle(QStringLiteral("Tutorial"));
    TitleBar->SetIsBackButtonVisible(true);
    column->addWidget(TitleBar);

    // The stack gets no widget here, so it shows an empty area.
    TutorialFlipView = new QStackedWidget(this);
    TutorialFlipView->setObjectName(QStringLiteral("TutorialFlipView"));
    column->addWidget(TutorialFlipView, 1);

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(12, 12, 12, 12);
    buttons->addStretch(1);
    ReturnButton = new QPushButton(QStringLiteral("Return"), this);
    ReturnButton->setObjectName(QStringLiteral("ReturnButton"));
    buttons->addWidget(ReturnButton);
    column->addLayout(buttons);

    connect(ReturnButton, &QPushButton::clicked, this, &TutorialPage::GoBack);
    connect(TitleBar, &platform::CustomTitleBar::BackButtonClick, this, &TutorialPage::GoBack);
}

void TutorialPage::GoBack() {
    // The frame is held by a QPointer, which turns null when the frame is destroyed; a click after
    // that does nothing.
    if (_frame)
        _frame->GoBack();
}

} // namespace mq
