/*
 * A widget that draws one of three pictures over a state-dependent background and raises an action
 * when pressed. Signals from its PointerTracker go to the ToolbarButtonPress logic, whose look
 * ApplyLook then turns into a brush and a repaint. Pictures are decoded asynchronously by
 * coroutines, for the first show, a change of sources or a new size, and each replaces its slot
 * when ready. A counter per slot keeps a late result from overwriting a newer one. Qt's own mouse,
 * pen and touch handlers only accept events, so a press is not counted twice.
 */
#include "shell/Controls/ToolbarImageButton.h"

#include "book/ColorUtils.h"
#include "book/ImageResizer.h"
#include "platform/core/FireAndForget.h"
#include "shell/Controls/PointerTracker.h"

#include <QCoroFuture>
#include <QDirIterator>
#include <QHash>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QTabletEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <vector>

namespace mq {

namespace {

Q_LOGGING_CATEGORY(lcToolbarButton, "mq.toolbarbutton")

// Decoded pixels per display pixel: twice the display size, or the screen's
// ratio where that is higher, so pictures stay sharp.
int DecodeScale(const QWidget* widget) {
    return std::max(2, static_cast<int>(std::ceil(widget->devicePixelRatioF())));
}

// A width or height the way the button counts it: truncated, and the default
// when it is not a positive number.
int DisplayDimension(double value) {
    if (!std::isfinite(value) || value <= 0)
        return ToolbarImageButton::DefaultDisplaySize;
    const double truncated = std::trunc(value);
    if (truncated < 1 || truncated > 16384)
        return truncated < 1 ? ToolbarImageButton::DefaultDisplaySize : 16384;
    return static_cast<int>(truncated);
}

// Every file of the package by its lower-case path, built once.
const QHash<QString, QString>& PackageIndex() {
    static const QHash<QString, QString> index = [] {
        QHash<QString, QString> files;
        QDirIterator it(QStringLiteral(":/"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            files.insert(path.mid(2).toLower(), path);
        }
        return files;
    }();
    return index;
}

// Runs on a worker thread, which is why it paints into a QImage and uses nothing of the button. An
// unreadable file or a failed allocation gives a null image.
QImage RenderSvg(const QString& resourcePath, int width, int height) {
    QSvgRenderer renderer(resourcePath);
    if (!renderer.isValid())
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // A new QImage has undefined content, and the areas beside the drawing must stay clear.
    image.fill(Qt::transparent);
    QSizeF box = renderer.viewBoxF().size();
    // A drawing without a usable view box is stretched over the whole image.
    if (box.isEmpty())
        box = QSizeF(width, height);
    // Fits the drawing inside and centres it: a 24 x 12 view box in an 80 x 80 image becomes 80 x
    // 40, starting at y = (80 - 40) / 2 = 20.
    box.scale(width, height, Qt::KeepAspectRatio);
    const QRectF target((width - box.width()) / 2, (height - box.height()) / 2, box.width(), box.height());
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, target);
    return image;
}

// Folds the brush's opacity into the colour's alpha: half-transparent at opacity 0.5 leaves a
// quarter. The clamp keeps the result a valid alpha.
QColor BrushColor(const platform::SolidColorBrush& brush) {
    QColor c = brush.Color;
    c.setAlphaF(static_cast<float>(c.alphaF() * std::clamp(brush.Opacity, 0.0, 1.0)));
    return c;
}

} // namespace

ToolbarImageButton::ToolbarImageButton(QWidget* parent) : QWidget(parent) {
    // Ask Qt for touch events, and for moves of a hovering pen and of a mouse with no button held.
    setAttribute(Qt::WA_AcceptTouchEvents);
    setAttribute(Qt::WA_TabletTracking);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A child of this widget, so it needs no delete here.
    _tracker = new PointerTracker(this);
    connect(_tracker, &PointerTracker::Pressed, this, &ToolbarImageButton::OnPointerPressed);
    connect(_tracker, &PointerTracker::Released, this, &ToolbarImageButton::OnPointerReleased);
    connect(_tracker, &PointerTracker::Entered, this, &ToolbarImageButton::OnPointerEntered);
    connect(_tracker, &PointerTracker::Exited, this, &ToolbarImageButton::OnPointerExited);
    connect(_tracker, &PointerTracker::Moved, this, &ToolbarImageButton::OnPointerMoved);
    connect(_tracker, &PointerTracker::Canceled, this, &ToolbarImageButton::OnPointerCanceled);
    _offBrush = ColorUtils::GetSolidColorBrush(QStringLiteral("#ffeeeeee"));
    _onBrush = ColorUtils::GetSolidColorBrush(QStringLiteral("#ffd5d5d5"));
    _hoverBrush = ColorUtils::GetSolidColorBrush(QStringLiteral("#ffd5d5d5"));
    _disabledBrush = ColorUtils::GetSolidColorBrush(QStringLiteral("#ffeeeeee"));
}

ToolbarImageButton::~ToolbarImageButton() = default;

// Changes state and look from code; no OnAction is raised for it.
void ToolbarImageButton::SetIsOn(bool on) {
    _press.SetIsOn(on);
    ApplyLook();
}

void ToolbarImageButton::ShowImage(bool on) {
    _press.ShowImage(on);
    ApplyLook();
}

void ToolbarImageButton::SetBackground(ButtonBackgroundState state) {
    _press.SetBackground(state);
    ApplyLook();
}

// Unlike SetIsOn, this shows the on or off look even on a disabled button; the disabled flag
// itself is not changed.
void ToolbarImageButton::ShowState(bool on) {
    _press.SetIsOn(on);
    _press.ShowImage(on);
    _press.SetBackground(on ? ButtonBackgroundState::On : ButtonBackgroundState::Off);
    ApplyLook();
}

// Changes the look only; whether presses are accepted depends on the flag in _press. The picture
// is decoded now if there is none yet.
void ToolbarImageButton::ShowDisabledState() {
    _press.ShowDisabledState();
    ApplyLook();
    if (_disabledPicture.isNull() && !_disabledImageSource.isEmpty())
        platform::FireAndForget(ReloadDisabled(), "reload disabled button picture");
}

void ToolbarImageButton::EnableWithCurrentState() {
    _press.EnableWithCurrentState();
    ApplyLook();
}

void ToolbarImageButton::ChangeImages(const QString& on, const QString& off, const QString& disabled) {
    if (on.compare(_onImageSource, Qt::CaseInsensitive) == 0 && off.compare(_offImageSource, Qt::CaseInsensitive) == 0)
        return;
    _onImageSource = on;
    _offImageSource = off;
    _disabledImageSource = disabled;
    // Keeps the first showEvent from decoding the same pictures again.
    _loadStarted = true;
    // Forced, because the size is usually the same as before and would otherwise end the load
    // early.
    platform::FireAndForget(LoadSizedImages(SetDisplaySize(), true), "decode button pictures");
    // A disabled button keeps its disabled look whatever its pictures.
    _press.ShowCurrentState();
    ApplyLook();
    updateGeometry();
}

// Decodes the pictures for a display size: 40 x 40 at scale 2 asks for 80 x 80. After the first
// wait it uses only its own locals, so the button may be destroyed while it is suspended.
QCoro::Task<void> ToolbarImageButton::LoadSizedImages(QSizeF size, bool force) {
    const int scale = DecodeScale(this);
    const int width = scale * DisplayDimension(size.width());
    const int height = scale * DisplayDimension(size.height());
    if (width == _lastDecodedWidth && height == _lastDecodedHeight && !force)
        co_return;
    // Noted before any decoding ends, so a second call for the same size returns at once instead
    // of starting over.
    _lastDecodedWidth = width;
    _lastDecodedHeight = height;
    // All decodings run at once; each sets its own picture when it ends.
    std::vector<QCoro::Task<void>> decodings;
    // Without UseOnImage the on picture is not shown, so it is not decoded.
    if (_press.UseOnImage)
        decodings.push_back(LoadPicture(Slot::On, _onImageSource, width, height));
    decodings.push_back(LoadPicture(Slot::Off, _offImageSource, width, height));
    if (!_disabledImageSource.isEmpty())
        decodings.push_back(LoadPicture(Slot::Disabled, _disabledImageSource, width, height));
    // The tasks began running when they were created; this only waits until the last one has
    // ended.
    for (auto& decoding : decodings)
        co_await std::move(decoding);
}

// Uses the size of the last decoding, so the picture matches the others; before any decoding the
// size is computed the same way, 2 * 40 = 80 for a set width of 40 at scale 2.
QCoro::Task<void> ToolbarImageButton::ReloadDisabled() {
    const int side = _lastDecodedWidth > 0 ? _lastDecodedWidth : DecodeScale(this) * DisplayDimension(_setWidth);
    co_await LoadPicture(Slot::Disabled, _disabledImageSource, side, side);
}

// The path is taken by value because the coroutine outlives the caller's string.
QCoro::Task<void> ToolbarImageButton::LoadPicture(Slot slot, QString path, int width, int height) {
    QPointer<ToolbarImageButton> self(this);
    const auto index = static_cast<std::size_t>(slot);
    // Counted per slot, so a new off picture does not discard an on picture still decoding. If two
    // loads of one slot get 1 and 2 and the first ends last, 1 no longer equals 2 and its result
    // is dropped. Counting before the path is resolved makes even a missing picture outdate
    // earlier loads.
    const quint64 generation = ++_decodeGeneration[index];
    const QString resource = ResolvePackagePicture(path);
    if (resource.isEmpty()) {
        qCDebug(lcToolbarButton) << "no package picture" << path;
        co_return;
    }
    QImage picture = co_await DecodePackagePicture(resource, width, height);
    // The button may be gone, or a newer decoding of this picture started meanwhile.
    if (!self || _decodeGeneration[index] != generation)
        co_return;
    switch (slot) {
    case Slot::On:
        _onPicture = picture;
        break;
    case Slot::Off:
        _offPicture = picture;
        break;
    case Slot::Disabled:
        _disabledPicture = picture;
        break;
    }
    update();
    emit PicturesChanged();
}

QString ToolbarImageButton::ResolvePackagePicture(const QString& path) {
    QString relative = path.trimmed();
    if (relative.startsWith(QLatin1String("ms-appx:///"), Qt::CaseInsensitive))
        relative = relative.mid(11);
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    // Any name with two dots in a row is refused, so a path cannot climb out of its folder.
    if (relative.isEmpty() || relative.contains(QLatin1String("..")))
        return {};
    relative = relative.toLower();
    const auto& index = PackageIndex();
    if (auto it = index.find(relative); it != index.end())
        return it.value();
    // Pictures are drawn as scalable files; markup names them by their bitmap name.
    if (relative.endsWith(QLatin1String(".png"))) {
        relative.chop(4);
        if (auto it = index.find(relative + QLatin1String(".svg")); it != index.end())
            return it.value();
    }
    return {};
}

// Gives a null image for an empty size. The arguments are copies, since they must last across the
// waits.
QCoro::Task<QImage> ToolbarImageButton::DecodePackagePicture(QString resourcePath, int width, int height) {
    if (width <= 0 || height <= 0)
        co_return QImage();
    if (resourcePath.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        auto render = [resourcePath, width, height] { return RenderSvg(resourcePath, width, height); };
        // Rendering happens in the thread pool, so the interface is not held up; the lambda
        // carries its own copies of path and size.
        QImage image = co_await QtConcurrent::run(std::move(render));
        co_return image;
    }
    QImage image = co_await ImageResizer::ResizeBitmapFile(platform::StorageFile(resourcePath),
                                                           static_cast<unsigned>(width), static_cast<unsigned>(height));
    co_return image;
}

// The raw numbers are kept and the corrected ones applied to the widget. Before the first load
// nothing is decoded here; showEvent does that with the size stored by then. Afterwards an
// unchanged pixel size costs no decoding.
void ToolbarImageButton::SetSize(int width, int height) {
    _setWidth = width;
    _setHeight = height;
    setFixedSize(DisplayDimension(width), DisplayDimension(height));
    // Pictures decoded for another size would be scaled on screen.
    if (_loadStarted)
        platform::FireAndForget(LoadSizedImages(SetDisplaySize(), false), "decode button pictures");
}

void ToolbarImageButton::EnableRoundButton() {
    _isRound = true;
    _ellipseBrush = _offBrush;
    _offBrush = ColorUtils::GetClearBrush();
    _onBrush = ColorUtils::GetClearBrush();
    update();
}

// Presses the button from code, without the disabled and skip checks a pointer press goes through.
void ToolbarImageButton::DoButtonPressed() {
    Raise(_press.DoButtonPressed());
}

bool ToolbarImageButton::SimulateButtonPressed(const TrackedPointer& pointer) const {
    return _press.SimulateButtonPressed(pointer.IsInContact);
}

// Null while the wanted picture is still being decoded or could not be read; paintEvent then draws
// the background alone.
QImage ToolbarImageButton::ShownPicture() const {
    const ButtonLook& look = _press.Look();
    if (look.OnPictureVisible)
        return _onPicture;
    if (look.OffPictureVisible)
        return _offPicture;
    if (look.DisabledPictureVisible)
        return _disabledPicture;
    return {};
}

QSize ToolbarImageButton::sizeHint() const {
    return {DisplayDimension(_setWidth), DisplayDimension(_setHeight)};
}

QSizeF ToolbarImageButton::SetDisplaySize() const {
    return {_setWidth, _setHeight};
}

void ToolbarImageButton::Raise(std::optional<DualStateButtonAction> action) {
    // The look is in place before anyone hears of the press: a handler may
    // change the button again (turn it off, disable it).
    ApplyLook();
    if (action)
        emit OnAction(this, ButtonActionEventArgs{*action});
}

// Has to follow every change to _press: the painted background is a copy of the brush, so without
// this call the new state would not show.
void ToolbarImageButton::ApplyLook() {
    const platform::SolidColorBrush* brush = nullptr;
    switch (_press.Look().Background) {
    case ButtonBackgroundState::On:
        brush = &_onBrush;
        break;
    case ButtonBackgroundState::Off:
        brush = &_offBrush;
        break;
    case ButtonBackgroundState::Hover:
        brush = &_hoverBrush;
        break;
    case ButtonBackgroundState::Disabled:
        brush = &_disabledBrush;
        break;
    }
    if (brush) {
        if (_isRound)
            _ellipseBrush = *brush;
        else
            _gridBrush = *brush;
    }
    update();
}

void ToolbarImageButton::OnPointerPressed(const TrackedPointer&) {
    Raise(_press.PointerPressed());
}

void ToolbarImageButton::OnPointerReleased(const TrackedPointer&) {
    _press.PointerReleased();
    ApplyLook();
}

// Entering can itself be a press, when a pen or finger lands on or slides onto an OnOnly button
// that is off, so this goes through Raise.
void ToolbarImageButton::OnPointerEntered(const TrackedPointer& pointer) {
    Raise(_press.PointerEntered(pointer.IsInContact));
}

void ToolbarImageButton::OnPointerExited(const TrackedPointer& pointer) {
    _press.PointerExited(pointer.IsInContact);
    ApplyLook();
}

void ToolbarImageButton::OnPointerMoved(const TrackedPointer& pointer) {
    _press.PointerMoved(pointer.IsInContact);
    ApplyLook();
}

void ToolbarImageButton::OnPointerCanceled(const TrackedPointer&) {
    _press.PointerCanceled();
    ApplyLook();
}

void ToolbarImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QColor background = BrushColor(_gridBrush);
    if (background.alpha() > 0)
        painter.fillRect(rect(), background);
    const QImage picture = ShownPicture();
    if (picture.isNull())
        return;
    // The decoded picture is normally larger than the widget and is shrunk here: 80 x 40 in a 40 x
    // 40 button is drawn as 40 x 20, starting at y = 10.
    QSizeF fitted = picture.size();
    fitted.scale(size(), Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                        fitted.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture);
}

void ToolbarImageButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Returns to the plain look of the current state, which drops a hover look until the next
    // pointer move or entry.
    _press.SizeChanged();
    ApplyLook();
}

void ToolbarImageButton::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Decoding waits for the first show, so a button that is never shown and whose images are not
    // changed decodes none. Later shows keep the pictures.
    if (!_loadStarted) {
        _loadStarted = true;
        platform::FireAndForget(LoadSizedImages(SetDisplaySize(), false), "decode button pictures");
        _press.Loaded();
        ApplyLook();
    }
}

// Accepting TouchBegin is also what makes Qt go on sending this widget the updates and the end of
// the touch.
bool ToolbarImageButton::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        // Handled here, so Qt makes no mouse events of it; the tracker already saw it.
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}

// The tracker sees the raw events; the widget only marks them handled, so
// they do not reach the panel behind the button.
void ToolbarImageButton::mousePressEvent(QMouseEvent* event) {
    event->accept();
}

void ToolbarImageButton::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}

void ToolbarImageButton::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
}

void ToolbarImageButton::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}

// An accepted pen event is not turned into a mouse event by Qt.
void ToolbarImageButton::tabletEvent(QTabletEvent* event) {
    event->accept();
}

} // namespace mq
