/*
 * Opens the real main page's menu by mouse, touch and keys and checks its layout, its sub-menus
 * and the commands behind its items. The fixture replaces questions, pickers and dialogs with
 * answerers that append a short text to a shared list, and most tests judge a command by that
 * list. Choose walks the way to an item, opening the menu and any sub-menu first. Commands run
 * asynchronously, so tests wait for a result and then let the page go idle before they look for
 * surplus ones. Start at login is tested on real entry files in folders under the test's data
 * directory.
 */
#include "platform/app/StartupTask.h"
#include "platform/core/Version.h"
#include "platform/ui/ContentDialog.h"
#include "platform/ui/FileOpenPicker.h"
#include "platform/ui/FileSavePicker.h"
#include "platform/ui/MessageDialog.h"
#include "shell/Controls/ImageMenuContent.h"
#include "shell/Controls/ToolbarImageButton.h"
#include "shell/Dialogs/AboutDialog.h"
#include "tests/shell/MainPageTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

namespace mq::testing {
namespace {

using platform::ContentDialog;
using platform::ContentDialogResult;
using platform::PointerDeviceInfo;
using platform::PointerDeviceType;
using platform::StartupTaskState;

// Compared word for word with a message's content; with any other wording the fixture would note
// it as an ordinary message and choose its first command.
const QString Question = QStringLiteral("Do you want to export your work before continuing?");
// The fixed beginning of the message; what follows the colon is left open by the test that uses
// it.
const QString StartupFailed = QStringLiteral("Start at login could not be changed: ");
// The two entries differ in the Hidden line alone. In a desktop entry Hidden=true means that the
// entry counts as deleted, so the second one keeps the program from starting at login.
const QByteArray Entry = "[Desktop Entry]\nType=Application\nName=x\nExec=marqueboard\n";
const QByteArray HiddenEntry = "[Desktop Entry]\nType=Application\nName=x\nExec=marqueboard\nHidden=true\n";

// Wraps the lock in a task, so that a test body, which is no coroutine, can get the guard through
// Await. The lock is held for as long as the returned guard lives.
QCoro::Task<platform::AsyncMutex::Guard> TakeTurn(platform::AsyncMutex& mutex) {
    co_return co_await mutex.Lock();
}

// The real main page with every question, picker and dialog answered by the
// test, which notes what was asked: the save question is cancelled, the
// pickers choose nothing and the dialogs are closed. Start at login works on
// configuration folders of the test's own; the share service is never reached.
class MainMenuTest : public MainPageTest {
protected:
    // The devices the page will believe in: a mouse first, then whatever a derived fixture names
    // in Devices(). Without an override the mouse is alone, which keeps the touch drawing row
    // hidden.
    void ChooseDevices() override {
        QList<PointerDeviceInfo> devices{{PointerDeviceType::Mouse, QStringLiteral("mouse")}};
        for (PointerDeviceType type : Devices())
            devices.append({type, QStringLiteral("device")});
        platform::SetPointerDevicesForTesting(devices);
    }
    virtual QList<PointerDeviceType> Devices() const { return {}; }

