#pragma once

#include "platform/core/SolidColorBrush.h"
#include "shell/Controls/ButtonActionEventArgs.h"
#include "shell/Controls/ToolbarButtonPress.h"
#include "shell/Toolbar/ToolbarButtonVisibility.h"
#include "shell/Toolbar/Tools.h"

#include <QCoroTask>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QWidget>

namespace mq {

class PointerTracker;
struct TrackedPointer;

// The image button of the whole shell: one of three pictures (on, off,
// disabled) over a background brush that follows its state. A press becomes
// one of four actions by the button's type, reported through OnAction. The
// pictures are package images, decoded off the UI thread at twice the
// display size (or the screen's pixel ratio, when higher).
class ToolbarImageButton : public QWidget {
    Q_OBJECT
public:
    using ButtonType = ::mq::ButtonType;
    using ButtonBackgroundState = ::mq::ButtonBackgroundState;
    // The type of OnAction.
    using ButtonActionEvent = void(QObject* sender, const ButtonActionEventArgs& e);

    // The display size a button has when none was set.
    static constexpr int DefaultDisplaySize = 54;

    explicit ToolbarImageButton(QWidget* parent = nullptr);
    ~ToolbarImageButton() override;

    // Package paths of the pictures, relative to the package root
    // ("/images/black-on.png"). Setting one only stores it: the pictures are
    // decoded when the button first shows and by ChangeImages.
    const QString& OnImageSource() const { return _onImageSource; }
    void SetOnImageSource(const QString& path) { _onImageSource = path; }
    const QString& OffImageSource() const { return _offImageSource; }
    void SetOffImageSource(const QString& path) { _offImageSource = path; }
    // Empty means none.
    const QString& DisabledImageSource() const { return _disabledImageSource; }
    void SetDisabledImageSource(const QString& path) { _disabledImageSource = path; }

    bool IsExclusive() const { return _isExclusive; }
    void SetIsExclusive(bool exclusive) { _isExclusive = exclusive; }
    mq::Tools Tool() const { return _tool; }
    void SetTool(mq::Tools tool) { _tool = tool; }
    mq::ButtonType ButtonAction() const { return _press.ButtonAction; }
    void SetButtonAction(mq::ButtonType type) { _press.ButtonAction = type; }
    mq::ToolbarButtonVisibility ButtonVisibility() const { return _buttonVisibility; }
    void SetButtonVisibility(mq::ToolbarButtonVisibility visibility) { _buttonVisibility = visibility; }
    bool UseOnImage() const { return _press.UseOnImage; }
    void SetUseOnImage(bool use) { _press.UseOnImage = use; }

    // The four brushes; the setters only store.
    const platform::SolidColorBrush& ButtonOffBackgroundBrush() const { return _offBrush; }
    void SetButtonOffBackgroundBrush(const platform::SolidColorBrush& brush) { _offBrush = brush; }
    const platform::SolidColorBrush& ButtonOnBackgroundBrush() const { return _onBrush; }
    void SetButtonOnBackgroundBrush(const platform::SolidColorBrush& brush) { _onBrush = brush; }
    const platform::SolidColorBrush& ButtonHoverBackgroundBrush() const { return _hoverBrush; }
    void SetButtonHoverBackgroundBrush(const platform::SolidColorBrush& brush) { _hoverBrush = brush; }
    const platform::SolidColorBrush& ButtonDisabledBackgroundBrush() const { return _disabledBrush; }
    void SetButtonDisabledBackgroundBrush(const platform::SolidColorBrush& brush) { _disabledBrush = brush; }

    bool IsOn() const { return _press.IsOn(); }
    // Sets the on state and redraws; raises nothing. A disabled button keeps
    // its disabled look.
    void SetIsOn(bool on);
    bool IsDisabled() const { return _press.IsDisabled(); }
    // Only stores; the owner calls ShowDisabledState or EnableWithCurrentState.
    void SetIsDisabled(bool disabled) { _press.SetIsDisabled(disabled); }

