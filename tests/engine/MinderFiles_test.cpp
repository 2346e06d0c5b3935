// File fields, the blobs of records over Ice against the test server, and
// the duplicate files of saved records: only files the person picked are
// read, uploaded or opened; downloads land in the private folder under
// their base name; duplicates never hold password fields.
#include "Minder.h"

#include "CxEditors.h"
#include "DataFolder.h"
#include "Journal.h"
#include "LangResourceContainer.h"
#include "LoadedModuleTest.h"
#include "Menus.h"
#include "SystemSettings.h"

#include <QDir>
#include <QFile>

namespace vorn::test {
namespace {

constexpr double Claims = 120;

QString WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(bytes);
    return path;
}

QByteArray ReadFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A hooked form of a stored claim with its file field.
class FileField : public TModuleStoresTest {
protected:
    void SetUp() override
    {
        TModuleStoresTest::SetUp();
        Load(Module);
        Form = new TForm;
        auto *hook = new THookData(Form);
        hook->SetName(HookDataName);
        hook->TableID = Claims;
        Scan = new TcxButtonEdit(Form);
        Scan->SetName("bedSCAN");
        Scan->SetParent(Form);
        FileName = new TcxTextEdit(Form);
        FileName->SetName("edtFILE_NAME");
        FileName->SetParent(Form);
        Minder = new TMinder(Form);
        Form->InsertComponent(Minder);
        Minder->Form = Form;
        Minder->ForTests().Record().TableID = Claims;
        Minder->ForTests().Record().RecordKey = 1;
        ForgetPickedFiles();
        FServer.ClearJournal();
    }
    void TearDown() override
    {
        delete Form.data();
        ForgetPickedFiles();
        TModuleStoresTest::TearDown();
    }

    QString Pick(const QByteArray &bytes)
    {
        const QString path = WriteFile(FHome.filePath("Заявление.pdf"), bytes);
        FPort.AnswerFileDialog({path});
        Minder->FileButtonClick(Scan, 0);
        return path;
    }
    QStringList Opened() const
    {
        QStringList targets;
        for (const TUiCall &call : FPort.Calls(TUiCallKind::ShellOpen))
            targets << call.Text;
        return targets;
    }

