#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QMessageBox;

namespace mq::platform {

// One button of a message dialog; the answer is told apart by Id.
struct UICommand {
    QString Label;
    int Id = 0;

    friend bool operator==(const UICommand&, const UICommand&) = default;
};

// A question or a notice with one button per command. The dialog is
// window-modal over the parent's window and is awaited, never run in a nested
// event loop.
class MessageDialog {
public:
    // Stands in for the user in tests: sees the dialog and answers with the id
    // of a command, or none for a dismissed dialog.
    using Answerer = std::function<std::optional<int>(const MessageDialog&)>;

    explicit MessageDialog(QString content, QString title = {})
        : Content(std::move(content)), Title(std::move(title)) {}

    QString Content;
    QString Title;
    // The buttons, in order. Without any, the dialog offers a single "Close" that answers none.
    QList<UICommand> Commands;
    // Indexes into Commands; one outside the list means none. Enter chooses the
    // default command; Escape and closing the window choose the cancel command,
    // or answer none when there is no cancel command.
    int DefaultCommandIndex = 0;
    int CancelCommandIndex = -1;

    // The chosen command; none when the dialog is dismissed or goes away (its
    // parent closed under it). The MessageDialog itself may be destroyed while
    // the dialog is open.
    QCoro::Task<std::optional<UICommand>> ShowAsync(QWidget* parent);

    // nullptr brings the real dialog back.
    static void SetAnswererForTesting(Answerer answerer);

    // For tests that drive the real dialog: the open message box shown by
    // ShowAsync (the newest when there are several), or nullptr.
    static QMessageBox* OpenDialogForTesting();
    // Clicks the button with that label in OpenDialogForTesting(), as a user
    // would; false when there is no such dialog or button.
    static bool ChooseForTesting(const QString& label);

private:
    std::optional<UICommand> CommandWithId(std::optional<int> id) const;
};

} // namespace mq::platform
