// A search window over Ice against the test server: the module loaded, a
// host window with a work area to embed windows in, and selectors made as
// the shell makes them.
#pragma once

#include "Form.h"
#include "IniFile.h"
#include "LoadedModuleTest.h"
#include "Selector.h"
#include "StdControls.h"
#include "TestOutput.h"

#include <QApplication>
#include <QDir>

#include <memory>
#include <vector>

namespace vorn::test {

class TSearchWindowTest : public TModuleStoresTest {
protected:
    void SetUp() override
    {
        TModuleStoresTest::SetUp();
        AddFixtures();
        Host.SetBounds(0, 0, 1000, 700);
        Work = new TPanel(&Host);
        Work->SetName(QStringLiteral("pnlWork"));
        Work->SetParent(&Host);
        Work->SetBounds(0, 0, 1000, 700);
        Host.Show();
        Load(Module);
        FServer.ClearJournal();
        FPort.ClearCalls();
    }
    void TearDown() override
    {
        Selectors.clear();
        for (QObject *child : Work->children())
            if (auto *form = qobject_cast<TForm *>(child))
                delete form;
        // The settings live as long as the process: conditions a search
        // saved must not come back in the next test's window.
        TMemIniFile &settings = GetSettingsIniFile();
        for (const QString &section : settings.ReadSections())
            settings.EraseSection(section);
        TModuleStoresTest::TearDown();
    }

    // Tables a fixture adds to the server's copy before the description loads.
    virtual void AddFixtures() {}

    // The minder's data callback: a reference book by name from the module,
    // any other table from the server (asked for whole without a request,
    // unless ReadWholeTables is off).
    TdxMemData *Rows(const QString &name, int mode, TdxMemData *target, TPacker *request)
    {
        if (mode == 0)
            if (auto *book = Module.FindComponent<TdxMemData>(QStringLiteral("mddir") + name))
                return book;
        if (mode == 0 ? !ReadWholeTables : !request)
            return nullptr;
        QByteArray text;
        TPacker all(&text);
        if (mode == 0)
            all.AddDouble(QStringLiteral("Search_In_Table_ID"), GetTableIDByName(name));
        auto *rows = target ? target : new TdxMemData(mode == 0 ? &Kept : nullptr);
        if (!FDynoforms->GetTableData(mode == 0 ? all : *request, *rows)) {
            if (!target)
                delete rows;
            return nullptr;
        }
        return rows;
    }

    TSelector &NewSelector()
    {
        Selectors.push_back(std::make_unique<TSelector>(TSelectorSources{
            .FieldsDataSet = Module.mddirTABLES_FIELDS,
            .OnGetTableDataSet = [this](const QString &name, int mode, TdxMemData *target, bool, bool,
                                        TPacker *request) { return Rows(name, mode, target, request); },
            .ButtonEditLinks = &Links,
            .ButtonImages = Module.ButtonImages,
            .Colors = Module.FormColors(),
            .GridStyleSheet = Module.MainGridStyleScheet,
            .StyleController = Module.sc,
            .ContextIndexes = Module.FindComponent<TdxMemData>(QStringLiteral("mdCONTEXT_INDEXES")),
            .HistoryTables = Module.mdHISTORY_TABLES,
            .Directories = Module.mddirDIRECTORIES,
            .PreviewFields = Module.mdRECORD_PREVIEW_FIELDS,
            .References = Module.mddirTABLES_REFERENCES,
            .Tables = Module.mddirTABLES}));
        return *Selectors.back();
    }

    static void SavePng(QWidget &widget, const char *name)
    {
        QApplication::processEvents();
        const QString file = QDir(TestOutputFolder()).filePath(QLatin1String(name));
        EXPECT_TRUE(widget.grab().save(file)) << file.toStdString();
    }

    // Whether a table that is no reference book is read whole when asked
    // for without a request.
    bool ReadWholeTables = true;
    TdmMain Module;
    TForm Host;
    TPanel *Work = nullptr;
    // Owns the whole tables read for windows.
    TComponent Kept;
    TButtonEditLinks Links;
    TSelectorHandlers Handlers;
    std::vector<std::unique_ptr<TSelector>> Selectors;
};

} // namespace vorn::test
