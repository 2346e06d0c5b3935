/*
 * Runs a private slapd for a test and fills it with entries through libldap. Start writes a
 * configuration into the temporary folder, then StartOn launches the process and polls until that
 * process listens on Port and Bind succeeds. The handle Bind leaves in FAdmin is the one Add
 * writes through, so Add needs a successful Start first. Failures come back as text, and an empty
 * string means success. The destructor closes the handle, then stops the process.
 */
#include "Slapd.h"

#include "LocalPorts.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUuid>

#include <ldap.h>

#include <chrono>
#include <thread>

namespace vorn::test {
namespace {

// A port nothing listened on at the moment of asking: slapd takes no port 0
// (it reads it as LDAP's own port), so Start retries on another when some
// other test took this one in the meantime.
int UnusedPort()
{
    const TClosedPort unused;
    return unused.Port();
}

} // namespace

QString TSlapd::Program()
{
    return QStandardPaths::findExecutable("slapd", {"/usr/sbin", "/usr/local/sbin", "/sbin", "/usr/bin"});
}

TSlapd::~TSlapd()
{
    if (FAdmin)
        ldap_unbind_ext_s(FAdmin, nullptr, nullptr);
    // terminate lets slapd close its database; after ten seconds it is killed. The end is waited
    // for here because FFolder, which holds the database, is removed with the members afterwards.
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.terminate();
        if (!FProcess.waitForFinished(10000))
            FProcess.kill();
        FProcess.waitForFinished();
    }
}

QString TSlapd::Start(const QByteArray &suffix,
                      const std::vector<std::pair<QByteArray, QByteArrayList>> &suffixEntry)
{
    FSuffix = suffix;
    // A fresh password each time, written as rootpw below and sent again by Bind; a slapd of
    // another test would refuse it.
    FPassword = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString folder = FFolder.path();
    QDir().mkpath(folder + "/db");
    QFile config(folder + "/slapd.conf");
    config.open(QIODevice::WriteOnly);
    // The three-argument arg fills %1, %2 and %3 in one pass, so percent signs inside a value are
    // left as they are. The rootdn must stay the name Bind logs on with: cn=admin before the
    // suffix.
    config.write(QString("include /etc/ldap/schema/core.schema\n"
                         "pidfile %1/slapd.pid\n"
                         "argsfile %1/slapd.args\n"
                         "modulepath /usr/lib/ldap\n"
                         "moduleload back_mdb\n"
                         "database mdb\n"
                         "maxsize 10485760\n"
                         "suffix \"%3\"\n"
                         "rootdn \"cn=admin,%3\"\n"
                         "rootpw %2\n"
                         "directory %1/db\n"
                         "access to * by * read\n")
                     .arg(folder, FPassword, QString::fromUtf8(suffix))
                     .toUtf8());
    config.close();
    QString failure;
    for (int attempt = 0; attempt < 5; ++attempt) {
        Port = UnusedPort();
        failure = StartOn(config.fileName());
        if (failure.isEmpty())
            return Add(suffix, suffixEntry);
        // It says nothing at this debug level: an end is taken for a port
        // that was taken, and a broken setup fails every time.
        if (!failure.startsWith("slapd ended"))
            break;
    }
    return failure;
}

QString TSlapd::Add(const QByteArray &dn,
                    const std::vector<std::pair<QByteArray, QByteArrayList>> &attributes)
{
    std::vector<berval> values;
    std::vector<std::vector<berval *>> pointers;
    std::vector<LDAPMod> mods(attributes.size());
    std::vector<LDAPMod *> modPointers;
    // The lists below hold addresses of elements of this vector, and growing it past its reserved
    // room would move them. An entry may therefore carry at most 64 values, counted over all its
    // attributes together.
    values.reserve(64);
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        std::vector<berval *> list;
        for (const QByteArray &value : attributes[i].second) {
            values.push_back({static_cast<ber_len_t>(value.size()), const_cast<char *>(value.constData())});
            list.push_back(&values.back());
        }
        list.push_back(nullptr);
        // Moving the list keeps its heap buffer, so the data() address taken below stays good even
        // when the outer vector grows.
        pointers.push_back(std::move(list));
        mods[i].mod_op = LDAP_MOD_ADD | LDAP_MOD_BVALUES;
        mods[i].mod_type = const_cast<char *>(attributes[i].first.constData());
        mods[i].mod_bvalues = pointers.back().data();
        modPointers.push_back(&mods[i]);
    }
    modPointers.push_back(nullptr);
    const int result = ldap_add_ext_s(FAdmin, dn.constData(), modPointers.data(), nullptr, nullptr);
    return result == LDAP_SUCCESS ? QString() : QString::fromUtf8(ldap_err2string(result));
}

QString TSlapd::StartOn(const QString &config)
{
    FProcess.setProcessChannelMode(QProcess::MergedChannels);
    // -d keeps slapd in the foreground even at level 0, so the process id of FProcess is that of
    // the server whose ports are checked below.
    FProcess.start(Program(), {"-f", config, "-h", QString("ldap://127.0.0.1:%1/").arg(Port), "-d", "0"});
    if (!FProcess.waitForStarted())
        return "slapd did not start";
    // A bounded wait that only a failed start runs out; the port must be
    // this slapd's, not that of another test's server.
    for (int attempt = 0; attempt < 600; ++attempt) {
        if (FProcess.state() == QProcess::NotRunning) {
            FProcess.waitForFinished();
            return QString("slapd ended with code %1: ").arg(FProcess.exitCode())
                   + QString::fromLocal8Bit(FProcess.readAll());
        }
        if (ListeningPorts(FProcess.processId()).contains(Port) && Bind())
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return "slapd does not answer";
}

bool TSlapd::Bind()
{
    if (FAdmin)
        ldap_unbind_ext_s(FAdmin, nullptr, nullptr);
    FAdmin = nullptr;
    const QByteArray url = "ldap://127.0.0.1:" + QByteArray::number(Port);
    // ldap_initialize only prepares the handle; the connection is made by the bind below.
    if (ldap_initialize(&FAdmin, url.constData()) != LDAP_SUCCESS)
        return false;
    int version = LDAP_VERSION3;
    ldap_set_option(FAdmin, LDAP_OPT_PROTOCOL_VERSION, &version);
    QByteArray password = FPassword.toUtf8();
    berval credentials{static_cast<ber_len_t>(password.size()), password.data()};
    const QByteArray admin = "cn=admin," + FSuffix;
    return ldap_sasl_bind_s(FAdmin, admin.constData(), LDAP_SASL_SIMPLE, &credentials, nullptr, nullptr,
                            nullptr)
           == LDAP_SUCCESS;
}

} // namespace vorn::test
