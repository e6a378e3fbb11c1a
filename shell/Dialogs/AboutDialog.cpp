/*
 * Builds a small box with two version labels and a close button. The labels start empty and get
 * their text when the dialog raises Loading, while the close button and the Escape key both end in
 * Hide.
 */
#include "shell/Dialogs/AboutDialog.h"

#include "book/FileUtils.h"
#include "shell/MainPage.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace mq {

AboutDialog::AboutDialog(QWidget* parent) : platform::ContentDialog(parent) {
    SetTitle(MainPage::AppDisplayName);
    auto* layout = new QVBoxLayout(ContentArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    VersionTextBlock = new QLabel(ContentArea());
    // Plain text keeps the label from guessing a format, so markup characters in a version string
    // would show as typed.
    VersionTextBlock->setTextFormat(Qt::PlainText);
    layout->addWidget(VersionTextBlock);
    QtVersionTextBlock = new QLabel(ContentArea());
    QtVersionTextBlock->setObjectName(QStringLiteral("QtVersionTextBlock"));
    QtVersionTextBlock->setTextFormat(Qt::PlainText);
    layout->addWidget(QtVersionTextBlock);

    auto* buttons = new QHBoxLayout;
    // The stretch takes the spare width and pushes the button to the end of the row.
    buttons->addStretch(1);
    CloseButton = new QPushButton(QStringLiteral("Close"), ContentArea());
    CloseButton->setAutoDefault(false);
    buttons->addWidget(CloseButton);
    layout->addLayout(buttons);

    connect(this, &platform::ContentDialog::Loading, this, &AboutDialog::AboutDialog_Loading);
    connect(CloseButton, &QPushButton::clicked, this, &platform::ContentDialog::Hide);
}

void AboutDialog::AboutDialog_Loading() {
    VersionTextBlock->setText(QStringLiteral("Version ") + FileUtils::GetAppVersion());
    // The Qt the application runs on, which may be newer than the one it was built with.
    QtVersionTextBlock->setText(QStringLiteral("Qt ") + QString::fromLatin1(qVersion()));
}

// Sees only keys the focused child left unhandled, so Space on a focused close button still clicks
// it. The base handler is not called.
void AboutDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        Hide();
    // Every other key does nothing, and goes no further than the dialog.
    event->accept();
}

} // namespace mq
