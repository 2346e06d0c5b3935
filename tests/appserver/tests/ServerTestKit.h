// What the protocol tests of the test application server share: a packet
// filled by a function, a copy of the fixture folder a test may edit, and a
// server started from such a copy.
#pragma once

#include "AppServer.h"
#include "FixtureFolder.h"
#include "Fixtures.h"
#include "IceModules.h"
#include "Packer.h"
#include "TestAppServer.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace vorn::test {

inline QByteArray PacketOf(const std::function<void(TPacker &)> &fill)
{
    QByteArray body;
    TPacker packer(&body);
    packer.AutoUpdate = false;
    fill(packer);
    packer.GetPacket();
    return body;
}

// Copies the default fixture folder, with its subfolders, into to; the
// file that could not be copied, or an empty text.
inline QString CopyDefaultFixtures(const QString &to)
{
    const QString from = QString::fromStdString(DefaultFixturesFolder());
    QDirIterator files(from, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString source = files.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(source));
        QDir().mkpath(QFileInfo(target).path());
        if (!QFile::copy(source, target))
            return target;
    }
    return {};
}

// A test server started from a copy of the fixture folder that each case may
// edit: what the requests change lives in the server's memory only. It
// holds a session the server issued for no user, which no right judges.
class TFixtureServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FFixtures.isValid());
        const QString failed = CopyDefaultFixtures(FFixtures.path());
        ASSERT_TRUE(failed.isEmpty()) << failed.toStdString();
        Prepare();
        if (HasFatalFailure())
            return;
        FClient = MakeClientCommunicator();
        Start();
    }
    void TearDown() override
    {
        FServer.reset();
        if (FClient)
            FClient->destroy();
    }

    // A server started afresh from the fixture files, as every run starts,
    // with a journal of its own; then Connected.
    void Start()
    {
        FServer.reset();
        QFile::remove(FFixtures.filePath("journal"));
        FServer = std::make_unique<TAppServer>(
            TAppServer::TOptions{0, FFixtures.filePath("journal").toStdString()});
        FSession = InstallFixtures(*FServer, FFixtures.path().toStdString())->OpenSession({});
        Connected();
    }
    // Edits the copied fixture files before the server first starts.
    virtual void Prepare() {}
    // Takes the proxies of the server just started.
    virtual void Connected() {}

    template <class Proxy> std::shared_ptr<Proxy> ProxyOf(const char *identity) const
    {
        return Ice::uncheckedCast<Proxy>(FClient->stringToProxy(
            std::string(identity) + ":tcp -h 127.0.0.1 -p " + std::to_string(FServer->Port())));
    }

    QTemporaryDir FFixtures;
    std::unique_ptr<TAppServer> FServer;
    std::string FSession; // issued for no user
    std::shared_ptr<Ice::Communicator> FClient;
};

} // namespace vorn::test
