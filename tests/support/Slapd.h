// A slapd of the test's own on 127.0.0.1, holding one database under the
// suffix it is started with; the directory tests of the certificate
// operator and of the logon add their entries to it.
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <utility>
#include <vector>

struct ldap;

namespace vorn::test {

class TSlapd {
public:
    // Empty when slapd is not installed (Debian package slapd).
    static QString Program();

    ~TSlapd();

    // Starts it with a database under the suffix and adds the suffix's own
    // entry, of the given attributes; empty, or why it failed.
    QString Start(const QByteArray &suffix = "o=QRN,c=KZ",
                  const std::vector<std::pair<QByteArray, QByteArrayList>> &suffixEntry = {
                      {"objectClass", {"organization"}}, {"o", {"QRN"}}});

    // Adds an entry; empty, or the error.
    QString Add(const QByteArray &dn, const std::vector<std::pair<QByteArray, QByteArrayList>> &attributes);

    int Port = 0;

private:
    QString StartOn(const QString &config);
    bool Bind();

    QTemporaryDir FFolder;
    QProcess FProcess;
    QByteArray FSuffix;
    QString FPassword;
    ldap *FAdmin = nullptr;
};

} // namespace vorn::test
