/*
 * Walks the visible widgets ten times a second, describes their names and screen rectangles as
 * compact JSON, and saves the result when it differs from the last one saved. The constructor
 * starts the timer, so the first file appears one interval later. Describe keeps no state and
 * reads the live widget tree, so it has to run on the GUI thread. Write holds the last saved bytes
 * and compares against them.
 */
#include "platform/app/WidgetMap.h"

#include "platform/storage/AtomicWrite.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGraphicsObject>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLoggingCategory>
#include <QWidget>

namespace mq::platform {

namespace {
Q_LOGGING_CATEGORY(lcWidgetMap, "marqueboard.widgetmap")

constexpr int IntervalMs = 100;
// Counts the visible graphics objects of one view; those beyond the limit are left out of the map
// without a message.
constexpr int MostItemsPerView = 4000;

QJsonObject Place(const QRect& r) {
    return QJsonObject{{QStringLiteral("x"), r.x()},
                       {QStringLiteral("y"), r.y()},
                       {QStringLiteral("w"), r.width()},
                       {QStringLiteral("h"), r.height()}};
}

// Joins the object names from the window down to the widget, skipping unnamed levels: "save" in an
// unnamed panel of the window "main" gives "main/save". The walk stops at the nearest window, so a
// dialog's path does not include the window it belongs to. Nothing makes paths unique.
QString PathOf(const QWidget* widget) {
    QStringList names;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (!w->objectName().isEmpty())
            names.prepend(w->objectName());
        if (w->isWindow())
            break;
    }
    return names.join(QLatin1Char('/'));
}

void DescribeItems(const QGraphicsView* view, QJsonArray& items) {
    if (!view->scene())
        return;
    int count = 0;
    for (QGraphicsItem* item : view->scene()->items(Qt::AscendingOrder)) {
        QGraphicsObject* object = item->toGraphicsObject();
        // Plain graphics items have no object name or meta-object to report, so they are skipped.
        // The counter comes last in the condition so that only visible objects use up the limit.
        if (!object || !object->isVisible() || ++count > MostItemsPerView)
            continue;
        // Scene coordinates are mapped to the viewport, whose origin can differ from the view's
        // because of its frame; hence mapToGlobal is called on the viewport. In a rotated view the
        // polygon is slanted, and its bounding rectangle is what gets reported.
        const QPolygon onView = view->mapFromScene(object->sceneBoundingRect());
        const QRect global(view->viewport()->mapToGlobal(onView.boundingRect().topLeft()),
                           onView.boundingRect().size());
        QJsonObject entry = Place(global);
        entry.insert(QStringLiteral("view"), view->objectName());
        entry.insert(QStringLiteral("name"), object->objectName());
        entry.insert(QStringLiteral("class"), QString::fromLatin1(object->metaObject()->className()));
        items.append(entry);
    }
}
} // namespace

void WidgetMap::StartFromEnvironment(QObject* parent) {
    const QString path = qEnvironmentVariable(EnvironmentVariable);
    // The parent owns the map and deletes it.
    if (!path.isEmpty())
        new WidgetMap(path, parent);
}

WidgetMap::WidgetMap(QString path, QObject* parent) : QObject(parent), _path(std::move(path)) {
    _timer.setInterval(IntervalMs);
    connect(&_timer, &QTimer::timeout, this, &WidgetMap::Write);
    _timer.start();
}

QByteArray WidgetMap::Describe() {
    QJsonArray widgets;
    QJsonArray items;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        // findChildren searches all levels below but does not return the window itself, so that is
        // put in front.
        QList<QWidget*> all = top->findChildren<QWidget*>();
        all.prepend(top);
        for (QWidget* widget : all) {
            if (!widget->isVisible())
                continue;
            // A button without a name of its own goes by the text it shows ("No").
            QString path = PathOf(widget);
            const auto* button = qobject_cast<const QAbstractButton*>(widget);
            // For an unnamed widget PathOf yields only its named ancestors. An unnamed button
            // "&No" in the window "main" therefore becomes "main/No"; other unnamed widgets, and
            // buttons without text, are left out.
            if (widget->objectName().isEmpty()) {
                if (!button || button->text().isEmpty())
                    continue;
                path += QLatin1Char('/') + QString(button->text()).remove(QLatin1Char('&'));
            }
            QJsonObject entry = Place(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
            entry.insert(QStringLiteral("path"), path);
            entry.insert(QStringLiteral("class"), QString::fromLatin1(widget->metaObject()->className()));
            if (const auto* label = qobject_cast<const QLabel*>(widget))
                entry.insert(QStringLiteral("text"), label->text());
            else if (button)
                entry.insert(QStringLiteral("text"), button->text());
            if (!widget->toolTip().isEmpty())
                entry.insert(QStringLiteral("toolTip"), widget->toolTip());
            widgets.append(entry);
            if (const auto* view = qobject_cast<const QGraphicsView*>(widget))
                DescribeItems(view, items);
        }
    }
    // Stays an empty object while no popup is open, so the key is present in either case.
    QJsonObject focus;
    if (QWidget* popup = QApplication::activePopupWidget())
        focus.insert(QStringLiteral("popup"), PathOf(popup));
    return QJsonDocument(QJsonObject{{QStringLiteral("widgets"), widgets},
                                     {QStringLiteral("items"), items},
                                     {QStringLiteral("focus"), focus}})
        .toJson(QJsonDocument::Compact);
}

void WidgetMap::Write() {
    const QByteArray map = Describe();
    if (map == _written)
        return;
    try {
        AtomicWrite(_path, map);
        // Set only after a successful write, so a failed one is tried again at the next tick even
        // if nothing on screen has changed. The exception is caught because it must not leave a
        // slot called from Qt's event loop.
        _written = map;
    } catch (...) {
        qCWarning(lcWidgetMap) << "cannot write the widget map" << _path;
    }
}

} // namespace mq::platform
