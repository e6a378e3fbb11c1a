/*
 * Builds the item context menu and the ink paste menu, opens them from right taps and holds, and
 * carries out the chosen entries. A tap or hold first has ImageEditor look up the item under the
 * point, then shows the menu; while it opens, its entries are shown or hidden to suit
 * ImageEditor->SelectedImage. The entry handlers act on that same selection, so the lookup has to
 * come before the menu. HoldEndedPointer links a finished hold to the right tap that follows it,
 * so one gesture opens one menu.
 */
#include "canvas/Controls/ImageLayerItem.h"
#include "canvas/Tools/ImageEditor.h"
#include "canvas/Tools/LassoSelector.h"
#include "platform/core/FireAndForget.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/InkCanvas.h"
#include "platform/ui/PageView.h"
#include "platform/ui/PointerRoutedEventArgs.h"
#include "shell/MainPage.h"

#include <QAction>
#include <QMenu>

namespace mq {

namespace {

// The object name is the entry's key: Item finds entries by it, and the note colours are read back
// from it. The text is only what the user sees.
QAction* AddItem(QMenu* menu, const QString& name, const QString& text) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    return action;
}

// The search also goes down into submenus, which is how the openers NoteColorItem and OrderItem
// are found. An unknown name gives null, and ImageEditContextMenu_Opening uses the result
// unchecked, so a name must be changed in both places.
QAction* Item(QMenu* menu, const char* name) {
    return menu->findChild<QAction*>(QLatin1String(name));
}

} // namespace

// The three canvases must exist before this runs, because their signals are connected at the end.
// Both menus are children of the page and are destroyed with it.
void MainPage::ConnectContextMenus() {
    QMenu* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ImageEditContextMenu"));
    ImageEditContextMenu = menu;

    QMenu* colours = menu->addMenu(QStringLiteral("Note colour"));
    colours->setObjectName(QStringLiteral("NoteColorMenu"));
    // Naming the submenu's own action lets the whole submenu be hidden as a single entry.
    colours->menuAction()->setObjectName(QStringLiteral("NoteColorItem"));
    for (const auto& [name, text] :
         {std::pair{"yellowNote", "Yellow"}, std::pair{"greenNote", "Green"}, std::pair{"pinkNote", "Pink"},
          std::pair{"blueNote", "Blue"}, std::pair{"grayNote", "Gray"}}) {
        QAction* colour = AddItem(colours, QLatin1String(name), QLatin1String(text));
        // The signal does not tell which action was triggered, so each lambda carries its own.
        connect(colour, &QAction::triggered, this, [this, colour] { NoteBackgroundItem_Click(colour); });
    }

    QMenu* order = menu->addMenu(QStringLiteral("Order"));
    order->setObjectName(QStringLiteral("OrderMenu"));
    order->menuAction()->setObjectName(QStringLiteral("OrderItem"));
    connect(AddItem(order, QStringLiteral("BringToFrontItem"), QStringLiteral("Bring to front")), &QAction::triggered,
            this, &MainPage::BringToFrontItem_OnClick);
    connect(AddItem(order, QStringLiteral("BringForwardItem"), QStringLiteral("Bring forward")), &QAction::triggered,
            this, &MainPage::BringForwardItem_OnClick);
    connect(AddItem(order, QStringLiteral("SentBackwardItem"), QStringLiteral("Send backward")), &QAction::triggered,
            this, &MainPage::SentBackwardItem_OnClick);
    connect(AddItem(order, QStringLiteral("SentToBackItem"), QStringLiteral("Send to back")), &QAction::triggered, this,
            &MainPage::SentToBackItem_OnClick);

    connect(AddItem(menu, QStringLiteral("LockItem"), QStringLiteral("Lock")), &QAction::triggered, this,
            &MainPage::LockItem_Click);
    connect(AddItem(menu, QStringLiteral("UnLockItem"), QStringLiteral("Unlock")), &QAction::triggered, this,
            &MainPage::UnLockItem_Click);
    connect(AddItem(menu, QStringLiteral("LockRotateItem"), QStringLiteral("Lock rotation")), &QAction::triggered, this,
            &MainPage::LockRotateItem_OnClick);
    connect(AddItem(menu, QStringLiteral("UnLockRotateItem"), QStringLiteral("Unlock rotation")), &QAction::triggered,
            this, &MainPage::UnLockRotateItem_OnClick);
    menu->addSeparator();
    connect(AddItem(menu, QStringLiteral("CutItem"), QStringLiteral("Cut")), &QAction::triggered, this,
            &MainPage::CutItem_Click);
    connect(AddItem(menu, QStringLiteral("CopyItem"), QStringLiteral("Copy")), &QAction::triggered, this,
            &MainPage::CopyItem_Click);
    // PasteItem_Click returns a task, which FireAndForget takes over here because a signal has
    // nobody to await it.
    connect(AddItem(menu, QStringLiteral("PasteItem"), QStringLiteral("Paste")), &QAction::triggered, this,
            [this] { platform::FireAndForget(PasteItem_Click(), "paste from the context menu"); });
    connect(AddItem(menu, QStringLiteral("DuplicateItem"), QStringLiteral("Duplicate")), &QAction::triggered, this,
            &MainPage::DuplicateItem_Click);
    connect(AddItem(menu, QStringLiteral("DeleteItem"), QStringLiteral("Delete")), &QAction::triggered, this,
            &MainPage::DeleteItem_Click);
    // Emitted inside popup, before the menu is visible, so the entries are already right when it
    // appears.
    connect(menu, &QMenu::aboutToShow, this, &MainPage::ImageEditContextMenu_Opening);

    InkPasteMenu = new QMenu(this);
    InkPasteMenu->setObjectName(QStringLiteral("InkPasteMenu"));
    connect(AddItem(InkPasteMenu, QStringLiteral("SelectPasteItem"), QStringLiteral("Paste ink here")),
            &QAction::triggered, this, &MainPage::SelectPasteItem_Click);

    connect(myImageCanvas, &platform::UIElement::RightTapped, this, &MainPage::myImageCanvas_RightTapped);
    connect(myInkCanvas, &platform::UIElement::RightTapped, this, &MainPage::myInkCanvas_RightTapped);
    connect(myImageCanvas, &platform::UIElement::Holding, this, &MainPage::myImageCanvas_Holding);
    // Holds on the ink canvas share the image canvas handler, which converts the point to image
    // canvas coordinates itself.
    connect(myInkCanvas, &platform::UIElement::Holding, this, &MainPage::myImageCanvas_Holding);
    connect(myToolCanvas, &platform::UIElement::Holding, this, &MainPage::myToolCanvas_Holding);
}

