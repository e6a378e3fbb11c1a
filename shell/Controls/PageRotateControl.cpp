/*
 * Lays out a row of angle buttons and turns a click on one into a RotationSelected signal. The
 * constructor stores each angle on its button, and the shared click handler reads it back from
 * there.
 */
#include "shell/Controls/PageRotateControl.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVariant>

namespace mq {

PageRotateControl::PageRotateControl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PageRotateControl"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    for (const double angle : {0.0, 90.0, 180.0, 270.0}) {
        auto* button = new QPushButton(QStringLiteral("%1\u00B0").arg(angle), this);
        button->setObjectName(QStringLiteral("Rotate%1Button").arg(angle));
        button->setAccessibleName(QStringLiteral("Turn the page to %1 degrees").arg(angle));
        button->setProperty("Tag", QVariant(angle));
        connect(button, &QPushButton::clicked, this, [this, button] { RotationButton_Click(button); });
        row->addWidget(button);
        RotationButtons.append(button);
    }
}

void PageRotateControl::RotationButton_Click(QPushButton* button) {
    bool isNumber = false;
    const double angle = button->property("Tag").toDouble(&isNumber);
    // A failed conversion also yields 0, so the flag is what tells the real 0 degree button from
    // one without a numeric Tag.
    if (!isNumber)
        return;
    emit RotationSelected(this, PageRotationEventArgs{angle});
}

} // namespace mq
