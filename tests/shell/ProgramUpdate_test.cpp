// Replacing the program: the update script against its golden text, the
// signature check, the automatic replacement from the service and from a
// network folder, and the offer of a new version at logon.
#include "LogonTestKit.h"

#include "DataFolder.h"
#include "FixtureTable.h"
#include "Log.h"
#include "ProgramUpdate.h"
#include "SystemSettings.h"
#include "UpdateForm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>

#include <cmath>
#include <cstring>

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace vorn::test {
namespace {

// A file that cannot be opened reads as an empty array, the same as an empty file. Comparing the
// result with non-empty text therefore fails for a missing file as well.
QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces whatever the file held, since opening for writing only truncates it. ASSERT_TRUE needs
// a function that returns void and leaves only this function, so after a failed open the calling
// test runs on with the failure recorded.
void WriteAll(const QString &path, const QByteArray &bytes)
{
    // The file is closed when this object goes out of scope, so the bytes are written out before
    // the caller sets a file time or reads the file back.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A signing key made for the test; its public half in a PEM file.
class TSigner {
public:
    // Makes a fresh key pair and writes the public half to the path, so the file is there as soon
    // as the object exists. The private half stays in memory and is used by Sign alone.
    TSigner(const char *type, const QString &publicKeyPath) : FPath(publicKeyPath)
    {
        // RSA has a call of its own because the general one would want the key size as a further
        // argument. Ed25519 has one fixed size and needs only its name.
        FKey = std::strcmp(type, "RSA") == 0 ? EVP_RSA_gen(2048) : EVP_PKEY_Q_keygen(nullptr, nullptr, type);
        BIO *bio = BIO_new(BIO_s_mem());
        PEM_write_bio_PUBKEY(bio, FKey);
        char *pem = nullptr;
        // The pointer leads into the buffer of the BIO itself, so the bytes have to be copied into
        // the QByteArray before BIO_free.
        const long size = BIO_get_mem_data(bio, &pem);
        WriteAll(FPath, QByteArray(pem, size));
        BIO_free(bio);
    }
    ~TSigner() { EVP_PKEY_free(FKey); }

    // Gives a detached signature: the contents are not part of the result. It is 256 bytes for the
    // 2048-bit RSA key and 64 for Ed25519.
    QByteArray Sign(const QByteArray &contents) const
    {
        const int type = EVP_PKEY_get_base_id(FKey);
        EVP_MD_CTX *context = EVP_MD_CTX_new();
        // Ed25519 hashes within its own scheme and refuses a separate digest, so it gets a null
        // one. The RSA key signs a SHA-256 digest.
        EVP_DigestSignInit(context, nullptr, type == EVP_PKEY_ED25519 ? nullptr : EVP_sha256(), nullptr,
                           FKey);
        size_t size = 0;
        const auto *data = reinterpret_cast<const unsigned char *>(contents.constData());
        // With a null buffer the call only reports how much room a signature may need. The second
        // call signs, and it must get the same contents. Ed25519 works only through this one-shot
        // call, not through piecewise updates.
        EVP_DigestSign(context, nullptr, &size, data, contents.size());
        QByteArray signature(static_cast<qsizetype>(size), '\0');
        EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &size, data,
                       contents.size());
        EVP_MD_CTX_free(context);
        // The second call sets size to the length really written, which may be less than the room
        // first reported.
        signature.resize(static_cast<qsizetype>(size));
        return signature;
    }
    const QString &Path() const { return FPath; }

private:
    QString FPath;
    EVP_PKEY *FKey = nullptr;
};

TEST(UpdateScript, MatchesTheGoldenTextWithEveryWordQuoted)
{
    TProgramFile program;
    program.Path = "/opt/vorn dir/vorn";
    // The arguments hold what a shell would act on if it were left unquoted: spaces, both kinds of
    // quotes, a command substitution, a semicolon and a tilde. The folder name has a space too, so
    // the paths need quoting as well.
    program.Arguments = {"/TABLEID:12", "/PARAMS:it's a \"test\"", "$(touch x); rm -rf ~"};
    program.ProcessId = 4321;
    const QString script = UpdateScriptPath(program.Path);
    EXPECT_EQ(script, "/opt/vorn dir/UpdateVersion.sh");
    // The golden file holds the whole script, process id 4321 included, so a change in any line of
    // the generated text has to be made in the fixture too.
    EXPECT_EQ(UpdateScriptText(program, NewProgramFilePath(program.Path), script),
              QString::fromUtf8(ReadAll(FixturesDir() + "/update/UpdateVersion.sh")));
}

// The extension is replaced, not added to: VORN.EXE gives VORN.new, while a name without an
// extension just gains one.
TEST(UpdateScript, NewProgramFileSitsBesideTheProgram)
{
    EXPECT_EQ(NewProgramFilePath("/opt/vorn/vorn"), "/opt/vorn/vorn.new");
    EXPECT_EQ(NewProgramFilePath("C:/Vorn/VORN.EXE"), "C:/Vorn/VORN.new");
}

// Each case sets at most one of the four flags that spoil the check, so a refusal has a single
// cause. With none set the signature has to be accepted.
struct TSignatureCase {
    const char *Name;
    const char *KeyType;
    bool SignedByOther;
    bool Altered;
    bool Unsigned;
    bool NoKey;
    bool Accepted;
};

class UpdateSignature : public ::testing::TestWithParam<TSignatureCase> {};

// The signature is always made over the unaltered program. A case then changes the signer, the
// signature, the checked bytes or the key path before verification.
TEST_P(UpdateSignature, VerifiesAgainstThePublicKey)
{
    const TSignatureCase &check = GetParam();
    QTemporaryDir folder;
    const TSigner signer(check.KeyType, folder.filePath("update.pem"));
    const TSigner other(check.KeyType, folder.filePath("other.pem"));
    // The literal is split after the first byte because the E of ELF is a hex digit and would be
    // read as part of the escape. The length is 16: that one byte and the 15 characters after it.
    const QByteArray program("\x7f"
                             "ELF new program",
                             16);
    QByteArray signature = (check.SignedByOther ? other : signer).Sign(program);
    if (check.Unsigned)
        signature.clear();
    // The extra byte is added after signing, so 17 bytes are checked against a signature made over
    // 16.
    const QByteArray checked = check.Altered ? program + "!" : program;
    QString reason;
    // An empty path means that no key is configured, and this has to refuse even a correct
    // signature.
    EXPECT_EQ(VerifyUpdateSignature(checked, signature, check.NoKey ? QString() : signer.Path(), &reason),
              check.Accepted);
    // A reason has to be given exactly when the file is refused. An accepted file leaves the text
    // empty.
    EXPECT_EQ(reason.isEmpty(), check.Accepted) << reason.toStdString();
}

// The case names become part of the test names, where the framework allows only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateSignature,
    ::testing::Values(TSignatureCase{"Rsa", "RSA", false, false, false, false, true},
                      TSignatureCase{"Ed25519", "ED25519", false, false, false, false, true},
                      TSignatureCase{"OtherKey", "RSA", true, false, false, false, false},
                      TSignatureCase{"Altered", "ED25519", false, true, false, false, false},
                      TSignatureCase{"Unsigned", "RSA", false, false, true, false, false},
                      TSignatureCase{"NoKey", "RSA", false, false, false, true, false}),
    [](const auto &info) { return std::string(info.param.Name); });

// Serves the files it holds by their paths over HTTP, and answers 404 for
// any other path.
class TLocalHttp {
public:
    // Everything is answered from signals on the thread that made the object, so a request gets
    // its answer only while that thread runs an event loop, as a download window does.
    explicit TLocalHttp(QHash<QByteArray, QByteArray> files) : FFiles(std::move(files))
    {
        // No port is given, so the system picks a free one and Url has to ask the server for it.
        // Test runs side by side do not compete for a fixed port.
        FServer.listen(QHostAddress::LocalHost);
        QObject::connect(&FServer, &QTcpServer::newConnection, &FServer, [this] {
            QTcpSocket *socket = FServer.nextPendingConnection();
            // The buffer is shared with the readyRead handler, which keeps it alive after this
            // handler has returned. Each connection has its own.
            auto request = std::make_shared<QByteArray>();
            // A request may arrive in several pieces, so they are gathered until the blank line
            // that ends the headers has come.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                *request += socket->readAll();
                if (!request->contains("\r\n\r\n"))
                    return;
                // The second word of the request line is the path: "GET /vorn HTTP/1.0" gives
                // "/vorn". If there is no second word the path is empty, and an empty path that is
                // not among the files gets the 404.
                const QByteArray path = request->split(' ').value(1);
                const auto file = FFiles.constFind(path);
                if (file == FFiles.constEnd())
                    socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
                else
                    socket->write("HTTP/1.0 200 OK\r\nContent-Length: " + QByteArray::number(file->size())
                                  + "\r\n\r\n" + *file);
                // The socket closes only after the pending bytes have been sent, so the answer is
                // not cut short.
                socket->disconnectFromHost();
            });
        });
    }
    QString Url(const char *path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(FServer.serverPort()).arg(QLatin1String(path));
    }

