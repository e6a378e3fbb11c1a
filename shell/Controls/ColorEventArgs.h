#pragma once

#include <QColor>
#include <QString>

namespace mq {

// A colour chosen in a colour picker.
struct ColorPickerEventArgs {
    QColor Color;
    QString ColorName;

    friend bool operator==(const ColorPickerEventArgs&, const ColorPickerEventArgs&) = default;
};

// Colour and size chosen in the pen selector.
struct PenSettingsEventArgs {
    QColor Color;
    double Size = 0;
    QString ColorName;

    friend bool operator==(const PenSettingsEventArgs&, const PenSettingsEventArgs&) = default;
};

} // namespace mq
