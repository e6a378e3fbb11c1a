#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QBoxLayout;
class QLabel;
class QPushButton;

namespace mq::platform {

class DialogCover;

// Which button closed a content dialog; None for the close button, Escape,
// Hide() and a dialog that went away while open.
enum class ContentDialogResult { None, Primary, Secondary };

// A dialog card shown over the page of its parent's window. While it is open
// a cover spans the whole window, dimmed with the application resource
// "SystemControlPageBackgroundMediumAltMediumBrush" as it was when the dialog
// opened; no pointer input reaches what lies under the cover, the keyboard
// focus is in the dialog and Tab does not leave it. The dialog is awaited,
// never run in a nested event loop.
//
// The caller owns the dialog: it lends it to the cover while open and gets it
// back, hidden, when it closes. Destroying the dialog while it is open closes
// it with None, and so does closing the window under it.
class ContentDialog : public QWidget {
    Q_OBJECT
public:
    // Stands in for the user in tests: sees the dialog (already told it is
    // loading, never shown) and answers for it.
    using Answerer = std::function<ContentDialogResult(ContentDialog&)>;

    explicit ContentDialog(QWidget* parent = nullptr);
    ~ContentDialog() override;

    QString Title() const { return _title; }
    void SetTitle(const QString& title);
    // A button appears for each text that is not empty, in the order primary,
    // secondary, close.
    QString PrimaryButtonText() const { return _primaryText; }
    void SetPrimaryButtonText(const QString& text);
    QString SecondaryButtonText() const { return _secondaryText; }
    void SetSecondaryButtonText(const QString& text);
    QString CloseButtonText() const { return _closeText; }
    void SetCloseButtonText(const QString& text);

    // The body between the title and the buttons, for the dialog's own layout.
    QWidget* ContentArea() const { return _contentArea; }

    // Shows the dialog over the window of `parent` (the active window when
    // null) and completes when it closes, with the button that closed it.
    // A dialog that is already open, or has no window to open over, completes
    // at once with None and changes nothing.
    QCoro::Task<ContentDialogResult> ShowAsync(QWidget* parent);
    // Closes the open dialog with None.
    void Hide();
    bool IsOpen() const { return _cover != nullptr; }

    // The dialog open over the window, the newest when there are several, or
    // nullptr: keys meant for it must not act on the page beneath.
    static ContentDialog* OpenDialogOver(const QWidget* window);
    // nullptr brings the real dialog back.
    static void SetAnswererForTesting(Answerer answerer);

signals:
    // Before the dialog shows: the moment to fill in what it displays.
    void Loading();
    void Opened();
    void Closed(ContentDialogResult result);
    void PrimaryButtonClick();
    void SecondaryButtonClick();
    void CloseButtonClick();

protected:
    // Escape closes the dialog with None; every other key stays in the dialog.
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class DialogCover;

    void Close(ContentDialogResult result);
    void UpdateButtons();

    QString _title;
    QString _primaryText;
    QString _secondaryText;
    QString _closeText;
    QLabel* _titleLabel = nullptr;
    QWidget* _contentArea = nullptr;
    QPushButton* _primaryButton = nullptr;
    QPushButton* _secondaryButton = nullptr;
    QPushButton* _closeButton = nullptr;
    QWidget* _buttonRow = nullptr;
    // Set while open.
    DialogCover* _cover = nullptr;
    QPointer<QWidget> _ownerParent;
};

} // namespace mq::platform
