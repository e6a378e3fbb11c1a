/*
 * Builds the form that asks for an e-mail address and a file name, and turns the way it is closed
 * into a yes or no. AskAsync waits for the dialog, runs the handler that fits the result and
 * returns SendEmail, which that handler has just set. The text boxes are the only store for both
 * values, so the getters read them live.
 */
#include "sharing/EmailPdfDialog.h"

#include "sharing/ShareFileNames.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QRegularExpression>

namespace mq {

EmailPdfDialog::EmailPdfDialog(const QString& pdfFileName, ShareType type, QWidget* parent)
    : platform::ContentDialog(parent), _type(type) {
    setObjectName(QStringLiteral("EmailPdfDialog"));
    SetTitle(QStringLiteral("Send by e-mail"));
    SetPrimaryButtonText(QStringLiteral("Send"));
    SetSecondaryButtonText(QStringLiteral("Cancel"));
    auto* layout = new QFormLayout(ContentArea());
    layout->setContentsMargins(0, 0, 0, 0);
    AddressTextBox = new QLineEdit(ContentArea());
    AddressTextBox->setObjectName(QStringLiteral("AddressTextBox"));
    AddressTextBox->setPlaceholderText(QStringLiteral("name@example.org"));
    FileNameTextBox = new QLineEdit(ContentArea());
    FileNameTextBox->setObjectName(QStringLiteral("FileNameTextBox"));
    FileNameTextBox->setText(pdfFileName);
    layout->addRow(QStringLiteral("Send to:"), AddressTextBox);
    layout->addRow(QStringLiteral("File name:"), FileNameTextBox);
}

QString EmailPdfDialog::SendToAddress() const {
    return AddressTextBox->text();
}

QString EmailPdfDialog::PdfFileName() const {
    return FileNameTextBox->text();
}

QCoro::Task<bool> EmailPdfDialog::AskAsync(QWidget* parent) {
    const platform::ContentDialogResult result = co_await ShowAsync(parent);
    // Every result other than Primary takes the refusing branch, which also clears a true left by
    // an earlier showing.
    if (result == platform::ContentDialogResult::Primary)
        ContentDialog_PrimaryButtonClick();
    else
        ContentDialog_SecondaryButtonClick();
    co_return SendEmail;
}

void EmailPdfDialog::ContentDialog_PrimaryButtonClick() {
    // The name is made valid first and gets its extension after. Writing it back into the box is
    // what makes PdfFileName return the final name from here on; the address stays as typed.
    FileNameTextBox->setText(FileUtils::AddExtForShareType(_type, FileUtils::ValidShareFileName(PdfFileName())));
    SendEmail = true;
}

void EmailPdfDialog::ContentDialog_SecondaryButtonClick() {
    SendEmail = false;
}

bool EmailPdfDialog::IsValidEmailAddress(const QString& address) {
    if (address.trimmed().isEmpty())
        return false;
    // A search, not anchored; \w is any Unicode word character.
    static const QRegularExpression pattern(QStringLiteral(R"(\w+([-+.']\w+)*@\w+([-.]\w+)*\.\w+([-.]\w+)*)"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(address).hasMatch();
}

} // namespace mq
