// The main menu of the main page: its panels and items, how they open and
// close, and what each item does.
#include "platform/app/StartupTask.h"
#include "platform/core/FireAndForget.h"
#include "shell/Controls/ImageMenuContent.h"
#include "shell/Controls/PointerTracker.h"
#include "shell/Controls/ToolbarImageButton.h"
#include "shell/Dialogs/AboutDialog.h"
#include "shell/Global.h"
#include "shell/MainPage.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QVBoxLayout>
#include <algorithm>

namespace mq {

namespace {
Q_LOGGING_CATEGORY(lcMenu, "marqueboard.mainpage.menu")

const QString StartupFailedText = QStringLiteral("Start at login could not be changed: ");
// Serves as the text of both start-at-login rows and as the stem of the item's accessible name,
// which reads "Start at login: on" or "Start at login: off".
const QString StartupText = QStringLiteral("Start at login");
// Sizes for a screen not measured yet.
constexpr int FallbackRowHeight = 40;
constexpr int FallbackMenuWidth = 260;

// A panel of the menu: the toolbar's grey with a thin edge, its items one under the other.
class MenuPanel : public QWidget {
public:
    // The one-pixel margins keep the items off the edge that paintEvent draws. AddItem appends to
    // this layout, so the order of its calls is the order on screen.
    MenuPanel(QWidget* parent, const QString& name) : QWidget(parent) {
        setObjectName(name);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, 1, 1, 1);
        layout->setSpacing(0);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0xEE, 0xEE, 0xEE));
        painter.setPen(QColor(0xB0, 0xBE, 0xC5));
        // A one-pixel pen draws the right and bottom lines one pixel beyond the rectangle's size,
        // so it is shrunk by one: a panel 260 wide gets its right line at x = 259, still inside.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

// Hands the keys of the menu's items to the page, and redraws a row's focus mark.
class MenuKeys : public QObject {
public:
    explicit MenuKeys(MainPage* page) : QObject(page), _page(page) {}
    // One filter watches both the page and the menu's buttons. The page is tested first because it
    // is a QWidget too and would otherwise be treated as an item.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _page) {
            // The open menu stays above its button when the page changes size.
            if (event->type() == QEvent::Resize && _page->IsMainMenuOpen())
                _page->LayOutMainMenu();
            // The page still has to handle its own events, so none is swallowed here.
            return false;
        }
        auto* item = qobject_cast<QWidget*>(watched);
        if (!item)
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            // True stops the key here, so a button does not act a second time on a key that
            // MainMenu_KeyDown has already carried out.
            return _page->MainMenu_KeyDown(item, static_cast<QKeyEvent*>(event)->key());
        case QEvent::FocusIn:
        case QEvent::FocusOut: {
            // Only focus the keys moved is marked: a click or the menu's opening shows none.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // The mark is kept as a property on the button. Arrow keys count as well, because
            // MainMenu_KeyDown moves focus with TabFocusReason, while the menu opens with
            // PopupFocusReason.
            item->setProperty(ImageMenuContent::KeyboardFocusProperty,
                              event->type() == QEvent::FocusIn &&
                                  (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason));
            // Changing a dynamic property repaints nothing by itself. An item may hold two rows,
            // as the start-at-login one does, so each is redrawn.
            for (QWidget* row : item->findChildren<ImageMenuContent*>())
                row->update();
            return false;
        }
        default:
            return false;
        }
    }

private:
    MainPage* _page;
};

// Puts a row inside the button's own layout. Called twice for one button it stacks two rows with
// the same object name, so the caller has to rename them and hide one.
ImageMenuContent* AddRow(QPushButton* item, const QString& text, const QString& icon, bool hasSubMenu = false) {
    auto* row = new ImageMenuContent(item);
    row->setObjectName(item->objectName() + QStringLiteral("Content"));
    row->SetMenuText(text);
    row->SetIconGlyph(icon);
    row->HasSubMenu = hasSubMenu;
    item->layout()->addWidget(row);
    // The button has no text of its own, so assistive tools get the row's text. With two rows the
    // first one's text is kept.
    if (item->accessibleName().isEmpty())
        item->setAccessibleName(text);
    return row;
}