private:
    QTcpServer FServer;
    QHash<QByteArray, QByteArray> FFiles;
};

// Adds to the logon fixture a signing key and the means to configure it. A test chooses its
// settings first and then calls MakeStore, which is where the automatic update is looked for.
class ProgramUpdateTest : public LogonTest {
protected:
    // The base class is constructed first, so its folder already exists when the signer writes the
    // public key there. The key is not configured yet: a test has to call SetKey for that.
    ProgramUpdateTest() : FSigner("ED25519", FFolder.filePath("update-key.pem")) {}
    // The key path is kept in the machine's settings and not in this object, so it is emptied
    // here. Otherwise a test that expects no key could find the one of an earlier test.
    ~ProgramUpdateTest() override { SetKey(QString()); }

    // An empty path stands for no key. The signer's file is left alone, so a test can take the key
    // away and set it again.
    static void SetKey(const QString &path)
    {
        TSystemSettings(TRegistryRoot::LocalMachine, ClientKeyPath).SetValue("UpdatePublicKey", path);
    }
    void Setting(const QString &name, const QString &value) { FSettings.Set(name, value); }
    QString NewFile() const { return NewProgramFilePath(FProgram.Path); }

    TSigner FSigner;
    const QByteArray FNewProgram{"new program, version 1.0.0.1"};
};

