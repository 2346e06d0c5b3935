// Starts the test application server as a separate process for a test and
// stops it by its process id; reads its journal.
#pragma once

#include "AppServerControl.h"

#include <Ice/Ice.h>

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace vorn::test {

// A client communicator set up as the program's: encoding 1.0 and the
// program's message size limit.
std::shared_ptr<Ice::Communicator> MakeClientCommunicator();

class TTestAppServer {
public:
    // A fixtures folder other than the source tree's, for fixtures a test
    // makes (certificates, keys), which are never kept in the tree.
    explicit TTestAppServer(const QString &fixturesFolder = {});
    ~TTestAppServer();
    TTestAppServer(const TTestAppServer &) = delete;
    TTestAppServer &operator=(const TTestAppServer &) = delete;

    int Port() const { return FPort; }
    qint64 ProcessId() const { return FPid; }
    // "identity:tcp -h 127.0.0.1 -p PORT"
    std::string ProxyString(const std::string &identity) const;

    std::shared_ptr<VornTest::ControlPrx> Control(const std::shared_ptr<Ice::Communicator> &communicator) const;

    QString JournalPath() const { return FJournalPath; }
    QList<QJsonObject> Journal() const;
    void ClearJournal() const;

private:
    QTemporaryDir FFolder;
    QString FJournalPath;
    qint64 FPid = 0;
    int FPort = 0;
};

} // namespace vorn::test
