/*
 * Checks how a message dialog turns an answer into one of its commands. The first tests put an
 * answerer function in the user's place; the later ones open a real QMessageBox over a shown
 * window and press its buttons or keys. ShowAsync hands back a task, so a box test finds the open
 * box, acts on it, and then awaits the task for the chosen command or none. The answerer is static
 * state shared by the whole program, so the base fixture clears it after each test.
 */
#include "platform/ui/MessageDialog.h"

#include "tests/support/TestSupport.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace mq::platform {
namespace {

using mq::testing::Await;

// Each Id equals its command's position, so "Cancel" is both index 2 and Id 2. That lets the
// dismissal cases state the index they set and the Id they expect as the same number.
MessageDialog SaveQuestion() {
    MessageDialog dialog("Do you want to export your work before continuing?");
    dialog.Commands = {{"Yes", 0}, {"No", 1}, {"Cancel", 2}};
    return dialog;
}

class MessageDialogTest : public ::testing::Test {
protected:
    // An answerer left in place would also answer the dialogs of later tests. The first test's
    // lambda refers to a local counter as well, which is gone once that test body ends.
    void TearDown() override { MessageDialog::SetAnswererForTesting(nullptr); }
};

TEST_F(MessageDialogTest, TheAnswererSeesTheDialogAndItsIdChoosesTheCommand) {
    MessageDialog dialog = SaveQuestion();
    dialog.Title = "Question";
    dialog.CancelCommandIndex = 2;
    int asked = 0;
    MessageDialog::SetAnswererForTesting([&](const MessageDialog& seen) -> std::optional<int> {
        ++asked;
        EXPECT_EQ(seen.Content, "Do you want to export your work before continuing?");
        EXPECT_EQ(seen.Title, "Question");
        EXPECT_EQ(seen.Commands.size(), 3);
        EXPECT_EQ(seen.CancelCommandIndex, 2);
        return 1;
    });
    // The answerer's 1 is looked up among the command Ids, and the whole command comes back, label
    // included. No window is needed as parent here.
    const std::optional<UICommand> command = Await(dialog.ShowAsync(nullptr));
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(*command, (UICommand{"No", 1}));
}

TEST_F(MessageDialogTest, NoAnswerOrAnIdOfNoCommandIsNoCommand) {
    MessageDialog dialog = SaveQuestion();
    MessageDialog::SetAnswererForTesting([](const MessageDialog&) { return std::optional<int>(); });
    EXPECT_FALSE(Await(dialog.ShowAsync(nullptr)).has_value());
    // The commands carry the Ids 0, 1 and 2, so 7 matches none and ends the same way as giving no
    // answer at all.
    MessageDialog::SetAnswererForTesting([](const MessageDialog&) { return std::optional<int>(7); });
    EXPECT_FALSE(Await(dialog.ShowAsync(nullptr)).has_value());
}

// The real dialog over a window, answered as a user would.
class MessageDialogBox : public MessageDialogTest {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(400, 300);
        window->show();
    }

    // Keeps the dialog in a member because the returned task is awaited only after this function
    // has ended. Calling it again destroys the dialog kept before.
    QCoro::Task<std::optional<UICommand>> Show(MessageDialog question) {
        dialog = std::make_unique<MessageDialog>(std::move(question));
        return dialog->ShowAsync(window.get());
    }

    // Gives the raw button texts, in which an ampersand meant to be seen is doubled.
    static QStringList Labels(QMessageBox* box) {
        QStringList labels;
        for (QAbstractButton* button : box->buttons())
            labels.append(button->text());
        return labels;
    }

    // Members are destroyed in reverse order, so the dialog goes before the window. The box is a
    // child of the window, and destroying the window destroys a box still open over it.
    std::unique_ptr<QWidget> window;
    std::unique_ptr<MessageDialog> dialog;
};

TEST_F(MessageDialogBox, ShowsOneButtonPerCommandInOrderAndGivesTheClickedOne) {
    MessageDialog question("Error opening annotation file: <b>bad</b>.mq", "Tavrel Marqueboard");
    // The third command has Id 5 at position 2, so the last check can tell a returned Id from a
    // position.
    question.Commands = {{"Yes", 0}, {"No", 1}, {"Save & Quit", 5}};
    question.DefaultCommandIndex = 1;
    auto task = Show(question);
    // The box must already be open when ShowAsync returns, before anything awaits the task.
    QMessageBox* box = MessageDialog::OpenDialogForTesting();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->parentWidget(), window.get());
    EXPECT_EQ(box->windowModality(), Qt::WindowModal);
    EXPECT_EQ(box->windowTitle(), "Tavrel Marqueboard");
    // Text from outside is shown as it is, never as markup.
    EXPECT_EQ(box->text(), "Error opening annotation file: <b>bad</b>.mq");
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    // An ampersand is shown, not taken as a shortcut mark.
    EXPECT_EQ(Labels(box), (QStringList{"Yes", "No", "Save && Quit"}));
    ASSERT_NE(box->defaultButton(), nullptr);
    EXPECT_EQ(box->defaultButton()->text(), "No");
    // The dialog object is not needed once the box is open.
    dialog.reset();
    // The choice is made by the command's own label with a single ampersand, although the button's
    // text holds two.
    ASSERT_TRUE(MessageDialog::ChooseForTesting("Save & Quit"));

    const std::optional<UICommand> command = Await(std::move(task));
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(*command, (UICommand{"Save & Quit", 5}));
    // Carries out pending deleteLater calls now instead of leaving them to the event loop, so the
    // next line can expect no open dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(MessageDialog::OpenDialogForTesting(), nullptr);
}

