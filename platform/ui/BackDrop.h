#pragma once

#include <QColor>
#include <QImage>
#include <QSize>
#include <QTimer>
#include <QVariant>
#include <QWidget>

namespace mq::platform {

// A control that shows a frosted copy of whatever lies behind it in its
// window: the content under it, blurred (Gaussian, its edges taken from what
// lies around the control rather than faded), soft-light blended with a tint
// colour, then saturated. The effect is drawn on the CPU from a downscaled
// copy of the widgets beneath, and drawn again only when the control is
// shown or resized, a property changes, or something beneath it repaints
// where it shows through.
class BackDrop : public QWidget {
    Q_OBJECT
public:
    static constexpr char BlurAmountName[] = "Blur.BlurAmount";
    static constexpr char ColorName[] = "Color.Color";
    static constexpr char SaturationName[] = "Saturation.Saturation";

    explicit BackDrop(QWidget* parent = nullptr);
    ~BackDrop() override;

    // Standard deviation of the blur, in device-independent pixels.
    double BlurAmount() const { return _blurAmount; }
    void SetBlurAmount(double amount);
    QColor TintColor() const { return _tintColor; }
    // The colour's own alpha is not used: TintAlpha gives it.
    void SetTintColor(const QColor& color);
    int TintAlpha() const { return _tintAlpha; }
    // Only the low 8 bits count.
    void SetTintAlpha(int alpha);
    // 1 leaves the colours as they are, 0 makes them grey, more than 1 makes them stronger.
    double SaturationIntensity() const { return _saturationIntensity; }
    void SetSaturationIntensity(double intensity);

    // What the effect draws with: "Blur.BlurAmount" and "Saturation.Saturation"
    // as float, "Color.Color" as QColor; invalid for any other name. Each
    // takes the value of its property once the property is set, and keeps
    // the effect's own value before (blur 0, white at alpha 90, 1.75).
    QVariant AnimatableValue(const QString& name) const;
    // The surface the effect is painted on: the control's size while it is
    // shown, kept while it is hidden.
    QSize SpriteVisualSize() const { return _spriteSize; }

    // Takes a new copy of what lies beneath and draws the effect from it now;
    // repaints only when the picture changed. Drawing waits for a turn of the
    // event loop otherwise.
    void Redraw();
    // How many times the effect was drawn, and how many copies of what lies
    // beneath were taken (a copy equal to the last one draws nothing).
    int RedrawCount() const { return _redrawCount; }
    int GrabCount() const { return _grabCount; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetGraph(float blur, const QColor& color, float saturation);
    void ScheduleRedraw(bool force);
    void DrawNow(bool force);
    // The part of the window the copy is taken from: the control and a
    // margin for the blur, in window coordinates.
    QRect GrabRect() const;
    bool LiesBeneath(const QWidget* widget) const;
    QImage GrabBeneath(const QRect& area, double scale);

    double _blurAmount = 10.0;
    // The platform's transparent: white with no alpha, so a tint alpha alone gives a white tint.
    QColor _tintColor = QColor(255, 255, 255, 0);
    int _tintAlpha = 90;
    double _saturationIntensity = 1.75;

    float _graphBlur = 0.0f;
    QColor _graphColor = QColor(255, 255, 255, 90);
    float _graphSaturation = 1.75f;

    QSize _spriteSize;
    bool _loaded = false;
    bool _grabbing = false;
    bool _forceNext = false;
    QTimer _redrawTimer;
    // The last copy taken, the effect drawn from it and where the control
    // lies in it.
    QImage _beneath;
    QRect _beneathArea;
    QImage _effect;
    QRectF _effectSource;
    int _redrawCount = 0;
    int _grabCount = 0;
};

} // namespace mq::platform
