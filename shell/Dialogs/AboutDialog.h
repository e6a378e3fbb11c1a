#pragma once

#include "platform/ui/ContentDialog.h"

class QLabel;
class QPushButton;

namespace mq {

// The about box: the product name, its version, the Qt it runs on and a close button. It has
// no primary or secondary button; the close button and the Escape key hide it.
class AboutDialog : public platform::ContentDialog {
    Q_OBJECT
public:
    explicit AboutDialog(QWidget* parent = nullptr);

    QLabel* VersionTextBlock = nullptr;
    QLabel* QtVersionTextBlock = nullptr;
    QPushButton* CloseButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void AboutDialog_Loading();
};

} // namespace mq
