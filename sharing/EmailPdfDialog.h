#pragma once

#include "platform/ui/ContentDialog.h"
#include "sharing/ShareType.h"

#include <QCoroTask>
#include <QString>

class QLineEdit;

namespace mq {

// Asks for the address to send the shared file to and the name it is sent
// under, proposing the book's name. Only the primary button sends.
class EmailPdfDialog : public platform::ContentDialog {
    Q_OBJECT
public:
    EmailPdfDialog(const QString& pdfFileName, ShareType type, QWidget* parent = nullptr);

    bool SendEmail = false;
    // As typed, until the primary button: then the file name made valid, with its extension.
    QString SendToAddress() const;
    QString PdfFileName() const;
    ShareType Type() const { return _type; }

    QLineEdit* AddressTextBox = nullptr;
    QLineEdit* FileNameTextBox = nullptr;

    // Shows the dialog and waits; true when the user confirmed with the
    // primary button, any other way of closing it sends nothing.
    QCoro::Task<bool> AskAsync(QWidget* parent);

    void ContentDialog_PrimaryButtonClick();
    void ContentDialog_SecondaryButtonClick();

    // Whether the text holds an e-mail address somewhere; not trimmed, and
    // empty or blank text never does.
    static bool IsValidEmailAddress(const QString& address);

private:
    ShareType _type;
};

} // namespace mq
