/*
 * Checks the cover that the page lays over itself while a dialog is open, together with the
 * application-wide brush that dialogs dim their background with. Showing the cover swaps that
 * brush for a clear one, and hiding it puts the earlier brush back. One test calls show and hide
 * directly in uneven numbers; the other opens a real dialog and follows stacking, focus and keys
 * until Escape closes it.
 */
#include "book/ColorUtils.h"
#include "book/LoadedDrawingBook.h"
#include "platform/ui/ApplicationResources.h"
#include "platform/ui/ContentDialog.h"
#include "shell/Dialogs/AboutDialog.h"
#include "tests/shell/MainPageTestSupport.h"

#include <QApplication>
#include <QTest>

namespace mq::testing {
namespace {

using platform::ApplicationResources;
using platform::SolidColorBrush;

class MainPageDialogTest : public MainPageTest {
protected:
    void TearDown() override {
        // The resources are shared by the whole process, so a brush set here would otherwise reach
        // later tests.
        ApplicationResources::Current().ResetForTesting();
        MainPageTest::TearDown();
    }

    static SolidColorBrush DimmingBrush() {
        return ApplicationResources::Current().Brush(
            QString::fromLatin1(ApplicationResources::PageBackgroundMediumAltMediumBrush));
    }
    static void SetDimmingBrush(const SolidColorBrush& brush) {
        ApplicationResources::Current().Insert(
            QString::fromLatin1(ApplicationResources::PageBackgroundMediumAltMediumBrush), QVariant::fromValue(brush));
    }
    bool CoverShows() const { return page->DialogCoverGrid && page->DialogCoverGrid->isVisible(); }
};

// Some flows show the cover again while it shows; none of that may lose the
// brush the dialogs had before.
TEST_F(MainPageDialogTest, ShowingTheCoverAgainKeepsTheBrushItSavedFirstAndAnyHidePutsItBack) {
    // An unusual colour, so a restored brush can't be confused with a default one.
    const SolidColorBrush before{QColor(10, 20, 30, 200)};
    SetDimmingBrush(before);

    page->ShowDialogCoverGrid();
    // Saving again here would store the clear brush as the one to restore.
    page->ShowDialogCoverGrid();
    EXPECT_TRUE(CoverShows());
    EXPECT_EQ(DimmingBrush(), ColorUtils::GetClearBrush()) << "the dialogs dim nothing over the cover";
    EXPECT_EQ(page->DialogCoverGrid->geometry(), page->rect());

    page->HideDialogCoverGrid();
    EXPECT_FALSE(CoverShows());
    EXPECT_EQ(DimmingBrush(), before);
    page->HideDialogCoverGrid();
    EXPECT_FALSE(CoverShows());
    EXPECT_EQ(DimmingBrush(), before);

    page->ShowDialogCoverGrid();
    page->HideDialogCoverGrid();
    EXPECT_EQ(DimmingBrush(), before);
}

TEST_F(MainPageDialogTest, ADialogSitsOverTheCoverAndTheKeysGoToItNotToThePage) {
    // Page Down needs a following page, or it would prove nothing.
    while (LoadedDrawingBook::Book->Pages.Count() < 2)
        Await(page->InsertNewPage());
    Await(page->ChangeToPage(0));
    Idle();
    const SolidColorBrush before = DimmingBrush();
    // Qt reports a focus widget only while a window of the application is active.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));

    AboutDialog about;
    // The task is kept, not awaited, because it finishes only when the dialog closes.
    QCoro::Task<void> shown = page->ShowContentDialog(about);
    ASSERT_TRUE(about.IsOpen());
    EXPECT_TRUE(CoverShows());
    EXPECT_EQ(DimmingBrush(), ColorUtils::GetClearBrush());
    // The cover lies over the page and its buttons; the dialog over the cover.
    EXPECT_EQ(page->children().last(), page->DialogCoverGrid);
    QWidget* atMiddle = page->window()->childAt(page->mapTo(page->window(), page->rect().center()));
    EXPECT_TRUE(atMiddle == &about || about.isAncestorOf(atMiddle));

    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key_PageDown);
    // Sent straight to the view too, past the focus.
    QTest::keyClick(View(), Qt::Key_PageDown);
    Idle();
    EXPECT_EQ(page->CurrentPageIndex(), 1) << "a page key under the dialog turned the page";
    EXPECT_TRUE(about.IsOpen());

    // The focus is asked for again, as it may have moved.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    Await(std::move(shown));
    EXPECT_FALSE(about.IsOpen());
    EXPECT_FALSE(CoverShows());
    EXPECT_EQ(DimmingBrush(), before);
}

} // namespace
} // namespace mq::testing