TEST_F(MessageDialogBox, EnterChoosesTheDefaultCommand) {
    MessageDialog question = SaveQuestion();
    question.DefaultCommandIndex = 2;
    auto task = Show(question);
    QMessageBox* box = MessageDialog::OpenDialogForTesting();
    ASSERT_NE(box, nullptr);
    // The key goes to the box and not to a button; a QDialog answers Return by clicking its
    // default button, here "Cancel" at index 2.
    QTest::keyClick(box, Qt::Key_Return);
    const std::optional<UICommand> command = Await(std::move(task));
    ASSERT_TRUE(command.has_value());
    EXPECT_EQ(command->Id, 2);
}

enum class Dismissal { EscapeKey, WindowClose };

struct DismissCase {
    const char* name;
    Dismissal how;
    // A position in the command list; -1 stands for no cancel command.
    int cancelIndex;
    // The Id expected back, or empty when dismissing must choose nothing.
    std::optional<int> answer;
};

class MessageDialogDismissal : public MessageDialogBox, public ::testing::WithParamInterface<DismissCase> {};

TEST_P(MessageDialogDismissal, ChoosesTheCancelCommandOrNone) {
    MessageDialog question = SaveQuestion();
    question.CancelCommandIndex = GetParam().cancelIndex;
    auto task = Show(question);
    // The answered box deletes itself later, possibly while the answer is awaited.
    const QPointer<QMessageBox> box = MessageDialog::OpenDialogForTesting();
    ASSERT_FALSE(box.isNull());
    if (GetParam().how == Dismissal::EscapeKey)
        QTest::keyClick(box, Qt::Key_Escape);
    else
        box->close();
    // Dismissing hides the box at once, not only once it is deleted.
    ASSERT_FALSE(box.isNull());
    EXPECT_FALSE(box->isVisible());
    const std::optional<UICommand> command = Await(std::move(task));
    // Stops the test on a mismatch, so the branch below reads the expected Id only when there is
    // one.
    ASSERT_EQ(command.has_value(), GetParam().answer.has_value());
    if (command) {
        EXPECT_EQ(command->Id, *GetParam().answer);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(box.isNull());
    EXPECT_EQ(MessageDialog::OpenDialogForTesting(), nullptr);
}

// The close case names index 1, which is "No", showing that the index decides and not a label
// reading "Cancel". Index 3 lies past the last command, 2, and counts as no cancel command, like
// -1.
INSTANTIATE_TEST_SUITE_P(MessageDialog, MessageDialogDismissal,
                         ::testing::Values(DismissCase{"EscapeWithCancel", Dismissal::EscapeKey, 2, 2},
                                           DismissCase{"CloseWithCancel", Dismissal::WindowClose, 1, 1},
                                           DismissCase{"EscapeWithoutCancel", Dismissal::EscapeKey, -1, std::nullopt},
                                           DismissCase{"CloseWithoutCancel", Dismissal::WindowClose, -1, std::nullopt},
                                           DismissCase{"CancelIndexOutside", Dismissal::EscapeKey, 3, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MessageDialogBox, ASingleCommandWithoutCancelIsNotChosenByEscape) {
    // QMessageBox alone would take a lone button for the Escape key.
    MessageDialog question("Do you want to delete this page?");
    question.Commands = {{"Yes", 0}};
    auto task = Show(question);
    ASSERT_NE(MessageDialog::OpenDialogForTesting(), nullptr);
    QTest::keyClick(MessageDialog::OpenDialogForTesting(), Qt::Key_Escape);
    EXPECT_FALSE(Await(std::move(task)).has_value());
}

TEST_F(MessageDialogBox, WithoutCommandsOffersCloseAndAnswersNone) {
    auto task = Show(MessageDialog("Error opening annotation file: no such file"));
    QMessageBox* box = MessageDialog::OpenDialogForTesting();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Labels(box), QStringList{"Close"});
    // No button reads "OK", so the call reports false and leaves the box open for the next choice.
    // "Close" is a button without a command behind it, hence the empty answer.
    EXPECT_FALSE(MessageDialog::ChooseForTesting("OK"));
    ASSERT_TRUE(MessageDialog::ChooseForTesting("Close"));
    EXPECT_FALSE(Await(std::move(task)).has_value());
}

TEST_F(MessageDialogBox, AWindowClosedUnderTheDialogGivesNone) {
    auto task = Show(SaveQuestion());
    ASSERT_NE(MessageDialog::OpenDialogForTesting(), nullptr);
    // Destroying the window takes its child box along without any button being clicked; the task
    // must still finish.
    window.reset();
    EXPECT_FALSE(Await(std::move(task)).has_value());
    EXPECT_EQ(MessageDialog::OpenDialogForTesting(), nullptr);
}

TEST_F(MessageDialogBox, TheNewestOpenDialogIsTheOneDriven) {
    auto first = Show(SaveQuestion());
    MessageDialog second("Do you want to delete this page?");
    second.Commands = {{"Yes", 0}, {"No", 1}};
    // Calls ShowAsync directly, since Show would replace the first dialog kept in the member.
    auto secondTask = second.ShowAsync(window.get());
    // Both boxes have a "No", so the label alone doesn't settle which is meant. The newest takes
    // it and gives Id 1; "Cancel" then reaches the first box, now the newest one open, and gives
    // Id 2.
    ASSERT_TRUE(MessageDialog::ChooseForTesting("No"));
    ASSERT_TRUE(MessageDialog::ChooseForTesting("Cancel"));
    EXPECT_EQ(Await(std::move(secondTask))->Id, 1);
    EXPECT_EQ(Await(std::move(first))->Id, 2);
}

} // namespace
} // namespace mq::platform