// Position is in the element's own coordinates. The call returns as soon as the menu is up; the
// choice arrives later through the entries' signals.
void MainPage::ShowMenuAt(QMenu* menu, platform::UIElement* element, QPointF position) {
    // Just beside the point: the finger or pen that held lifts off outside
    // the menu instead of choosing its first entry.
    constexpr QPoint Beside(4, 4);
    // From element to scene to viewport, so the menu lands at the point as the view currently
    // displays it, and then to the global coordinates popup expects.
    const QPoint viewport = MyScrollViewer->mapFromScene(element->mapToScene(position));
    menu->popup(MyScrollViewer->viewport()->mapToGlobal(viewport) + Beside);
}

void MainPage::myImageCanvas_RightTapped(platform::PointerRoutedEventArgs& e) {
    // A finger's right tap ends a hold, which has opened the menu already.
    if (e.Pointer.PointerDeviceType == platform::PointerDeviceType::Touch) {
        HoldEndedPointer.reset();
        return;
    }
    myInkCanvas_RightTapped(e);
}

void MainPage::myInkCanvas_RightTapped(platform::PointerRoutedEventArgs& e) {
    e.Handled = true;
    // A hold that opened the menu ends in a right tap too.
    const bool endsAHold = HoldEndedPointer == e.Pointer.PointerId;
    // The mark serves one tap only. If pointer 7 completes a hold, its next right tap is
    // swallowed, and a later one from pointer 7 opens the menu again. An empty mark equals no
    // pointer id.
    HoldEndedPointer.reset();
    if (endsAHold || ImageEditContextMenu->isVisible())
        return;
    // Taken relative to the image canvas even when the ink canvas was tapped, because both the
    // item lookup and the menu position use those coordinates.
    const QPointF at = e.GetPosition(myImageCanvas);
    ImageEditor->SelectedImageAt(at);
    ShowMenuAt(ImageEditContextMenu, myImageCanvas, at);
}

void MainPage::myImageCanvas_Holding(platform::PointerRoutedEventArgs& e) {
    e.Handled = true;
    // A hold is raised as it starts, completes and is cancelled: one gesture, one menu.
    if (e.HoldingState == platform::HoldingState::Completed)
        HoldEndedPointer = e.Pointer.PointerId;
    // A completed hold stops here too, after leaving its pointer id for the right tap to find.
    if (e.HoldingState != platform::HoldingState::Started || ImageEditContextMenu->isVisible())
        return;
    const QPointF at = e.GetPosition(myImageCanvas);
    ImageEditor->SelectedImageAt(at);
    ShowMenuAt(ImageEditContextMenu, myImageCanvas, at);
}

