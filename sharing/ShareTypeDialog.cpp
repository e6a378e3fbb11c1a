#include "sharing/ShareTypeDialog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace mq {

ShareTypeDialog::ShareTypeDialog(QWidget* parent) : platform::ContentDialog(parent) {
    setObjectName(QStringLiteral("ShareTypeDialog"));
    SetTitle(QStringLiteral("Share"));
    auto* layout = new QVBoxLayout(ContentArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    SinglePage = new QRadioButton(QStringLiteral("This page"), ContentArea());
    SinglePage->setObjectName(QStringLiteral("SinglePage"));
    AllPages = new QRadioButton(QStringLiteral("All pages (PDF)"), ContentArea());
    AllPages->setObjectName(QStringLiteral("AllPages"));
    AllPagesNative = new QRadioButton(QStringLiteral("All pages as document"), ContentArea());
    AllPagesNative->setObjectName(QStringLiteral("AllPagesNative"));
    // Checked as Share starts.
    AllPages->setChecked(true);
    auto* group = new QButtonGroup(this);
    for (QRadioButton* choice : {SinglePage, AllPages, AllPagesNative}) {
        group->addButton(choice);
        layout->addWidget(choice);
    }
    connect(SinglePage, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            SinglePage_OnChecked();
    });
    connect(AllPages, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            AllPages_OnChecked();
    });
    connect(AllPagesNative, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            AllPagesNative_OnChecked();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ShareNowButton = new QPushButton(QStringLiteral("Share"), ContentArea());
    ShareNowButton->setObjectName(QStringLiteral("ShareNowButton"));
    ShareNowButton->setDefault(true);
    CancelNowButton = new QPushButton(QStringLiteral("Cancel"), ContentArea());
    CancelNowButton->setObjectName(QStringLiteral("CancelNowButton"));
    CancelNowButton->setAutoDefault(false);
    buttons->addWidget(ShareNowButton);
    buttons->addWidget(CancelNowButton);
    layout->addLayout(buttons);
    connect(ShareNowButton, &QPushButton::clicked, this, &ShareTypeDialog::ShareNowButton_OnClick);
    connect(CancelNowButton, &QPushButton::clicked, this, &ShareTypeDialog::CancelNowButton_OnClick);
}

void ShareTypeDialog::HideNativeFormat() {
    AllPagesNative->hide();
    if (Share == ShareType::Native) {
        AllPages->setChecked(true);
        Share = ShareType::Pdf;
    }
}

void ShareTypeDialog::SinglePage_OnChecked() {
    Share = ShareType::Png;
}

void ShareTypeDialog::AllPages_OnChecked() {
    Share = ShareType::Pdf;
}

void ShareTypeDialog::AllPagesNative_OnChecked() {
    Share = ShareType::Native;
}

void ShareTypeDialog::ShareNowButton_OnClick() {
    _shareNow = true;
    Hide();
}

void ShareTypeDialog::CancelNowButton_OnClick() {
    _shareNow = false;
    Share = ShareType::None;
    Hide();
}

} // namespace mq
