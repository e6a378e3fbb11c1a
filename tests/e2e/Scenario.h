#pragma once

#include "platform/ink/InkStroke.h"

#include <QImage>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace mq::e2e {

// The built application on the test's own X server, driven with real X input
// (xdotool) as a person drives it, and looked at through the files it writes,
// the screen and the map of where its widgets lie. The data folder outlives
// restarts; the application is ended by its process id when the session goes.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Starts the application and waits until its first page is shown.
    void Start(const QStringList& arguments = {});
    // Ends it as the desktop does at log-out (SIGTERM) and waits for it to go.
    void Stop();
    bool IsRunning() const;

    // A widget whose path of object names ends with `path` ("PenButton",
    // "ColorPickerLeft/NextPageButton"), once it is on screen.
    std::optional<QRect> Find(const QString& path, int timeoutMs = 5000) const;
    std::optional<QJsonObject> Widget(const QString& path) const;
    QString Text(const QString& path) const;
    // Elements of the page view by class ("mq::ImageLayerItem") or name.
    QList<QRect> Items(const QString& classOrName) const;
    // Waits until `done` holds, reading the map afresh each time.
    bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 5000) const;

    void Click(const QString& path);
    void ClickAt(QPoint global);
    // A left-button drag in small steps, as a hand moves.
    void Drag(QPoint from, QPoint to, int steps = 20);
    // One drag through every point in turn, each leg in small steps.
    void DragAlong(const QList<QPoint>& points, int stepsPerLeg = 20);
    // Wheel notches over a point, up (positive) or down, with keys held ("ctrl").
    void Wheel(QPoint global, int notches, const QString& held = {});
    void Key(const QString& keys);
    void Type(const QString& text);

    // Where a point of the 1920 x 1080 page is on the screen.
    QPoint OnScreen(QPointF pagePoint) const;
    QImage Screenshot() const;
    void SaveScreenshot(const QString& name) const;

    QString DataDir() const { return _data.path(); }
    QString WorkBook() const;
    // Every stroke in every page's ink file of the working folder.
    QList<platform::InkStrokePtr> StrokesOnDisk() const;

private:
    QJsonObject Map() const;
    static void Xdo(const QStringList& arguments);

    QTemporaryDir _data;
    QString _mapFile;
    std::unique_ptr<QProcess> _app;
};

// The built application.
QString AppProgram();

} // namespace mq::e2e
