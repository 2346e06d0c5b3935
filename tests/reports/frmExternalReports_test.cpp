// The external reports window with the test report libraries: what each
// library is handed and in which order, the messages of reports that cannot
// run, a library that throws (released before its error shows), and the
// library files and names that are never loaded.
#include "frmExternalReports.h"

#include "ClientStoreDirectories.h"
#include "ClientStoreReports.h"
#include "ExternalReportLibrary.h"
#include "FormsBar.h"
#include "StdControls.h"
#include "TemplateTest.h"
#include "TestOutput.h"
#include "UiPort.h"
#include "WindowGeometry.h"
#include "dmMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include <dlfcn.h>
#include <sys/stat.h>

namespace vorn::test {
namespace {

// The result is pasted into the expected call records, which are compared as whole strings, so
// this format has to print an address just as the records do.
QString Pointer(const void *pointer)
{
    // Room for a 64-bit address as glibc prints it: "0x", up to 16 digits and the closing zero
    // make 19 bytes. snprintf cuts a longer text instead of running past the buffer.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%p", pointer);
    return QString::fromLatin1(buffer);
}

// Runs the window on the seven rows of Book against real shared libraries. A test moves Book to a
// row with Focus, clicks a button of List, then reads the recorded calls with Calls and the
// message boxes from the port. Module owns Book, Main owns Work, and List watches a window that
// may be deleted elsewhere.
class ExternalReportsTest : public TTemplateTest {
protected:
    // GTEST_SKIP and the ASSERT macros leave this method at once, and TearDown still runs after
    // them, so TearDown has to manage with List, Bar and FReports unset.
    void SetUp() override
    {
        TTemplateTest::SetUp();
        // The environment belongs to the whole process, so the records of an earlier test would
        // still be here.
        unsetenv("VORN_TEST_REPORT_CALLS");
        if (!QFile::exists(TExternalReportLibrary::PluginFolder() + "/libvorn_test_report_throwing.so"))
            GTEST_SKIP() << "the test libraries are not in the plug-in folder set at build time";
        FReports = TClientStoreReports::Create(TReconnectProc(), TSessionHeaderProc(), nullptr, nullptr);
        // The book is listed here only: the other tests load no more books.
        QFile list(FFixtures.filePath(QStringLiteral("description/mddirDIRECTORIES.tsv")));
        // Appending keeps the rows the fixture has. The file is closed before the directories
        // store asks for its books below, since QFile may hold written bytes in a buffer until
        // then.
        ASSERT_TRUE(list.open(QIODevice::Append));
        list.write("19\t175\t1\t01.03.2024 10:00:00\tВнешняя отчетность\n");
        list.close();
        // Read from the server into the main module, as the program starts.
        MakeStore<TClientStoreDirectories>();
        ASSERT_TRUE(TClientStoreDirectories::Instance()->GetDBDescription(Module));
        ASSERT_TRUE(TClientStoreDirectories::Instance()->GetDirectories(Module, 0));
        Book = Module.FindComponent<TdxMemData>(QStringLiteral("mddirEXTERNAL_REPORTS"));
        ASSERT_TRUE(Book);
        // The tests pick rows by the ids 1 to 7, so a changed fixture shows here rather than as a
        // failed Locate later.
        ASSERT_EQ(Book->RecordCount(), 7);
        FServer.ClearJournal();
        Main.SetBounds(0, 0, 1000, 700);
        Work = new TPanel(&Main);
        Work->SetName(QStringLiteral("pnlFrms"));
        Work->SetParent(&Main);
        Work->SetBounds(0, 60, 1000, 640);
        Bar = MakeFormsBar(Main);
        // The global only borrows the bar that Bar owns. It is set before the window is made.
        WindowsPanelManager = Bar.get();
        List = new TfrmExternalReports();
        List->SetParent(Work);
        List->SetBorderStyle(bsNone);
        List->Execute();
        List->Show();
    }
    // The window goes first, while the bar and the stores still exist; then the global pointer is
    // cleared before its bar is freed. The plug-in folder is process-wide too: one test leaves it
    // naming a temporary folder that is deleted by now, and the next SetUp looks for its libraries
    // there.
    void TearDown() override
    {
        delete List.data();
        WindowsPanelManager = nullptr;
        Bar.reset();
        TClientStoreReports::SetInstance(nullptr);
        TClientStoreDirectories::SetInstance(nullptr);
        TExternalReportLibrary::SetPluginFolder({});
        TTemplateTest::TearDown();
    }