// With a key but no setting yet, the first store writes "1" and asks the server nothing; asking
// begins with a later store. With "0" and no folder neither source is tried.
TEST_F(ProgramUpdateTest, FirstActivationOnlyEnablesTheAutomaticUpdate)
{
    SetKey(FSigner.Path());
    MakeStore();
    EXPECT_EQ(SystemSettings()->ReadValue("AutomaticGetNewVersion", false), "1");
    EXPECT_TRUE(Requests("GetNewVersion").isEmpty());

    Setting("AutomaticGetNewVersion", "0"); // and no network folder
    MakeStore();
    EXPECT_TRUE(Requests("GetNewVersion").isEmpty());
    EXPECT_FALSE(QFile::exists(NewFile()));
}

// Signed and OtherSigner matter only when a file is offered. Installed is expected only for an
// offered file with a signature by the configured key.
struct TServiceCase {
    const char *Name;
    bool Key;
    bool Signed;
    bool OtherSigner;
    bool Offered;
    bool Installed;
    const char *Refusal; // why the file the server sent is refused; none: nothing is told
};

// The parameter comes in through WithParamInterface because the fixture already has the
// framework's Test as a base, and TestWithParam would bring in a second one.
class ServiceUpdateTest : public ProgramUpdateTest, public ::testing::WithParamInterface<TServiceCase> {};

TEST_P(ServiceUpdateTest, InstallsOnlyAVerifiedProgramFile)
{
    const TServiceCase &update = GetParam();
    if (update.Key)
        SetKey(FSigner.Path());
    const TSigner other("ED25519", FFolder.filePath("other-key.pem"));
    const double date = EncodeDateTime(2026, 12, 1, 10, 30, 0);
    // Without this the server has no newer file to give, and the request alone is what the case
    // checks.
    if (update.Offered)
        FFixture->SetNewProgramFile(
            {FNewProgram, date,
             update.Signed ? (update.OtherSigner ? other : FSigner).Sign(FNewProgram) : QByteArray()});
    // The setting has to be "1" beforehand, because a store that finds it unset only writes it and
    // asks for nothing.
    Setting("AutomaticGetNewVersion", "1");
    MakeStore();

    const QList<QJsonObject> requests = Requests("GetNewVersion");
    // Without a key to verify with, the server is not even asked. With one there is exactly one
    // request, whether or not a file comes back.
    ASSERT_EQ(requests.size(), update.Key ? 1 : 0);
    if (update.Key) {
        // The request describes the program as it stands: its file date, its name and version
        // 1.0.0.0.
        EXPECT_EQ(requests.first()["params"].toArray(), ParamsOf(PacketOf([&](TPacker &p) {
                      p.AddDateTime("File_Date", FileDateTime(FProgram.Path));
                      p.AddString("File_Name", "vorn");
                      p.AddString("File_Version", "1.0.0.0");
                  })));
    }
    EXPECT_EQ(QFile::exists(NewFile()), update.Installed);
    EXPECT_EQ(FStartedScripts.size(), update.Installed ? 1 : 0);
    // The old program stays in place even when the update counts as installed. Only the new file
    // and the script are put beside it, and the replacing is left to the script.
    EXPECT_EQ(ReadAll(FProgram.Path), "old program");
    if (update.Refusal) {
        // The file the server sent is named with the server and the reason.
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_EQ(Boxes().first().Flags, MB_ICONERROR);
        EXPECT_TRUE(Boxes().first().Text.startsWith(
            QString::fromUtf8("Новая версия программы «vorn», присланная сервером «B», не установлена: ")))
            << Boxes().first().Text.toStdString();
        EXPECT_TRUE(Boxes().first().Text.contains(QString::fromUtf8(update.Refusal)))
            << Boxes().first().Text.toStdString();
    } else if (!update.Installed) {
        // Nothing newer and no key are ordinary states, so neither of them shows a box.
        EXPECT_TRUE(Boxes().isEmpty());
    }
    if (!update.Installed)
        return;
    EXPECT_EQ(ReadAll(NewFile()), FNewProgram);
    // The new file gets the offered date plus one second, so 10:30:00 becomes 10:30:01. One
    // millisecond is allowed for the conversion between fractional days and clock time.
    EXPECT_LE(std::abs(QFileInfo(NewFile()).lastModified().msecsTo(DateTimeFromDays(date).addSecs(1))), 1);
    // The new file takes over the permissions of the old one. Without the execute permission it
    // could not be started in the old one's place.
    EXPECT_EQ(QFileInfo(NewFile()).permissions(), QFileInfo(FProgram.Path).permissions());
    const QString script = FStartedScripts.first();
    EXPECT_EQ(script, UpdateScriptPath(FProgram.Path));
    // The text is compared with what the generator gives for the same program. Whether that text
    // is right is the matter of the golden file test.
    EXPECT_EQ(QString::fromUtf8(ReadAll(script)), UpdateScriptText(FProgram, NewFile(), script));
}