    TdmMain Module;
    QPointer<TForm> Form;
    TcxButtonEdit *Scan = nullptr;
    TcxTextEdit *FileName = nullptr;
    TMinder *Minder = nullptr; // owned by the form
};

TEST_F(FileField, APickedFileIsShownOpenedAndUploadedAndItsNameKeptWithoutItsFolder)
{
    const QString path = Pick("%PDF-1.4 scan");
    EXPECT_EQ(Scan->Text(), path);
    EXPECT_EQ(FileName->Text(), QString::fromUtf8("Заявление.pdf"));
    Minder->FileButtonClick(Scan, 1);
    EXPECT_EQ(Opened(), QStringList{path});

    QByteArray text;
    TPacker packet(&text);
    Minder->ForTests().AddFileFieldToPacket("SCAN", false, packet);
    EXPECT_EQ(packet.GetBlob("SCAN"), "%PDF-1.4 scan");

    EXPECT_TRUE(Minder->ForTests().StoreBlobFile("SCAN", path, 1, Claims));
    const QList<QJsonObject> uploads = Requests("SetBlob");
    ASSERT_EQ(uploads.size(), 1);
    EXPECT_EQ(JournalParameter(uploads[0], "Table_ID").toString(), "120");
    EXPECT_EQ(JournalParameter(uploads[0], "Key_Value").toString(), "1");
    EXPECT_EQ(JournalParameter(uploads[0], "Blob_Field_Name").toString(), "SCAN");
}

// Where the table describes the file's name as 8-bit text of 40 characters,
// a picked file whose name it cannot keep whole is refused in words, and
// neither the file nor its name is taken; a name it keeps is taken.
TEST_F(FileField, AFileWhoseNameTheRecordCannotKeepIsRefusedInWords)
{
    // The description keeps each table's fields together: the claims' own
    // row goes after their last.
    QFile description(FFixtures.filePath("description/mddirTABLES_FIELDS.tsv"));
    ASSERT_TRUE(description.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(description.readAll());
    description.close();
    const qsizetype last = text.indexOf(QStringLiteral("\n12023\t120\t"));
    ASSERT_GE(last, 0);
    text.insert(text.indexOf(u'\n', last + 1) + 1,
                QStringLiteral("12024\t120\tFILE_NAME\tИмя файла\t1\t40\t\t\t1\t0\t1\t0\t0\t0\t0\t0\t\t\t0\t\t\t2\t\t\t\t\n"));
    ASSERT_TRUE(description.open(QIODevice::WriteOnly | QIODevice::Truncate));
    description.write(text.toUtf8());
    description.close();
    Load(Module);
    const struct {
        const char *Name;
        QString File;
        const char *Refusal; // a part of the words; null: taken
    } cases[] = {
        {"a letter beyond the code page", QStringLiteral("policy.fr3Қ"), "«Қ» (U+049A)"},
        {"a name of 41", QString(37, u'п') + QStringLiteral(".fr3"), "не помещается в поле «Имя файла»"},
        {"a name it keeps", QStringLiteral("полис.fr3"), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        FPort.ClearCalls();
        Scan->SetText(QString());
        FileName->SetText(QString());
        const QString path = WriteFile(FHome.filePath(c.File), "layout");
        FPort.AnswerFileDialog({path});
        Minder->FileButtonClick(Scan, 0);
        const QList<TUiCall> boxes = FPort.Calls(TUiCallKind::MessageBox);
        if (!c.Refusal) {
            EXPECT_TRUE(boxes.isEmpty());
            EXPECT_EQ(FileName->Text(), c.File);
            EXPECT_EQ(Scan->Text(), path);
            continue;
        }
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes[0].Text.startsWith(QStringLiteral("Файл не выбран. ")))
            << boxes[0].Text.toStdString();
        EXPECT_TRUE(boxes[0].Text.contains(QString::fromUtf8(c.Refusal))) << boxes[0].Text.toStdString();
        EXPECT_TRUE(FileName->Text().isEmpty());
        EXPECT_TRUE(Scan->Text().isEmpty());
        EXPECT_FALSE(IsPickedFile(path));
    }
}

// A path the person did not pick this session (typed, or a name that came
// from the server) is never read, uploaded or opened from the disk.
TEST_F(FileField, APathNotPickedIsNeitherReadNorUploadedNorOpened)
{
    const QString secret = WriteFile(FHome.filePath("secret.txt"), "secret");
    Scan->SetText(secret);
    QByteArray text;
    TPacker packet(&text);
    Minder->ForTests().AddFileFieldToPacket("SCAN", false, packet);
    EXPECT_FALSE(packet.HasParameter("SCAN"));

    EXPECT_THROW(Minder->ForTests().StoreBlobFile("SCAN", secret, 1, Claims), std::runtime_error);
    EXPECT_TRUE(Requests("SetBlob").isEmpty());
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Caption, GetLangText("limitation", 0));

    // The open button shows the blob menu instead; closed, it does nothing.
    Minder->FileButtonClick(Scan, 1);
    EXPECT_TRUE(Opened().isEmpty());
    const QList<TUiCall> menus = FPort.Calls(TUiCallKind::PopupMenu);
    ASSERT_EQ(menus.size(), 1);
    EXPECT_EQ(menus[0].Names,
              (QStringList{"MenuBlobSave_bedSCAN", "MenuBlobOpen_bedSCAN", "MenuBlobCancel_bedSCAN"}));
    EXPECT_TRUE(Requests("GetBlob").isEmpty());
}

TEST_F(FileField, AFileAboveTheFieldsSizeIsRefused)
{
    const_cast<TFldInfo *>(GetFieldInfo(12013))->Field_Size = 4;
    Pick("12345");
    EXPECT_TRUE(Scan->Text().isEmpty());
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, GetLangText("max_size_exceed", 0));
    EXPECT_FALSE(IsPickedFile(FHome.filePath("Заявление.pdf")));
}

