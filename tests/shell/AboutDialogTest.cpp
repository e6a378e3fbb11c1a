/*
 * Opens the about dialog over a visible 800 by 600 window and checks what it shows and which input
 * closes it. Each test gets a fresh window and dialog, keeps the task returned by ShowAsync, looks
 * at the dialog while it is open, closes it and then awaits the task for the result. The close has
 * to come before the await, because the task delivers its result once the dialog is done.
 */
#include "shell/Dialogs/AboutDialog.h"

#include "book/FileUtils.h"
#include "platform/core/Version.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace mq {
namespace {

using mq::testing::Await;
using platform::ContentDialogResult;

class AboutDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
        // QApplication::focusWidget() is null while no widget of the application has the focus,
        // and the Escape test sends keys to that widget.
        QApplication::setActiveWindow(window.get());
        dialog = std::make_unique<AboutDialog>();
    }

    // Members are destroyed in reverse order, so the dialog goes before the window it was shown
    // over.
    std::unique_ptr<QWidget> window;
    std::unique_ptr<AboutDialog> dialog;
};

TEST_F(AboutDialogTest, ShowsTheVersionAsMajorMinorAndBuild) {
    auto task = dialog->ShowAsync(window.get());
    // The version's fourth part is never shown.
    const QString expected = QStringLiteral("Version %1.%2.%3")
                                 .arg(platform::VersionMajor)
                                 .arg(platform::VersionMinor)
                                 .arg(platform::VersionPatch);
    EXPECT_EQ(dialog->VersionTextBlock->text(), expected);
    EXPECT_EQ(dialog->VersionTextBlock->text(), "Version " + FileUtils::GetAppVersion());
    EXPECT_TRUE(dialog->VersionTextBlock->isVisible());
    // The Qt it runs on, on a line of its own.
    EXPECT_EQ(dialog->QtVersionTextBlock->text(), QStringLiteral("Qt ") + QString::fromLatin1(qVersion()));
    EXPECT_TRUE(dialog->QtVersionTextBlock->isVisible());
    EXPECT_GT(dialog->QtVersionTextBlock->y(), dialog->VersionTextBlock->y());
    // No primary or secondary button.
    EXPECT_TRUE(dialog->PrimaryButtonText().isEmpty());
    EXPECT_TRUE(dialog->SecondaryButtonText().isEmpty());
    QTest::mouseClick(dialog->CloseButton, Qt::LeftButton);
    EXPECT_EQ(Await(std::move(task)), ContentDialogResult::None);
    EXPECT_FALSE(dialog->IsOpen());
}

TEST_F(AboutDialogTest, EscapeClosesItAndOtherKeysDoNothing) {
    auto task = dialog->ShowAsync(window.get());
    // Keys go to the dialog itself and to the widget that had the focus when the list was built.
    for (QWidget* target : {static_cast<QWidget*>(dialog.get()), QApplication::focusWidget()}) {
        ASSERT_NE(target, nullptr);
        for (int key : {Qt::Key_A, Qt::Key_Return, Qt::Key_Enter, Qt::Key_PageDown, Qt::Key_Backspace, Qt::Key_F4})
            QTest::keyClick(target, static_cast<Qt::Key>(key));
        QTest::keyClick(target, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(dialog->IsOpen());
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(Await(std::move(task)), ContentDialogResult::None);
    EXPECT_FALSE(dialog->IsOpen());
}

} // namespace
} // namespace mq