// NothingNewer and NoKey differ in where they stop: the first sends its request and gets no file,
// the second has a correctly signed file waiting but sends no request.
INSTANTIATE_TEST_SUITE_P(
    Cases, ServiceUpdateTest,
    ::testing::Values(TServiceCase{"Signed", true, true, false, true, true, nullptr},
                      TServiceCase{"Unsigned", true, false, false, true, false, "у обновления нет подписи"},
                      TServiceCase{"WronglySigned", true, true, true, true, false,
                                   "подпись не подтверждается ключом"},
                      TServiceCase{"NothingNewer", true, true, false, false, false, nullptr},
                      TServiceCase{"NoKey", false, true, false, true, false, nullptr}),
    [](const auto &info) { return std::string(info.param.Name); });

// Takes one folder through its states in turn: no file, a file of the same age, a newer file with
// a wrong signature, and a newer file with the right one. The boxes add up over the whole test, so
// each count includes those of the earlier steps.
TEST_F(ProgramUpdateTest, NetworkFolderGivesANewerVerifiedFile)
{
    SetKey(FSigner.Path());
    const QString folder = FFolder.filePath("network");
    QDir().mkpath(folder);
    // With "0" the service is out of play, so whatever is installed here came from the folder.
    Setting("AutomaticGetNewVersion", "0");
    Setting("NetworkUpdatePath", folder);

    MakeStore(); // no file there (AMissingNetworkFileIsNamedWithItsFolder)
    ASSERT_EQ(Boxes().size(), 1);

    const QString networkFile = folder + "/vorn";
    WriteAll(networkFile, FNewProgram);
    // Times compare rounded to 1e-5 days (0.864 s): a bucket's middle and
    // 200 ms later round alike.
    const QDateTime programTime = DateTimeFromDays(EncodeDateTime(2026, 11, 1, 12, 0, 0));
    ASSERT_TRUE(SetFileDateTime(FProgram.Path, DaysFromDateTime(programTime)));
    // The time has to be set after the file is written, since writing would set it to the present.
    // The signature goes to a file of its own and does not disturb it.
    SetFileDateTime(networkFile, DaysFromDateTime(programTime.addMSecs(200)));
    WriteAll(networkFile + ".sig", FSigner.Sign(FNewProgram));
    MakeStore();
    // The signature is right here, so equal age alone keeps the file from being fetched. It is no
    // refusal either, as the count of boxes further down shows.
    EXPECT_FALSE(QFile::exists(NewFile()));

    // One hour is about 4167 steps of the comparison, so the file is now clearly newer and the
    // signature decides.
    SetFileDateTime(networkFile, DaysFromDateTime(programTime.addSecs(3600)));
    WriteAll(networkFile + ".sig", FSigner.Sign("another program"));
    MakeStore();
    EXPECT_FALSE(QFile::exists(NewFile()));
    EXPECT_TRUE(FStartedScripts.isEmpty());

    // The refusal is told (the cases of refusal: NetworkUpdateRefusalTest).
    ASSERT_EQ(Boxes().size(), 2);
    EXPECT_EQ(Boxes().last().Flags, MB_ICONERROR);

    // Only the signature file is rewritten, so the program file keeps its newer date. The refused
    // attempt before does not stop this store from trying again.
    WriteAll(networkFile + ".sig", FSigner.Sign(FNewProgram));
    MakeStore();
    EXPECT_EQ(ReadAll(NewFile()), FNewProgram);
    // The file from the folder keeps its date unchanged, unlike the one from the service, which
    // gets a second added.
    EXPECT_EQ(QFileInfo(NewFile()).lastModified(), QFileInfo(networkFile).lastModified());
    EXPECT_EQ(FStartedScripts.size(), 1);
    // The program is replaced when it ends: the person hears it now.
    ASSERT_EQ(Boxes().size(), 3);
    EXPECT_EQ(Boxes().last().Flags, MB_ICONINFORMATION);
    EXPECT_EQ(Boxes().last().Text,
              QString::fromUtf8("Получена новая версия программы из папки «%1». Она будет установлена, когда "
                                "программа будет закрыта, и программа запустится снова.")
                  .arg(folder));

    // A reconnection of the same run fetches it no second time.
    MakeStore();
    // The program file still has its old date here, since the started script has not replaced it,
    // yet the newer network file starts no second script and shows no further box.
    EXPECT_EQ(FStartedScripts.size(), 1);
    EXPECT_EQ(Boxes().size(), 3);
}