// The open item fetches the stored file into the private folder under the
// last part of its name and opens it through the guarded shell-open; a
// second open replaces the file.
TEST_F(FileField, TheOpenItemDownloadsUnderTheBaseNameIntoThePrivateFolder)
{
    Pick("%PDF stored");
    ASSERT_TRUE(Minder->ForTests().StoreBlobFile("SCAN", Scan->Text(), 1, Claims));
    for (const char *stored : {"..\\..\\docs\\report.pdf", "../../report.pdf"}) {
        Scan->SetText(QLatin1String(stored));
        FPort.AnswerPopupMenu("MenuBlobOpen_bedSCAN");
        Minder->FileButtonClick(Scan, 1);
    }
    const QString target = QDir(PrivateTempFolder()).filePath("report.pdf");
    EXPECT_EQ(Opened(), (QStringList{target, target}));
    EXPECT_EQ(ReadFile(target), "%PDF stored");
    const QList<QJsonObject> downloads = Requests("GetBlob");
    ASSERT_EQ(downloads.size(), 2);
    EXPECT_EQ(JournalParameter(downloads[0], "Blob_Field_Name").toString(), "SCAN");
    EXPECT_EQ(JournalParameter(downloads[0], "Key_Value").toString(), "1");
    EXPECT_TRUE(QDir(PrivateTempFolder()).entryList({"*.part", "*.tmp"}, QDir::Files).isEmpty());

    // A program from the server is written but never run.
    FPort.ClearCalls();
    Scan->SetText("setup.sh");
    FPort.AnswerPopupMenu("MenuBlobOpen_bedSCAN");
    Minder->FileButtonClick(Scan, 1);
    EXPECT_TRUE(Opened().isEmpty());
    EXPECT_EQ(FPort.Calls(TUiCallKind::ShellOpenRefused).size(), 1);
}

TEST_F(FileField, SaveAsProposesTheNameAndSaysWhenSavedCancelWritesNothing)
{
    Pick("%PDF saved");
    ASSERT_TRUE(Minder->ForTests().StoreBlobFile("SCAN", Scan->Text(), 1, Claims));
    Scan->SetText("report.pdf");
    const QString chosen = FHome.filePath("copy.pdf");
    FPort.AnswerPopupMenu("MenuBlobSave_bedSCAN");
    FPort.AnswerFileDialog({chosen});
    FPort.ClearCalls();
    Minder->FileButtonClick(Scan, 1);
    const QList<TUiCall> dialogs = FPort.Calls(TUiCallKind::FileDialog);
    ASSERT_EQ(dialogs.size(), 1);
    EXPECT_EQ(dialogs[0].Dialog.FileName, "report.pdf");
    EXPECT_EQ(dialogs[0].Dialog.DefaultSuffix, "pdf");
    EXPECT_EQ(ReadFile(chosen), "%PDF saved");
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, GetLangText("file_is_saved", 0));
    EXPECT_TRUE(Opened().isEmpty());

    FPort.AnswerPopupMenu("MenuBlobSave_bedSCAN");
    QFile::remove(chosen);
    Minder->FileButtonClick(Scan, 1); // the dialog is cancelled
    EXPECT_FALSE(QFile::exists(chosen));
}

// ---- duplicates ----

