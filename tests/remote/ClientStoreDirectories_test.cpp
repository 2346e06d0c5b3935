// The reference-book store against the test application server: message
// texts, the description, and the reference-book cache across starts of the
// client (what is fetched, what is read from the cache, and how a damaged
// cache or a failed fetch is survived).
#include "ClientStoreDirectories.h"
#include "FixtureStoreTest.h"
#include "LateReplies.h"
#include "LoadingProgress.h"
#include "Packer.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSet>

#include <memory>
#include <stdexcept>
#include <thread>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace vorn;
using namespace vorn::test;

namespace {

// Tells when files of a folder were read: each is reported once it was closed
// after reading, by inotify, so that a test can wait for the event itself.
class TReadWatch {
public:
    explicit TReadWatch(const QString &folder) : FFd(inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        if (FFd < 0 || inotify_add_watch(FFd, QFile::encodeName(folder).constData(), IN_CLOSE_NOWRITE) < 0)
            throw std::runtime_error("cannot watch " + folder.toStdString());
    }
    ~TReadWatch() { ::close(FFd); }
    TReadWatch(const TReadWatch &) = delete;
    TReadWatch &operator=(const TReadWatch &) = delete;

    // Waits until every one of the files was read; the bound only matters
    // when one never is.
    bool WaitForReads(QSet<QString> names)
    {
        QElapsedTimer waited;
        waited.start();
        alignas(inotify_event) char buffer[4096];
        while (!names.isEmpty() && waited.elapsed() < 30000) {
            pollfd ready{FFd, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0)
                continue;
            const ssize_t size = ::read(FFd, buffer, sizeof buffer);
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0)
                    names.remove(QFile::decodeName(event->name));
                at += sizeof(inotify_event) + event->len;
            }
        }
        return names.isEmpty();
    }

private:
    int FFd;
};

// The books of the fixture list that are cached (SYSTEM_DELIMITER, and AGENTS
// and DESIGN_SAMPLES, tables shown as list windows, are not).
const QList<double> CachedBooks = {5, 8, 11, 12, 13, 17, 18, 153, 5113};

class ClientStoreDirectoriesTest : public TFixtureStoreTest {
protected:
    void SetUp() override
    {
        TFixtureStoreTest::SetUp();
        TClientStoreDirectories::SetDescriptionLoadProc([this](TComponent &) { ++FDescriptionLoads; });
        FStore = MakeStore<TClientStoreDirectories>();
    }
    void TearDown() override
    {
        TClientStoreDirectories::SetDescriptionLoadProc({});
        TClientStoreDirectories::SetServerTitleProc({});
        FStore.reset();
        TClientStoreDirectories::SetInstance(nullptr);
        TFixtureStoreTest::TearDown();
    }

    // One start of the client as far as reference books go: a new store and
    // an empty data module.
    bool Start()
    {
        FServer.ClearJournal();
        FOwner = std::make_unique<TComponent>();
        FStore = MakeStore<TClientStoreDirectories>();
        return FStore->GetDBDescription(*FOwner) && FStore->GetDirectories(*FOwner, 0);
    }

    // Holds the reply to the next list of books, answered as `fault` says,
    // until the client has read these cache files ahead; the thread lets it go.
    std::thread HoldTheListUntilRead(TFault fault, QSet<QString> files, bool &read)
    {
        fault.DelayMs = HeldReplyMs;
        fault.Times = 1;
        FServer.SetFault("DirectoriesIce", "GetDirectories", fault);
        // Watching from before the request, so that no read goes unseen.
        auto watch = std::make_shared<TReadWatch>(FStore->DirectoriesDir());
        return std::thread([this, watch, files, &read] {
            read = watch->WaitForReads(files);
            FServer.ReleaseHeld();
        });
    }

public:
    QList<double> FetchedBooks() const
    {
        QList<double> books;
        for (const QJsonObject &entry : Requests("GetDirectory"))
            books << JournalParameter(entry, "DirectoryID").toString().toDouble();
        return books;
    }