struct TMissingCase {
    const char *Name;
    const char *Path;  // %1: the test's folder
    const char *Words; // %1 as above; none: nothing is looked for, nothing told
};

class MissingNetworkFileTest : public ProgramUpdateTest,
                               public ::testing::WithParamInterface<TMissingCase> {};

// A network folder without the program file names the folder and the file
// looked for; a path of blanks names no folder and looks for nothing.
TEST_P(MissingNetworkFileTest, AMissingNetworkFileIsNamedWithItsFolder)
{
    const TMissingCase &missing = GetParam();
    SetKey(FSigner.Path());
    QDir().mkpath(FFolder.filePath("network"));
    Setting("AutomaticGetNewVersion", "0");
    // The path of blanks has no place marker, and arg leaves such a text as it is, so the setting
    // is stored as three blanks.
    Setting("NetworkUpdatePath", QString::fromUtf8(missing.Path).arg(FFolder.path()));

    MakeStore();
    EXPECT_FALSE(QFile::exists(NewFile()));
    // For blanks the silence is the point: a setting with nothing in it but spaces is not reported
    // as a wrong path.
    if (!missing.Words) {
        EXPECT_TRUE(Boxes().isEmpty());
        return;
    }
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes().first().Text,
              QString::fromUtf8("Файл с новой версией по указанному пути не обнаружен!\n")
                  + QString::fromUtf8(missing.Words).arg(FFolder.path()));
    EXPECT_EQ(Boxes().first().Caption, QString::fromUtf8("Неверно указан путь автоматического обновления"));
    EXPECT_EQ(Boxes().first().Flags, MB_ICONERROR);
}

// The folder "network" is made by the test and stays empty, while "gone" is never made. The two
// get different words, so the reader can tell a missing file from a folder that cannot be reached.
INSTANTIATE_TEST_SUITE_P(
    Folders, MissingNetworkFileTest,
    ::testing::Values(
        TMissingCase{"FolderWithoutTheFile", "%1/network",
                     "В папке «%1/network» (настройка «NetworkUpdatePath») нет файла «vorn»."},
        TMissingCase{
            "NoSuchFolder", "%1/gone",
            "Папка «%1/gone» (настройка «NetworkUpdatePath») не найдена или недоступна: в ней ищется "
            "файл «vorn»."},
        TMissingCase{"Blanks", "   ", nullptr}),
    [](const auto &info) { return std::string(info.param.Name); });

enum class TNetworkFault { Unsigned, Altered, OtherKey, NoKey, FolderTaken };

// Words is a part of the reason that the box has to contain. It does not have to be the whole
// text.
struct TNetworkCase {
    const char *Name;
    TNetworkFault Fault;
    const char *Words;
};

class NetworkUpdateRefusalTest : public ProgramUpdateTest,
                                 public ::testing::WithParamInterface<TNetworkCase> {};

