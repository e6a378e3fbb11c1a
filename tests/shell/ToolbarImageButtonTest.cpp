/*
 * Drives ToolbarImageButton widgets with simulated mouse, touch and pen input and checks the
 * actions they raise, the picture and brush they show and the size their pictures are decoded at.
 * The fixture puts two buttons in one shown window, so a test can press one and move on to the
 * other, and it records each button's actions in a vector of its own. Pictures arrive
 * asynchronously, so a test that needs fresh ones first sits out a quiet spell in WaitForPictures
 * or blocks in testing::Await. Tests of path lookup and decoding need no window and call the
 * button's static functions directly.
 */
#include "shell/Controls/ToolbarImageButton.h"

#include "shell/Controls/PointerTracker.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QPointingDevice>
#include <QSignalSpy>
#include <QTabletEvent>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <vector>

namespace mq {
namespace {

using A = DualStateButtonAction;

// Made once and kept: Qt's device list must not outlive the application.
QPointingDevice& Stylus() {
    // The static is a pointer, so the device is built at the first pen event and no destructor
    // runs for it at exit. It declares pressure because Pen() sends 0.6 while the pen is down.
    static auto* device = new QPointingDevice(
        QStringLiteral("button stylus"), 92, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure | QInputDevice::Capability::Hover, 1, 3,
        QString(), QPointingDeviceUniqueId::fromNumericId(92));
    return *device;
}

QPointingDevice* TouchScreen() {
    // Each touch test shares this one device. A press and its release must come from the same
    // device, or the release would not end the touch point that the press began.
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}

// Waits until the button's pictures stop changing: every decoding started has ended.
void WaitForPictures(ToolbarImageButton* button) {
    // wait() returns true as soon as a signal comes and false after 300 ms without one, so the
    // loop ends at the first quiet spell. A call therefore costs at least 300 ms, even when
    // nothing is being decoded.
    QSignalSpy spy(button, &ToolbarImageButton::PicturesChanged);
    while (spy.wait(300)) {
    }
}

// Two buttons side by side in a shown window.
class ToolbarImageButtonTest : public ::testing::Test {
protected:
    // The buttons are children of the window and get their sources before it is shown. The body
    // then waits until the window is really on screen, because simulated input is delivered by
    // position and needs an exposed window.
    void SetUp() override {
        window = std::make_unique<QWidget>();
        window->setGeometry(50, 50, 300, 120);
        auto* layout = new QHBoxLayout(window.get());
        layout->setContentsMargins(10, 10, 10, 10);
        layout->setSpacing(20);
        first = new ToolbarImageButton(window.get());
        second = new ToolbarImageButton(window.get());
        for (ToolbarImageButton* b : {first, second}) {
            b->SetSize(54, 54);
            b->SetOnImageSource(QStringLiteral("/images/eraser-on.svg"));
            b->SetOffImageSource(QStringLiteral("/images/eraser-off.svg"));
            b->SetDisabledImageSource(QStringLiteral("/images/eraser-disabled.svg"));
            layout->addWidget(b);
            // No context object is given, so the connection lasts as long as the button. The
            // handler writes to members of the fixture, which is why the buttons must be gone
            // before the vectors are.
            QObject::connect(b, &ToolbarImageButton::OnAction,
                             [this, b](QObject* sender, const ButtonActionEventArgs& e) {
                                 // The sender passed along must be the button itself, so that one
                                 // handler can serve several buttons.
                                 EXPECT_EQ(sender, b);
                                 (b == first ? firstActions : secondActions).push_back(e.Action);
                             });
        }
        // The stretch takes the spare width, so the buttons stay side by side at the left. With
        // both 54 wide, the second one starts at 10 + 54 + 20 = 84.
        layout->addStretch(1);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Waiting for the first button is enough, because the tests compare pictures of that one
        // and use the second for its actions or as a place to move to.
        WaitForPictures(first);
    }

