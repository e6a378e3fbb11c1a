#include "platform/ui/MessageDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoroFuture>
#include <QFuture>
#include <QHash>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPromise>
#include <QPushButton>
#include <memory>

namespace mq::platform {

namespace {

MessageDialog::Answerer& TestAnswerer() {
    static MessageDialog::Answerer answerer;
    return answerer;
}

// Marks the boxes opened here, with the order they were opened in.
constexpr char OpenedProperty[] = "mqMessageDialogOrder";

// A message box whose Escape key and window close choose the cancel command,
// and answer none when there is no cancel command (QMessageBox would otherwise
// pick a button itself, or refuse to close).
class CommandBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

    QAbstractButton* CancelButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Cancel)) {
            Dismiss();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }

    void closeEvent(QCloseEvent* event) override {
        event->accept();
        if (isVisible())
            Dismiss();
    }

private:
    void Dismiss() {
        if (CancelButton)
            CancelButton->click();
        else
            reject();
    }
};

// A button's text is a mnemonic pattern; the label is shown as given.
QString ButtonText(const QString& label) {
    QString text = label;
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace

void MessageDialog::SetAnswererForTesting(Answerer answerer) {
    TestAnswerer() = std::move(answerer);
}

std::optional<UICommand> MessageDialog::CommandWithId(std::optional<int> id) const {
    if (!id)
        return std::nullopt;
    for (const UICommand& command : Commands) {
        if (command.Id == *id)
            return command;
    }
    return std::nullopt;
}

QMessageBox* MessageDialog::OpenDialogForTesting() {
    QMessageBox* newest = nullptr;
    qint64 newestOrder = -1;
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box || !box->isVisible())
            continue;
        const QVariant order = box->property(OpenedProperty);
        if (order.isValid() && order.toLongLong() > newestOrder) {
            newest = box;
            newestOrder = order.toLongLong();
        }
    }
    return newest;
}

bool MessageDialog::ChooseForTesting(const QString& label) {
    QMessageBox* box = OpenDialogForTesting();
    if (!box)
        return false;
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == ButtonText(label)) {
            button->click();
            return true;
        }
    }
    return false;
}

QCoro::Task<std::optional<UICommand>> MessageDialog::ShowAsync(QWidget* parent) {
    if (const Answerer& answerer = TestAnswerer()) {
        std::optional<UICommand> command = CommandWithId(answerer(*this));
        co_return command;
    }

    static qint64 openedCount = 0;
    // Everything the dialog needs is taken now: this object may be gone once it answers.
    auto* box = new CommandBox(parent ? parent->window() : nullptr);
    box->setProperty(OpenedProperty, ++openedCount);
    box->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box->setWindowTitle(Title);
    // The content may carry names and messages from files: never markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(Content);

    QHash<QAbstractButton*, UICommand> answers;
    if (Commands.isEmpty()) {
        box->CancelButton = box->addButton(QStringLiteral("Close"), QMessageBox::RejectRole);
        box->setDefaultButton(static_cast<QPushButton*>(box->CancelButton));
    }
    for (qsizetype i = 0; i < Commands.size(); ++i) {
        QPushButton* button = box->addButton(ButtonText(Commands.at(i).Label), QMessageBox::ActionRole);
        answers.insert(button, Commands.at(i));
        if (i == DefaultCommandIndex)
            box->setDefaultButton(button);
        if (i == CancelCommandIndex)
            box->CancelButton = button;
    }
    if (box->CancelButton)
        box->setEscapeButton(box->CancelButton);

    // Settled exactly once: by the answer, or with none when the box is
    // destroyed unanswered (its window closed under it).
    auto promise = std::make_shared<QPromise<std::optional<UICommand>>>();
    promise->start();
    auto settle = [promise](std::optional<UICommand> command) {
        if (promise->future().isFinished())
            return;
        promise->addResult(std::move(command));
        promise->finish();
    };
    QObject::connect(box, &QDialog::finished, box, [box, answers, settle](int) {
        const auto answer = answers.constFind(box->clickedButton());
        settle(answer != answers.cend() ? std::optional<UICommand>(*answer) : std::nullopt);
        box->deleteLater();
    });
    QObject::connect(box, &QObject::destroyed, [settle] { settle(std::nullopt); });
    QFuture<std::optional<UICommand>> answer = promise->future();
    box->open();

    std::optional<UICommand> command = co_await answer;
    co_return command;
}

} // namespace mq::platform
