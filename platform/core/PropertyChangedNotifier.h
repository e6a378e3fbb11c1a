#pragma once

#include <QObject>
#include <QString>

namespace mq::platform {

// Property-change support: PropertyChanged is raised synchronously, in the
// order the changes happen, with the property's name.
class PropertyChangedNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void PropertyChanged(const QString& propertyName);

protected:
    void RaisePropertyChanged(const QString& propertyName) { emit PropertyChanged(propertyName); }
};

} // namespace mq::platform
