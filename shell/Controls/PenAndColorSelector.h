#pragma once

#include "platform/input/PointerPoint.h"
#include "shell/Controls/ColorEventArgs.h"

#include <QColor>
#include <QList>
#include <QRadioButton>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace mq {

class PenSizeSlider;
struct PenSizeChangedEventArgs;

// A colour button of the pickers: a radio button whose object name is its
// colour name, drawn as a filled circle with a ring round it while checked.
// Large enough for a fingertip; painted, so it stays sharp at any pixel ratio.
class ColorRadioButton : public QRadioButton {
    Q_OBJECT
public:
    static constexpr int DefaultDiameter = 48;

    explicit ColorRadioButton(const QString& colorName, QWidget* parent = nullptr);

    QColor Color() const { return _color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The whole square is the target, not only the indicator of a plain radio button.
    bool hitButton(const QPoint& pos) const override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QColor _color;
    // Focus is shown only when the keyboard brought it, not when the window
    // handed it to the first button.
    bool _keyboardFocus = false;
};

// The pen flyout's content: six colour buttons and the pen size slider. It
// announces colour and size together, and says when the user has finished
// choosing so that the flyout can close.
class PenAndColorSelector : public QWidget {
    Q_OBJECT
public:
    // The colour buttons, in the order they are shown.
    static inline const QStringList ColorNames{QStringLiteral("black"),  QStringLiteral("blue"),
                                               QStringLiteral("red"),    QStringLiteral("green"),
                                               QStringLiteral("violet"), QStringLiteral("white")};

    explicit PenAndColorSelector(QWidget* parent = nullptr);

    // Plain values; writing one only stores it.
    QColor CurrentColor{0, 0, 0, 0};
    double CurrentSize = 3.0;
    QString CurrentColorName;

    // Takes the pen's colour, name and size and shows them; the slider's move
    // to the size is announced like any change of size.
    void Initialize(QColor color, QString name, double size);
    // Checks the button of the name (any letter case) without announcing it;
    // a null name or a name no button carries changes nothing. The current
    // values stay as they are: whoever shows a colour chosen elsewhere sets
    // them too.
    void SelectRadioButton(QString name);
    // Raises PenSettingsChanged with the current colour, size and name.
    void NotifySettingsChange();

    PenSizeSlider* SizeSlider() const { return _sizeSlider; }
    const QList<ColorRadioButton*>& ColorButtons() const { return _colorButtons; }
    ColorRadioButton* ColorButton(const QString& name) const;

    // The handlers, public so that they can be driven as the platform would.
    void ColorButtonClicked(QObject* sender);
    void SizeSlider_OnPenSizeChanged(QObject* sender, const mq::PenSizeChangedEventArgs& e);
    void SizeSlider_SelectionComplete(QObject* sender);
    // A pointer of the given kind left the selector.
    void PenAndColorSelector_OnPointerExited(platform::PointerDeviceType device);

signals:
    void PenSettingsChanged(QObject* sender, const mq::PenSettingsEventArgs& e);
    void SelectionCompleted(QObject* sender);

private:
    PenSizeSlider* _sizeSlider = nullptr;
    QList<ColorRadioButton*> _colorButtons;
    bool _mouseExited = false;
};

} // namespace mq
