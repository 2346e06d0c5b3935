// What the tests of the report-template, report-data and server-management
// stores share: the test server with its fixture answers on 127.0.0.1, a
// client communicator, the message table, the scripted UI port and the log.
#pragma once

#include "AppServer.h"
#include "ClientStore.h"
#include "CryptoOperator.h"
#include "CryptoSession.h"
#include "CryptoTestKit.h"
#include "MemData.h"
#include "MessageUtils.h"
#include "ScriptedUiPort.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace vorn::test {

// Counts the wait cursors begun, which the scripted port only nests.
class TCountingUiPort : public TScriptedUiPort {
public:
    void BeginWaitCursor() override
    {
        ++Begun;
        TScriptedUiPort::BeginWaitCursor();
    }
    int Begun = 0;
};

// One parameter of a request packet as the server's journal reads it. An
// expected type "Blob" compares the bytes of a parameter that travels as a
// String; every other type compares the value's text.
struct TParam {
    QString Name;
    QString Type;
    QByteArray Value; // UTF-8 text, or the bytes of a Blob
    QByteArray Bytes = {};
};
using TParams = std::vector<TParam>;

class TStoreTest : public ::testing::Test {
protected:
    TStoreTest();
    ~TStoreTest() override;

    // The reconnect procedure given to the stores: counts, logs a line (to
    // show where the reaction ran) and calls OnReconnect.
    TReconnectProc ReconnectProc();
    TSessionHeaderProc HeaderProc()
    {
        return [](QByteArray &header) { header = "PIN-1"; };
    }
    template <class Store> std::shared_ptr<Store> MakeStore()
    {
        auto store = Store::Create(ReconnectProc(), HeaderProc(), &FSession, &FCrypto);
        store->attach(FManager.get());
        store->activate();
        return store;
    }

    // Turns session encryption on: the user's certificate and key container,
    // and a session key that the server made and the client imported.
    void EncryptSession();
    void Fault(const char *module, const char *operation, const std::string &action,
               const std::string &exception = "", long long code = 0, const std::string &message = "",
               long long dbErrorCode = 0);
    QJsonObject LastRequest() const;
    static TParams ParamsOf(const QJsonObject &entry);
    static TParam Param(const QJsonObject &entry, const QString &name);
    QList<TUiCall> Boxes() const { return FPort.Calls(TUiCallKind::MessageBox); }
    // Lines that are exactly this start, or this stop with its elapsed time.
    bool HasStartLine(const QString &name) const;
    bool HasStopLine(const QString &name) const;
    // Position of the first log line containing the text; -1 when none.
    int LineOf(const QString &text) const;

    QTemporaryDir FFolder;
    TAppServer FServer{{0, FFolder.filePath("journal").toStdString()}};
    TRemoteParamList FParams;
    std::unique_ptr<TIceClientRemoteManager> FManager;
    TConnectionInformation FSession;
    TCryptoOperator FCrypto;
    TdxMemData FMessages;
    TMessageUtils FUtils{&FMessages};
    TCountingUiPort FPort;
    TUiPortScope FScope{FPort};
    TLogCapture FLog;
    std::unique_ptr<TCryptoSettings> FCryptoSettings;
    std::unique_ptr<TCryptoSession> FServerSession;
    int FReconnects = 0;
    std::function<void()> OnReconnect;
};

// The same parameters with the same types and values, in any order.
void ExpectParams(TParams actual, TParams expected);

} // namespace vorn::test
