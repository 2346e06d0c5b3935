// What the tests of the reference-book and dynamic-forms stores share: the test application server in the
// test's process, answering from a copy of the fixture folder that a test may edit; a fresh data folder (so a
// fresh reference-book cache) per test; the remote manager, session, message table and scripted UI port.
#pragma once

#include "AppServer.h"
#include "CryptoOperator.h"
#include "FixtureFolder.h"
#include "FixtureTable.h"
#include "Fixtures.h"
#include "Journal.h"
#include "MemData.h"
#include "MessageUtils.h"
#include "RemoteManager.h"
#include "ScriptedUiPort.h"
#include "SecurityErrors.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vorn::test {

// Copies a folder with its subfolders.
inline void CopyFixtureFolder(const QString &from, const QString &to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = to + u'/' + QDir(from).relativeFilePath(source);
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(source, target);
    }
}

class TFixtureStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FPreviousHome = qgetenv("VORN_HOME");
        qputenv("VORN_HOME", FHome.path().toLocal8Bit());
        CopyFixtureFolder(DefaultFixturesFolder().c_str(), FFixtures.path());
        const std::shared_ptr<TFixtureFolder> tables =
            InstallFixtures(FServer, FFixtures.path().toStdString());
        ResetSecurityErrorState();
        SetTerminateApplicationProc([] {});
        FParams.SetParam("ConnectTimeout", "600000");
        FParams.SetParam("ConnectHost", "127.0.0.1");
        FParams.SetParam("ConnectPort", QString::number(FServer.Port()));
        FManager = CreateIceClientRemoteManager(1, &FParams);
        // The stores' own tests log on nowhere: a session the server
        // issued for no user, whose requests no right judges.
        FSession.PIN = QString::fromStdString(tables->OpenSession({}));
        FSession.UserID = 7;
        ReadFixtureTables(FFixtures.filePath("messages"), &FMessageTables);
        FUtils = std::make_unique<TMessageUtils>(FMessageTables.FindComponent<TdxMemData>("mdMESSAGES"));
        SetMessageUtils(FUtils.get());
    }
    void TearDown() override
    {
        SetMessageUtils(nullptr);
        SetTerminateApplicationProc({});
        ResetSecurityErrorState();
        // The stores made here hold this test's session record and crypto:
        // none stays its class's current store for a later test to use.
        for (const auto &forget : FForgetStores)
            forget();
        FForgetStores.clear();
        // A set-up stopped by a failed assertion made no manager.
        if (FManager)
            FManager->Shutdown();
        qputenv("VORN_HOME", FPreviousHome);
    }

    // A store made, attached and activated as the start-up does. A lost
    // connection is tried again, counted in FReconnects, unless reconnect
    // answers otherwise, as the start-up's keeper answers for the person.
    template <class Store> std::shared_ptr<Store> MakeStore(TReconnectProc reconnect = {})
    {
        if (!reconnect)
            reconnect = [this](bool) { return ++FReconnects, true; };
        auto store = Store::Create(std::move(reconnect),
                                   [this](QByteArray &header) { header = FSession.PIN.toLatin1(); },
                                   &FSession, &FCrypto);
        store->attach(FManager.get());
        store->activate();
        FForgetStores.push_back([made = store.get()] {
            if (Store::Instance() == made)
                Store::SetInstance(nullptr);
        });
        return store;
    }

    // The journalled requests of one operation.
    QList<QJsonObject> Requests(const QString &operation) const
    {
        return JournalRequests(FServer.Journal(), operation);
    }

    void Fault(const std::string &module, const std::string &operation, const std::string &exception,
               long long code, int times = 1, long long dbErrorCode = 0)
    {
        TFault fault;
        fault.Action = "raise";
        fault.Error = {"", exception, code, "failure " + std::to_string(code), dbErrorCode};
        fault.Times = times;
        FServer.SetFault(module, operation, fault);
    }

    QList<TUiCall> Boxes() const { return FPort.Calls(TUiCallKind::MessageBox); }

    QByteArray FPreviousHome;
    QTemporaryDir FHome;
    QTemporaryDir FFixtures;
    QTemporaryDir FJournalFolder;
    TAppServer FServer{{0, FJournalFolder.filePath("journal").toStdString()}};
    TRemoteParamList FParams;
    std::unique_ptr<TIceClientRemoteManager> FManager;
    TConnectionInformation FSession;
    TCryptoOperator FCrypto;
    TComponent FMessageTables;
    std::unique_ptr<TMessageUtils> FUtils;
    TScriptedUiPort FPort;
    TUiPortScope FScope{FPort};
    int FReconnects = 0;
    std::vector<std::function<void()>> FForgetStores;
};

} // namespace vorn::test