    // Destroys the window here and not in the implicit destructor. Members die in reverse order,
    // so the action vectors would go before the window, and an action raised while the buttons
    // close would write to a dead vector.
    void TearDown() override {
        // The next test opens its window at the same place. Without this move the pointer could
        // already rest on a button there and start that test in the hover look.
        QTest::mouseMove(window.get(), QPoint(-40, -40));
        window.reset();
    }

    // Sends one pen event straight to the button, past Qt's routing by window position. A press
    // carries pressure 0.6 with the left button as both cause and held, a move carries 0.6 with no
    // cause but the button still held, and a release carries 0.0 with the left button as cause and
    // nothing held.
    void Pen(ToolbarImageButton* b, QEvent::Type type, QPoint at) {
        const bool down = type != QEvent::TabletRelease;
        QTabletEvent event(type, &Stylus(), QPointF(at), QPointF(b->mapToGlobal(at)), down ? 0.6 : 0.0, 0, 0, 0, 0, 0,
                           Qt::NoModifier, type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton,
                           down ? Qt::LeftButton : Qt::NoButton);
        QCoreApplication::sendEvent(b, &event);
    }
    // The touch sequences are aimed at the window, so their points must be in its coordinates. The
    // default (27, 27) is the middle of a 54 by 54 button.
    QPoint InWindow(ToolbarImageButton* b, QPoint at = QPoint(27, 27)) const { return b->mapTo(window.get(), at); }