    void SetUp() override {
        // A variable that was not set is saved as nullopt, which is different from one set to an
        // empty value; TearDown relies on that to unset it again.
        for (const char* name : Variables)
            saved.append(qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv("XDG_CONFIG_HOME", UserConfig().toUtf8());
        qputenv("XDG_CONFIG_DIRS", SystemConfig().toUtf8());
        qputenv("MQ_SHARE_SERVICE_URL", "http://127.0.0.1:9");
        platform::MessageDialog::SetAnswererForTesting([this](const platform::MessageDialog& dialog) {
            if (dialog.Content == Question) {
                asked.append(QStringLiteral("question"));
                return std::optional<int>(2);
            }
            // Any other message is noted with its text and answered with its first command, or
            // with no answer if it offers none.
            asked.append(QStringLiteral("message:") + dialog.Content);
            return dialog.Commands.isEmpty() ? std::nullopt : std::optional<int>(dialog.Commands.front().Id);
        });
        platform::FileSavePicker::SetAnswererForTesting([this](const platform::FileSavePicker& picker) {
            // Notes the extensions of the first file type offered, joined by commas, so that a
            // picker for PNG files appears as "save:.png".
            asked.append(QStringLiteral("save:") +
                         (picker.FileTypeChoices.isEmpty() ? QString() : picker.FileTypeChoices[0].second.join(u',')));
            return std::optional<QString>();
        });
        platform::FileOpenPicker::SetAnswererForTesting([this](const platform::FileOpenPicker&) {
            asked.append(QStringLiteral("open"));
            return std::optional<QString>();
        });
        ContentDialog::SetAnswererForTesting([this](ContentDialog& dialog) {
            // The class name includes the namespace, hence entries such as
            // "dialog:mq::AboutDialog".
            asked.append(QStringLiteral("dialog:") + QString::fromLatin1(dialog.metaObject()->className()));
            if (auto* about = qobject_cast<AboutDialog*>(&dialog))
                aboutTexts = {about->VersionTextBlock->text(), about->QtVersionTextBlock->text()};
            return ContentDialogResult::None;
        });
        // Comes last, so that the folders and answerers are already in place for whatever the base
        // class sets up.
        MainPageTest::SetUp();
    }

    void TearDown() override {
        // The reverse of SetUp: the page goes first, while the answerers are still there for
        // anything it may ask on its way out.
        MainPageTest::TearDown();
        platform::MessageDialog::SetAnswererForTesting(nullptr);
        platform::FileSavePicker::SetAnswererForTesting(nullptr);
        platform::FileOpenPicker::SetAnswererForTesting(nullptr);
        ContentDialog::SetAnswererForTesting(nullptr);
        // saved was filled in the order of Variables, so the same index names a variable and its
        // old value.
        for (int k = 0; k < 3; ++k) {
            if (saved[k])
                qputenv(Variables[k], *saved[k]);
            else
                qunsetenv(Variables[k]);
        }
    }

    // The user's folder and the system's are kept apart, because the state depends on which of
    // them holds the entry: the user's own can be switched, the system's counts as policy.
    static QString UserConfig() { return DataDir() + QStringLiteral("/config"); }
    static QString SystemConfig() { return DataDir() + QStringLiteral("/system"); }
    static QString UserEntry() { return UserConfig() + QStringLiteral("/autostart/marqueboard.desktop"); }
    static QString SystemEntry() { return SystemConfig() + QStringLiteral("/autostart/marqueboard.desktop"); }
    // Asks the platform anew instead of reading the menu, so a test can compare the real state
    // with the row on show.
    static StartupTaskState StartupState() {
        return Await(platform::StartupTask::GetAsync(MainPage::StartupTaskId)).State();
    }

    // The button closes an open menu, so it is clicked only while the menu is closed. That makes
    // the helper fit to call at any point of a test.
    void OpenMenu() {
        if (!page->IsMainMenuOpen())
            QTest::mouseClick(page->MainMenuButton, Qt::LeftButton);
        Settle();
        ASSERT_TRUE(page->IsMainMenuOpen());
    }
    // Clicks an item the way a person reaches it: the menu opened, then its sub-menu.
    void Choose(QPushButton* item) {
        // Where the item lies decides the second click: an item inside one of the two sub-menu
        // panels needs its opener clicked first, an item of the main menu does not.
        OpenMenu();
        if (page->HWPanel->isAncestorOf(item))
            QTest::mouseClick(page->HWItem, Qt::LeftButton);
        else if (page->ShareMenuPanel->isAncestorOf(item))
            QTest::mouseClick(page->ShareMenuItem, Qt::LeftButton);
        Settle();
        // An invisible item stops here before it is clicked. The ASSERT leaves this helper alone,
        // so the calling test runs on and fails at its own checks too.
        ASSERT_TRUE(item->isVisible());
        QTest::mouseClick(item, Qt::LeftButton);
        Settle();
    }
    // Where a widget's centre lies in the window.
    QPoint InWindow(const QWidget* widget) const { return widget->mapTo(window.get(), widget->rect().center()); }
    // A widget's rectangle in page coordinates, so that widgets with different parents, such as
    // the menu and its button, can be compared.
    QRect OnPage(const QWidget* widget) const { return QRect(widget->mapTo(page, QPoint()), widget->size()); }
    // The start-at-login row shown: true for "on".
    bool StartupRowOn() const {
        // Exactly one of the two rows may be hidden; both or neither would leave the state
        // unclear. isHidden looks at the row's own flag, so this also works while the menu is
        // closed.
        EXPECT_NE(page->StartupOnMenuContent->isHidden(), page->StartupOffMenuContent->isHidden());
        return !page->StartupOnMenuContent->isHidden();
    }

    static constexpr const char* Variables[] = {"XDG_CONFIG_HOME", "XDG_CONFIG_DIRS", "MQ_SHARE_SERVICE_URL"};
    QList<std::optional<QByteArray>> saved;
    // What was asked, in order; tests clear it or start with it empty.
    QStringList asked;
    QStringList aboutTexts;
};

TEST_F(MainMenuTest, TheButtonOpensTheMenuAboveItWithItsRowsAlignedAndClosesIt) {
    ASSERT_NE(page->MainMenuButton, nullptr);
    EXPECT_FALSE(page->MainMenuButton->toolTip().isEmpty());
    EXPECT_TRUE(page->MainMenuButton->isVisible());
    EXPECT_FALSE(page->IsMainMenuOpen());
    OpenMenu();

    const QRect menu = OnPage(page->MainMenuGrid);
    EXPECT_TRUE(page->rect().contains(menu));
    EXPECT_LE(menu.bottom(), OnPage(page->MainMenuButton).top());
    EXPECT_TRUE(page->HWPanel->isHidden());
    EXPECT_TRUE(page->ShareMenuPanel->isHidden());
    // The rows one under the other, as wide as the menu, as high as the screen asks, each with its icon.
    const int rowHeight = static_cast<int>(page->MenuRowHeight);
    int shown = 0;
    // Starts at -1 so that a first row at y 0 passes. A row at y 0 that is 40 high has its bottom
    // at 39, so the next may start at 40 but not overlap.
    int bottom = -1;
    // Direct children alone are the main menu's own rows; buttons nested deeper are left out.
    for (QPushButton* item : page->MainMenuPanel->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        if (item->isHidden())
            continue;
        ++shown;
        const std::string name = item->objectName().toStdString();
        EXPECT_EQ(item->x(), page->MainMenuPanel->findChild<QPushButton*>(QStringLiteral("NewItem"))->x()) << name;
        EXPECT_EQ(item->width(), static_cast<int>(page->MenuWidth) - 2) << name;
        EXPECT_EQ(item->height(), rowHeight) << name;
        EXPECT_GT(item->y(), bottom) << name;
        bottom = item->geometry().bottom();
        for (ImageMenuContent* row : item->findChildren<ImageMenuContent*>()) {
            // Hidden rows are passed over, as with start at login, where one of two rows shows at
            // a time.
            if (row->isHidden())
                continue;
            EXPECT_FALSE(row->IconElement->pixmap().isNull()) << name;
            EXPECT_EQ(row->TextBlock->font().pixelSize(), page->MenuFontSize) << name;
            EXPECT_FALSE(row->MenuText().isEmpty()) << name;
        }
    }
    // New, open, the two sub-menus, start at login and about: no touch drawing
    // without pen and touch, no tutorial to open.
    EXPECT_EQ(shown, 6);
    EXPECT_TRUE(page->TouchDrawingItem->isHidden());
    EXPECT_TRUE(page->TutorialItem->isHidden());

    QTest::mouseClick(page->MainMenuButton, Qt::LeftButton);
    Settle();
    EXPECT_FALSE(page->IsMainMenuOpen());
}

TEST_F(MainMenuTest, AnOpenerShowsItsSubMenuBesideItAndHidesTheOther) {
    OpenMenu();
    struct Case {
        QPushButton* Opener;
        QWidget* Shown;
        QWidget* Hidden;
    };
    // The second case starts with the first one's sub-menu still open, so it also proves that one
    // sub-menu replaces the other.
    for (const Case& c : {Case{page->HWItem, page->HWPanel, page->ShareMenuPanel},
                          Case{page->ShareMenuItem, page->ShareMenuPanel, page->HWPanel}}) {
        QTest::mouseClick(c.Opener, Qt::LeftButton);
        Settle();
        EXPECT_TRUE(page->IsMainMenuOpen());
        EXPECT_TRUE(c.Shown->isVisible());
        EXPECT_TRUE(c.Hidden->isHidden());
        // The sub-menu begins where the main panel ends and is level with the item that opened it.
        EXPECT_EQ(c.Shown->x(), page->MainMenuPanel->width());
        EXPECT_EQ(c.Shown->y(), c.Opener->y());
        // Parts of a widget outside its mask are neither drawn nor clickable, so the mask has to
        // take in the open sub-menu completely.
        EXPECT_TRUE(page->MainMenuGrid->mask().contains(c.Shown->geometry()));
        EXPECT_FALSE(page->MainMenuGrid->mask().intersects(c.Hidden->geometry()) && c.Hidden->isVisible());
        for (ImageMenuContent* row : c.Shown->findChildren<ImageMenuContent*>())
            EXPECT_FALSE(row->IconElement->pixmap().isNull()) << row->MenuText().toStdString();
    }
    // What a closed sub-menu would cover is the page's again.
    const QPoint besideMenu = page->MainMenuGrid->mapTo(page, QPoint(page->MainMenuPanel->width() + 5, 5));
    EXPECT_FALSE(page->MainMenuGrid->geometry().contains(besideMenu) &&
                 page->MainMenuGrid->mask().contains(page->MainMenuGrid->mapFrom(page, besideMenu)));
}

// What differs between pointers: a mouse closes the sub-menu when it reaches another item and the
// menu when it leaves, a dragged finger does neither.
struct HoverCase {
    const char* Name;
    Device Pointer;
    bool AnotherItemClosesTheSubMenu;
    bool LeavingClosesTheMenu;
};

class MainMenuHover : public MainMenuTest, public ::testing::WithParamInterface<HoverCase> {};

TEST_P(MainMenuHover, OpenersOpenTheirSubMenusOnTheWayAndOnlyTheMouseClosesThings) {
    const HoverCase& c = GetParam();
    OpenMenu();
    const QPoint away = page->PageArea->mapTo(window.get(), page->PageArea->rect().center());
    // A mouse just moves, so the step is ignored for it. A touch needs the steps in order: a press
    // first, then moves, and a release at the end.
    const auto to = [&](QPoint at, Step step) {
        if (c.Pointer == Device::Mouse)
            QTest::mouseMove(window.get(), at);
        else
            SendContact(window.get(), c.Pointer, step, at);
        Settle();
    };
    // On a real display the pointer's moves arrive a while later.
    to(InWindow(page->HWItem), Step::Press);
    QTRY_VERIFY(page->HWPanel->isVisible());
    EXPECT_TRUE(page->ShareMenuPanel->isHidden());
    to(InWindow(page->ShareMenuItem), Step::Move);
    QTRY_VERIFY(page->ShareMenuPanel->isVisible());
    EXPECT_TRUE(page->HWPanel->isHidden());
    // The items of a sub-menu do not close it.
    to(InWindow(page->QrCodeItem), Step::Move);
    to(InWindow(page->EmailItem), Step::Move);
    // An unwanted close could come later than the move that caused it, so the check waits a moment
    // first.
    QTest::qWait(50);
    EXPECT_TRUE(page->ShareMenuPanel->isVisible());
    to(InWindow(page->OpenItem), Step::Move);
    QTRY_COMPARE(page->ShareMenuPanel->isHidden(), c.AnotherItemClosesTheSubMenu);
    to(away, Step::Move);
    QTRY_COMPARE(page->IsMainMenuOpen(), !c.LeavingClosesTheMenu);
    // Lifts the contact that was put down at the first step, so that none stays pressed.
    if (c.Pointer != Device::Mouse)
        to(away, Step::Release);
    // The pointer has passed over several items by now, and passing over one must not start its
    // command.
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(MainMenu, MainMenuHover,
                         ::testing::Values(HoverCase{"Mouse", Device::Mouse, true, true},
                                           HoverCase{"Touch", Device::Touch, false, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Item is a pointer to a member of MainPage, because the cases are made before any page exists;
// the test applies it to its own page. Asked is the complete list of notes expected.
struct ItemCase {
    const char* Name;
    QPushButton* MainPage::*Item;
    QStringList Asked;
};

class MainMenuItems : public MainMenuTest, public ::testing::WithParamInterface<ItemCase> {};

TEST_P(MainMenuItems, CloseTheMenuAndStartTheirCommand) {
    Choose(page->*GetParam().Item);
    EXPECT_FALSE(page->IsMainMenuOpen());
    // The command goes on after the menu has closed, so the test first waits for the expected
    // number of notes. Idle then gives a surplus one time to appear before the lists are compared.
    QTRY_COMPARE(asked.size(), GetParam().Asked.size());
    Idle();
    EXPECT_EQ(asked, GetParam().Asked);
    EXPECT_FALSE(page->IsDialogCoverShown());
}

// New and Open end with the question, because the fixture cancels it: no "open" may follow. The
// two share items stop at their type dialog in the same way.
INSTANTIATE_TEST_SUITE_P(MainMenu, MainMenuItems,
                         ::testing::Values(ItemCase{"New", &MainPage::NewItem, {"question"}},
                                           ItemCase{"Open", &MainPage::OpenItem, {"question"}},
                                           ItemCase{"Save", &MainPage::SaveItem, {"save:.mq"}},
                                           ItemCase{"PageAsPng", &MainPage::SavePngItem, {"save:.png"}},
                                           ItemCase{"BookAsPdf", &MainPage::SavePdfItem, {"save:.pdf"}},
                                           ItemCase{"QrCode", &MainPage::QrCodeItem, {"dialog:mq::ShareTypeDialog"}},
                                           ItemCase{"Email", &MainPage::EmailItem, {"dialog:mq::ShareTypeDialog"}},
                                           ItemCase{"About", &MainPage::AboutItem, {"dialog:mq::AboutDialog"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MainMenuTest, TheAboutBoxShowsTheVersionAndTheQtItRunsOn) {
    Choose(page->AboutItem);
    // The answerer fills this list while the dialog is up, so two entries mean that the about box
    // has been opened.
    QTRY_COMPARE(aboutTexts.size(), 2);
    EXPECT_EQ(aboutTexts[0], QStringLiteral("Version %1.%2.%3")
                                 .arg(platform::VersionMajor)
                                 .arg(platform::VersionMinor)
                                 .arg(platform::VersionPatch));
    // qVersion() names the Qt library loaded at run time, which may be newer than the one the
    // program was built with.
    EXPECT_EQ(aboutTexts[1], QStringLiteral("Qt ") + QString::fromLatin1(qVersion()));
}

struct TurnCase {
    const char* Name;
    QPushButton* MainPage::*Item;
};

class MainMenuTurns : public MainMenuTest, public ::testing::WithParamInterface<TurnCase> {
protected:
    // Both devices are needed, because the touch drawing item shows only with pen and touch, and
    // Choose requires its item to be visible.
    QList<PointerDeviceType> Devices() const override { return {PointerDeviceType::Pen, PointerDeviceType::Touch}; }
};

// A command chosen while another holds the page's work starts only once that one is done.
TEST_P(MainMenuTurns, ACommandChosenWhileAnotherRunsWaitsItsTurn) {
    const bool touchDrawing = Global::TouchDrawingEnabled;
    // Holds the page's lock as a running command would, until the guard is given up below.
    auto running = Await(TakeTurn(page->PageOperations));
    Choose(page->*GetParam().Item);
    // Ten rounds give a command that did not wait the time to show itself before the checks.
    for (int k = 0; k < 10; ++k)
        Settle();
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u',').toStdString();
    EXPECT_EQ(Global::TouchDrawingEnabled, touchDrawing);
    // Assigning an empty guard drops the held one and frees the lock, so that the waiting command
    // can start.
    running = {};
    // Touch drawing asks nothing, so its sign is the switched setting; the other commands leave
    // one note.
    if (GetParam().Item == &MainPage::TouchDrawingItem)
        QTRY_COMPARE(Global::TouchDrawingEnabled, !touchDrawing);
    else
        QTRY_COMPARE(asked.size(), 1);
    Idle();
}

INSTANTIATE_TEST_SUITE_P(
    MainMenu, MainMenuTurns,
    ::testing::Values(TurnCase{"New", &MainPage::NewItem}, TurnCase{"Open", &MainPage::OpenItem},
                      TurnCase{"Save", &MainPage::SaveItem}, TurnCase{"PageAsPng", &MainPage::SavePngItem},
                      TurnCase{"BookAsPdf", &MainPage::SavePdfItem}, TurnCase{"QrCode", &MainPage::QrCodeItem},
                      TurnCase{"Email", &MainPage::EmailItem}, TurnCase{"TouchDrawing", &MainPage::TouchDrawingItem}),
    [](const auto& info) { return std::string(info.param.Name); });

// The devices found, besides the mouse, and whether the touch drawing row shows for them. A pen or
// a touch screen alone is not enough.
struct DeviceCase {
    const char* Name;
    QList<PointerDeviceType> Found;
    bool RowShown;
};

class MainMenuTouchDrawing : public MainMenuTest, public ::testing::WithParamInterface<DeviceCase> {
protected:
    QList<PointerDeviceType> Devices() const override { return GetParam().Found; }
};

TEST_P(MainMenuTouchDrawing, TheRowShowsWithPenAndTouchAndSwitchesBackAndForth) {
    // The rounds below expect OFF first and then ON, so they depend on the setting being on at the
    // start.
    ASSERT_TRUE(Global::TouchDrawingEnabled);
    OpenMenu();
    EXPECT_EQ(page->TouchDrawingItem->isVisible(), GetParam().RowShown);
    if (!GetParam().RowShown)
        return;
    EXPECT_EQ(page->TouchDrawingMenuContent->MenuText(), QStringLiteral("Touch Drawing: ON"));
    for (const bool expected : {false, true}) {
        Choose(page->TouchDrawingItem);
        Idle();
        EXPECT_EQ(Global::TouchDrawingEnabled, expected);
        EXPECT_FALSE(page->IsMainMenuOpen());
        // Choosing the item closed the menu, so it is opened again to read the label a user would
        // see next.
        OpenMenu();
        EXPECT_EQ(page->TouchDrawingMenuContent->MenuText(),
                  expected ? QStringLiteral("Touch Drawing: ON") : QStringLiteral("Touch Drawing: OFF"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    MainMenu, MainMenuTouchDrawing,
    ::testing::Values(DeviceCase{"PenOnly", {PointerDeviceType::Pen}, false},
                      DeviceCase{"TouchOnly", {PointerDeviceType::Touch}, false},
                      DeviceCase{"PenAndTouch", {PointerDeviceType::Pen, PointerDeviceType::Touch}, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// Which folder holds the autostart entry before the test, if any, and whether that entry is the
// hidden one.
enum class EntryAt { None, User, UserHidden, System, SystemHidden };

// OnBefore and OnAfter are the row shown before and after the item is chosen; After is the state
// the platform then reports. The two differ in kind: a row is on or off, while a state also says
// who decided it.
struct StartupCase {
    const char* Name;
    EntryAt Entry;
    bool OnBefore;
    StartupTaskState After;
    bool OnAfter;
};

class MainMenuStartAtLogin : public MainMenuTest, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(MainMenuStartAtLogin, TheItemSwitchesWhatTheUserCanAndShowsHowThingsStand) {
    const StartupCase& c = GetParam();
    // The entry is written when the page already exists, so the right row can come only from a
    // fresh look when the menu opens.
    if (c.Entry == EntryAt::User || c.Entry == EntryAt::UserHidden)
        WriteFile(UserEntry(), c.Entry == EntryAt::User ? Entry : HiddenEntry);
    if (c.Entry == EntryAt::System || c.Entry == EntryAt::SystemHidden)
        WriteFile(SystemEntry(), c.Entry == EntryAt::System ? Entry : HiddenEntry);
    // Opening the menu shows the state as it is.
    OpenMenu();
    QTRY_COMPARE(StartupRowOn(), c.OnBefore);
    EXPECT_EQ(page->StartupOnMenuContent->MenuText(), QStringLiteral("Start at login"));
    EXPECT_EQ(page->StartupOffMenuContent->MenuText(), QStringLiteral("Start at login"));

    Choose(page->StartupItem);
    Idle();
    EXPECT_FALSE(page->IsMainMenuOpen());
    EXPECT_EQ(StartupState(), c.After);
    // Waits, because the row may follow the changed state a little later.
    QTRY_COMPARE(StartupRowOn(), c.OnAfter);
    EXPECT_TRUE(asked.isEmpty()) << asked.join(u',').toStdString();
    // What the user cannot change here says why.
    const bool changeable = c.After == StartupTaskState::Enabled || c.After == StartupTaskState::Disabled;
    // Enabled and Disabled can be switched, so the tooltip must be empty; after DisabledByUser,
    // DisabledByPolicy or EnabledByPolicy it must have a text.
    EXPECT_EQ(page->StartupItem->toolTip().isEmpty(), changeable);
}

// Two cases switch: no entry becomes Enabled, and the user's own entry becomes Disabled. In the
// other three the choice changes nothing, and the row looks the same before and after.
INSTANTIATE_TEST_SUITE_P(
    MainMenu, MainMenuStartAtLogin,
    ::testing::Values(
        StartupCase{"DisabledIsEnabled", EntryAt::None, false, StartupTaskState::Enabled, true},
        StartupCase{"EnabledIsDisabled", EntryAt::User, true, StartupTaskState::Disabled, false},
        StartupCase{"DisabledByUserStays", EntryAt::UserHidden, false, StartupTaskState::DisabledByUser, false},
        StartupCase{"DisabledByPolicyStays", EntryAt::SystemHidden, false, StartupTaskState::DisabledByPolicy, false},
        StartupCase{"EnabledByPolicyStaysAndShowsOn", EntryAt::System, true, StartupTaskState::EnabledByPolicy, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(MainMenuTest, StartAtLoginThatCannotBeChangedSaysSoOnceAndTheMenuStaysUsable) {
    // Break puts an obstacle in the way before the item is chosen. Both obstacles lie in the
    // user's configuration folder, which is why clearing that folder undoes them.
    struct Case {
        const char* Name;
        std::function<void()> Break;
    };
    const Case cases[] = {
        // The autostart folder cannot be made: a file lies in its place.
        {"Unwritable", [] { WriteFile(UserConfig() + QStringLiteral("/autostart"), "not a folder"); }},
        // A folder lies where the entry is read.
        {"Unreadable", [] { ASSERT_TRUE(QDir().mkpath(UserEntry())); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Removes the previous case's obstacle, and must come before Break, which would otherwise
        // lose its own.
        QDir(UserConfig()).removeRecursively();
        asked.clear();
        c.Break();
        Choose(page->StartupItem);
        Idle();
        // Exactly one message: a failure reported again when the menu refreshes its row would make
        // two.
        ASSERT_EQ(asked.size(), 1) << asked.join(u',').toStdString();
        EXPECT_TRUE(asked[0].startsWith(QStringLiteral("message:") + StartupFailed)) << asked[0].toStdString();
        QTRY_VERIFY(!StartupRowOn());
        // isFile is false for a missing path and also for the folder that the second case puts
        // there.
        EXPECT_FALSE(QFileInfo(UserEntry()).isFile());
        // No half-written entry or temporary file is left beside it.
        if (QFileInfo(UserConfig() + QStringLiteral("/autostart")).isDir()) {
            // Runs for the second case, where autostart is a folder; in the first it is a plain
            // file. Folders are not listed, so the one standing in the entry's place does not
            // count.
            EXPECT_EQ(QDir(UserConfig() + QStringLiteral("/autostart"))
                          .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList());
        }
        // The menu still opens and its items still work.
        asked.clear();
        Choose(page->AboutItem);
        QTRY_COMPARE(asked, QStringList({QStringLiteral("dialog:mq::AboutDialog")}));
    }
}

TEST_F(MainMenuTest, TheKeysMoveThroughTheMenuOpenASubMenuAndChoose) {
    // QApplication::focusWidget() needs an active window, so the test makes its own window the
    // active one before it relies on focus.
    QApplication::setActiveWindow(window.get());
    OpenMenu();
    ASSERT_EQ(QApplication::focusWidget(), page->NewItem);
    // The key goes to whatever has the focus at that moment, so every press builds on where the
    // one before it led.
    const auto press = [](Qt::Key key) {
        QTest::keyClick(QApplication::focusWidget(), key);
        Settle();
    };
    // The focus is marked once the keys move it, not when the menu opens.
    EXPECT_FALSE(page->NewItem->property(ImageMenuContent::KeyboardFocusProperty).toBool());
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), page->OpenItem);
    EXPECT_TRUE(page->OpenItem->property(ImageMenuContent::KeyboardFocusProperty).toBool());
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), page->HWItem);
    // Right opens the sub-menu of the focused opener and moves the focus to its first item.
    press(Qt::Key_Right);
    EXPECT_TRUE(page->HWPanel->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), page->SaveItem);
    press(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), page->SavePngItem);
    // Left is the way back: it closes the sub-menu and returns the focus to its opener, not to the
    // top of the menu.
    press(Qt::Key_Left);
    EXPECT_TRUE(page->HWPanel->isHidden());
    EXPECT_EQ(QApplication::focusWidget(), page->HWItem);
    // Up from the top goes round to the last item shown.
    press(Qt::Key_Up);
    // From HWItem the first press reached OpenItem. This one reaches NewItem at the top, and the
    // next goes round to AboutItem.
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), page->AboutItem);
    EXPECT_TRUE(page->IsMainMenuOpen());
    press(Qt::Key_Return);
    EXPECT_FALSE(page->IsMainMenuOpen());
    QTRY_COMPARE(asked, QStringList({QStringLiteral("dialog:mq::AboutDialog")}));

    OpenMenu();
    press(Qt::Key_Escape);
    EXPECT_FALSE(page->IsMainMenuOpen());
    // The focus must leave the closed menu, or later keys would go to an item that nobody can see.
    EXPECT_FALSE(page->MainMenuGrid->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(MainMenuTest, AToolActionClosesTheMenuAndItsSubMenu) {
    OpenMenu();
    QTest::mouseClick(page->HWItem, Qt::LeftButton);
    Settle();
    ASSERT_TRUE(page->HWPanel->isVisible());
    // Called directly and not through a click, so it is the action itself that has to close the
    // menu, not the pointer leaving it.
    Await(page->DoToolAction(Tools::Pen, ToolParam()));
    EXPECT_FALSE(page->IsMainMenuOpen());
    EXPECT_TRUE(page->HWPanel->isHidden());
    EXPECT_TRUE(page->ShareMenuPanel->isHidden());
}

} // namespace
} // namespace mq::testing
