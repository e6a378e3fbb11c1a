#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

namespace mq::platform {

// For tests that drive the running application from outside with real
// input: a JSON file, kept up to date while the application runs, of where
// every named widget and every element of a page view lies on the screen
// (global pixels), so a test finds a button as a person finds it by eye.
// Started only when MQ_TEST_WIDGET_MAP names the file.
class WidgetMap : public QObject {
    Q_OBJECT
public:
    static constexpr const char* EnvironmentVariable = "MQ_TEST_WIDGET_MAP";

    // Starts the map when the environment asks for it; does nothing otherwise.
    static void StartFromEnvironment(QObject* parent);

    WidgetMap(QString path, QObject* parent);

    // The map as it stands now.
    static QByteArray Describe();

private:
    void Write();

    QString _path;
    QByteArray _written;
    QTimer _timer;
};

} // namespace mq::platform