// A newer file in the network folder that cannot be installed installs
// nothing, and says what was found and why, in a box and in the log at its
// default level.
TEST_P(NetworkUpdateRefusalTest, NothingIsInstalledAndThePersonIsToldWhy)
{
    InitLog(0);
    QFile log(GetLogFileName());
    // The log may already hold lines of other tests, so its size is noted first and only what is
    // added after it is read. A log that does not exist yet counts as size 0.
    const qint64 logStart = QFileInfo(log).size();
    const TNetworkCase &update = GetParam();
    SetKey(FSigner.Path());
    const TSigner other("ED25519", FFolder.filePath("other-key.pem"));
    const QString folder = FFolder.filePath("network");
    QDir().mkpath(folder);
    Setting("AutomaticGetNewVersion", "0");
    Setting("NetworkUpdatePath", folder);
    const QString networkFile = folder + "/vorn";
    // The signature below is made over the program without the added byte, so for Altered the file
    // and its signature no longer belong together.
    WriteAll(networkFile, update.Fault == TNetworkFault::Altered ? FNewProgram + "!" : FNewProgram);
    WriteAll(networkFile + ".sig",
             (update.Fault == TNetworkFault::OtherKey ? other : FSigner).Sign(FNewProgram));
    if (update.Fault == TNetworkFault::Unsigned)
        QFile::remove(networkFile + ".sig");
    if (update.Fault == TNetworkFault::NoKey)
        SetKey(QString());
    // A folder at the path of the new file makes it impossible to write a file there. The
    // signature and the key are right in this case, so only the replacing can fail.
    if (update.Fault == TNetworkFault::FolderTaken) {
        ASSERT_TRUE(QDir().mkpath(NewFile()));
    }
    // The dates come last because writing the files would renew them. The network file is a whole
    // day newer, so each case gets past the comparison of dates and is refused for its own fault.
    SetFileDateTime(FProgram.Path, EncodeDateTime(2026, 11, 1, 12, 0, 0));
    SetFileDateTime(networkFile, EncodeDateTime(2026, 11, 2, 12, 0, 0));

    MakeStore();

    // This asks for a file and not for mere existence, because in the FolderTaken case a folder
    // stands at that path.
    EXPECT_FALSE(QFileInfo(NewFile()).isFile());
    EXPECT_TRUE(FStartedScripts.isEmpty());
    EXPECT_EQ(ReadAll(FProgram.Path), "old program");
    ASSERT_EQ(Boxes().size(), 1);
    const QString text = Boxes().first().Text;
    EXPECT_EQ(Boxes().first().Flags, MB_ICONERROR);
    EXPECT_TRUE(
        text.startsWith(QString::fromUtf8("Новая версия программы «%1» не установлена: ").arg(networkFile)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromUtf8(update.Words))) << text.toStdString();
    ASSERT_TRUE(log.open(QIODevice::ReadOnly) && log.seek(logStart));
    const QByteArray logged = log.readAll();
    // The log names the file by its full path, followed by a colon and the reason, so the entry
    // can be found without the box.
    EXPECT_TRUE(logged.contains("Update refused\t" + networkFile.toUtf8() + ": ")) << logged.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NetworkUpdateRefusalTest,
    ::testing::Values(
        TNetworkCase{"Unsigned", TNetworkFault::Unsigned, "рядом с ним нет файла подписи"},
        TNetworkCase{"Altered", TNetworkFault::Altered, "подпись не подтверждается ключом"},
        TNetworkCase{"OtherKey", TNetworkFault::OtherKey, "подпись не подтверждается ключом"},
        TNetworkCase{"NoKey", TNetworkFault::NoKey, "не задан ключ проверки подписи обновлений"},
        TNetworkCase{"FolderTaken", TNetworkFault::FolderTaken, "программу нельзя заменить в ее папке"}),
    [](const auto &info) { return std::string(info.param.Name); });

// Here the new version is offered during the logon and not fetched by the store on its own. A test
// fills FServed, answers the offer and reads FDownloads for what was asked for.
class UpdateOfferTest : public ProgramUpdateTest {
protected:
    // The version is just above the program's 1.0.0.0. The file name has a folder part that leads
    // upwards, so the tests can check that only the last part of it is used.
    UpdateOfferTest()
    {
        Setting("AutomaticGetNewVersion", "0");
        FFixture->SetVersion(
            {"1.0.0.1", "../setup/vorn-1.0.0.1", "https://updates.example/vorn", "reader", "dl-pass"});
    }

    // The download writes what the test says the address holds.
    std::shared_ptr<TClientStoreConnectionManager> MakeOfferStore()
    {
        auto store = MakeStore();
        store->DownloadProc = [this](const QString &url, const QString &login, const QString &target,
                                     const QString &password, QString *) {
            // Each call is noted before it is known whether the address is served, so a failed
            // download shows in the list as well.
            FDownloads << QStringList{url, login, target, password};
            // An address without an entry behaves like a cancelled download: no target file is
            // written.
            if (!FServed.contains(url))
                return IDCANCEL;
            WriteAll(target, FServed.value(url));
            return IDOK;
        };
        return store;
    }

    QList<QStringList> FDownloads;
    QHash<QString, QByteArray> FServed;
};

TEST_F(UpdateOfferTest, VersionNotHigherIsNotOffered)
{
    // Fewer parts, equal where both have them: no newer version.
    for (const char *version : {"1.0", "1.0.0.0", "0.9.9.9"}) {
        // The version is looked up once per process, so without this the second and third versions
        // would pass without being compared at all.
        TClientStoreConnectionManager::SetVersionChecked(false);
        FFixture->SetVersion({version, "vorn", "https://updates.example/vorn", "", ""});
        auto store = MakeOfferStore();
        Answer("operator3", "pass-3");
        EXPECT_TRUE(store->Logon(false)) << version;
    }
    EXPECT_TRUE(Boxes().isEmpty());
    EXPECT_TRUE(FDownloads.isEmpty());
    EXPECT_EQ(Requests("GetVersionInformation").first()["header"].toString().left(4), "PIN-");
}