    std::unique_ptr<QWidget> window;
    // Both buttons belong to the window as its children. These pointers do not own them and dangle
    // once TearDown has reset the window.
    ToolbarImageButton* first = nullptr;
    ToolbarImageButton* second = nullptr;
    // Actions stand in the order they were raised and are not cleared during a test, so each
    // expectation lists everything since SetUp.
    std::vector<A> firstActions;
    std::vector<A> secondActions;
};

TEST_F(ToolbarImageButtonTest, MouseClicksOnAnOnOffButtonGiveOnThenOff) {
    first->SetButtonAction(ButtonType::OnOff);
    QTest::mouseMove(first);
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_TRUE(first->IsOn());
    EXPECT_EQ(first->ShownPicture(), first->OnPicture());
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_EQ(firstActions, (std::vector<A>{A::ClickedOn, A::ClickedOff}));
    // Hovering shows the on picture even when the button is off, so the pointer has to leave
    // before the off look can be checked.
    QTest::mouseMove(second);
    EXPECT_FALSE(first->IsOn());
    EXPECT_EQ(first->ShownPicture(), first->OffPicture());
    EXPECT_EQ(first->GridBackground(), first->ButtonOffBackgroundBrush());
}

// The second click must still raise an action, ClickedAlreadyOn, though the state does not change.
// The pointer leaves before the last checks, so the on picture comes from the state and not from
// hovering.
TEST_F(ToolbarImageButtonTest, MouseClicksOnAnOnOnlyButtonStayOn) {
    first->SetButtonAction(ButtonType::OnOnly);
    QTest::mouseMove(first);
    QTest::mouseClick(first, Qt::LeftButton);
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_EQ(firstActions, (std::vector<A>{A::ClickedOn, A::ClickedAlreadyOn}));
    QTest::mouseMove(second);
    EXPECT_TRUE(first->IsOn());
    EXPECT_EQ(first->ShownPicture(), first->OnPicture());
}

// Qt can turn a touch into mouse events as well, and one tap must not be counted twice because of
// it.
TEST_F(ToolbarImageButtonTest, ATouchOnAnOnOnlyButtonCountsOnce) {
    first->SetButtonAction(ButtonType::OnOnly);
    QTest::touchEvent(window.get(), TouchScreen()).press(0, InWindow(first));
    QTest::touchEvent(window.get(), TouchScreen()).release(0, InWindow(first));
    EXPECT_EQ(firstActions, (std::vector<A>{A::ClickedOn}));
    // A skip still pending after the tap could swallow the next one. The second tap below confirms
    // that it arrives, as ClickedAlreadyOn.
    EXPECT_FALSE(first->SkipNextPress());
    QTest::touchEvent(window.get(), TouchScreen()).press(0, InWindow(first));
    QTest::touchEvent(window.get(), TouchScreen()).release(0, InWindow(first));
    EXPECT_EQ(firstActions, (std::vector<A>{A::ClickedOn, A::ClickedAlreadyOn}));
}

// If the press and the release each counted, the list would end with an extra ClickedAlreadyOn.
TEST_F(ToolbarImageButtonTest, APenTapOnAnOnOnlyButtonCountsOnce) {
    first->SetButtonAction(ButtonType::OnOnly);
    Pen(first, QEvent::TabletPress, QPoint(20, 20));
    Pen(first, QEvent::TabletRelease, QPoint(20, 20));
    EXPECT_EQ(firstActions, (std::vector<A>{A::ClickedOn}));
    EXPECT_TRUE(first->IsOn());
}

// The slide is made with touch point 3, which stays down throughout. The second button must report
// ClickedOn although no press ever began on it, and the first must not report a second action when
// the finger leaves.
TEST_F(ToolbarImageButtonTest, APenSlidingOntoAnOnOnlyButtonChoosesIt) {
    first->SetButtonAction(ButtonType::OnOnly);
    second->SetButtonAction(ButtonType::OnOnly);
    QTest::touchEvent(window.get(), TouchScreen()).press(3, InWindow(first));
    // x = 60 lies past the first button's width of 54 and inside the 20 wide gap, so the finger is
    // over neither button before it enters the second.
    QTest::touchEvent(window.get(), TouchScreen()).move(3, InWindow(first, QPoint(60, 27)));
    QTest::touchEvent(window.get(), TouchScreen()).move(3, InWindow(second));
    QTest::touchEvent(window.get(), TouchScreen()).release(3, InWindow(second));
    EXPECT_EQ(firstActions, (std::vector<A>{A::ClickedOn}));
    EXPECT_EQ(secondActions, (std::vector<A>{A::ClickedOn}));
}

TEST_F(ToolbarImageButtonTest, APressedOnlyButtonIsLitOnlyWhileHeld) {
    first->SetButtonAction(ButtonType::PressedOnly);
    QTest::mouseMove(first);
    QTest::mousePress(first, Qt::LeftButton);
    // The press raises PressedOff at the very moment the button lights up, so the action's name
    // and the shown state differ here.
    EXPECT_EQ(firstActions, (std::vector<A>{A::PressedOff}));
    EXPECT_TRUE(first->IsOn());
    EXPECT_EQ(first->ShownPicture(), first->OnPicture());
    QTest::mouseRelease(first, Qt::LeftButton);
    QTest::mouseMove(second);
    EXPECT_FALSE(first->IsOn());
    EXPECT_EQ(first->ShownPicture(), first->OffPicture());
    // On a real display the pointer's move away arrives a while later.
    EXPECT_TRUE(QTest::qWaitFor([this] { return first->GridBackground() == first->ButtonOffBackgroundBrush(); }, 2000));
}

// The release is aimed at the second button, so the first has to go off without a release at its
// own position.
TEST_F(ToolbarImageButtonTest, APressedOnlyButtonReleasedElsewhereGoesOff) {
    first->SetButtonAction(ButtonType::PressedOnly);
    QTest::mousePress(first, Qt::LeftButton);
    QTest::mouseMove(second);
    QTest::mouseRelease(second, Qt::LeftButton);
    EXPECT_FALSE(first->IsOn());
    EXPECT_EQ(first->ShownPicture(), first->OffPicture());
}

// A press handler that opens a dialog: the release goes to the dialog, never to the button.
TEST_F(ToolbarImageButtonTest, APressedOnlyButtonWhoseHandlerOpensADialogDoesNotStayLit) {
    first->SetButtonAction(ButtonType::PressedOnly);
    QDialog dialog(window.get());
    dialog.setWindowModality(Qt::WindowModal);
    // The dialog is the context object, so the connection ends with it. open() returns at once,
    // unlike exec(), which lets mousePress come back and the test go on while the dialog is up.
    // The lambda takes none of the signal's arguments, which Qt allows.
    QObject::connect(first, &ToolbarImageButton::OnAction, &dialog, [&dialog] { dialog.open(); });
    QTest::mousePress(first, Qt::LeftButton);
    ASSERT_TRUE(dialog.isVisible());
    // No release has been sent at this point, so the button must have gone off by itself.
    EXPECT_FALSE(first->IsOn());
    EXPECT_EQ(first->ShownPicture(), first->OffPicture());
    dialog.close();
}

TEST_F(ToolbarImageButtonTest, APressedOnlyButtonHiddenWhileHeldGoesOff) {
    first->SetButtonAction(ButtonType::PressedOnly);
    QTest::touchEvent(window.get(), TouchScreen()).press(0, InWindow(first));
    ASSERT_TRUE(first->IsOn());
    first->hide();
    EXPECT_FALSE(first->IsOn());
    // The button is hidden, but the release is still sent: the touch device is shared, and point 0
    // must not stay down for the tests that follow.
    QTest::touchEvent(window.get(), TouchScreen()).release(0, InWindow(first));
    first->show();
    EXPECT_EQ(first->ShownPicture(), first->OffPicture());
}

TEST_F(ToolbarImageButtonTest, ADisabledButtonIgnoresEveryDeviceAndKeepsItsLook) {
    first->SetButtonAction(ButtonType::OnOff);
    first->SetIsDisabled(true);
    EXPECT_EQ(first->ShownPicture(), first->OffPicture()) << "the flag alone changes nothing";
    first->ShowDisabledState();
    WaitForPictures(first);
    // Two null images compare equal, so without this check the later comparison with ShownPicture
    // could pass with no picture at all.
    ASSERT_FALSE(first->DisabledPicture().isNull());
    QTest::mouseClick(first, Qt::LeftButton);
    QTest::touchEvent(window.get(), TouchScreen()).press(0, InWindow(first));
    QTest::touchEvent(window.get(), TouchScreen()).release(0, InWindow(first));
    Pen(first, QEvent::TabletPress, QPoint(10, 10));
    Pen(first, QEvent::TabletRelease, QPoint(10, 10));
    // Setting the state from code is refused as well while the button is disabled, which the
    // checks after EnableWithCurrentState confirm.
    first->SetIsOn(true);
    EXPECT_TRUE(firstActions.empty());
    EXPECT_EQ(first->ShownPicture(), first->DisabledPicture());
    EXPECT_EQ(first->GridBackground(), first->ButtonDisabledBackgroundBrush());

    // The button returns to the state it had before it was disabled: neither the clicks and taps
    // nor SetIsOn(true) left a trace.
    first->EnableWithCurrentState();
    EXPECT_FALSE(first->IsOn());
    EXPECT_EQ(first->ShownPicture(), first->OffPicture());
}

// Goes on, off and on again, so both directions are covered and the look is checked after a real
// change. Actions report what the user does, and a caller that sets the state itself must not get
// one back.
TEST_F(ToolbarImageButtonTest, SettingTheOnStateRaisesNothing) {
    first->SetIsOn(true);
    first->SetIsOn(false);
    first->SetIsOn(true);
    EXPECT_TRUE(firstActions.empty());
    EXPECT_EQ(first->ShownPicture(), first->OnPicture());
    EXPECT_EQ(first->GridBackground(), first->ButtonOnBackgroundBrush());
}

// With the on picture switched off, the background brush is all that tells on from off. No button
// action is set here, so the default kind has to turn on at a click.
TEST_F(ToolbarImageButtonTest, ButtonWithoutOnPictureKeepsTheOffPictureOnTheOnBrush) {
    first->SetUseOnImage(false);
    first->ChangeImages(QStringLiteral("/images/undo-on.svg"), QStringLiteral("/images/undo-off.svg"), QString());
    WaitForPictures(first);
    QTest::mouseClick(first, Qt::LeftButton);
    EXPECT_TRUE(first->IsOn());
    EXPECT_EQ(first->ShownPicture(), first->OffPicture());
    EXPECT_EQ(first->GridBackground(), first->ButtonOnBackgroundBrush());
}

// SetUp's 54 by 54 gives 108 by 108. The new size of 60 by 40 must start a fresh decoding without
// new paths and gives 120 by 80.
TEST_F(ToolbarImageButtonTest, PicturesAreDecodedAtTwiceTheSetSize) {
    EXPECT_EQ(first->LastDecodedWidth(), 108);
    EXPECT_EQ(first->OffPicture().size(), QSize(108, 108));
    first->SetSize(60, 40);
    WaitForPictures(first);
    EXPECT_EQ(first->LastDecodedWidth(), 120);
    EXPECT_EQ(first->LastDecodedHeight(), 80);
    EXPECT_EQ(first->OnPicture().size(), QSize(120, 80));
}

// The requested size is in doubles so that it can hold NaN and the infinities. The expected size
// is in whole pixels, already doubled.
struct SizeCase {
    double width;
    double height;
    int decodedWidth;
    int decodedHeight;
};

class UnsetSizeTest : public ::testing::TestWithParam<SizeCase> {};

// A width that is not a positive number counts as unset, which is 54.
TEST_P(UnsetSizeTest, DecodesAtTheDefaultSize) {
    ToolbarImageButton button;
    button.SetOffImageSource(QStringLiteral("/images/undo-off.svg"));
    // The button is not shown and has no size set, so the size goes in as an argument and the test
    // blocks until that load is done.
    testing::Await(button.LoadSizedImages(QSizeF(GetParam().width, GetParam().height), false));
    EXPECT_EQ(button.LastDecodedWidth(), GetParam().decodedWidth);
    EXPECT_EQ(button.LastDecodedHeight(), GetParam().decodedHeight);
    EXPECT_EQ(button.OffPicture().size(), QSize(GetParam().decodedWidth, GetParam().decodedHeight));
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// Width and height are judged separately: -20 by 30 gives the default 54 * 2 = 108 and 30 * 2 =
// 60. Fractions are cut before doubling, so 40.9 becomes 40 and then 80, while 0.7 becomes 0 and
// counts as unset. Infinity of either sign counts as unset too.
INSTANTIATE_TEST_SUITE_P(Sizes, UnsetSizeTest,
                         ::testing::Values(SizeCase{0, 0, 108, 108}, SizeCase{NaN, NaN, 108, 108},
                                           SizeCase{-20, 30, 108, 60}, SizeCase{0.7, 40.9, 108, 80},
                                           SizeCase{Inf, 10, 108, 20}, SizeCase{-Inf, 54, 108, 108}));

// SetSize is not called, so showing the button has to start the decoding at the default size, and
// the widget itself has to come out at 54 by 54.
TEST(ToolbarImageButtonAlone, AnUnsetButtonDecodesAt108WhenItFirstShows) {
    ToolbarImageButton button;
    button.SetOffImageSource(QStringLiteral("/images/redo-off.svg"));
    button.show();
    WaitForPictures(&button);
    EXPECT_EQ(button.LastDecodedWidth(), 108);
    EXPECT_EQ(button.LastDecodedHeight(), 108);
    EXPECT_EQ(button.size(), QSize(54, 54));
}

// The on and off paths match the current ones apart from letter case, and that alone decides that
// nothing changes. The disabled path really differs, yet it is ignored along with the rest, and
// the stored paths keep their old spelling.
TEST_F(ToolbarImageButtonTest, ChangeImagesWithTheSamePathsInAnotherCaseChangesNothing) {
    const QImage before = first->OnPicture();
    QSignalSpy changed(first, &ToolbarImageButton::PicturesChanged);
    first->ChangeImages(QStringLiteral("/Images/ERASER-on.svg"), QStringLiteral("/images/Eraser-Off.SVG"),
                        QStringLiteral("/images/undo-off.svg"));
    // The wait has to run out: a signal within 200 ms would mean that pictures were loaded again.
    EXPECT_FALSE(changed.wait(200));
    EXPECT_EQ(first->OnImageSource(), QStringLiteral("/images/eraser-on.svg"));
    EXPECT_EQ(first->DisabledImageSource(), QStringLiteral("/images/eraser-disabled.svg"));
    EXPECT_EQ(first->OnPicture(), before);
}

// Nothing waits between the three calls, so their decodings may overlap and end in any order. Red
// is asked for first and last, so a blue result that comes in late must be dropped.
TEST_F(ToolbarImageButtonTest, TheNewestPathsWinWhateverDecodingEndsLast) {
    first->ChangeImages(QStringLiteral("/images/red-on.png"), QStringLiteral("/images/red-off.png"), QString());
    first->ChangeImages(QStringLiteral("/images/blue-on.png"), QStringLiteral("/images/blue-off.png"), QString());
    first->ChangeImages(QStringLiteral("/images/red-on.png"), QStringLiteral("/images/red-off.png"), QString());
    WaitForPictures(first);
    const QString red = ToolbarImageButton::ResolvePackagePicture(QStringLiteral("/images/red-on.png"));
    const QImage expected = testing::Await(ToolbarImageButton::DecodePackagePicture(red, 108, 108));
    EXPECT_EQ(first->OnPicture(), expected);
    // Makes sure that the red and blue pictures differ, since otherwise the check above could not
    // tell which request won.
    EXPECT_NE(first->OnPicture(),
              testing::Await(ToolbarImageButton::DecodePackagePicture(
                  ToolbarImageButton::ResolvePackagePicture(QStringLiteral("/images/blue-on.png")), 108, 108)));
}

TEST_F(ToolbarImageButtonTest, APathThatNamesNoPictureKeepsThePictureItHad) {
    const QImage before = first->OffPicture();
    first->ChangeImages(QStringLiteral("/images/nothing-on.png"), QStringLiteral("/images/nothing-off.png"), QString());
    WaitForPictures(first);
    EXPECT_EQ(first->OffPicture(), before);
    // Rules out that both sides of the comparison above were null images.
    EXPECT_FALSE(first->OffPicture().isNull());
}

// The result carries the resource's own spelling and not the caller's. A .png name may lead to an
// .svg resource, as black-on does, while EmptyPage stays a .png, so callers must not infer the
// format from the path they passed.
TEST(ToolbarImageButtonPictures, PathsResolveWithoutRegardToLetterCase) {
    EXPECT_EQ(ToolbarImageButton::ResolvePackagePicture(QStringLiteral("/images/black-on.png")),
              QStringLiteral(":/images/black-on.svg"));
    EXPECT_EQ(ToolbarImageButton::ResolvePackagePicture(QStringLiteral("/Images/Black-ON.PNG")),
              QStringLiteral(":/images/black-on.svg"));
    EXPECT_EQ(ToolbarImageButton::ResolvePackagePicture(QStringLiteral("ms-appx:///images/undo-off.svg")),
              QStringLiteral(":/images/undo-off.svg"));
    EXPECT_EQ(ToolbarImageButton::ResolvePackagePicture(QStringLiteral("/images/emptypage.png")),
              QStringLiteral(":/Images/EmptyPage.png"));
    // An unknown name gives an empty string, which callers can test for, and not a path that would
    // fail later.
    EXPECT_EQ(ToolbarImageButton::ResolvePackagePicture(QStringLiteral("/images/nothing.png")), QString());
    EXPECT_EQ(ToolbarImageButton::ResolvePackagePicture(QStringLiteral("/Images/EmptyPage.png")),
              QStringLiteral(":/Images/EmptyPage.png"));
    // The same picture is found under its plain path just above, so it is the ".." step that makes
    // this path unacceptable. Such steps are not folded away.
    EXPECT_EQ(ToolbarImageButton::ResolvePackagePicture(QStringLiteral("/images/../Images/EmptyPage.png")), QString());
    EXPECT_EQ(ToolbarImageButton::ResolvePackagePicture(QString()), QString());
}

// The pictures the main page and the toolbar name all exist, in every state they use.
TEST(ToolbarImageButtonPictures, EveryCommandPictureDecodes) {
    // 28 names in three states make 84 pictures. A new command's name belongs in this list, or its
    // pictures go unchecked.
    const QStringList names{
        "prev-page",    "next-page",         "insert-page",  "delete-page", "erase-all",  "image-import", "web-search",
        "page-strip",   "page-manipulation", "background",   "fit",         "rotate",     "fullscreen",   "qr",
        "email",        "highlighter",       "eraser",       "laser",       "lasso",      "ruler",        "protractor",
        "ink-to-shape", "touch-drawing",     "image-editor", "sticky-note", "screenshot", "undo",         "redo"};
    for (const QString& name : names) {
        for (const char* state : {"on", "off", "disabled"}) {
            const QString path = QStringLiteral("/images/%1-%2.svg").arg(name, QLatin1String(state));
            const QString resource = ToolbarImageButton::ResolvePackagePicture(path);
            // A missing or wrongly sized picture ends the test at once, while the checks of its
            // look below let the loop go on to the other pictures.
            ASSERT_FALSE(resource.isEmpty()) << path.toStdString();
            const QImage image = testing::Await(ToolbarImageButton::DecodePackagePicture(resource, 108, 108));
            ASSERT_EQ(image.size(), QSize(108, 108)) << path.toStdString();
            // Something clear is drawn, and the corners stay free for the background brush.
            int drawn = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    drawn += image.pixelColor(x, y).alpha() > 200 ? 1 : 0;
            // 108 * 108 / 50 is 233 in whole numbers, so at least 234 pixels, about two percent of
            // the picture, must be nearly opaque. The limit of 200 on alpha leaves out faint
            // edges.
            EXPECT_GT(drawn, 108 * 108 / 50) << path.toStdString();
            EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << path.toStdString();
        }
    }
}

TEST(ToolbarImageButtonPictures, PenColourPicturesShowTheirColour) {
    const std::pair<const char*, QColor> colours[] = {
        {"black", QColor(0, 0, 0)},    {"red", QColor(255, 0, 0)},       {"green", QColor(0, 176, 80)},
        {"blue", QColor(0, 176, 240)}, {"white", QColor(255, 255, 255)}, {"violet", QColor(255, 102, 255)}};
    for (const auto& [name, colour] : colours) {
        for (const char* state : {"on", "off"}) {
            const QString resource = ToolbarImageButton::ResolvePackagePicture(
                QStringLiteral("/images/%1-%2.png").arg(QLatin1String(name), QLatin1String(state)));
            const QImage image = testing::Await(ToolbarImageButton::DecodePackagePicture(resource, 108, 108));
            ASSERT_FALSE(image.isNull()) << name;
            bool found = false;
            // One pixel of the exact colour is enough, as smoothed edges are blends. rgb() leaves
            // alpha out, so opacity is compared separately. Both loops test found, so the search
            // stops at the first match.
            for (int y = 0; y < image.height() && !found; ++y)
                for (int x = 0; x < image.width() && !found; ++x)
                    found = image.pixelColor(x, y).rgb() == colour.rgb() && image.pixelColor(x, y).alpha() == 255;
            EXPECT_TRUE(found) << name << " " << state;
        }
    }
}

// The brushes are saved first because EnableRoundButton makes the button's own off and on brushes
// transparent. From then on the ellipse carries the colour, and the rectangular grid behind it
// must keep its brush through on, hover and disabled.
TEST_F(ToolbarImageButtonTest, ARoundButtonPutsItsBrushesOnTheHiddenEllipse) {
    const platform::SolidColorBrush gridBefore = first->GridBackground();
    const platform::SolidColorBrush off = first->ButtonOffBackgroundBrush();
    first->EnableRoundButton();
    EXPECT_TRUE(first->IsRound());
    EXPECT_EQ(first->EllipseFill(), off);
    EXPECT_EQ(first->ButtonOffBackgroundBrush().Color.alpha(), 0);
    EXPECT_EQ(first->ButtonOnBackgroundBrush().Color.alpha(), 0);
    first->SetIsOn(true);
    QTest::mouseMove(first);
    EXPECT_EQ(first->GridBackground(), gridBefore);
    first->SetIsDisabled(true);
    first->ShowDisabledState();
    EXPECT_EQ(first->EllipseFill(), first->ButtonDisabledBackgroundBrush());
    EXPECT_EQ(first->GridBackground(), gridBefore);
}

TEST_F(ToolbarImageButtonTest, LeavingShowsThePictureAndBrushOfTheCurrentState) {
    // On a real display a move of the pointer arrives a while later.
    const auto shows = [](const std::function<bool()>& look) { return QTest::qWaitFor(look, 2000); };
    first->SetButtonAction(ButtonType::OnOff);
    QTest::mouseMove(first, QPoint(20, 24));
    EXPECT_TRUE(shows([this] { return first->ShownPicture() == first->OnPicture(); })) << "hover shows the on picture";
    // The second point differs from the first, so the pointer really moves again within the
    // button. The hover brush must be showing after that.
    QTest::mouseMove(first, QPoint(30, 30));
    EXPECT_TRUE(shows([this] { return first->GridBackground() == first->ButtonHoverBackgroundBrush(); }));
    QTest::mouseMove(second);
    // Picture and brush are tested in one condition, so both have to be right at the same moment.
    EXPECT_TRUE(shows([this] {
        return first->ShownPicture() == first->OffPicture() &&
               first->GridBackground() == first->ButtonOffBackgroundBrush();
    }));
}

TEST_F(ToolbarImageButtonTest, TheButtonDrawsItsPictureSharplyAtTwiceThePixelRatio) {
    first->SetIsOn(false);
    // The shot is 108 by 108 pixels at a ratio of 2, which the painter sees as 54 by 54, the size
    // of the button. The 108 pixel picture then needs no scaling.
    QImage shot(first->size() * 2, QImage::Format_ARGB32_Premultiplied);
    shot.setDevicePixelRatio(2);
    shot.fill(Qt::transparent);
    first->render(&shot);
    // Every pixel of the picture lands on one pixel of the shot, over the off brush.
    const QImage picture = first->OffPicture();
    ASSERT_EQ(picture.size(), shot.size());
    int differing = 0;
    const QColor brush = first->ButtonOffBackgroundBrush().Color;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            // Pixels that are not fully opaque mix with the brush below, so only opaque ones can
            // be compared exactly. Any scaling or shift by part of a pixel would blend neighbours
            // and show up as a difference.
            const QColor p = picture.pixelColor(x, y);
            if (p.alpha() != 255)
                continue;
            if (shot.pixelColor(x, y).rgb() != p.rgb())
                ++differing;
        }
    EXPECT_EQ(differing, 0);
    // The picture is clear in its corner, so the brush has to show there. The shot started out
    // transparent, so this also shows that the background was painted.
    EXPECT_EQ(shot.pixelColor(0, 0).rgb(), brush.rgb());
}

} // namespace
} // namespace mq
