/*
 * Checks a dialog that is shown inside a window, on a cover widget that fills the window and keeps
 * input from what lies beneath. Opening it returns a task, so the tests start the task, act on the
 * open dialog and then await the result; a test that leaves the dialog open would wait for ever.
 * The fixture supplies a window with a focused button and a dialog with a line edit and three
 * buttons. The cover's colour comes from a process-wide resource store, which is reset around each
 * test and has a test of its own at the end.
 */
#include "platform/ui/ContentDialog.h"

#include "platform/ui/ApplicationResources.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace mq::platform {
namespace {

using mq::testing::Await;

const QString DimmingKey = QString::fromLatin1(ApplicationResources::PageBackgroundMediumAltMediumBrush);

// The cover: the window's child that holds the open dialog.
QWidget* CoverOf(ContentDialog* dialog) {
    // Only meaningful while the dialog is open. Once closed, its parent is its former owner or
    // null.
    return dialog ? dialog->parentWidget() : nullptr;
}

// The members are public because the closing functions in the Closing table reach them from
// outside the class.
class ContentDialogTest : public ::testing::Test {
public:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->resize(640, 480);
        auto* layout = new QVBoxLayout(window.get());
        beneath = new QPushButton(QStringLiteral("Beneath"), window.get());
        layout->addWidget(beneath);
        window->show();
        // Qt gives keyboard focus only within the active window; without this, focusWidget() would
        // not report the button or the dialog's controls.
        QApplication::setActiveWindow(window.get());
        // Focused before any dialog opens, so that a test can see the focus come back here.
        beneath->setFocus();
        ApplicationResources::Current().ResetForTesting();

        dialog = std::make_unique<ContentDialog>();
        dialog->SetTitle(QStringLiteral("Share"));
        auto* body = new QVBoxLayout(dialog->ContentArea());
        first = new QLineEdit(dialog->ContentArea());
        body->addWidget(first);
        dialog->SetPrimaryButtonText(QStringLiteral("Send"));
        dialog->SetSecondaryButtonText(QStringLiteral("Cancel"));
        dialog->SetCloseButtonText(QStringLiteral("Close"));
    }
    // The answerer and the resources are shared by the whole process. An answerer left in place
    // would answer for the next test's dialogs, through references to locals that are gone.
    void TearDown() override {
        ContentDialog::SetAnswererForTesting(nullptr);
        ApplicationResources::Current().ResetForTesting();
    }

    // The dialog is open as soon as this returns, before the event loop has run. It is given a
    // control, not the window, and finds the window from there.
    QCoro::Task<ContentDialogResult> Show() { return dialog->ShowAsync(beneath); }

    // Finds only visible buttons, so the dialog must be open; otherwise the result is null.
    QPushButton* Button(const QString& text) const {
        for (QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->text() == text && button->isVisible())
                return button;
        return nullptr;
    }

    // Members are destroyed in reverse order, so the dialog goes before the window it may still be
    // covering.
    std::unique_ptr<QWidget> window;
    QPushButton* beneath = nullptr;
    std::unique_ptr<ContentDialog> dialog;
    QLineEdit* first = nullptr;
};

TEST_F(ContentDialogTest, CoversTheWindowWithTheDialogCentredAndFocused) {
    QSignalSpy loading(dialog.get(), &ContentDialog::Loading);
    auto task = Show();
    ASSERT_TRUE(dialog->IsOpen());
    EXPECT_EQ(loading.count(), 1);
    EXPECT_EQ(ContentDialog::OpenDialogOver(window.get()), dialog.get());
    QWidget* cover = CoverOf(dialog.get());
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->parentWidget(), window.get());
    // A child's geometry is in its parent's coordinates, so filling the window means (0, 0, 640,
    // 480), the window's rect().
    EXPECT_EQ(cover->geometry(), window->rect());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->geometry().center(), cover->rect().center());
    // The focus goes to the first control of the content, not to a button.
    EXPECT_EQ(QApplication::focusWidget(), first);

    // The cover follows the window.
    window->resize(800, 600);
    // Lets any posted layout and resize events run before the geometry is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(cover->geometry(), window->rect());
    EXPECT_EQ(dialog->geometry().center(), cover->rect().center());

    dialog->Hide();
    EXPECT_EQ(Await(std::move(task)), ContentDialogResult::None);
    EXPECT_FALSE(dialog->IsOpen());
    EXPECT_FALSE(dialog->isVisible());
    // The dialog had no parent before it was shown, so it has none again.
    EXPECT_EQ(dialog->parentWidget(), nullptr);
    EXPECT_EQ(ContentDialog::OpenDialogOver(window.get()), nullptr);
    // The focus goes back to where it was.
    EXPECT_EQ(QApplication::focusWidget(), beneath);
}

// How the dialog is closed, and what its task completes with.
struct Closing {
    const char* name;
    // Takes the fixture as an argument, since the table is built before any test, and with it any
    // dialog, exists.
    std::function<void(ContentDialogTest&)> close;
    ContentDialogResult result;
    const char* signal; // the button signal that comes first, if any
};