    // The libraries run in this process, so what they record in the environment can be read with
    // getenv. An unset variable and an empty one both give an empty string, which the tests take
    // as no call.
    static QString Calls()
    {
        const char *calls = std::getenv("VORN_TEST_REPORT_CALLS");
        return calls ? QString::fromLatin1(calls) : QString();
    }
    // The window acts on the current row of this same table, so moving its cursor chooses the
    // report. A failed ASSERT ends only this helper: the calling test is marked as failed but goes
    // on.
    void Focus(double id) { ASSERT_TRUE(Book->Locate(QStringLiteral("External_Report_ID"), id)); }
    QString DataModule() const { return QStringLiteral("SetDataModule ") + Pointer(&Module) + u';'; }
    QString Stores() const { return Pointer(FDynoforms.get()) + u' ' + Pointer(FReports.get()); }
    // RTLD_NOLOAD loads nothing: dlopen answers with a handle only for a library already in the
    // process. That handle is one more reference, so it is given back; otherwise the probe itself
    // would keep the library in memory.
    static bool Loaded(const char *library)
    {
        const QString path = TExternalReportLibrary::PluginFolder() + u'/' + QLatin1String(library);
        void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
        if (handle)
            dlclose(handle);
        return handle != nullptr;
    }

    TdmMain Module;
    TdxMemData *Book = nullptr;
    TForm Main;
    TPanel *Work = nullptr;
    std::unique_ptr<TWindowsPanelManager> Bar;
    QPointer<TfrmExternalReports> List;
    std::shared_ptr<TClientStoreReports> FReports;
};

TEST_F(ExternalReportsTest, EachCallSeesTheLibraryInOrderAndAnIdCopy)
{
    // For "Run" the expected record is the SetDataModule entry with the address of Module, then
    // RunReport with the addresses of both stores and the id as 1.000000. ReportSettings gets the
    // dynamic-forms store alone. Without a SetDataModule entry the report still runs.
    const struct {
        const char *Name;
        double Id;
        bool Settings;
        QString Calls; // after the data module's line, when the library has it
        bool DataModule;
        QString Box;
    } cases[] = {
        {"Run", 1, false, "RunReport " + Stores() + " 1.000000;", true, {}},
        {"Settings", 1, true, "ReportSettings " + Pointer(FDynoforms.get()) + " 1.000000;", true, {}},
        {"WithoutSetDataModule", 2, false, "RunReport " + Stores() + " 2.000000;", false, {}},
        {"CallType2RunsNothing", 3, false, {}, true, {}},
        {"MissingRun", 4, false, {}, true, "Функция выполнения данного отчета в библиотеке не найдена!."},
        {"MissingSettings", 4, true, {}, true, "Функция настройки данного отчета в библиотеке не найдена!."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // Each pass compares the whole record and the number of boxes, so both start empty.
        unsetenv("VORN_TEST_REPORT_CALLS");
        FPort.ClearCalls();
        Focus(c.Id);
        (c.Settings ? List->btnReportSettings : List->btnReport)->Click();
        // The data module first; a missing export is told after it.
        EXPECT_EQ(Calls(), (c.DataModule ? DataModule() : QString()) + c.Calls);
        if (c.Box.isEmpty()) {
            EXPECT_TRUE(Boxes().isEmpty());
        } else {
            ASSERT_EQ(Boxes().size(), 1);
            EXPECT_EQ(Boxes()[0].Text, c.Box);
            EXPECT_EQ(Boxes()[0].Caption, c.Settings ? "Настройка отчетов" : "Выдача отчета");
            EXPECT_EQ(Boxes()[0].Flags, MB_OK | MB_ICONERROR);
        }
        // The library wrote through the address of its copy only.
        EXPECT_EQ(Book->FieldByName(u"External_Report_ID").AsFloat(), c.Id);
        // Checked after each case, so the library must be let go also where an export is missing
        // or nothing is run, not just after a finished report.
        EXPECT_FALSE(Loaded("libvorn_test_report.so"));
        EXPECT_FALSE(Loaded("libvorn_test_report_plain.so"));
    }
}

TEST_F(ExternalReportsTest, ReportsThatCannotRunSaySoWithoutLoading)
{
    const struct {
        const char *Name;
        double Id;
        bool Settings;
        const char *Text;
        int Icon;
    } cases[] = {
        {"NoRunFunction", 7, false, "Данный отчет не имеет функции исполнения.", MB_ICONINFORMATION},
        {"NoSettingsFunction", 7, true, "Данный отчет не имеет функций настройки.", MB_ICONINFORMATION},
        {"WindowsLibrary", 6, false, "библиотека Windows не поддерживается", MB_ICONERROR},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        FPort.ClearCalls();
        Focus(c.Id);
        (c.Settings ? List->btnReportSettings : List->btnReport)->Click();
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_EQ(Boxes()[0].Text, QString::fromUtf8(c.Text));
        EXPECT_EQ(Boxes()[0].Flags, MB_OK | c.Icon);
    }
    // The record is not cleared between the passes, so this one check covers all three cases.
    EXPECT_TRUE(Calls().isEmpty());
}

TEST_F(ExternalReportsTest, AThrowingLibraryIsReleasedBeforeItsErrorShows)
{
    // The handlers are called directly so that what they throw arrives in the catch below. The run
    // has to end in the library's own text, the settings in the Russian words that stand in for a
    // missing one.
    for (const bool settings : {false, true}) {
        SCOPED_TRACE(settings ? "settings" : "run");
        Focus(5);
        // Without this flag a handler that returned quietly would pass, since the other checks
        // stand inside the catch.
        bool thrown = false;
        try {
            if (settings)
                List->btnReportSettingsClick(List->btnReportSettings);
            else
                List->btnReportClick(List->btnReport);
        } catch (const std::runtime_error &error) {
            thrown = true;
            // A library's exception without a text is told in Russian too.
            EXPECT_TRUE(QString::fromUtf8(error.what())
                            .endsWith(settings ? QStringLiteral("): неизвестная ошибка библиотеки")
                                               : QStringLiteral("): the report failed")))
                << error.what();
            // The library is already out of the process when the error is caught, so the exception
            // and its text must not rest on the library's code or memory.
            EXPECT_FALSE(Loaded("libvorn_test_report_throwing.so"));
        }
        EXPECT_TRUE(thrown);
    }
}

TEST_F(ExternalReportsTest, AnEmptyListBeepsAndASecondWindowBringsTheFirstForward)
{
    QPointer<TfrmExternalReports> second = new TfrmExternalReports();
    second->SetParent(Work);
    second->Execute();
    // No event loop runs here, so a window that asked for its own deletion with deleteLater goes
    // only when these events are sent by hand. The pointer is then null, and deleting null below
    // does nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(second.isNull() || !second->isVisible());
    EXPECT_EQ(Bar->GetCount(), 1);
    delete second.data();

    // The window shows this same table, so emptying it leaves the three buttons without a current
    // report; each answers with one beep and no box.
    while (!Book->IsEmpty())
        Book->Delete();
    for (TSpeedButton *button : {List->btnEdit, List->btnReport, List->btnReportSettings})
        button->Click();
    EXPECT_EQ(FPort.Calls(TUiCallKind::Beep).size(), 3);
    EXPECT_TRUE(Boxes().isEmpty());
}

// Library files and names that are refused before anything loads, each
// against a private copy of the plug-in folder.
TEST_F(ExternalReportsTest, UnsafeLibrariesAndNamesAreRefused)
{
    // Kept before the loop points the plug-in folder elsewhere, since each copy is made from here.
    const QString original = TExternalReportLibrary::PluginFolder();
    // Each refused case differs from the first in one thing: the write bit of the group (0775) or
    // of others (0757) on the file or the folder, or the name. The name cases keep 0755 on both,
    // so only the name can be the reason.
    const struct {
        const char *Name;
        const char *Library;
        mode_t FileMode;
        mode_t FolderMode;
    } cases[] = {
        {"Safe", "libvorn_test_report.so", 0755, 0755},
        {"GroupWritableFile", "libvorn_test_report.so", 0775, 0755},
        {"OtherWritableFile", "libvorn_test_report.so", 0757, 0755},
        {"OtherWritableFolder", "libvorn_test_report.so", 0755, 0757},
        {"GroupWritableFolder", "libvorn_test_report.so", 0755, 0775},
        {"AbsolutePath", "/usr/lib/libvorn_test_report.so", 0755, 0755},
        {"ParentFolder", "../reports/libvorn_test_report.so", 0755, 0755},
        {"DotDot", "..", 0755, 0755},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir folder;
        const QString copy = folder.filePath("libvorn_test_report.so");
        ASSERT_TRUE(QFile::copy(original + "/libvorn_test_report.so", copy));
        // chmod sets the mode exactly, whatever the umask. QTemporaryDir opens its folder to the
        // owner alone, so the folder needs its mode set as well.
        ASSERT_EQ(chmod(QFile::encodeName(copy).constData(), c.FileMode), 0);
        ASSERT_EQ(chmod(QFile::encodeName(folder.path()).constData(), c.FolderMode), 0);
        TExternalReportLibrary::SetPluginFolder(folder.path());
        TExternalReportLibrary library;
        const bool safe = QLatin1String(c.Name) == QLatin1String("Safe");
        EXPECT_EQ(library.Load(QString::fromUtf8(c.Library)), safe) << library.ErrorText().toStdString();
        EXPECT_EQ(library.IsLoaded(), safe);
        EXPECT_EQ(library.ErrorText().isEmpty(), safe);
        // Also called after a refused load, so it must accept a library object that holds nothing.
        // It comes before the folder is removed at the end of the pass.
        library.Release();
        chmod(QFile::encodeName(folder.path()).constData(), 0700);
    }

    // Through the window a refused library is a library not found.
    QTemporaryDir open;
    ASSERT_TRUE(QFile::copy(original + "/libvorn_test_report.so", open.filePath("libvorn_test_report.so")));
    // 0777 lets the group and others write the file, which is enough for a refusal. Row 1 names
    // this library, so the click reaches the refusal through the window.
    ASSERT_EQ(chmod(QFile::encodeName(open.filePath("libvorn_test_report.so")).constData(), 0777), 0);
    TExternalReportLibrary::SetPluginFolder(open.path());
    Focus(1);
    List->btnReport->Click();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Text, "Указанная библиотека «libvorn_test_report.so» не найдена.");
    EXPECT_TRUE(Calls().isEmpty());
}

TEST_F(ExternalReportsTest, PictureOfTheList)
{
    List->SetBounds(0, 0, 800, 420);
    QApplication::processEvents();
    const QString file = QDir(TestOutputFolder()).filePath("frmExternalReports.png");
    EXPECT_TRUE(List->grab().save(file)) << file.toStdString();
    QStringList faults;
    CheckWindowGeometry(List.data(), List->Name(), faults);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

} // namespace
} // namespace vorn::test