// ITEMS: a key, a text, a password, a date, an amount, a long text and a
// virtual field; PARTS, its sub-table.
std::shared_ptr<TDBDescription> DupDescription()
{
    const auto table = [](double id, const char *name, const char *key) {
        TTableInfo info;
        info.Table_ID = id;
        info.Table_Name = QLatin1String(name);
        info.Primary_Key_Field = QLatin1String(key);
        return info;
    };
    const auto field = [](TTableInfo &info, double id, const char *name, int type, const char *format = "",
                          bool isVirtual = false) {
        TFldInfo each;
        each.Table_Field_ID = id;
        each.Table_ID = info.Table_ID;
        each.Field_Name = QLatin1String(name);
        each.Data_Type_ID = type;
        each.Field_Format = QLatin1String(format);
        each.Virtual_Bool = isVirtual;
        info.Fields.push_back(each);
    };
    TTableInfo items = table(500, "ITEMS", "ITEM_ID");
    field(items, 5000, "ITEM_ID", 6);
    field(items, 5001, "NAME", 1);
    field(items, 5002, "PIN_CODE", 1, "UP");
    field(items, 5003, "DAY", 3);
    field(items, 5004, "AMOUNT", 6);
    field(items, 5005, "NOTE", 2);
    field(items, 5006, "SHOWN", 1, "", true);
    TTableInfo parts = table(510, "PARTS", "PART_ID");
    field(parts, 5100, "PART_ID", 6);
    field(parts, 5101, "ITEM_ID", 6);
    field(parts, 5102, "TITLE", 1);
    field(parts, 5103, "REMARK", 2);
    return std::make_shared<TDBDescription>(std::vector<TTableInfo>{items, parts},
                                            std::vector<TTableReference>{});
}

class Duplicate : public ::testing::Test {
protected:
    void SetUp() override
    {
        FPreviousHome = qgetenv("VORN_HOME");
        qputenv("VORN_HOME", FHome.path().toLocal8Bit());
        Settings = std::make_unique<TSystemSettings>(FHome.filePath("settings.ini"), QString(ClientKeyPath));
        SetSystemSettings(Settings.get());
        SetDBDescription(DupDescription());
        Minder.ForTests().Record().TableID = 500;
        Packet = std::make_unique<TPacker>(&PacketText);
        Packet->AddDouble("ITEM_ID", 56);
        Packet->AddString("NAME", QString::fromUtf8("Чайник"));
        Packet->AddString("PIN_CODE", "1234");
        Packet->AddDateTime("DAY", 45292);
        Packet->AddDouble("AMOUNT", 12.5);
        Packet->AddString("NOTE", "long");
    }
    void TearDown() override
    {
        SetDBDescription(nullptr);
        SetSystemSettings(nullptr);
        qputenv("VORN_HOME", FPreviousHome);
    }
    QString DupFile() const { return FHome.filePath("Dup/t500k56.txt"); }
    QString Written() const { return QString::fromUtf8(ReadFile(DupFile())); }

    QByteArray FPreviousHome;
    QTemporaryDir FHome;
    std::unique_ptr<TSystemSettings> Settings;
    TMinder Minder;
    QByteArray PacketText;
    std::unique_ptr<TPacker> Packet;
};

TEST_F(Duplicate, OnlyTxtWritesAFileXmlMakesTheFolderOthersNothing)
{
    Minder.ForTests().SaveDup(*Packet);
    EXPECT_FALSE(QDir(FHome.filePath("Dup")).exists());
    Settings->SetValue("SaveDup", "XML");
    Minder.ForTests().SaveDup(*Packet);
    EXPECT_TRUE(QDir(FHome.filePath("Dup")).exists());
    EXPECT_FALSE(QFile::exists(DupFile()));
    Settings->SetValue("SaveDup", "Txt");
    Minder.ForTests().SaveDup(*Packet);
    EXPECT_TRUE(QFile::exists(DupFile()));
}

