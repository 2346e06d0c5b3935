// Records opened over Ice against the test server as the shell opens them:
// a main window with its work panel and the bar of open forms, the engine
// installed, the module loaded for a user, and the forms the work panel
// shows, found by name.
#pragma once

#include "DataFormEngine.h"
#include "Form.h"
#include "FormsBar.h"
#include "LoadedModuleTest.h"
#include "Minder.h"
#include "StdControls.h"
#include "WindowsPanelManager.h"

#include <QByteArrayList>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>

namespace vorn::test {

// How a fixture lays out its main window.
struct TRecordFormSetup {
    int Height = 700;
    // The work panel's top: 60 leaves room for a tool bar, 0 fills the window.
    int WorkTop = 60;
    // The work panel named "pnlFrms", as the main window names its own.
    bool FramesPanel = false;
    // The bar of open forms, on which every opened form registers.
    bool FormsBar = true;
};

class TRecordFormTest : public TModuleStoresTest {
protected:
    // The contract built field by field: its layout taken out of the
    // server's copy of the fixtures before anyone asked for it.
    void WithoutContractLayout()
    {
        QFile file(FFixtures.filePath("blobs/TABLES.tsv"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArrayList kept;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.startsWith("30\t"))
                kept << line;
        file.close();
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(kept.join('\n'));
    }

    void SetUp() override
    {
        TModuleStoresTest::SetUp();
        Main.SetBounds(0, 0, 1000, Setup.Height);
        Work = new TPanel(&Main);
        if (Setup.FramesPanel)
            Work->SetName(QStringLiteral("pnlFrms"));
        Work->SetParent(&Main);
        Work->SetBounds(0, Setup.WorkTop, 1000, Setup.Height - Setup.WorkTop);
        if (Setup.FormsBar) {
            Bar = MakeFormsBar(Main);
            WindowsPanelManager = Bar.get();
        }
        Main.Show();
        InstallDataFormEngine();
    }
    void TearDown() override
    {
        SetMinderFactory({});
        SetUnsavedWorkKeeper({});
        // The forms go before the bar and the module they were built from; a
        // form may take another one with it.
        QList<QPointer<TForm>> forms;
        for (TForm *form : Forms())
            forms << form;
        for (const QPointer<TForm> &form : forms)
            delete form.data();
        if (Setup.FormsBar) {
            WindowsPanelManager = nullptr;
            Bar.reset();
        }
        TModuleStoresTest::TearDown();
    }

    // The user's rights and the module, loaded as the start-up loads them;
    // the server's journal and the port's calls start empty after.
    void LogOnAs(double userId)
    {
        FSession.UserID = userId;
        FSession.BranchID = 10;
        Load(Module);
        FServer.ClearJournal();
        FPort.ClearCalls();
    }

    // A record opened as the shell opens one: a new minder of the engine,
    // the work panel, the module's style sheet and colours. The handle
    // frees the minder when no form took it over.
    TMinderHandle OpenMinder(double tableId, double key, const QString &context = {})
    {
        TMinderHandle minder = NewMinder();
        minder->SetContextText(context);
        TOpenTableArgs open;
        open.SelectorOption = true;
        open.TableID = tableId;
        open.RecordKey = key;
        open.Container = Work;
        open.DataModule = &Module;
        open.StyleSheet = Module.MainGridStyleScheet;
        open.FormColors = Module.FormColors();
        open.KeepSavedRecord = true;
        minder->OpenTable(open);
        return minder;
    }
    void Open(double tableId, double key, const QString &context = {}) { OpenMinder(tableId, key, context); }
    // A list window of a table (by name, else by id) as the shell opens
    // one: the work panel, the module's style sheet and colours, the
    // shell's buttons.
    TShowDirectoryArgs ShellList(const QString &tableName, double tableId = 0)
    {
        return {.TableName = tableName,
                .TableID = tableId,
                .Options = TDirectoryOption::ShowHeader,
                .Container = Work,
                .DataModule = &Module,
                .StyleSheet = Module.MainGridStyleScheet,
                .FormColors = Module.FormColors(),
                .Buttons = ShellListButtons};
    }

    QList<TForm *> Forms() const
    {
        QList<TForm *> forms;
        for (QObject *child : Work->children())
            if (auto *form = qobject_cast<TForm *>(child))
                forms << form;
        return forms;
    }
    TForm *FormNamed(const QString &name) const
    {
        for (TForm *form : Forms())
            if (form->Name() == name)
                return form;
        return nullptr;
    }
    // The minder of the form of that name; null without one.
    TMinder *FormMinder(const QString &formName) const
    {
        TForm *form = FormNamed(formName);
        return form ? dynamic_cast<TMinder *>(FindMinder(form)) : nullptr;
    }
    // The texts of the message boxes shown so far.
    QStringList Messages() const
    {
        QStringList texts;
        for (const TUiCall &call : Boxes())
            texts << call.Text;
        return texts;
    }

    TdmMain Module;
    TForm Main;
    TPanel *Work = nullptr;
    std::unique_ptr<TWindowsPanelManager> Bar;

    // What a fixture's constructor may change before SetUp lays the window out.
    TRecordFormSetup Setup;
};

} // namespace vorn::test
