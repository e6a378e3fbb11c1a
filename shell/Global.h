#pragma once

#include "canvas/DrawingDevices.h"
#include "shell/MajorMode.h"

#include <QColor>
#include <QObject>
#include <QString>

namespace mq {

// The pen the page and the toolbar start with.
struct PenRecord {
    QColor Color;
    QString ColorName;
    double Size = 0;

    friend bool operator==(const PenRecord&, const PenRecord&) = default;
};

// Carries Global's event; subscribers are called in the order they connected.
class GlobalEvents : public QObject {
    Q_OBJECT
signals:
    void OnModeChange(const mq::ModeChangedEventArgs& args);
};

// Process-wide state every subsystem reads. Touched on the UI thread only.
class Global {
public:
    static inline const int PageWidth = 1920;
    static inline const int PageHeight = 1080;
    static inline const int NewNoteWidth = 250;
    static inline const int NewNoteHeight = 250;
    static inline const int NewAvItemWidth = 600;
    static inline const int NewAvItemHeight = 400;
    static inline const double ThumbnailScale = 0.3;
    static inline const QString FileExtension = QStringLiteral(".mq");

    static inline float PageScale = 1.0f;
    static inline float RotatedPageScale = 1.0f;
    static inline int PageRotation = 0;
    static inline double DisplayScale = 0;
    static inline mq::InkingSubMode InkingSubMode = mq::InkingSubMode::AllDevices;
    static inline bool TouchDrawingEnabled = true;
    static inline bool InkToShapeEnabled = false;
    static inline LastActiveToolName LastActiveTool = LastActiveToolName::None;
    static inline mq::DrawingDevices DrawingDevices = mq::DrawingDevices::Pen;
    static inline PenRecord DefaultPen{QColor(0, 0, 0, 255), QStringLiteral("black"), 3.0};

    static mq::MajorMode GetMajorMode() { return _majorMode; }
    // The mode property's setter: an equal value does nothing at all;
    // another goes to SetMajorMode.
    static void ChangeMajorMode(mq::MajorMode mode);
    // Raises OnModeChange (handlers still read the mode being left), then
    // stores the mode. Does not compare with the current mode.
    static void SetMajorMode(mq::MajorMode mode);
    // The mode change that follows placing items on the page.
    static void SwitchToImageEditingModeChecked();

    static GlobalEvents& Events();

    // Tests only: every value back to its start, every subscriber dropped.
    static void ResetForTesting();

private:
    static inline mq::MajorMode _majorMode = mq::MajorMode::InkingMode;
};

} // namespace mq
