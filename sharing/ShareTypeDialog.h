#pragma once

#include "platform/ui/ContentDialog.h"
#include "sharing/ShareType.h"

class QPushButton;
class QRadioButton;

namespace mq {

// Asks what to share: the displayed page, all pages, or all pages as the
// document. Only the share button shares; the cancel button, Escape and any
// other way of closing the dialog cancel.
class ShareTypeDialog : public platform::ContentDialog {
    Q_OBJECT
public:
    explicit ShareTypeDialog(QWidget* parent = nullptr);

    // The last choice checked; Pdf until another is.
    ShareType Share = ShareType::Pdf;
    // What the user decided once the dialog has closed: Share when the share
    // button closed it, None otherwise.
    ShareType ChosenShare() const { return _shareNow ? Share : ShareType::None; }

    // The QR share offers the displayed page and all pages only.
    void HideNativeFormat();

    QRadioButton* SinglePage = nullptr;
    QRadioButton* AllPages = nullptr;
    QRadioButton* AllPagesNative = nullptr;
    QPushButton* ShareNowButton = nullptr;
    QPushButton* CancelNowButton = nullptr;

    void SinglePage_OnChecked();
    void AllPages_OnChecked();
    void AllPagesNative_OnChecked();
    void ShareNowButton_OnClick();
    void CancelNowButton_OnClick();

private:
    bool _shareNow = false;
};

} // namespace mq