// The object name is more than a label: the sub-menu openers and "About" are recognised by it
// later, so changing a name here means changing those comparisons too.
QPushButton* AddItem(QWidget* panel, const QString& name, MenuKeys* keys) {
    auto* item = new QPushButton(panel);
    item->setObjectName(name);
    item->setFlat(true);
    item->setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(item);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    item->installEventFilter(keys);
    panel->layout()->addWidget(item);
    return item;
}

// The shown items of a panel, top to bottom.
QList<QPushButton*> ShownItems(QWidget* panel) {
    QList<QPushButton*> items;
    for (QPushButton* item : panel->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        if (!item->isHidden())
            items.append(item);
    // The positions are those the layout gave, so the panel has to be laid out before this is
    // called.
    std::sort(items.begin(), items.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    return items;
}

// Called before the grid is hidden, because Qt passes the focus of a widget being hidden on to the
// next one in the tab order. Focus elsewhere on the page is left alone.
void ClearFocusWithin(QWidget* container) {
    if (QWidget* focus = QApplication::focusWidget(); focus && container->isAncestorOf(focus))
        focus->clearFocus();
}

// The pointer is taken by value, so it lives in the coroutine and turns null if the page goes
// before the coroutine starts. The dialog lives there too, until the awaited call has finished
// with it.
QCoro::Task<void> ShowAboutDialog(QPointer<MainPage> page) {
    if (!page)
        co_return;
    AboutDialog dialog;
    co_await page->ShowContentDialog(dialog);
}

} // namespace

// Has to run before the other menu methods, most of which use these pointers unchecked, and after
// MainMenuButton is made, since its action is connected here. The order of the AddItem calls sets
// the order of the items.
void MainPage::BuildMainMenu() {
    auto* keys = new MenuKeys(this);
    // The grid takes only what its shown panels cover (its mask), so the page
    // beside a closed sub-menu stays reachable.
    MainMenuGrid = new QWidget(this);
    MainMenuGrid->setObjectName(QStringLiteral("MainMenuGrid"));
    MainMenuGrid->hide();
    MainMenuPanel = new MenuPanel(MainMenuGrid, QStringLiteral("MainMenuPanel"));
    // Whether a sub-menu is open is recorded nowhere but in its panel's hidden flag, which
    // LayOutMainMenu and HideExpandedMenu read.
    HWPanel = new MenuPanel(MainMenuGrid, QStringLiteral("HWPanel"));
    HWPanel->hide();
    ShareMenuPanel = new MenuPanel(MainMenuGrid, QStringLiteral("ShareMenuPanel"));
    ShareMenuPanel->hide();

    NewItem = AddItem(MainMenuPanel, QStringLiteral("NewItem"), keys);
    AddRow(NewItem, QStringLiteral("New"), QStringLiteral("/images/menu-new.svg"));
    OpenItem = AddItem(MainMenuPanel, QStringLiteral("OpenItem"), keys);
    AddRow(OpenItem, QStringLiteral("Open..."), QStringLiteral("/images/menu-open.svg"));
    // "HW" here and "ShareMenu" below are the names ShowExpandedMenu matches to choose a panel.
    HWItem = AddItem(MainMenuPanel, QStringLiteral("HW"), keys);
    AddRow(HWItem, QStringLiteral("Save and export"), QStringLiteral("/images/menu-export.svg"), true);
    ShareMenuItem = AddItem(MainMenuPanel, QStringLiteral("ShareMenu"), keys);
    AddRow(ShareMenuItem, QStringLiteral("Share"), QStringLiteral("/images/menu-share.svg"), true);
    TouchDrawingItem = AddItem(MainMenuPanel, QStringLiteral("TouchDrawingItem"), keys);
    TouchDrawingMenuContent =
        AddRow(TouchDrawingItem, QStringLiteral("Touch Drawing: ON"), QStringLiteral("/images/touch-drawing-off.svg"));
    // Two rows, one shown: on and off.
    StartupItem = AddItem(MainMenuPanel, QStringLiteral("StartupItem"), keys);
    StartupOnMenuContent = AddRow(StartupItem, StartupText, QStringLiteral("/images/menu-check-on.svg"));
    // AddRow named both rows "StartupItemContent"; each gets a name of its own. The off row is the
    // one shown until UpdateStarUpMenuItem has read the setting.
    StartupOnMenuContent->setObjectName(QStringLiteral("StartupOnMenuContent"));
    StartupOnMenuContent->hide();
    StartupOffMenuContent = AddRow(StartupItem, StartupText, QStringLiteral("/images/menu-check-off.svg"));
    StartupOffMenuContent->setObjectName(QStringLiteral("StartupOffMenuContent"));
    AboutItem = AddItem(MainMenuPanel, QStringLiteral("About"), keys);
    AddRow(AboutItem, QStringLiteral("About"), QStringLiteral("/images/menu-about.svg"));
    // There is no tutorial to open from here: the item is kept, not shown.
    TutorialItem = AddItem(MainMenuPanel, QStringLiteral("Tutorial"), keys);
    AddRow(TutorialItem, QStringLiteral("Tutorial"), QStringLiteral("/images/menu-tutorial.svg"));
    TutorialItem->hide();

    SaveItem = AddItem(HWPanel, QStringLiteral("SaveItem"), keys);
    AddRow(SaveItem, QStringLiteral("Save"), QStringLiteral("/images/menu-save.svg"));
    SavePngItem = AddItem(HWPanel, QStringLiteral("SavePngItem"), keys);
    AddRow(SavePngItem, QStringLiteral("Save page as PNG"), QStringLiteral("/images/menu-png.svg"));
    SavePdfItem = AddItem(HWPanel, QStringLiteral("SavePdfItem"), keys);
    AddRow(SavePdfItem, QStringLiteral("Save as PDF"), QStringLiteral("/images/menu-pdf.svg"));
    QrCodeItem = AddItem(ShareMenuPanel, QStringLiteral("QrCodeItem"), keys);
    AddRow(QrCodeItem, QStringLiteral("Share by QR code"), QStringLiteral("/images/qr-off.svg"));
    EmailItem = AddItem(ShareMenuPanel, QStringLiteral("EmailItem"), keys);
    AddRow(EmailItem, QStringLiteral("Share by e-mail"), QStringLiteral("/images/email-off.svg"));

    // The openers are connected apart from the commands: a click on them opens a sub-menu, while
    // MenuItemButton_Click would close the whole menu.
    for (QPushButton* opener : {HWItem, ShareMenuItem})
        connect(opener, &QPushButton::clicked, this, [this, opener] { Subitems_Click(opener); });
    for (QPushButton* item : {NewItem, OpenItem, SaveItem, SavePngItem, SavePdfItem, QrCodeItem, EmailItem,
                              TouchDrawingItem, StartupItem, AboutItem, TutorialItem})
        connect(item, &QPushButton::clicked, this,
                [this, item] { platform::FireAndForget(MenuItemButton_Click(item), "carry out a menu command"); });
    // The items of the sub-menus do not react to hovering, so a sub-menu stays open under the pointer.
    for (QPushButton* item :
         {NewItem, OpenItem, HWItem, ShareMenuItem, TouchDrawingItem, StartupItem, AboutItem, TutorialItem}) {
        auto* tracker = new PointerTracker(item);
        connect(tracker, &PointerTracker::Entered, this,
                [this, item](const TrackedPointer& pointer) { ImageMenuContent_PointerEntered(item, pointer); });
    }
    auto* grid = new PointerTracker(MainMenuGrid);
    connect(grid, &PointerTracker::Exited, this, &MainPage::MainMenuGrid_PointerExited);

    connect(MainMenuButton, &ToolbarImageButton::OnAction, this, &MainPage::MainMenuButton_Click);
    // The page watches itself through the same filter, for the Resize that moves an open menu.
    installEventFilter(keys);
    SizeMainMenu();
}

// Runs again at each opening, so newly measured sizes take effect then. A measure of zero or less
// falls back to rows of 40 and a width of 260. Hidden items and rows are sized too and fit as soon
// as they are shown.
void MainPage::SizeMainMenu() {
    const int rowHeight = MenuRowHeight > 0 ? static_cast<int>(MenuRowHeight) : FallbackRowHeight;
    const int width = MenuWidth > 0 ? static_cast<int>(MenuWidth) : FallbackMenuWidth;
    for (QWidget* panel : {MainMenuPanel, HWPanel, ShareMenuPanel}) {
        panel->setFixedWidth(width);
        for (QPushButton* item : panel->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
            item->setFixedHeight(rowHeight);
            for (ImageMenuContent* row : item->findChildren<ImageMenuContent*>())
                row->SetRowSize(rowHeight, MenuFontSize);
        }
        panel->adjustSize();
    }
}

// Places the panels and fits the grid around them; needed after any change to which items or
// panels are shown. With seven rows of 40 the main panel is 282 high, edges included. The Share
// opener, fourth, sits at y = 121, and its panel of two rows is 82 high, so it starts at min(121,
// 200) = 121 and the grid becomes 520 by 282.
void MainPage::LayOutMainMenu() {
    if (!MainMenuGrid)
        return;
    // Showing or hiding an item makes Qt redo the layout later, from the event loop. Activating it
    // now gives the sizes read below their new values.
    for (QWidget* panel : {MainMenuPanel, HWPanel, ShareMenuPanel}) {
        panel->layout()->activate();
        panel->adjustSize();
    }
    const QSize main = MainMenuPanel->size();
    // The hidden flag is used because this also runs before the grid is shown, when no panel is
    // visible yet. With both sub-menus closed this is null, and the opener below goes unused.
    QWidget* sub = !HWPanel->isHidden() ? HWPanel : (!ShareMenuPanel->isHidden() ? ShareMenuPanel : nullptr);
    QWidget* opener = sub == HWPanel ? static_cast<QWidget*>(HWItem) : ShareMenuItem;

    // The sub-menu beside its opener, its top at the opener's as far as the menu's height allows.
    int subTop = 0;
    // A sub-menu taller than the main panel would give a negative top, so it starts at 0 and the
    // grid grows to hold it.
    if (sub)
        subTop = std::max(0, std::min(opener->y(), main.height() - sub->height()));
    const int width = main.width() + (sub ? sub->width() : 0);
    const int height = std::max(main.height(), sub ? subTop + sub->height() : 0);
    MainMenuPanel->move(0, 0);
    if (sub)
        sub->move(main.width(), subTop);

    // Above the menu button, within the page.
    const QPoint button = MainMenuButton->mapTo(this, QPoint(0, 0));
    // The inner maximum keeps the upper bound from falling below the lower one, which std::clamp
    // requires. On a page 1000 wide, a menu of 520 with its button at x = 600 moves left to 480;
    // on a page narrower than the menu it starts at 0.
    const int left = std::clamp(button.x(), 0, std::max(0, this->width() - width));
    // With the button at y = 700 and a height of 282 the top is 418. Where there is too little
    // room above the button the menu starts at 0 and reaches down over it.
    const int top = std::max(0, button.y() - height);
    MainMenuGrid->setGeometry(left, top, width, height);
    // The grid is the rectangle around both panels. In the example of a sub-menu starting at 121,
    // the strip above it stays out of the mask and clicks there go to the page.
    QRegion shown(MainMenuPanel->geometry());
    if (sub)
        shown += sub->geometry();
    MainMenuGrid->setMask(shown);
    MainMenuGrid->raise();
}

// Reads the grid's own hidden flag, so the answer does not depend on whether the page is on
// screen. Before BuildMainMenu has made the grid the menu counts as closed.
bool MainPage::IsMainMenuOpen() const {
    return MainMenuGrid && !MainMenuGrid->isHidden();
}

// Opens or closes the menu. The touch drawing item is updated first, because showing or hiding it
// changes the height that the layout then works with.
void MainPage::MainMenuButton_Click(QObject*, const ButtonActionEventArgs&) {
    SetTouchDrawingItemLabel();
    if (IsMainMenuOpen()) {
        ClearFocusWithin(MainMenuGrid);
        MainMenuGrid->hide();
        return;
    }
    // Sized and placed before it is shown, so the menu appears at once where it belongs.
    SizeMainMenu();
    LayOutMainMenu();
    MainMenuGrid->show();
    MainMenuGrid->raise();
    // The start-at-login rows say how things stand whenever the menu opens.
    platform::FireAndForget(UpdateStarUpMenuItem(), "show the start-at-login setting");
    // The keys work at once; the first item is not marked until they are used.
    if (const QList<QPushButton*> items = ShownItems(MainMenuPanel); !items.isEmpty())
        items.front()->setFocus(Qt::PopupFocusReason);
}

// The turn is a local of this coroutine and is gone when it returns. The caller therefore goes on
// after its turn has come, without holding it while the command runs.
QCoro::Task<void> MainPage::WaitForMenuTurn() {
    const auto turn = co_await DocumentTurn();
}

// Carries out the clicked item, told apart by its pointer. The menu closes before the first wait,
// so it does not stay open while another command finishes.
QCoro::Task<void> MainPage::MenuItemButton_Click(QObject* sender) {
    QPointer<MainPage> self(this);
    // 1. The sub-menus keep their own visibility.
    ClearFocusWithin(MainMenuGrid);
    MainMenuGrid->hide();

    // 2. The commands that work on the page or the book wait for the one running.
    const auto pageCommand = [&]() -> bool {
        return sender == QrCodeItem || sender == EmailItem || sender == SavePngItem || sender == TouchDrawingItem ||
               sender == SavePdfItem || sender == NewItem || sender == SaveItem || sender == OpenItem;
    };
    if (pageCommand()) {
        co_await WaitForMenuTurn();
        // The page may be destroyed during the wait, and the comparisons below read its members.
        if (!self)
            co_return;
    }
    if (sender == QrCodeItem) {
        co_await QrCodeShare();
    } else if (sender == StartupItem) {
        co_await SwitchStartupSetting();
    } else if (sender == EmailItem) {
        co_await EmailShare();
    } else if (sender == SavePngItem) {
        co_await SavePageToFile();
    } else if (sender == TouchDrawingItem) {
        // The opposite setting is worked out after the wait, so it follows any change the command
        // before it made.
        co_await DoToolAction(Tools::TouchDrawing, ToolParam(!Global::TouchDrawingEnabled));
    } else if (sender == SavePdfItem) {
        co_await SaveToPdf();
    } else if (sender == NewItem) {
        co_await NewDrawingBook();
    } else if (sender == SaveItem) {
        co_await SaveDrawingBook();
    } else if (sender == OpenItem) {
        // Started without being awaited, so this coroutine ends while the document is still being
        // opened.
        platform::FireAndForget(OpenNewFile(), "open a document");
    } else if (auto* item = qobject_cast<QWidget*>(sender); item && item->objectName() == QLatin1String("About")) {
        ShowAboutBox();
    }
    // "Tutorial": nothing beyond closing the menu.
}

void MainPage::Subitems_Click(QObject* sender) {
    if (auto* item = qobject_cast<QWidget*>(sender))
        ShowExpandedMenu(item->objectName());
}

// Hovering an opener opens its sub-menu, and hovering another item of the main panel closes it. A
// touch on such an item leaves the sub-menu open. A null sender has an empty name and counts as
// such an item.
void MainPage::ImageMenuContent_PointerEntered(QObject* sender, const TrackedPointer& pointer) {
    const QString name = sender ? sender->objectName() : QString();
    if (name == QLatin1String("HW") || name == QLatin1String("ShareMenu"))
        ShowExpandedMenu(name);
    else if (pointer.DeviceType != platform::PointerDeviceType::Touch)
        HideExpandedMenu();
}

// A finger or pen leaving the grid does not close the menu; for the mouse, leaving is enough.
void MainPage::MainMenuGrid_PointerExited(const TrackedPointer& pointer) {
    if (pointer.DeviceType == platform::PointerDeviceType::Mouse)
        HideMainMenu();
}

// Unlike a chosen command, this closes the sub-menus as well, even when the grid is already
// hidden. The grid goes first, so HideExpandedMenu finds the menu closed and does not give focus
// to an opener.
void MainPage::HideMainMenu() {
    if (!MainMenuGrid)
        return;
    if (!MainMenuGrid->isHidden()) {
        ClearFocusWithin(MainMenuGrid);
        MainMenuGrid->hide();
    }
    HideExpandedMenu();
}

void MainPage::HideExpandedMenu() {
    if (HWPanel->isHidden() && ShareMenuPanel->isHidden())
        return;
    // Focus in a closing sub-menu goes back to its opener.
    const bool focusInShare = ShareMenuPanel->isAncestorOf(QApplication::focusWidget());
    const bool focusInHw = HWPanel->isAncestorOf(QApplication::focusWidget());
    ShareMenuPanel->hide();
    HWPanel->hide();
    // TabFocusReason makes MenuKeys mark the opener's row, so a keyboard user sees where focus
    // went.
    if (IsMainMenuOpen() && (focusInShare || focusInHw))
        (focusInShare ? ShareMenuItem : HWItem)->setFocus(Qt::TabFocusReason);
    LayOutMainMenu();
}

// Keeps at most one sub-menu open by hiding the other first. A name that belongs to neither
// changes nothing.
void MainPage::ShowExpandedMenu(const QString& name) {
    if (name == QLatin1String("HW")) {
        ShareMenuPanel->hide();
        HWPanel->show();
    } else if (name == QLatin1String("ShareMenu")) {
        HWPanel->hide();
        ShareMenuPanel->show();
    } else {
        return;
    }
    LayOutMainMenu();
}

// Returns whether the key was used up. Keys move within the panel that holds the item, so arrows
// in a sub-menu never step into the main panel.
bool MainPage::MainMenu_KeyDown(QWidget* item, int key) {
    QWidget* panel = item->parentWidget();
    if (!IsMainMenuOpen() || !panel)
        return false;
    auto* button = qobject_cast<QPushButton*>(item);
    const QList<QPushButton*> items = ShownItems(panel);
    const auto moveBy = [&](int step) {
        if (items.isEmpty())
            return;
        const qsizetype at = items.indexOf(button);
        // Adding the size before the remainder makes both ends wrap. With seven items, down from
        // index 6 gives 14 % 7 = 0 and up from index 0 gives 6 % 7 = 6. A button not in the list
        // leads to the first item.
        const qsizetype next = ((at < 0 ? 0 : at + step) + items.size()) % items.size();
        items[next]->setFocus(Qt::TabFocusReason);
    };
    const bool inSubMenu = panel == HWPanel || panel == ShareMenuPanel;
    switch (key) {
    case Qt::Key_Down:
        moveBy(1);
        return true;
    case Qt::Key_Up:
        moveBy(-1);
        return true;
    case Qt::Key_Right:
        // On an item without a sub-menu the key does nothing but is still used up, as a
        // QPushButton would otherwise move focus on the arrow by itself.
        if (item == HWItem || item == ShareMenuItem) {
            ShowExpandedMenu(item->objectName());
            QWidget* sub = item == HWItem ? HWPanel : ShareMenuPanel;
            if (const QList<QPushButton*> subItems = ShownItems(sub); !subItems.isEmpty())
                subItems.front()->setFocus(Qt::TabFocusReason);
        }
        return true;
    case Qt::Key_Left:
        // Focus is still inside the panel here, so closing it returns focus to the opener.
        if (inSubMenu)
            HideExpandedMenu();
        return true;
    case Qt::Key_Escape:
        // Escape goes back one level at a time: from a sub-menu to its opener, then out of the
        // menu.
        if (inSubMenu)
            HideExpandedMenu();
        else
            HideMainMenu();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Goes through the same clicked signal as the mouse, so an opener opens its sub-menu and a
        // command closes the menu and runs.
        if (button)
            button->click();
        return true;
    default:
        // Other keys, Tab among them, keep their usual effect.
        return false;
    }
}

// The item is offered only where HasPenAndTouch is set. An open menu is laid out again because one
// row more or less changes its height and so its top; a closed one is laid out when it opens.
void MainPage::SetTouchDrawingItemLabel() {
    TouchDrawingItem->setVisible(HasPenAndTouch);
    TouchDrawingMenuContent->SetMenuText(QStringLiteral("Touch Drawing: ") +
                                         (Global::TouchDrawingEnabled ? QStringLiteral("ON") : QStringLiteral("OFF")));
    if (IsMainMenuOpen())
        LayOutMainMenu();
}

// Reads the setting, then updates the rows. The results stay in locals until the page is known to
// be alive. If reading fails the off row is shown, with a note that says so.
QCoro::Task<void> MainPage::UpdateStarUpMenuItem() {
    QPointer<MainPage> self(this);
    bool startsAtLogin = false;
    QString note;
    try {
        const platform::StartupTask task = co_await platform::StartupTask::GetAsync(StartupTaskId);
        // Started by the system's own entry is started all the same.
        startsAtLogin = task.State() == platform::StartupTaskState::Enabled ||
                        task.State() == platform::StartupTaskState::EnabledByPolicy;
        // The note explains the states that SwitchStartupSetting leaves unchanged; for plain
        // enabled and disabled it stays empty.
        switch (task.State()) {
        case platform::StartupTaskState::DisabledByUser:
            note = QStringLiteral("Turned off in the desktop's settings; turn it on there.");
            break;
        case platform::StartupTaskState::DisabledByPolicy:
        case platform::StartupTaskState::EnabledByPolicy:
            note = QStringLiteral("Set for every user of this computer; it cannot be changed here.");
            break;
        default:
            break;
        }
    } catch (...) {
        qCDebug(lcMenu) << "the start-at-login setting could not be read:" << platform::CurrentExceptionText();
        note = QStringLiteral("The start-at-login setting could not be read.");
    }
    if (!self)
        co_return;
    // The two rows get opposite values, so exactly one is shown.
    StartupOnMenuContent->setVisible(startsAtLogin);
    StartupOffMenuContent->setVisible(!startsAtLogin);
    // Set even when empty, which clears a note left from an earlier reading.
    StartupItem->setToolTip(note);
    StartupItem->setAccessibleName(StartupText + (startsAtLogin ? QStringLiteral(": on") : QStringLiteral(": off")));
}

// Turns the setting over only from plain Enabled or Disabled. In the states set by the user's
// desktop or by policy a click changes nothing, and the tooltip gives the reason.
QCoro::Task<void> MainPage::SwitchStartupSetting() {
    QPointer<MainPage> self(this);
    // Stays null as long as nothing fails; that is the test for success below.
    QString failure;
    try {
        // 1, 2.
        platform::StartupTask task = co_await platform::StartupTask::GetAsync(StartupTaskId);
        if (task.State() == platform::StartupTaskState::Disabled)
            co_await task.RequestEnableAsync();
        else if (task.State() == platform::StartupTaskState::Enabled)
            task.Disable();
    } catch (...) {
        failure = platform::CurrentExceptionText();
    }
    if (!self)
        co_return;
    // 3. The rows show the state read afresh; only this says what went wrong.
    platform::FireAndForget(UpdateStarUpMenuItem(), "show the start-at-login setting");
    if (failure.isNull())
        co_return;
    qCWarning(lcMenu) << "start at login was not changed:" << failure;
    co_await ShowMessage(StartupFailedText + failure);
}

// The dialog is opened from the event loop, after the click that asked for it has been dealt with.
// With the page as context, Qt drops the queued call if the page is destroyed first.
void MainPage::ShowAboutBox() {
    QPointer<MainPage> self(this);
    QMetaObject::invokeMethod(
        this, [self] { platform::FireAndForget(ShowAboutDialog(self), "show the about box"); }, Qt::QueuedConnection);
}

} // namespace mq
