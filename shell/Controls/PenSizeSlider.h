#pragma once

#include "shell/Controls/PenSizeChangedEventArgs.h"

#include <QWidget>

class QLabel;
class QSlider;

namespace mq {

// The pen size slider of the pen flyout, with the size written beside it.
// It announces every change of size, and the end of a choice once the
// pointer that moved it lets go or leaves it.
class PenSizeSlider : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double PenSize READ PenSize WRITE SetPenSize)
    Q_PROPERTY(int CurrentSizeIdx READ CurrentSizeIdx WRITE SetCurrentSizeIdx NOTIFY CurrentSizeIdxChanged)
public:
    // The sizes offered, in whole steps: from a fine line to a bold marker.
    static constexpr int MinimumSize = 1;
    static constexpr int MaximumSize = 24;
    static constexpr int SizeStep = 1;

    explicit PenSizeSlider(QWidget* parent = nullptr);

    double PenSize() const { return _penSize; }
    // Stores the size and moves the slider to it; a size that is not a
    // number is refused.
    void SetPenSize(double size);

    int CurrentSizeIdx() const { return _currentSizeIdx; }
    void SetCurrentSizeIdx(int index);

    QSlider* Slider() const { return _slider; }
    QLabel* SizeText() const { return _sizeText; }

    // The inner slider's handlers.
    void SizeSlider_ValueChanged(int value);
    void SizeSlider_PointerReleased();
    void SizeSlider_OnPointerExited();

signals:
    void PenSizeChanged(QObject* sender, const mq::PenSizeChangedEventArgs& e);
    void SelectionComplete(QObject* sender);
    void CurrentSizeIdxChanged(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowSize();

    double _penSize = 0;
    bool _changed = false;
    // Set while PenSize moves the slider, so its change reports the size as set.
    bool _settingSize = false;
    QSlider* _slider = nullptr;
    QLabel* _sizeText = nullptr;
    int _currentSizeIdx = 1;
};

} // namespace mq