class ClosedBy : public ContentDialogTest, public ::testing::WithParamInterface<Closing> {};

// The result is checked twice, in the task and in the argument of the Closed signal, as callers
// may rely on either.
TEST_P(ClosedBy, CompletesWithItsResult) {
    QSignalSpy primary(dialog.get(), &ContentDialog::PrimaryButtonClick);
    QSignalSpy secondary(dialog.get(), &ContentDialog::SecondaryButtonClick);
    QSignalSpy closeButton(dialog.get(), &ContentDialog::CloseButtonClick);
    QSignalSpy closed(dialog.get(), &ContentDialog::Closed);
    auto task = Show();
    GetParam().close(*this);
    EXPECT_EQ(Await(std::move(task)), GetParam().result);
    EXPECT_FALSE(dialog->IsOpen());
    ASSERT_EQ(closed.count(), 1);
    EXPECT_EQ(closed.front().front().value<ContentDialogResult>(), GetParam().result);
    // As a std::string, so that == compares the text and not two pointers.
    const std::string signal = GetParam().signal;
    EXPECT_EQ(primary.count(), signal == "primary" ? 1 : 0);
    EXPECT_EQ(secondary.count(), signal == "secondary" ? 1 : 0);
    EXPECT_EQ(closeButton.count(), signal == "close" ? 1 : 0);
}

// Escape is typed into the line edit and not into the dialog, so the key has to find its way up
// from the focused control.
INSTANTIATE_TEST_SUITE_P(
    ContentDialog, ClosedBy,
    ::testing::Values(
        Closing{"PrimaryButton", [](ContentDialogTest& t) { QTest::mouseClick(t.Button("Send"), Qt::LeftButton); },
                ContentDialogResult::Primary, "primary"},
        Closing{"SecondaryButton", [](ContentDialogTest& t) { QTest::mouseClick(t.Button("Cancel"), Qt::LeftButton); },
                ContentDialogResult::Secondary, "secondary"},
        Closing{"CloseButton", [](ContentDialogTest& t) { QTest::mouseClick(t.Button("Close"), Qt::LeftButton); },
                ContentDialogResult::None, "close"},
        Closing{"EscapeInAControl", [](ContentDialogTest& t) { QTest::keyClick(t.first, Qt::Key_Escape); },
                ContentDialogResult::None, ""},
        Closing{"Hide", [](ContentDialogTest& t) { t.dialog->Hide(); }, ContentDialogResult::None, ""}),
    [](const ::testing::TestParamInfo<Closing>& info) { return std::string(info.param.name); });

TEST_F(ContentDialogTest, OtherKeysAndPointerInputOnTheCoverLeaveItOpenAndTheWindowUntouched) {
    QSignalSpy clickedBeneath(beneath, &QPushButton::clicked);
    auto task = Show();
    // The cover starts at the window's origin and has its size, so a point in the window's
    // coordinates is the same point on the cover.
    QWidget* cover = CoverOf(dialog.get());
    for (int key : {Qt::Key_A, Qt::Key_Return, Qt::Key_PageDown, Qt::Key_F1})
        QTest::keyClick(dialog.get(), static_cast<Qt::Key>(key));
    QTest::keyClick(dialog.get(), Qt::Key_Z, Qt::ControlModifier);
    // A click where the button beneath shows through the cover.
    QTest::mouseClick(cover, Qt::LeftButton, Qt::NoModifier, beneath->geometry().center());
    EXPECT_TRUE(dialog->IsOpen());
    EXPECT_EQ(clickedBeneath.count(), 0);
    dialog->Hide();
    Await(std::move(task));
}