    TdxMemData *Book(const char *table) const { return FOwner->FindComponent<TdxMemData>(table); }
    QString CacheFile(const QString &name) const { return FStore->DirectoriesDir() + "/" + name; }
    QByteArray ReadCache(const QString &name) const
    {
        QFile file(CacheFile(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void WriteCache(const QString &name, const QByteArray &bytes) const
    {
        QFile file(CacheFile(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Changes the server's stamp of one book in the fixture list.
    void SetServerStamp(double book, const QString &stamp) const
    {
        QFile file(FFixtures.filePath("description/mddirDIRECTORIES.tsv"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        const QRegularExpression row(QStringLiteral("(?m)^(%1\\t[^\\t]*\\t[^\\t]*\\t)[^\\t\\n]*").arg(book));
        ASSERT_TRUE(row.match(text).hasMatch());
        text.replace(row, QStringLiteral("\\1") + stamp);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    std::unique_ptr<TComponent> FOwner = std::make_unique<TComponent>();
    std::shared_ptr<TClientStoreDirectories> FStore;
    int FDescriptionLoads = 0;
};

TEST_F(ClientStoreDirectoriesTest, TheFirstStartFetchesEveryCachedBookAndTheSecondOnlyTheMenu)
{
    ASSERT_TRUE(Start());
    EXPECT_EQ(FetchedBooks(), CachedBooks);
    for (double book : CachedBooks)
        EXPECT_TRUE(QFile::exists(CacheFile(QStringLiteral("_dir%1.md").arg(book)))) << book;
    EXPECT_TRUE(QFile::exists(CacheFile("_dirDIRECTORIES.md")));
    for (const char *skipped : {"_dir14.md", "_dir15.md", "_dir16.md"})
        EXPECT_FALSE(QFile::exists(CacheFile(skipped))) << skipped;
    EXPECT_FALSE(Book("mddirSYSTEM_DELIMITER"));
    EXPECT_FALSE(Book("mddirAGENTS"));
    EXPECT_EQ(FDescriptionLoads, 1);
    // The list and every book read unencrypted.
    for (const QString &operation : {QStringLiteral("GetDirectories"), QStringLiteral("GetDirectory")})
        for (const QJsonObject &entry : Requests(operation))
            EXPECT_FALSE(entry["crypted"].toBool()) << operation.toStdString();

    // The second start finds nothing changed: the list file is not written
    // again (its time stays as it was set here).
    const QDateTime yesterday = QDateTime::currentDateTime().addDays(-1);
    {
        QFile list(CacheFile("_dirDIRECTORIES.md"));
        ASSERT_TRUE(list.open(QIODevice::ReadWrite));
        ASSERT_TRUE(list.setFileTime(yesterday, QFileDevice::FileModificationTime));
    }
    ASSERT_TRUE(Start());
    EXPECT_EQ(QFileInfo(CacheFile("_dirDIRECTORIES.md")).lastModified().toSecsSinceEpoch(),
              yesterday.toSecsSinceEpoch());
    EXPECT_EQ(FetchedBooks(), QList<double>{11}); // the menu, always
    EXPECT_EQ(Book("mddirREGIONS")->RecordCount(), 3);
    EXPECT_EQ(Book("mddirFORMS_TABLES")->RecordCount(), 12);
    EXPECT_EQ(Book("mddirSYSTEM_PICTURES")->RecordCount(), 4);
    EXPECT_EQ(Book("mddirMAIN_MENU_ITEMS")->RecordCount(), 3);
}

TEST_F(ClientStoreDirectoriesTest, BooksReadFromTheCacheTakeCaptionsFromTheDescription)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Start());
    TdxMemData &forms = *Book("mddirFORMS_TABLES");
    const struct {
        const char *Field;
        const char *Label;
        bool Visible;
        int Width;
    } fields[] = {
        {"CLASS", "Класс", true, 5},
        {"CREATED_AT", "Дата добавления формы в справочник", true, 10}, // a date field
        {"DESCRIPTION", "Описание назначения формы для этой таблицы", true, 30},
        {"FORM_TABLE_ID", "Форма", false, 5},
        {"TABLE_ID", "Таблица", false, 7}, // visible in the description, but an "_ID"
    };
    for (const auto &f : fields) {
        SCOPED_TRACE(f.Field);
        const TField &field = forms.FieldByName(QString::fromLatin1(f.Field));
        EXPECT_EQ(field.DisplayLabel(), QString::fromUtf8(f.Label));
        EXPECT_EQ(field.Visible(), f.Visible);
        EXPECT_EQ(field.DisplayWidth(), f.Width);
    }
    forms.First();
    EXPECT_EQ(forms.FieldByName(u"CLASS").AsString(), "TfrmBranches");
}

// Each of these, done between two starts, makes the second start fetch the
// book again and still load it whole.
TEST_F(ClientStoreDirectoriesTest, AChangedOrDamagedCacheLeadsToAFetch)
{
    const struct {
        const char *Name;
        std::function<void(ClientStoreDirectoriesTest &)> Change;
        QList<double> Fetched;
    } cases[] = {
        {"NewerStampOnTheServer", [](auto &t) { t.SetServerStamp(12, "02.03.2024 10:00:00"); }, {11, 12}},
        {"FileDeleted", [](auto &t) { QFile::remove(t.CacheFile("_dir12.md")); }, {11, 12}},
        {"FileTruncated",
         [](auto &t) { t.WriteCache("_dir12.md", t.ReadCache("_dir12.md").chopped(7)); },
         {11, 12}},
        {"FileOfNoFields",
         [](auto &t) {
             TdxMemData empty;
             empty.Open();
             t.WriteCache("_dir12.md", empty.SaveToBytes());
         },
         {11, 12}},
        {"FileOfRubbish", [](auto &t) { t.WriteCache("_dir12.md", "not a table"); }, {11, 12}},
        {"ListFileTruncated",
         [](auto &t) { t.WriteCache("_dirDIRECTORIES.md", t.ReadCache("_dirDIRECTORIES.md").left(40)); },
         CachedBooks},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(Start());
        c.Change(*this);
        ASSERT_TRUE(Start());
        EXPECT_EQ(FetchedBooks(), c.Fetched);
        EXPECT_EQ(Book("mddirFORMS_TABLES")->RecordCount(), 12);
        EXPECT_EQ(Book("mddirREGIONS")->RecordCount(), 3);
        EXPECT_TRUE(Boxes().isEmpty());
        // The fetched file is good again: the next start reads it.
        ASSERT_TRUE(Start());
        EXPECT_EQ(FetchedBooks(), QList<double>{11});
    }
}

TEST_F(ClientStoreDirectoriesTest, AFailedFetchNeitherOverwritesNorFreshensTheCache)
{
    ASSERT_TRUE(Start());
    const QByteArray goodForms = ReadCache("_dir12.md");
    SetServerStamp(12, "02.03.2024 10:00:00");
    Fault("DirectoriesIce", "GetDirectory", "DatabaseException", 20001, 2); // the menu and book 12
    ASSERT_TRUE(Start());
    EXPECT_EQ(FetchedBooks(), (QList<double>{11, 12}));
    EXPECT_EQ(ReadCache("_dir12.md"), goodForms);
    EXPECT_FALSE(ReadCache("_dir11.md").isEmpty());

    // The list file still holds the old stamp of book 12: it is fetched again.
    ASSERT_TRUE(Start());
    EXPECT_EQ(FetchedBooks(), (QList<double>{11, 12}));
    ASSERT_TRUE(Start());
    EXPECT_EQ(FetchedBooks(), QList<double>{11});
}

TEST_F(ClientStoreDirectoriesTest, ABookThatWasNeverFetchedIsFetchedNextTime)
{
    Fault("DirectoriesIce", "GetDirectory", "DatabaseException", 20001, 1); // book 5
    ASSERT_TRUE(Start());
    EXPECT_FALSE(QFile::exists(CacheFile("_dir5.md")));
    ASSERT_TRUE(Start());
    EXPECT_EQ(FetchedBooks(), (QList<double>{5, 11}));
    EXPECT_EQ(Book("mddirREGIONS")->RecordCount(), 3);
}

TEST_F(ClientStoreDirectoriesTest, AnEmptyListEndsTheProgramWithAFailure)
{
    QFile list(FFixtures.filePath("description/mddirDIRECTORIES.tsv"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly | QIODevice::Truncate));
    list.write("Directory_ID:float\tTable_ID:float\tDirectory_Type_ID:float\tChanged_At:datetime\n");
    list.close();
    int ended = 0;
    SetTerminateApplicationProc([&] { ++ended; });
    EXPECT_FALSE(Start());
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(ApplicationExitCode(), TClientStoreDirectories::NoRolesExitCode);
    EXPECT_NE(ApplicationExitCode(), 0);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text,
              QString::fromUtf8("У пользователя не установлены роли, обратитесь к Администратору"));
    EXPECT_EQ(Boxes()[0].Caption, QString::fromUtf8("Внимание"));
    EXPECT_TRUE(Requests("GetDirectory").isEmpty());
    EXPECT_EQ(FDescriptionLoads, 0);
}

TEST_F(ClientStoreDirectoriesTest, OneBookOrEveryBookReloadedWithoutAskingForTheList)
{
    ASSERT_TRUE(Start());
    FServer.ClearJournal();
    ASSERT_TRUE(FStore->GetDirectories(*FOwner, 12));
    EXPECT_TRUE(Requests("GetDirectories").isEmpty());
    EXPECT_EQ(FetchedBooks(), QList<double>{12});
    EXPECT_EQ(FDescriptionLoads, 2);

    FServer.ClearJournal();
    ASSERT_TRUE(FStore->GetDirectories(*FOwner, -1));
    EXPECT_TRUE(Requests("GetDirectories").isEmpty());
    EXPECT_EQ(FetchedBooks(), CachedBooks);

    // Neither changed what the next start needs.
    ASSERT_TRUE(Start());
    EXPECT_EQ(FetchedBooks(), QList<double>{11});
}

TEST_F(ClientStoreDirectoriesTest, MessagesTravelWithoutSessionHeaderOrEncryption)
{
    QString title;
    TClientStoreDirectories::SetServerTitleProc([&](const QString &name) { title = name; });
    TdxMemData messages, languages;
    ASSERT_TRUE(FStore->GetMessages(messages, languages));
    EXPECT_EQ(messages.RecordCount(), 5);
    EXPECT_EQ(languages.RecordCount(), 2);
    EXPECT_EQ(title, QString::fromUtf8("Тестовый сервер"));
    const QJsonObject sent = Requests("GetMessages").value(0);
    EXPECT_EQ(sent["header"].toString(), "");
    EXPECT_FALSE(sent["crypted"].toBool());
    EXPECT_EQ(sent["bodySize"].toInt(), 0);
}

TEST_F(ClientStoreDirectoriesTest, TheDescriptionFillsTenTablesOfTheOwner)
{
    ASSERT_TRUE(FStore->GetDBDescription(*FOwner));
    for (const char *name :
         {"mddirTABLES", "mddirTABLES_FIELDS", "mddirTABLES_REFERENCES", "mdRECORD_PREVIEW_FIELDS",
          "mdHISTORY_TABLES", "mdINPUT_CHECKING_FIELDS", "mdCONTEXT_INDEXES", "mdDYNAMIC_LINKS_TABLES",
          "mdSYSTEM_TRIGGERS_PARAMETERS", "mddirTABLES_FIELDS_GROUPS"}) {
        SCOPED_TRACE(name);
        const TdxMemData *table = FOwner->FindComponent<TdxMemData>(name);
        ASSERT_TRUE(table);
        EXPECT_GT(table->RecordCount(), 0);
    }
    EXPECT_EQ(Requests("GetDBDescription").value(0)["session"].toString(), FSession.PIN);
}

TEST_F(ClientStoreDirectoriesTest, GetDirectoryAsksForExtendedRowsOnlyWhenTold)
{
    TdxMemData book;
    ASSERT_TRUE(FStore->GetDirectory(book, true, 5));
    ASSERT_TRUE(FStore->GetDirectory(book, false, 5));
    const QList<QJsonObject> sent = Requests("GetDirectory");
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(JournalParameter(sent[0], "EXTENDED").toString(), "1");
    EXPECT_TRUE(JournalParameter(sent[1], "EXTENDED").isNull());
    EXPECT_EQ(book.RecordCount(), 3);
}

TEST_F(ClientStoreDirectoriesTest, ItemSavesAndDeletesAreEncryptedAndRepeated)
{
    QByteArray save;
    {
        TPacker packer(&save);
        packer.AddDouble("Directory_ID", 5);
        packer.AddDouble("REGION_ID", 0);
        packer.AddString("REGION_NAME", "Тверская область");
    }
    Fault("DirectoriesIce", "SetDirectoryItems", "SecurityException", 103);
    ASSERT_TRUE(FStore->SetDirectoryItems(save));
    ASSERT_EQ(Requests("SetDirectoryItems").size(), 2);
    EXPECT_TRUE(Requests("SetDirectoryItems")[1]["crypted"].toBool());
    TPacker reply(&save);
    EXPECT_GT(reply.GetDouble("ID"), 0);

    QByteArray del = "<Parameters/>";
    EXPECT_TRUE(FStore->DelDirectoryItem(del));
    EXPECT_TRUE(Requests("DelDirectoryItem").value(0)["crypted"].toBool());
}

// Counts what a splash window would be told.
class TCountingProgress : public TLoadingProgress {
public:
    void ShowForm() override {}
    void Renew() override { ++Renewed; }
    int Renewed = 0;
};

TEST_F(ClientStoreDirectoriesTest, TheLoadRaisesTheSplashProgress)
{
    TCountingProgress progress;
    SetLoadingProgress(&progress);
    const bool started = Start();
    SetLoadingProgress(nullptr);
    ASSERT_TRUE(started);
    // 5 for the description, 2 for the list, then the 12 books share the
    // remaining 93 steps (7 each); only the 9 cached books count.
    EXPECT_EQ(progress.StepCount, 70);
    EXPECT_EQ(progress.Renewed, 1 + 1 + 9);
}

// A start reads the cached files while the list travels; the list alone says
// which of them are loaded. Rows are taken out of two cache files so that
// what each book shows tells where it came from: the cache (3 rows less) or
// the server.
TEST_F(ClientStoreDirectoriesTest, OnlyBooksTheListConfirmsAreLoadedFromTheirCachedFiles)
{
    ASSERT_TRUE(Start());
    for (const char *file : {"_dir5.md", "_dir12.md"}) {
        const QByteArray bytes = ReadCache(file);
        TdxMemData fewer;
        fewer.CreateFieldsFromStream(bytes);
        fewer.LoadFromStream(bytes);
        for (int i = 0; i < 3; ++i) {
            fewer.Last();
            fewer.Delete();
        }
        WriteCache(file, fewer.SaveToBytes());
    }
    SetServerStamp(12, "02.03.2024 10:00:00");
    // The list answered at once (the files read ahead are what there was time
    // for), and held until both changed files were read ahead.
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "held" : "at once");
        bool read = false;
        std::thread release;
        if (held)
            release = HoldTheListUntilRead(TFault(), {"_dir5.md", "_dir12.md"}, read);
        const bool started = Start();
        if (release.joinable()) {
            release.join();
            EXPECT_TRUE(read) << "the files were not read while the list was held";
        }
        ASSERT_TRUE(started);
        EXPECT_EQ(FetchedBooks(), (QList<double>{11, 12}));
        EXPECT_EQ(Book("mddirREGIONS")->RecordCount(), 0);      // book 5 from its file
        EXPECT_EQ(Book("mddirFORMS_TABLES")->RecordCount(), 12); // book 12 from the server
        EXPECT_EQ(Book("mddirSYSTEM_PICTURES")->RecordCount(), 4);
        SetServerStamp(12, "03.03.2024 10:00:00");
        WriteCache("_dir12.md", ReadCache("_dir5.md")); // a stale copy again
    }
}

// A list that fails leaves the loaded books and the cache as they were,
// also when the files were read while it was on its way.
TEST_F(ClientStoreDirectoriesTest, AFailedListLeavesTheBooksAndTheCacheAsTheyWere)
{
    ASSERT_TRUE(Start());
    ASSERT_TRUE(Start()); // every book but the menu now from the cache
    // A cache file that no longer matches its loaded book shows whether the
    // failed start loaded anything.
    WriteCache("_dir5.md", ReadCache("_dir13.md"));
    QMap<QString, QByteArray> cache;
    for (const QString &file : QDir(FStore->DirectoriesDir()).entryList(QDir::Files))
        cache.insert(file, ReadCache(file));
    const struct {
        const char *Exception;
        long long Code;
    } cases[] = {{"DatabaseException", 20001}, {"UnknownException", 5}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Exception);
        // The server makes the client wait until it has read the files
        // ahead, then fails.
        TFault failure;
        failure.Action = "raise";
        failure.Error = {"", c.Exception, c.Code, "the list failed", 0};
        bool read = false;
        std::thread release = HoldTheListUntilRead(failure, {"_dir5.md"}, read);
        FServer.ClearJournal();
        const int boxes = int(Boxes().size());
        const int loads = FDescriptionLoads;
        EXPECT_FALSE(FStore->GetDirectories(*FOwner, 0));
        release.join();
        EXPECT_TRUE(read) << "the files were not read while the list was held";
        EXPECT_EQ(Boxes().size(), boxes + 1);
        EXPECT_TRUE(Requests("GetDirectory").isEmpty());
        EXPECT_EQ(FDescriptionLoads, loads);
        EXPECT_EQ(Book("mddirREGIONS")->RecordCount(), 3);
        EXPECT_EQ(Book("mddirFORMS_TABLES")->RecordCount(), 12);
        EXPECT_EQ(Book("mddirMAIN_MENU_ITEMS")->RecordCount(), 3);
        for (auto file = cache.cbegin(); file != cache.cend(); ++file)
            EXPECT_EQ(ReadCache(file.key()), file.value()) << file.key().toStdString();
    }
}

} // namespace
