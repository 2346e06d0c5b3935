// The record of the logged-on session, held by value by the connection-manager
// store and read by the other stores, the message steps, the crypto and
// certificate operators, the rights and the forms.
#pragma once

#include "provider/Csp.h"

#include <QByteArray>
#include <QString>

namespace vorn {

struct TConnectionInformation {
    double UserID = 0;
    double BranchID = 0;
    double SystemDelimiterID = 0;
    double SiteID = 0;
    double Language = 1;
    bool SiteAdministrator = false;
    bool SystemAdministrator = false;
    // An encryption or decryption of the session is running; written by the
    // crypto operator under its lock.
    bool Busy = false;
    HCRYPTPROV ProviderContext = 0;
    HCRYPTKEY SessionKey = 0;
    QString PIN; // the session identifier; empty while there is no session
    QString Address;
    QString MacAddress;
    QString ConnectName;
    QString ServerTitle;
    QString Certificate;
    // 0 certificate logon with encryption, 2 certificate logon without,
    // 3 password logon.
    int ConnectType = 3;
    QByteArray CertSerial;     // the serial's bytes up to the first zero byte
    QByteArray CertSerialHex;  // upper-case hex, most significant byte first
    QByteArray AllowedSerials; // as the server sent them, without "?"
};

// Requests of the session are encrypted only for a certificate logon with
// encryption that holds a provider context.
inline bool IsEncryptionOn(const TConnectionInformation &session)
{
    return session.ConnectType == 0 && session.ProviderContext != 0;
}

// The tag of the session's log lines. The session identifier authenticates
// every request, so the log carries a digest of it, never the identifier.
QString SessionLogTag(const TConnectionInformation &session);

} // namespace vorn
