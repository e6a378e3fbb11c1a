#pragma once

#include "book/DrawingBook.h"
#include "book/DrawingPage.h"
#include "platform/ui/Frame.h"
#include "shell/Controls/ButtonActionEventArgs.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QAction;
class QMenu;

namespace mq::platform {
class CustomTitleBar;
class GridView;
} // namespace mq::platform

namespace mq {

class PageListModel;
class ToolbarImageButton;

// The pages of the open book in a grid: a click on a page makes it the active
// page and goes back; each page's context menu duplicates it, inserts a new
// page after it or deletes it. The back button and the title bar's back
// button make the selected page the active page and go back.
//
// A page is deleted only through the deletion it is given, which must be the
// main page's own (its undo records go with the page); without one the
// delete command does nothing.
class DrawingPageOrganizerPage : public QWidget {
    Q_OBJECT
public:
    // Deletes the page with that id.
    using DeletePageAction = std::function<QCoro::Task<void>(QString pageId)>;

    DrawingPageOrganizerPage(platform::Frame* frame, DeletePageAction deletePage);
    ~DrawingPageOrganizerPage() override;

    // The title's font size for a screen's resolution scale (1.0 for 100 %).
    static int TitleFontSizeFor(double resolutionScale);

    platform::Frame* Frame() const { return _frame; }
    // The open book when the page was made.
    const DrawingBookPtr& DataContext() const { return _dataContext; }
    // The page whose context menu is open or was open last; null before.
    const DrawingPagePtr& ContextMenuPage() const { return _contextMenuPage; }

    // The context menu's commands on a page; each waits for the book's operation.
    QCoro::Task<void> DuplicatePageItem_Click(DrawingPagePtr page);
    QCoro::Task<void> InsertPageItem_Click(DrawingPagePtr page);
    QCoro::Task<void> DeletePageItem_Click(DrawingPagePtr page);

    // The layout's elements; the first grid holds the title bar.
    QWidget* TitleGrid = nullptr;
    platform::CustomTitleBar* TitleBar = nullptr;
    ToolbarImageButton* BackButton = nullptr;
    platform::GridView* PageGridView = nullptr;
    QMenu* PageContextMenu = nullptr;
    QAction* DuplicatePageItem = nullptr;
    QAction* InsertPageItem = nullptr;
    QAction* DeletePageItem = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The book's operation at the page's place; a failure is shown.
    QCoro::Task<void> AtPage(DrawingPagePtr page, QCoro::Task<void> (*operation)(int index));
    void DrawingPageOrganizerPage_Loaded();
    void PageGridView_ItemClick(int index);
    void BackButton_OnAction(QObject* sender, const ButtonActionEventArgs& e);
    void TitleBar_BackButtonClick();
    // The selected page becomes the active page, then the frame goes back.
    void GoBackWithSelection();
    // Opens the page's context menu; false when the position shows no page.
    bool ShowContextMenuAt(QPoint viewportPosition, QPoint globalPosition);
    int PageIndexAt(QPoint viewportPosition) const;
    void ShowFailure(const QString& message);

    QPointer<platform::Frame> _frame;
    DeletePageAction _deletePage;
    DrawingBookPtr _dataContext;
    PageListModel* _pages = nullptr;
    DrawingPagePtr _contextMenuPage;
    bool _loaded = false;
};

} // namespace mq