TEST_F(UpdateOfferTest, OfferIsMadeOncePerProcessAndMayBeDeclined)
{
    auto store = MakeOfferStore();
    Answer("operator3", "pass-3");
    EXPECT_TRUE(store->Logon(false));
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes().first().Text,
              QString::fromUtf8("Доступно обновление версии 1.0.0.1 \nХотите установить обновление?"));
    EXPECT_EQ(Boxes().first().Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_TRUE(FDownloads.isEmpty()); // No is the default answer

    // The second logon does not even ask the server for the version, so the declined offer cannot
    // come back.
    Answer("operator3", "pass-3");
    EXPECT_TRUE(store->Logon(false));
    EXPECT_EQ(Requests("GetVersionInformation").size(), 1);
}

TEST_F(UpdateOfferTest, SignedDownloadReplacesTheProgramAndEndsTheLogon)
{
    SetKey(FSigner.Path());
    FServed["https://updates.example/vorn"] = FNewProgram;
    FServed["https://updates.example/vorn.sig"] = FSigner.Sign(FNewProgram);
    auto store = MakeOfferStore();
    // The answer is given before Logon because the offer is shown while that call is still
    // running.
    FPort.AnswerMessageBox(IDYES);
    Answer("operator3", "pass-3");

    // Logon returns false although nothing went wrong. The caller has to look at the result to
    // tell an update from a failed logon, and the exit code for it is 0.
    EXPECT_FALSE(store->Logon(false));
    EXPECT_TRUE(store->UpdateStarted);
    EXPECT_EQ(store->LastLogonResult(), TLogonResult::UpdateStarted);
    EXPECT_EQ(LogonExitCode(store->LastLogonResult()), 0);
    EXPECT_TRUE(Requests("GetConnectionInformation").isEmpty());
    // The server names the file only: it lands in the private folder.
    const QString target = QDir(PrivateTempFolder()).filePath("vorn-1.0.0.1");
    ASSERT_EQ(FDownloads.size(), 2);
    EXPECT_EQ(FDownloads[0], QStringList({"https://updates.example/vorn", "reader", target, "dl-pass"}));
    EXPECT_EQ(FDownloads[1][0], "https://updates.example/vorn.sig");
    EXPECT_EQ(ReadAll(NewFile()), FNewProgram);
    EXPECT_EQ(FStartedScripts, QStringList({UpdateScriptPath(FProgram.Path)}));
    EXPECT_TRUE(FPort.Calls(TUiCallKind::ShellOpen).isEmpty());
    // The download password is not kept in the store once the update has begun.
    EXPECT_TRUE(store->UpdatePassword.isEmpty());
    // The program ends for the new version: the person is told first.
    ASSERT_EQ(Boxes().size(), 2);
    EXPECT_EQ(Boxes().last().Flags, MB_ICONINFORMATION);
    EXPECT_EQ(Boxes().last().Text,
              QString::fromUtf8("Обновление до версии 1.0.0.1 загружено и проверено. Программа "
                                "будет закрыта, и запустится новая версия."));
}

TEST_F(UpdateOfferTest, AVerifiedDownloadThatCannotReplaceTheProgramIsReported)
{
    SetKey(FSigner.Path());
    FServed["https://updates.example/vorn"] = FNewProgram;
    FServed["https://updates.example/vorn.sig"] = FSigner.Sign(FNewProgram);
    ASSERT_TRUE(QDir().mkpath(NewFile())); // the new file's place is taken
    auto store = MakeOfferStore();
    FPort.AnswerMessageBox(IDYES);
    Answer("operator3", "pass-3");

    // The verified file cannot be put beside the program, so no update has started and the logon
    // simply goes on.
    EXPECT_TRUE(store->Logon(false));
    EXPECT_FALSE(store->UpdateStarted);
    EXPECT_TRUE(FStartedScripts.isEmpty());
    const QString target = QDir(PrivateTempFolder()).filePath("vorn-1.0.0.1");
    EXPECT_EQ(Boxes().last().Flags, MB_ICONERROR);
    EXPECT_TRUE(Boxes().last().Text.contains(target));
    // The download stays in the private folder and the box names its path. A file with a wrong
    // signature is removed instead.
    EXPECT_EQ(ReadAll(target), FNewProgram);
    EXPECT_EQ(ReadAll(FProgram.Path), "old program");
}