TEST_F(ContentDialogTest, TabGoesRoundTheDialogsControlsOnly) {
    auto task = Show();
    QList<QWidget*> seen;
    // With four stops, 12 presses go round three times, so the step from the last control back to
    // the first is covered as well.
    for (int i = 0; i < 12; ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(focus == dialog.get() || dialog->isAncestorOf(focus)) << i;
        if (!seen.contains(focus))
            seen.append(focus);
        // Sent to whichever widget has the focus, as a real key press would be.
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    // The line edit and the three buttons, at least, were reached.
    EXPECT_GE(seen.size(), 4);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(dialog->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == dialog.get());
    dialog->Hide();
    Await(std::move(task));
}

TEST_F(ContentDialogTest, TheCoverIsDimmedWithTheResourceAsItWasWhenTheDialogOpened) {
    ApplicationResources::Current().Insert(DimmingKey, QVariant::fromValue(SolidColorBrush{QColor(255, 0, 0), 0.5}));
    auto task = Show();
    // A change while open shows with the next dialog, not this one.
    ApplicationResources::Current().Insert(DimmingKey, QVariant::fromValue(SolidColorBrush{Qt::transparent, 0.0}));
    const QImage shown = window->grab().toImage();
    // Close to the corner, so that neither the centred dialog nor the button beneath is in the
    // way.
    const QColor corner = shown.pixelColor(2, 2);
    const QColor under = window->palette().color(QPalette::Window);
    // Half red over the window's colour is the mean of the two. With 240 for the window's red and
    // green, the red is (255 + 240) / 2 = 247 and the green 240 / 2 = 120. The tolerance of 3
    // allows for rounding in the blending.
    EXPECT_NEAR(corner.red(), (255 + under.red()) / 2, 3);
    EXPECT_NEAR(corner.green(), under.green() / 2, 3);
    dialog->Hide();
    Await(std::move(task));

    // A clear brush lets the window show as it is.
    auto again = Show();
    EXPECT_EQ(window->grab().toImage().pixelColor(2, 2), under);
    dialog->Hide();
    Await(std::move(again));
}

TEST_F(ContentDialogTest, AnOpenDialogCannotBeOpenedTwice) {
    auto task = Show();
    // The second call completes at once with None and leaves the first one's task waiting, as the
    // dialog is still open.
    EXPECT_EQ(Await(dialog->ShowAsync(window.get())), ContentDialogResult::None);
    EXPECT_TRUE(dialog->IsOpen());
    dialog->Hide();
    EXPECT_EQ(Await(std::move(task)), ContentDialogResult::None);
}

TEST_F(ContentDialogTest, ADialogDestroyedWhileOpenCompletesWithNoneAndTakesTheCoverAway) {
    auto task = Show();
    // A QPointer turns null when its object is deleted, so it can tell whether the cover is gone.
    QPointer<QWidget> cover = CoverOf(dialog.get());
    dialog.reset();
    EXPECT_EQ(Await(std::move(task)), ContentDialogResult::None);
    // Deferred deletions are carried out by an event loop; asking for them by type makes sure the
    // cover's has run before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(cover.isNull());
    EXPECT_EQ(ContentDialog::OpenDialogOver(window.get()), nullptr);
}

TEST_F(ContentDialogTest, AWindowClosedUnderTheDialogGivesTheDialogBackToItsOwner) {
    auto owner = std::make_unique<QWidget>();
    // Opening moves the dialog onto the cover, so this parent has to be remembered for the dialog
    // to return to it.
    dialog->setParent(owner.get());
    QSignalSpy closed(dialog.get(), &ContentDialog::Closed);
    auto task = Show();
    // Deletes the cover along with the window. The dialog sits on it and must be taken off first,
    // or it would be deleted too.
    window.reset();
    EXPECT_EQ(Await(std::move(task)), ContentDialogResult::None);
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(dialog->IsOpen());
    EXPECT_EQ(dialog->parentWidget(), owner.get());
    EXPECT_FALSE(dialog->isVisible());
    // The dialog now has two owners, this pointer and its parent. It is deleted here, which also
    // removes it from the parent; otherwise the parent would delete it at the end of the test and
    // the fixture's pointer would do so again.
    dialog.reset();
}

TEST_F(ContentDialogTest, TheAnswererStandsInForTheUser) {
    int asked = 0;
    // Called in place of showing the dialog: it sees the dialog filled in but not visible, and its
    // return value becomes the task's result.
    ContentDialog::SetAnswererForTesting([&](ContentDialog& seen) {
        ++asked;
        EXPECT_EQ(seen.Title(), "Share");
        EXPECT_FALSE(seen.isVisible());
        return ContentDialogResult::Secondary;
    });
    QSignalSpy loading(dialog.get(), &ContentDialog::Loading);
    EXPECT_EQ(Await(Show()), ContentDialogResult::Secondary);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(loading.count(), 1);
}

// Has no fixture to tidy up for it, so it resets the shared store itself, at the start and at the
// end.
TEST(ApplicationResourcesTest, HoldsTheDimmingBrushAndTellsOfChanges) {
    ApplicationResources& resources = ApplicationResources::Current();
    resources.ResetForTesting();
    const SolidColorBrush dimming = resources.Brush(DimmingKey);
    EXPECT_TRUE(resources.Contains(DimmingKey));
    // Neither clear nor opaque: the window is darkened and can still be seen.
    EXPECT_GT(dimming.Color.alpha(), 0);
    EXPECT_LT(dimming.Color.alpha(), 255);

    QSignalSpy changed(&resources, &ApplicationResources::ResourceChanged);
    const SolidColorBrush clear{Qt::transparent, 0.0};
    resources.Insert(DimmingKey, QVariant::fromValue(clear));
    EXPECT_EQ(resources.Brush(DimmingKey), clear);
    // The same value again is no change.
    resources.Insert(DimmingKey, QVariant::fromValue(clear));
    resources.Insert(DimmingKey, resources.Value(DimmingKey));
    // One signal for three inserts, since the last two brought the value already held.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.front().front().toString(), DimmingKey);
    // The saved value put back is the brush from before.
    resources.Insert(DimmingKey, QVariant::fromValue(dimming));
    EXPECT_EQ(resources.Brush(DimmingKey), dimming);
    // A missing key gives the fallback.
    EXPECT_EQ(resources.Brush(QStringLiteral("NoSuchBrush"), clear), clear);
    resources.ResetForTesting();
}

} // namespace
} // namespace mq::platform
