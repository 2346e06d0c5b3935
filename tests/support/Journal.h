// Reading the test application server's journal: one JSON object a request,
// with its module, operation and the parameters of its packet.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace vorn::test {

// The operations of the journalled requests, in the order they came.
inline QStringList JournalOperations(const QList<QJsonObject> &journal)
{
    QStringList operations;
    for (const QJsonObject &entry : journal)
        operations << entry["operation"].toString();
    return operations;
}

// The journalled requests of one operation.
inline QList<QJsonObject> JournalRequests(const QList<QJsonObject> &journal, const QString &operation)
{
    QList<QJsonObject> found;
    for (const QJsonObject &entry : journal)
        if (entry["operation"].toString() == operation)
            found << entry;
    return found;
}

// The value of a parameter of a journalled request; a null value when the
// request has no such parameter.
inline QJsonValue JournalParameter(const QJsonObject &entry, const QString &name)
{
    for (const QJsonValue &parameter : entry["params"].toArray())
        if (parameter["name"].toString().compare(name, Qt::CaseInsensitive) == 0)
            return parameter["value"];
    return {};
}

// A number parameter of a journalled request; 0 when it is absent.
inline double JournalNumber(const QJsonObject &entry, const QString &name)
{
    return JournalParameter(entry, name).toVariant().toDouble();
}

// A parameter of a journalled request as its type and value ("Double 20",
// "String BRANCH_ID"); empty when the request has no such parameter.
inline QString JournalTyped(const QJsonObject &entry, const QString &name)
{
    for (const QJsonValue &parameter : entry["params"].toArray())
        if (parameter["name"].toString().compare(name, Qt::CaseInsensitive) == 0)
            return parameter["type"].toString() + u' ' + parameter["value"].toVariant().toString();
    return {};
}

} // namespace vorn::test