void MainPage::myToolCanvas_Holding(platform::PointerRoutedEventArgs& e) {
    if (e.HoldingState != platform::HoldingState::Started)
        return;
    // Stored at every hold start, whether or not the ink paste menu is then shown.
    PastePoint = e.GetPosition(myToolCanvas);
    if (LassoSelector->IsActive && !InkPasteMenu->isVisible())
        ShowMenuAt(InkPasteMenu, myToolCanvas, PastePoint);
}

void MainPage::ImageEditContextMenu_Opening() {
    ImageLayerItem* hit = ImageEditor->SelectedImage;
    const bool item = hit != nullptr;
    // The lock values are asked for only when there is a selection; without one both count as
    // false.
    const auto [pinned, rotationLocked] = item ? ImageEditor->GetSelectedImageLockValues() : std::pair{false, false};
    const bool note = item && hit->MyData && hit->MyData->LayerContentType == ImageLayerContentType::Note;
    QMenu* menu = ImageEditContextMenu;
    Item(menu, "NoteColorItem")->setVisible(note);
    Item(menu, "LockItem")->setVisible(item && !pinned);
    Item(menu, "UnLockItem")->setVisible(item && pinned);
    // Pinning outranks the rotation lock: a pinned item offers only Unlock, whatever its rotation
    // lock. Unpinned with rotation locked, it offers Lock and Unlock rotation.
    Item(menu, "LockRotateItem")->setVisible(item && !pinned && !rotationLocked);
    Item(menu, "UnLockRotateItem")->setVisible(item && rotationLocked && !pinned);
    // Paste needs no item, so on an empty spot it is the one entry left.
    Item(menu, "PasteItem")->setVisible(true);
    for (const char* name : {"CutItem", "CopyItem", "DuplicateItem", "DeleteItem", "OrderItem"})
        Item(menu, name)->setVisible(item);
}

void MainPage::UnLockItem_Click() {
    ImageEditor->UnLockSelectedImage(LockType::Pinned);
}

void MainPage::UnLockRotateItem_OnClick() {
    ImageEditor->UnLockSelectedImage(LockType::RotateDisabled);
}

void MainPage::CutItem_Click() {
    if (ImageLayerItem* item = ImageEditor->SelectedImage)
        ImageEditor->CutImage(item);
    // Cleared only after CutImage has been given the item; CopyItem_Click, by contrast, keeps the
    // selection.
    ImageEditor->SelectedImage = nullptr;
}

void MainPage::CopyItem_Click() {
    ImageEditor->CopySelectedImage();
}

QCoro::Task<void> MainPage::PasteItem_Click() {
    co_await PasteItemsFromClipboard();
}

// Pictures and media go through DuplicateImage, every other content type through DuplicateNote. An
// item without MyData is not duplicated, but the selection is still dropped.
void MainPage::DuplicateItem_Click() {
    if (ImageLayerItem* item = ImageEditor->SelectedImage; item && item->MyData) {
        const ImageLayerContentType type = item->MyData->LayerContentType;
        if (type == ImageLayerContentType::Image || type == ImageLayerContentType::AV)
            platform::FireAndForget(ImageEditor->DuplicateImage(item), "duplicate an item");
        else
            platform::FireAndForget(ImageEditor->DuplicateNote(item), "duplicate a note");
    }
    ImageEditor->SelectedImage = nullptr;
}

void MainPage::DeleteItem_Click() {
    if (ImageLayerItem* item = ImageEditor->SelectedImage)
        platform::FireAndForget(ImageEditor->DeleteImage(item), "delete an item");
    // The deletion may still be running at this point; it received the item as an argument and
    // does not depend on the selection for it.
    ImageEditor->SelectedImage = nullptr;
}

// The four order commands leave the selection in place and do nothing without one.
void MainPage::BringToFrontItem_OnClick() {
    if (ImageLayerItem* item = ImageEditor->SelectedImage)
        ImageEditor->BringImageToFront(item);
}

void MainPage::BringForwardItem_OnClick() {
    if (ImageLayerItem* item = ImageEditor->SelectedImage)
        ImageEditor->BringImageForward(item);
}

void MainPage::SentBackwardItem_OnClick() {
    if (ImageLayerItem* item = ImageEditor->SelectedImage)
        ImageEditor->SentImageBack(item);
}

void MainPage::SentToBackItem_OnClick() {
    if (ImageLayerItem* item = ImageEditor->SelectedImage)
        ImageEditor->SendImageToBack(item);
}

void MainPage::NoteBackgroundItem_Click(QAction* item) {
    if (!item)
        return;
    QString name = item->objectName();
    // The object name holds the colour: "yellowNote" becomes "yellow". A new colour entry must
    // therefore be named as the colour followed by "Note".
    name.remove(QStringLiteral("Note"));
    ImageEditor->SetNoteColor(name.toLower());
}

} // namespace mq