    void ShowImage(bool on);
    void SetBackground(ButtonBackgroundState state);
    // On or off with the picture and background that go with it, as a
    // press would leave it, without any action.
    void ShowState(bool on);
    // The disabled picture on the disabled brush; starts loading the disabled
    // picture when there is none yet.
    void ShowDisabledState();
    // Enables a disabled button, turned off; in every case the background of
    // the on flag.
    void EnableWithCurrentState();
    // New picture paths; nothing happens when on and off are the current ones
    // in any letter case.
    void ChangeImages(const QString& on, const QString& off, const QString& disabled);
    // Decodes the pictures for a display size; a width or height that is not
    // a positive number counts as the default size. Nobody needs to wait.
    QCoro::Task<void> LoadSizedImages(QSizeF size, bool force);
    QCoro::Task<void> ReloadDisabled();
    // A width or height that is not positive counts as unset: the default size.
    void SetSize(int width, int height);
    // Makes the button round: from then on its background brushes go to a
    // collapsed ellipse, so only the pictures show.
    void EnableRoundButton();
    bool IsRound() const { return _isRound; }

    // The press logic, as a press of the button's type.
    void DoButtonPressed();
    // True when the button is OnOnly, off, and the pointer is in contact.
    bool SimulateButtonPressed(const TrackedPointer& pointer) const;

    // What the button shows, and what it decoded.
    const ButtonLook& Look() const { return _press.Look(); }
    // The brush on the grid (the background of a square button) and on the ellipse.
    const platform::SolidColorBrush& GridBackground() const { return _gridBrush; }
    const platform::SolidColorBrush& EllipseFill() const { return _ellipseBrush; }
    bool SkipNextPress() const { return _press.SkipNextPress(); }
    bool RememberedState() const { return _press.RememberedState(); }
    int LastDecodedWidth() const { return _lastDecodedWidth; }
    int LastDecodedHeight() const { return _lastDecodedHeight; }
    const QImage& OnPicture() const { return _onPicture; }
    const QImage& OffPicture() const { return _offPicture; }
    const QImage& DisabledPicture() const { return _disabledPicture; }
    // The picture currently drawn (null when none).
    QImage ShownPicture() const;
    PointerTracker* Tracker() const { return _tracker; }

    // The resource path of a package picture path, matched without regard to
    // letter case; a ".png" path is also found as the ".svg" of the same name.
    // Empty when the package holds no such picture.
    static QString ResolvePackagePicture(const QString& path);
    // The picture at path decoded at width x height; null when it cannot be
    // decoded. Runs off the UI thread.
    static QCoro::Task<QImage> DecodePackagePicture(QString resourcePath, int width, int height);

    QSize sizeHint() const override;

signals:
    void OnAction(QObject* sender, const mq::ButtonActionEventArgs& e);
    // Each finished decoding that changed a picture; tests and owners that
    // need the pictures wait for it.
    void PicturesChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void tabletEvent(QTabletEvent* event) override;

private:
    enum class Slot { On, Off, Disabled };

    void OnPointerPressed(const TrackedPointer& pointer);
    void OnPointerReleased(const TrackedPointer& pointer);
    void OnPointerEntered(const TrackedPointer& pointer);
    void OnPointerExited(const TrackedPointer& pointer);
    void OnPointerMoved(const TrackedPointer& pointer);
    void OnPointerCanceled(const TrackedPointer& pointer);
    void Raise(std::optional<DualStateButtonAction> action);
    // Puts the brush of the look's background on the background element.
    void ApplyLook();
    QCoro::Task<void> LoadPicture(Slot slot, QString path, int width, int height);
    QSizeF SetDisplaySize() const;

    QString _onImageSource;
    QString _offImageSource;
    QString _disabledImageSource;
    bool _isExclusive = false;
    mq::Tools _tool = mq::Tools::None;
    mq::ToolbarButtonVisibility _buttonVisibility = mq::ToolbarButtonVisibility::All;

    platform::SolidColorBrush _offBrush;
    platform::SolidColorBrush _onBrush;
    ToolbarButtonPress _press;
    bool _isRound = false;
    int _lastDecodedWidth = 0;
    int _lastDecodedHeight = 0;
    QImage _offPicture;
    QImage _onPicture;
    platform::SolidColorBrush _hoverBrush;
    platform::SolidColorBrush _disabledBrush;
    QImage _disabledPicture;

    platform::SolidColorBrush _gridBrush;
    platform::SolidColorBrush _ellipseBrush;
    // The width and height given by SetSize; unset until then.
    double _setWidth = 0;
    double _setHeight = 0;
    bool _loadStarted = false;
    // Each decoding's number, per picture: a decoding that finishes after a
    // newer one started for the same picture is dropped.
    quint64 _decodeGeneration[3] = {0, 0, 0};
    PointerTracker* _tracker = nullptr;
};

} // namespace mq
