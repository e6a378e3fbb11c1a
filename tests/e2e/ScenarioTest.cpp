/*
 * Plays whole user sessions against the running application, with a new Session and so an empty
 * data folder for each scenario. Steps are given in page units and turned into screen points, and
 * results are checked in the widget map, in the pixels of a screenshot, or in the working folder
 * once Stop has ended the process. ASSERT guards what the following steps build on, while EXPECT
 * lets the rest of the scenario run. Calling Start again after Stop on the same Session keeps the
 * folder, which is how the restart checks work.
 */
#include "tests/e2e/Scenario.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace mq::e2e {
namespace {

// Pixels of the page area darker than the page's white: ink on screen.
int DarkPixels(const QImage& shot, const QRect& area) {
    // The area is clipped to the picture, so a rectangle reaching past the screen is fine.
    // Anything dark in it counts, not just ink, and colour counts by its grey value: pure blue
    // gives 255 * 5 / 32 = 39 and is dark, white gives 255 and is not. Callers therefore compare
    // with rough limits and not with exact numbers.
    int dark = 0;
    for (int y = std::max(0, area.top()); y <= std::min(shot.height() - 1, area.bottom()); ++y)
        for (int x = std::max(0, area.left()); x <= std::min(shot.width() - 1, area.right()); ++x)
            dark += qGray(shot.pixel(x, y)) < 100;
    return dark;
}

// A QRect made from two points includes both, so this reaches one pixel past the page: a page 1920
// pixels wide at x = 0 gives a right edge of 1920, while its last pixel is 1919. DarkPixels clips
// that at the screen's edge.
QRect PageOnScreen(const Session& s) {
    return QRect(s.OnScreen({0, 0}), s.OnScreen({1920, 1080}));
}

// The ink is checked three times: on screen, in the files after the application has ended, and on
// screen again when a second process has loaded those files.
TEST(Scenario, StrokesDrawnWithTheMouseAreOnThePageAfterARestart) {
    Session s;
    s.Start();
    s.Drag(s.OnScreen({300, 300}), s.OnScreen({900, 500}));
    s.Drag(s.OnScreen({300, 700}), s.OnScreen({1500, 650}));
    s.SaveScreenshot(QStringLiteral("strokes-drawn"));
    EXPECT_GT(DarkPixels(s.Screenshot(), PageOnScreen(s)), 200);
    s.Stop();
    // The exact count also catches a stroke that was split or written twice.
    EXPECT_EQ(s.StrokesOnDisk().size(), 2);

    s.Start();
    EXPECT_GT(DarkPixels(s.Screenshot(), PageOnScreen(s)), 200) << "the ink is back on screen";
    s.SaveScreenshot(QStringLiteral("strokes-after-restart"));
}

TEST(Scenario, APageIsAddedFromTheToolbarAndTheSidePickersGoToItAndBack) {
    Session s;
    s.Start();
    ASSERT_EQ(s.Text(QStringLiteral("PageCountText")), QStringLiteral("/ 1"));
    s.Click(QStringLiteral("MainToolBar/insert-page"));
    // The new page must be there before the drag below, or the stroke could land on the first
    // page.
    ASSERT_TRUE(s.WaitUntil([&] { return s.Text(QStringLiteral("PageCountText")) == QStringLiteral("/ 2"); }));
    EXPECT_EQ(s.Text(QStringLiteral("PageNumberText")), QStringLiteral("2"));
    s.Drag(s.OnScreen({400, 400}), s.OnScreen({1400, 400}));

    s.Click(QStringLiteral("ColorPickerLeft/PrevPageButton"));
    EXPECT_TRUE(s.WaitUntil([&] { return s.Text(QStringLiteral("PageNumberText")) == QStringLiteral("1"); }));
    // The limit leaves room for a few dark pixels that are not ink.
    EXPECT_LT(DarkPixels(s.Screenshot(), PageOnScreen(s)), 50) << "the first page has no ink";
    s.Click(QStringLiteral("ColorPickerRight/NextPageButton"));
    EXPECT_TRUE(s.WaitUntil([&] { return s.Text(QStringLiteral("PageNumberText")) == QStringLiteral("2"); }));
    // Polls the pixels because the page number can change before the page is painted.
    EXPECT_TRUE(s.WaitUntil([&] { return DarkPixels(s.Screenshot(), PageOnScreen(s)) > 100; }))
        << "the second page shows its stroke again";
    s.Stop();
    // The working folder holds one subfolder per page.
    EXPECT_EQ(QDir(s.WorkBook()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
}

TEST(Scenario, ThePenFlyoutOpensOnASecondPressAndItsSliderMakesThePenWider) {
    Session s;
    s.Start();
    // Drawn at the initial width, as the measure for the second stroke.
    s.Drag(s.OnScreen({300, 300}), s.OnScreen({1500, 300}));
    // The pen is already the active tool, as the stroke above shows, so this press opens its
    // flyout.
    s.Click(QStringLiteral("PenButton"));
    // The doubled name picks the slider inside the widget of the same name; "SizeSlider" alone
    // would match both paths.
    const auto slider = s.Find(QStringLiteral("PenFlyout/PenSettings/SizeSlider/SizeSlider"));
    ASSERT_TRUE(slider) << "the pen flyout did not open";
    s.SaveScreenshot(QStringLiteral("pen-flyout"));
    // The initial size is not assumed; the check is that the shown text differs from this one.
    const QString before = s.Text(QStringLiteral("PenFlyout/PenSettings/SizeSlider/SizeText"));
    // Drag the slider's knob from its low end to three quarters of its length.
    s.Drag(QPoint(slider->left() + 12, slider->center().y()),
           QPoint(slider->left() + slider->width() * 3 / 4, slider->center().y()), 10);
    EXPECT_TRUE(s.WaitUntil([&] {
        return s.Text(QStringLiteral("PenFlyout/PenSettings/SizeSlider/SizeText")) != before;
    })) << "the size shown did not change";
    s.Key(QStringLiteral("Escape"));
    // The flyout has to be gone before the next drag, so that the drag reaches the page.
    EXPECT_TRUE(s.WaitUntil([&] { return !s.Find(QStringLiteral("PenFlyout"), 0); }));
    s.Drag(s.OnScreen({300, 600}), s.OnScreen({1500, 600}));
    s.Stop();
    auto strokes = s.StrokesOnDisk();
    ASSERT_EQ(strokes.size(), 2);
    // The files give no drawing order, so the strokes are told apart by height: the one at 300
    // comes first, the one at 600 second.
    std::sort(strokes.begin(), strokes.end(),
              [](const auto& a, const auto& b) { return a->BoundingRect().top() < b->BoundingRect().top(); });
    EXPECT_GT(strokes[1]->DrawingAttributes().Size.width(), strokes[0]->DrawingAttributes().Size.width() * 2);
}

TEST(Scenario, TheBackgroundFlyoutOpensAndItsChoiceLinesThePage) {
    Session s;
    s.Start();
    s.Click(QStringLiteral("BackgroundButton"));
    ASSERT_TRUE(s.Find(QStringLiteral("BackgroundPickerFlyout"))) << "the background flyout did not open";
    s.SaveScreenshot(QStringLiteral("background-flyout"));
    // A short wait is enough, as the flyout around it is already up.
    const auto ruled = s.Find(QStringLiteral("BackgroundPickerFlyout/BgRuled"), 1000);
    ASSERT_TRUE(ruled);
    s.ClickAt(ruled->center());
    // Choosing a background is expected to close the flyout by itself.
    EXPECT_TRUE(s.WaitUntil([&] { return !s.Find(QStringLiteral("BackgroundPickerFlyout"), 0); }));
    s.Stop();
    // The names of the page folders are not known here, so every one is looked into and a single
    // picture is enough.
    bool written = false;
    for (const QString& page : QDir(s.WorkBook()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        written |=
            QFileInfo::exists(s.WorkBook() + QLatin1Char('/') + page + QStringLiteral("/BackgroundImageFile.png"));
    EXPECT_TRUE(written) << "no background picture in the working folder";
}

TEST(Scenario, ANoteIsMovedByDraggingItWithTheMouse) {
    Session s;
    s.Start();
    s.Click(QStringLiteral("AddStickyNoteButton"));
    // The note is the only item on the page, so the count of one identifies it here and in the
    // steps below.
    ASSERT_TRUE(s.WaitUntil([&] { return s.Items(QStringLiteral("ItemGrid")).size() == 1; }));
    // A new note starts in its editing; a click beside it ends that.
    s.ClickAt(s.OnScreen({1700, 950}));
    s.SaveScreenshot(QStringLiteral("note-placed"));
    // Measured after the editing has ended, so that a change of the box at that moment is not
    // taken for movement.
    const QRect before = s.Items(QStringLiteral("ItemGrid")).first();
    s.Drag(before.center(), before.center() + QPoint(200, 120));
    // The drag covers 200 + 120 = 320 pixels in Manhattan length. Asking for more than 150 allows
    // for distance lost before the note starts to follow.
    EXPECT_TRUE(s.WaitUntil([&] {
        const auto now = s.Items(QStringLiteral("ItemGrid"));
        return now.size() == 1 && (now.first().center() - before.center()).manhattanLength() > 150;
    })) << "the note did not follow the mouse";
    s.SaveScreenshot(QStringLiteral("note-moved"));

    // The wheel turns it, and with Ctrl held scales it: either way its box on screen grows.
    const QRect moved = s.Items(QStringLiteral("ItemGrid")).first();
    // The map gives an upright box, which widens when its content turns: a 200 by 200 square
    // turned by 15 degrees spans about 245 pixels.
    s.Wheel(moved.center(), 3);
    EXPECT_TRUE(s.WaitUntil([&] { return s.Items(QStringLiteral("ItemGrid")).first().width() > moved.width() + 10; }))
        << "the wheel did not turn the note";
    // Measured anew, so the growth from turning is not counted as scaling.
    const QRect turned = s.Items(QStringLiteral("ItemGrid")).first();
    s.Wheel(turned.center(), 3, QStringLiteral("ctrl"));
    EXPECT_TRUE(s.WaitUntil([&] { return s.Items(QStringLiteral("ItemGrid")).first().width() > turned.width() + 10; }))
        << "Ctrl and the wheel did not scale the note";
    s.SaveScreenshot(QStringLiteral("note-turned-and-scaled"));
}

TEST(Scenario, ControlSSavesADocumentThatControlOOpensAgain) {
    Session s;
    s.Start();
    s.Drag(s.OnScreen({300, 300}), s.OnScreen({1300, 600}));
    // An absolute path, so it does not matter which folder the file picker opens in.
    const QString document = s.DataDir() + QStringLiteral("/lesson.mq");
    s.Key(QStringLiteral("ctrl+s"));
    ASSERT_TRUE(s.WaitUntil([&] { return s.Find(QStringLiteral("fileNameEdit"), 0).has_value(); }, 10000))
        << "the save picker did not open";
    // Selects the name already in the field so that the typed path replaces it.
    s.Key(QStringLiteral("ctrl+a"));
    s.Type(document);
    s.Key(QStringLiteral("Return"));
    // QFileInfo gives size 0 for a missing file, so this waits for the file and its content
    // together. A new object is made on each poll, because QFileInfo caches what it has read.
    ASSERT_TRUE(s.WaitUntil([&] { return QFileInfo(document).size() > 0; }, 10000)) << "nothing saved";

    s.Key(QStringLiteral("ctrl+n"));
    // The question whether to save the work first: it is saved already.
    s.Click(QStringLiteral("No"));
    // The result is dropped on purpose: this only gives the new book time to appear, and the pixel
    // check below decides.
    static_cast<void>(
        s.WaitUntil([&] { return s.Text(QStringLiteral("BookNameText")) == QStringLiteral("Untitled"); }));
    EXPECT_TRUE(s.WaitUntil([&] { return DarkPixels(s.Screenshot(), PageOnScreen(s)) < 50; }))
        << "a new book starts blank";

    s.Key(QStringLiteral("ctrl+o"));
    // Asked again whether to keep the blank book: no.
    if (s.Find(QStringLiteral("No"), 3000))
        s.Click(QStringLiteral("No"));
    // The second question may not come, so the picker itself is what the scenario insists on.
    ASSERT_TRUE(s.WaitUntil([&] { return s.Find(QStringLiteral("fileNameEdit"), 0).has_value(); }, 10000))
        << "the open picker did not open";
    s.Type(document);
    s.Key(QStringLiteral("Return"));
    // The book takes its name from the file without the extension: "lesson.mq" shows as "lesson".
    EXPECT_TRUE(s.WaitUntil([&] { return s.Text(QStringLiteral("BookNameText")) == QStringLiteral("lesson"); }, 10000));
    EXPECT_TRUE(s.WaitUntil([&] { return DarkPixels(s.Screenshot(), PageOnScreen(s)) > 100; }))
        << "the saved stroke is back";
    s.SaveScreenshot(QStringLiteral("document-opened"));
}

TEST(Scenario, TextTypedIntoANoteIsInThePageRecordWhenTheSessionEndsMidEdit) {
    Session s;
    s.Start();
    s.Click(QStringLiteral("AddStickyNoteButton"));
    // The text box is in the map while the note is being edited, so its presence stands for the
    // editing state.
    ASSERT_TRUE(s.WaitUntil([&] { return s.Items(QStringLiteral("NoteTextBox")).size() == 1; }))
        << "the new note did not start its editing";
    // The text box takes the focus a moment after it shows.
    QTest::qWait(300);
    const QString text = QStringLiteral("Water the plants");
    s.Type(text);
    s.SaveScreenshot(QStringLiteral("note-typed"));
    // Still editing when the session ends.
    ASSERT_EQ(s.Items(QStringLiteral("NoteTextBox")).size(), 1);
    // SIGTERM arrives with the text box still open, so the text can reach the record only if the
    // application stores unfinished edits on its way out.
    s.Stop();

    // The records are searched as plain UTF-8 text, so the typed words must stand in them
    // unbroken; a record format that escapes or packs text would need another check here.
    QStringList records;
    for (const QString& page : QDir(s.WorkBook()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile record(s.WorkBook() + QLatin1Char('/') + page + QStringLiteral("/PageData.dat"));
        if (record.open(QIODevice::ReadOnly))
            records.append(QString::fromUtf8(record.readAll()));
    }
    ASSERT_FALSE(records.isEmpty()) << "no page record in the working folder";
    // On failure the whole content of the records is printed, which shows what was stored instead.
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [&](const QString& r) { return r.contains(text); }))
        << records.join(QLatin1Char('\n')).toStdString();
}

TEST(Scenario, ThePageStripShowsAPageWhenTappedAndADragReorderOutlivesARestart) {
    Session s;
    s.Start();
    // Twelve pages, each with a stroke at a height of its own, so each is told apart on screen.
    const auto strokeHeight = [](int number) { return 60.0 + number * 75.0; };
    // The number names a stroke, not a place in the book. Page 9 has its stroke at 60 + 9 * 75 =
    // 735 and is looked for from 715 to 755; the next stroke lies at 810, so the bands do not
    // overlap.
    const auto inkAt = [&](int number) {
        const double y = strokeHeight(number);
        return DarkPixels(s.Screenshot(), QRect(s.OnScreen({300, y - 20}), s.OnScreen({1500, y + 20})));
    };
    // The index counts from zero, so page 9 is index 8. A thumbnail missing from the map gives (0,
    // 0), which the checks against the grid turn away as long as the grid does not cover the
    // screen's corner.
    const auto thumbnail = [&](int index) {
        const QList<QRect> found = s.Items(QStringLiteral("PageGridViewItem%1").arg(index));
        return found.isEmpty() ? QPoint() : found.first().center();
    };
    for (int number = 1; number <= 12; ++number) {
        if (number > 1) {
            s.Click(QStringLiteral("MainToolBar/insert-page"));
            ASSERT_TRUE(s.WaitUntil(
                [&] { return s.Text(QStringLiteral("PageCountText")) == QStringLiteral("/ %1").arg(number); }));
        }
        // Fewer steps than usual, since twelve strokes are drawn and their shape does not matter.
        s.Drag(s.OnScreen({300, strokeHeight(number)}), s.OnScreen({1500, strokeHeight(number)}), 8);
    }

    // The last page is shown: the strip opens scrolled to its end.
    s.Click(QStringLiteral("GoToIndexButton"));
    ASSERT_TRUE(s.Find(QStringLiteral("PageIndexControl/PageIndexOuterGrid"))) << "the strip did not open";
    // Gives the strip time to settle, as the thumbnail positions are read from the map right after
    // this.
    QTest::qWait(400);
    s.SaveScreenshot(QStringLiteral("strip-open"));
    // Used again for the second opening, so the strip is taken to open in the same place.
    const QRect grid = *s.Find(QStringLiteral("PageGridView"));
    ASSERT_TRUE(grid.contains(thumbnail(11))) << "the displayed page is not in view";
    ASSERT_TRUE(grid.contains(thumbnail(8)));
    s.ClickAt(thumbnail(8));
    // Index 8 is the ninth page, and tapping it both shows the page and closes the strip.
    EXPECT_TRUE(s.WaitUntil([&] { return s.Text(QStringLiteral("PageNumberText")) == QStringLiteral("9"); }));
    EXPECT_TRUE(s.WaitUntil([&] { return !s.Find(QStringLiteral("PageIndexOuterGrid"), 0); })) << "the strip stayed";
    EXPECT_TRUE(s.WaitUntil([&] { return inkAt(9) > 100; })) << "the ninth page is not shown";

    // The displayed page, the ninth, dragged to the eleventh place.
    s.Click(QStringLiteral("GoToIndexButton"));
    ASSERT_TRUE(s.Find(QStringLiteral("PageIndexOuterGrid")));
    QTest::qWait(400);
    ASSERT_TRUE(grid.contains(thumbnail(8)) && grid.contains(thumbnail(10)));
    // Taking out page 9 moves 10 and 11 one place forward, so the order becomes 1 to 8, 10, 11, 9,
    // 12.
    s.Drag(thumbnail(8), thumbnail(10));
    // The moved page stays the displayed one, so its number goes from 9 to 11.
    EXPECT_TRUE(s.WaitUntil([&] { return s.Text(QStringLiteral("PageNumberText")) == QStringLiteral("11"); }));
    QTest::qWait(300);
    s.SaveScreenshot(QStringLiteral("strip-reordered"));
    const QRect background = *s.Find(QStringLiteral("PageIndexOuterGrid"));
    // Eight pixels below the top edge lies the strip's background and not a thumbnail.
    s.ClickAt(QPoint(background.center().x(), background.top() + 8));
    EXPECT_TRUE(s.WaitUntil([&] { return !s.Find(QStringLiteral("PageIndexOuterGrid"), 0); }))
        << "a tap on the background did not close the strip";
    s.Stop();

    // After a restart the eleventh place still holds the page moved there.
    s.Start();
    // Ten presses lead from the first page to the eleventh; the wait below fails if the restart
    // opened another page.
    for (int k = 0; k < 10; ++k)
        s.Key(QStringLiteral("Next"));
    ASSERT_TRUE(s.WaitUntil([&] { return s.Text(QStringLiteral("PageNumberText")) == QStringLiteral("11"); }));
    // The moved page still carries stroke 9, at height 735. The check after it makes sure that
    // stroke 11, at 885, is not here, which would mean the old order came back.
    EXPECT_TRUE(s.WaitUntil([&] { return inkAt(9) > 100; })) << "the eleventh place does not hold the moved page";
    EXPECT_LT(inkAt(11), 50);
}

TEST(Scenario, TheMainMenuOpensItsSubMenusAndItsAboutBoxClosesWithEscape) {
    Session s;
    s.Start();
    s.Click(QStringLiteral("MainMenuButton"));
    ASSERT_TRUE(s.Find(QStringLiteral("MainMenuPanel/NewItem"))) << "the menu did not open";
    // The timeout of 0 matters: the sub-menu must be absent now, and a wait would only delay the
    // answer.
    EXPECT_FALSE(s.Find(QStringLiteral("HWPanel/SaveItem"), 0));
    s.SaveScreenshot(QStringLiteral("menu-open"));

    s.Click(QStringLiteral("MainMenuPanel/HW"));
    ASSERT_TRUE(s.Find(QStringLiteral("HWPanel/SavePdfItem"))) << "the save and export sub-menu did not open";
    s.SaveScreenshot(QStringLiteral("menu-save-and-export"));
    s.Click(QStringLiteral("MainMenuPanel/ShareMenu"));
    ASSERT_TRUE(s.Find(QStringLiteral("ShareMenuPanel/QrCodeItem"))) << "the share sub-menu did not open";
    // Opening one sub-menu has to close the other.
    EXPECT_TRUE(s.WaitUntil([&] { return !s.Find(QStringLiteral("HWPanel/SavePdfItem"), 0); }));
    s.SaveScreenshot(QStringLiteral("menu-share"));

    s.Click(QStringLiteral("MainMenuPanel/About"));
    ASSERT_TRUE(s.Find(QStringLiteral("QtVersionTextBlock"))) << "the about box did not open";
    // Only the major version is fixed, so a newer Qt 6 does not break the scenario.
    EXPECT_TRUE(s.Text(QStringLiteral("QtVersionTextBlock")).startsWith(QStringLiteral("Qt 6.")));
    EXPECT_FALSE(s.Find(QStringLiteral("MainMenuPanel/NewItem"), 0)) << "the menu stayed open";
    s.SaveScreenshot(QStringLiteral("menu-about"));
    s.Key(QStringLiteral("Escape"));
    EXPECT_TRUE(s.WaitUntil([&] { return !s.Find(QStringLiteral("QtVersionTextBlock"), 0); }))
        << "Escape did not close the about box";

    // The menu opens again, and a mouse leaving it closes it.
    s.Click(QStringLiteral("MainMenuButton"));
    const auto newItem = s.Find(QStringLiteral("MainMenuPanel/NewItem"));
    // The position is needed for the press below, so the scenario cannot go on without it.
    ASSERT_TRUE(newItem);
    // Pressed on an item and let go on the page: no command, no ink, the menu gone.
    s.Drag(newItem->center(), s.OnScreen({960, 540}));
    EXPECT_TRUE(s.WaitUntil([&] { return !s.Find(QStringLiteral("MainMenuPanel/NewItem"), 0); }));
}

// A click of the right mouse button at a point of the screen.
void RightClickAt(QPoint global) {
    // Session clicks with the left button only and keeps its xdotool call private, so this starts
    // its own; button 3 is the right one in X.
    QProcess xdo;
    xdo.setProcessChannelMode(QProcess::ForwardedChannels);
    xdo.start(QStringLiteral("xdotool"),
              {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
               QStringLiteral("sleep"), QStringLiteral("0.1"), QStringLiteral("click"), QStringLiteral("3")});
    ASSERT_TRUE(xdo.waitForFinished(30000)) << "xdotool did not finish";
    QTest::qWait(300);
}

// A loop drawn round one of two strokes in the lasso mode shows the box with
// the stroke's dashed outline; the box dragged down takes the stroke along,
// and a tap beside it ends the selection with the stroke where it was put.
TEST(Scenario, AStrokeCaughtInALassoLoopMovesWithItsBoxAndIsWrittenWhereItWasPut) {
    Session s;
    s.Start();
    // The strokes lie far apart, at heights 300 and 800, so that the loop can enclose one and
    // leave the other out.
    s.Drag(s.OnScreen({300, 300}), s.OnScreen({700, 300}));
    s.Drag(s.OnScreen({1200, 800}), s.OnScreen({1600, 800}));
    ASSERT_TRUE(s.WaitUntil([&] { return DarkPixels(s.Screenshot(), PageOnScreen(s)) > 200; }));

    s.Click(QStringLiteral("MainToolBar/lasso"));
    QTest::qWait(300);
    // The loop ends where it began and runs from 250 to 750 across and 240 to 360 down, leaving 50
    // page units or more around the stroke.
    s.DragAlong({s.OnScreen({250, 240}), s.OnScreen({750, 240}), s.OnScreen({750, 360}), s.OnScreen({250, 360}),
                 s.OnScreen({250, 240})});
    ASSERT_TRUE(s.WaitUntil([&] { return s.Items(QStringLiteral("SelectRectangle")).size() == 1; }))
        << "the loop selected nothing";
    const QRect box = s.Items(QStringLiteral("SelectRectangle")).first();
    QTest::qWait(300);
    s.SaveScreenshot(QStringLiteral("lasso-selected"));
    // The box shows the stroke's outline dashed in blue, and the stroke left the page beneath it.
    const QImage selected = s.Screenshot();
    // The three limits together keep out both the white page, whose red and green are high, and
    // black ink, whose blue is low.
    int blue = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QRgb pixel = selected.pixel(x, y);
            blue += qBlue(pixel) > 150 && qRed(pixel) < 100 && qGreen(pixel) < 100;
        }
    EXPECT_GT(blue, 100) << "no dashed outline in the box";

    // The middle of the caught stroke, so the press falls inside the box. The drag goes straight
    // down by 200 page units, from 300 to 500.
    const QPoint grab = s.OnScreen({500, 300});
    const QPoint moved = s.OnScreen({500, 500});
    s.Drag(grab, moved);
    QTest::qWait(300);
    s.SaveScreenshot(QStringLiteral("lasso-moved"));
    // A tap away from the box ends the selection; the stroke stays where it was put.
    s.ClickAt(s.OnScreen({1000, 150}));
    // Looks in a band of 30 page units above and below the new height, clear of the old place at
    // 300 and of the other stroke at 800.
    EXPECT_TRUE(s.WaitUntil([&] {
        return DarkPixels(s.Screenshot(), QRect(s.OnScreen({280, 470}), s.OnScreen({720, 530}))) > 100;
    })) << "the stroke is not shown where it was moved";
    s.SaveScreenshot(QStringLiteral("lasso-ended"));
    s.Stop();

    const QList<platform::InkStrokePtr> strokes = s.StrokesOnDisk();
    ASSERT_EQ(strokes.size(), 2);
    // Gives the middle of the stroke's bounding box, which for these level strokes is the height
    // they were drawn at.
    const auto lowest = [](const platform::InkStrokePtr& stroke) { return stroke->BoundingRect().center().y(); };
    QList<double> heights{lowest(strokes[0]), lowest(strokes[1])};
    // Sorting makes the order in which the strokes were read irrelevant: the moved one comes first
    // with 500, the other follows with 800.
    std::sort(heights.begin(), heights.end());
    // The tolerance takes up the rounding between page units and screen pixels on the way there
    // and back.
    EXPECT_NEAR(heights[0], 500, 30) << "the moved stroke was written where it was put";
    EXPECT_NEAR(heights[1], 800, 30) << "the other stroke stayed";
}

// Two pictures pasted from another application's clipboard and moved apart;
// the context menu of one, opened with the right button, deletes it.
TEST(Scenario, ARightClickOnAPictureOpensItsMenuWhoseDeleteRemovesIt) {
    Session s;
    s.Start();
    // The second argument is the total number of items on the page after the paste, not the number
    // added.
    const auto paste = [&s](QColor colour, int expected) {
        QImage picture(480, 320, QImage::Format_RGB32);
        picture.fill(colour);
        // This process holds the clipboard and answers the application's request for it.
        QGuiApplication::clipboard()->setImage(picture);
        QTest::qWait(200);
        // X11 hands over clipboard data on request, so this process must keep handling events
        // after the key press; the pause in Key and the wait below do that.
        s.Key(QStringLiteral("ctrl+v"));
        return s.WaitUntil([&] { return s.Items(QStringLiteral("ItemGrid")).size() == expected; }, 10000);
    };
    ASSERT_TRUE(paste(QColor(200, 60, 60), 1)) << "the first picture was not pasted";
    const QRect first = s.Items(QStringLiteral("ItemGrid")).first();
    // The first picture goes left and the second right, so the right click later falls on one of
    // them alone.
    s.Drag(first.center(), first.center() - QPoint(250, 0));
    ASSERT_TRUE(paste(QColor(60, 120, 200), 2)) << "the second picture was not pasted";
    // The newest item is taken to be the last in the map.
    const QRect second = s.Items(QStringLiteral("ItemGrid")).last();
    s.Drag(second.center(), second.center() + QPoint(250, 0));
    QTest::qWait(300);
    s.SaveScreenshot(QStringLiteral("items-two-pictures"));

    // Read again after the drag, because the earlier rectangle holds the old position.
    const QRect target = s.Items(QStringLiteral("ItemGrid")).last();
    RightClickAt(target.center());
    ASSERT_TRUE(s.Find(QStringLiteral("ImageEditContextMenu"))) << "the context menu did not open";
    s.SaveScreenshot(QStringLiteral("items-context-menu"));
    // From the bottom: Delete is the menu's last entry.
    s.Key(QStringLiteral("Up"));
    s.Key(QStringLiteral("Return"));
    // Only the number of items left is checked, not which picture went.
    EXPECT_TRUE(s.WaitUntil([&] { return s.Items(QStringLiteral("ItemGrid")).size() == 1; }))
        << "the picture was not deleted";
    s.SaveScreenshot(QStringLiteral("items-one-deleted"));
}

} // namespace
} // namespace mq::e2e