// The record, a sub-table of the family (one of table id 0 gets no block)
// and a work-only child's record under the key the server gave it; the
// password field is in none of them.
TEST_F(Duplicate, TheFileHoldsTheRecordItsSubTablesAndWorkOnlyChildren)
{
    Settings->SetValue("SaveDup", "TXT");
    TdxMemData parts;
    parts.CreateField("PART_ID", ftFloat);
    parts.CreateField("ITEM_ID", ftFloat);
    parts.CreateField("TITLE", ftWideString, 40);
    parts.CreateField("EXTRA", ftWideString, 10);
    parts.Open();
    parts.AppendRecord({-1, 56, QString::fromUtf8("Крышка"), "x"});
    parts.AppendRecord({7, 56, "Base", "y"});
    Minder.AddToEnvironment({.TableID = 510, .Alias = "mdPARTS", .DataSet = &parts});
    Minder.AddToEnvironment({.Alias = "mdLOOSE", .DataSet = &parts});
    TdxMemData *records = Minder.ForTests().CreateRecordDataSet();
    QByteArray child;
    TPacker childPacket(&child);
    childPacket.AddString("TITLE", "Ручка");
    childPacket.AddString("PIN_CODE", "0000");
    childPacket.GetPacket();
    records->AppendRecord({510, -4, 250, 1, child});

    Minder.ForTests().SaveDup(*Packet);
    const QString expected = QString::fromUtf8(":TABLE=ITEMS\n"
                                               "ITEM_ID\tNAME\tDAY\tAMOUNT\tNewID\tSys_Is_Deleted_Row\n"
                                               "56\tЧайник\t%1\t12.5\t\t\n"
                                               ":CHILDTABLE=PARTS;PARENT_TABLES=;\n"
                                               "PART_ID\tITEM_ID\tTITLE\tNewID\tSys_Is_Deleted_Row\n"
                                               "-1\t56\tКрышка\t\t\n"
                                               "7\t56\tBase\t\t\n"
                                               ":DYNAMICCHILDTABLE=PARTS\n"
                                               "PART_ID\tITEM_ID\tTITLE\tNewID\tSys_Is_Deleted_Row\n"
                                               "250\t\tРучка\t\t\n");
    TdxMemData day;
    day.CreateField("DAY", ftDate);
    day.Open();
    day.AppendRecord({45292.0});
    EXPECT_EQ(Written(), expected.arg(day.RowText(0, day.FieldByName(u"DAY"))));
    EXPECT_FALSE(Written().contains("1234"));

    // A second save replaces the file.
    Packet->AddString("NAME", "New");
    records->EmptyTable();
    Minder.ForTests().SaveDup(*Packet);
    EXPECT_TRUE(Written().contains("56\tNew\t"));
    EXPECT_FALSE(Written().contains(":DYNAMICCHILDTABLE"));
}

// Long texts are not in the table text; every one typed is in the file
// beside it, as typed (tabs and line ends too), under its block, row and
// field. A later save without them takes that file away.
TEST_F(Duplicate, LongTextsGoToAFileBesideTheDuplicate)
{
    Settings->SetValue("SaveDup", "TXT");
    Packet->AddString("NOTE", QString::fromUtf8("Обстоятельства:\tудар\r\nво дворе"));
    TdxMemData parts;
    parts.CreateField("PART_ID", ftFloat);
    parts.CreateField("TITLE", ftWideString, 40);
    parts.CreateField("REMARK", ftWideMemo);
    parts.Open();
    parts.AppendRecord({-1, "A", QVariant()});
    parts.AppendRecord({7, "B", QString::fromUtf8("царапина")});
    Minder.AddToEnvironment({.TableID = 510, .Alias = "mdPARTS", .DataSet = &parts});
    TdxMemData *records = Minder.ForTests().CreateRecordDataSet();
    QByteArray child;
    TPacker childPacket(&child);
    childPacket.AddString("REMARK", "loose");
    childPacket.GetPacket();
    records->AppendRecord({510, -4, 250, 1, child});

    Minder.ForTests().SaveDup(*Packet);
    const QString memoFile = FHome.filePath("Dup/t500k56.memo.txt");
    EXPECT_EQ(QString::fromUtf8(ReadFile(memoFile)),
              QString::fromUtf8(":TABLE=ITEMS;FIELD=NOTE\n"
                                "Обстоятельства:\tудар\r\nво дворе\n"
                                ":CHILDTABLE=PARTS;ROW=2;FIELD=REMARK\n"
                                "царапина\n"
                                ":DYNAMICCHILDTABLE=PARTS;ROW=1;FIELD=REMARK\n"
                                "loose\n"));
    EXPECT_FALSE(Written().contains("Обстоятельства"));

    Packet->AddString("NOTE", "");
    parts.EmptyTable();
    records->EmptyTable();
    Minder.ForTests().SaveDup(*Packet);
    EXPECT_TRUE(QFile::exists(DupFile()));
    EXPECT_FALSE(QFile::exists(memoFile));
}

} // namespace
} // namespace vorn::test