// Two logons with the same download, first without a key and then with one. The signature is wrong
// both times, but only the second logon has a key to judge it by.
TEST_F(UpdateOfferTest, UnverifiedDownloadIsNotInstalledAndTheLogonGoesOn)
{
    FServed["https://updates.example/vorn"] = FNewProgram;
    FServed["https://updates.example/vorn.sig"] = FSigner.Sign("something else");
    const QString target = QDir(PrivateTempFolder()).filePath("vorn-1.0.0.1");

    // Without a key the download is offered, and kept, but nothing installed.
    auto store = MakeOfferStore();
    FPort.AnswerMessageBox(IDYES);
    Answer("operator3", "pass-3");
    EXPECT_TRUE(store->Logon(false));
    EXPECT_FALSE(store->UpdateStarted);
    EXPECT_EQ(Boxes().last().Flags, MB_ICONINFORMATION);
    EXPECT_TRUE(Boxes().last().Text.contains(target));
    EXPECT_TRUE(QFile::exists(target));

    // With a key, a wrong signature removes what was downloaded.
    SetKey(FSigner.Path());
    // The first logon has used up the one check of the process, so it has to be allowed again. The
    // second download goes to the same target as the kept one, and its removal leaves nothing
    // there.
    TClientStoreConnectionManager::SetVersionChecked(false);
    FPort.AnswerMessageBox(IDYES);
    Answer("operator3", "pass-3");
    EXPECT_TRUE(store->Logon(false));
    EXPECT_FALSE(store->UpdateStarted);
    EXPECT_EQ(Boxes().last().Flags, MB_ICONERROR);
    EXPECT_TRUE(Boxes().last().Text.startsWith(QString::fromUtf8(
        "Обновление «vorn-1.0.0.1», загруженное с адреса «https://updates.example/vorn», не "
        "установлено, его подпись не подтверждена: подпись не подтверждается ключом")))
        << Boxes().last().Text.toStdString();
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_FALSE(QFile::exists(NewFile()));
    EXPECT_TRUE(FStartedScripts.isEmpty());
}

// The session of an encrypted logon that ends for an installed update is
// ended on the server: its end goes encrypted with the session key.
TEST_F(UpdateOfferTest, AnEncryptedSessionEndedForAnUpdateIsClosedOnTheServer)
{
    SetKey(FSigner.Path());
    FServed["https://updates.example/vorn"] = FNewProgram;
    FServed["https://updates.example/vorn.sig"] = FSigner.Sign(FNewProgram);
    PrepareEncryptedUser();
    auto store = MakeOfferStore();
    FPort.AnswerMessageBox(IDYES);
    Answer("operator0", "pass-0");

    // Logon gives up after the session has been opened, so the server still counts one session
    // afterwards. It ends only with the Disconnect below.
    EXPECT_FALSE(store->Logon(false));
    EXPECT_EQ(store->LastLogonResult(), TLogonResult::UpdateStarted);
    EXPECT_EQ(FStartedScripts.size(), 1);
    EXPECT_EQ(FFixture->LoggedOnSessions().size(), 1u);

    // As the keeper and the store's end do.
    store->Disconnect();
    const QJsonObject logoff = Requests("Disconnect").last();
    EXPECT_TRUE(logoff["crypted"].toBool());
    // The body must not be the plain PIN, which is what would be sent if the session key were not
    // used for the end of the session.
    EXPECT_NE(QByteArray::fromBase64(logoff["bodyBase64"].toString().toLatin1()), store->Info.PIN.toLatin1());
    EXPECT_EQ(FFixture->OpenSessions(), 0);
    EXPECT_TRUE(FFixture->LoggedOnSessions().empty());
}

// The download window's own words are for the update itself: a signature
// the site does not have is told as the update's missing signature, once,
// and not as a lost connection.
TEST_F(UpdateOfferTest, ADownloadWithoutItsSignatureIsToldAsSuch)
{
    SetKey(FSigner.Path());
    // Only the program is served, so the request for its signature gets a 404. The real download
    // window is used here, since its own messages are what is being checked.
    TLocalHttp http({{"/vorn", FNewProgram}});
    FFixture->SetVersion({"1.0.0.1", "vorn-1.0.0.1", http.Url("/vorn"), "", ""});
    auto store = MakeStore();
    store->DownloadProc = &DownloadWithUpdateForm;
    FPort.AnswerMessageBox(IDYES);
    Answer("operator3", "pass-3");

    EXPECT_TRUE(store->Logon(false));
    EXPECT_FALSE(store->UpdateStarted);
    // The two boxes are the offer and the refusal. A message from the download window about the
    // signature would make a third.
    ASSERT_EQ(Boxes().size(), 2);
    const QString text = Boxes()[1].Text;
    EXPECT_EQ(Boxes()[1].Flags, MB_ICONERROR);
    EXPECT_TRUE(
        text.startsWith(QString::fromUtf8("Обновление «vorn-1.0.0.1», загруженное с адреса «%1», не "
                                          "установлено, его подпись не подтверждена: подпись не загружена "
                                          "с адреса «%1.sig»")
                            .arg(http.Url("/vorn"))))
        << text.toStdString();
    EXPECT_TRUE(text.contains("404")) << text.toStdString();
    // The program itself came through whole, but without its signature it is not kept.
    EXPECT_FALSE(QFile::exists(QDir(PrivateTempFolder()).filePath("vorn-1.0.0.1")));
    EXPECT_FALSE(QFile::exists(NewFile()));
    EXPECT_TRUE(FStartedScripts.isEmpty());
}

} // namespace
} // namespace vorn::test
