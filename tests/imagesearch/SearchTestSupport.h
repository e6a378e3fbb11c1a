/*
 * Gives the image search tests a controlled environment and ready-made reply bodies.
 * ScopedEnvironment changes a variable and puts the former state back when its scope ends, while
 * the two builders turn plain lists into compact JSON that a fake server can send.
 */
#pragma once

#include "tests/support/FakeHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace mq::testing {

// Sets an environment variable for the life of the object.
class ScopedEnvironment {
public:
    // The old state is read in the initialisers, before the body overwrites it. Only the pointer
    // to the name is kept, so the name must outlive the object, as a string literal does.
    ScopedEnvironment(const char* name, const QByteArray& value)
        : _name(name), _had(qEnvironmentVariableIsSet(name)), _old(qgetenv(name)) {
        qputenv(name, value);
    }
    // qgetenv gives an empty array both for an unset and for an empty variable; `_had` tells them
    // apart. Objects for the same variable must end in reverse order, so that each finds the value
    // it replaced.
    ~ScopedEnvironment() {
        if (_had)
            qputenv(_name, _old);
        else
            qunsetenv(_name);
    }
    // A copy would restore the variable a second time, possibly after another object had changed
    // it.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* _name;
    bool _had;
    QByteArray _old;
};

// An image search reply with one element per pair of addresses.
inline QByteArray ImageReply(const QList<std::pair<QString, QString>>& thumbnailsAndContents) {
    // An empty list still yields a "value" array with no elements, which is not the same reply as
    // one without "value".
    QJsonArray values;
    for (const auto& [thumbnail, content] : thumbnailsAndContents) {
        values.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("A picture")},
                                  {QStringLiteral("thumbnailUrl"), thumbnail},
                                  {QStringLiteral("contentUrl"), content},
                                  {QStringLiteral("datePublished"), QStringLiteral("2019-03-01T08:15:00.0000000Z")},
                                  {QStringLiteral("encodingFormat"), QStringLiteral("jpeg")},
                                  {QStringLiteral("width"), 1024},
                                  {QStringLiteral("height"), 768}});
    }
    const QJsonObject reply{{QStringLiteral("_type"), QStringLiteral("Images")},
                            {QStringLiteral("totalEstimatedMatches"), 1000},
                            {QStringLiteral("nextOffset"), thumbnailsAndContents.size()},
                            {QStringLiteral("value"), values}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

// A suggestion reply with one group per name, each holding these texts.
inline QByteArray SuggestionReply(const QStringList& groups, const QStringList& texts) {
    QJsonArray suggestions;
    for (const QString& text : texts)
        suggestions.append(QJsonObject{{QStringLiteral("displayText"), text}, {QStringLiteral("query"), text}});
    // Every group gets the same texts: two groups and two texts make four entries in all.
    QJsonArray groupList;
    for (const QString& name : groups)
        groupList.append(
            QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("searchSuggestions"), suggestions}});
    return QJsonDocument(QJsonObject{{QStringLiteral("_type"), QStringLiteral("Suggestions")},
                                     {QStringLiteral("suggestionGroups"), groupList}})
        .toJson(QJsonDocument::Compact);
}

} // namespace mq::testing
