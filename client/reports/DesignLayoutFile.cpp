/*
 * Lets a person edit a report layout with what the program has: a text editor for one kind of
 * file, the desktop for another, a message for the rest. DesignLayoutFile picks the way by the
 * file's suffix and shows LayoutDataSets' names and columns beside the layout. ReportPreview turns
 * the edited text back into pages, passing it through LayoutTextBytes first. InstallLayoutDesigner
 * hooks the same function up as the designer that a report calls, with the report itself drawing
 * the preview.
 */
#include "DesignLayoutFile.h"

#include "MemData.h"
#include "StdControls.h"
#include "UiPort.h"
#include "frmPlainTextEditor.h"
#include "frxReport.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>

#include <memory>
#include <set>

namespace vorn {

namespace {

// The record id column is told apart by address, not by name, so a data field is kept whatever it
// is called.
QStringList FieldNames(const TdxMemData &dataSet)
{
    QStringList names;
    for (int i = 0; i < dataSet.FieldCount(); ++i)
        if (&dataSet.Fields(i) != dataSet.RecIdField())
            names << dataSet.Fields(i).FieldName();
    return names;
}

QString DataSetList(const QList<QPair<QString, QStringList>> &dataSets)
{
    QStringList lines;
    for (const auto &[name, fields] : dataSets)
        lines << name + QStringLiteral(": ") + fields.join(QStringLiteral(", "));
    return lines.join(u'\n');
}

QString FastReportField(const QString &dataSetName, const QString &fieldName)
{
    // A data set's own row names no value a layout could show.
    if (fieldName.isEmpty())
        return {};
    return QStringLiteral("[%1.\"%2\"]").arg(dataSetName, fieldName);
}

} // namespace

QList<QPair<QString, QStringList>> LayoutDataSets(const TComponent &dataModule)
{
    QList<QPair<QString, QStringList>> list;
    // The first pass must finish before the second starts: a table may stand before its wrapper
    // among the components, and it would then be listed twice, under both names.
    std::set<const TdxMemData *> wrapped;
    for (const TComponent *component : dataModule.Components())
        if (const auto *frx = dynamic_cast<const TfrxDBDataset *>(component); frx && frx->DataSet()) {
            wrapped.insert(frx->DataSet());
            list.append({frx->UserName(), FieldNames(*frx->DataSet())});
        }
    for (const TComponent *component : dataModule.Components())
        if (const auto *table = dynamic_cast<const TdxMemData *>(component); table && !wrapped.count(table))
            list.append({table->Name(), FieldNames(*table)});
    return list;
}

QByteArray LayoutTextBytes(const QString &layoutText)
{
    // The editor holds characters, not the file's bytes: a declaration that
    // names Windows-1251 would have the reader misread the UTF-8 given.
    QString text = layoutText;
    // Group 1 keeps the text up to the quote and group 2 the quote itself, so only the name
    // changes: encoding='windows-1251' becomes encoding='UTF-8'. The anchor limits the match to
    // the start of the text, and a text without a declaration passes through as it is.
    static const QRegularExpression declared(QStringLiteral("^(\\s*<\\?xml[^>]*encoding\\s*=\\s*)([\"'])[^\"']*\\2"));
    text.replace(declared, QStringLiteral("\\1\\2UTF-8\\2"));
    return text.toUtf8();
}

TLayoutPreview ReportPreview(TfrxReport &report)
{
    // The report is held by reference, so it must outlive the returned function. Each call loads
    // the layout anew, and the load has to come before PrepareReport for the pages to show the
    // edited text.
    return [&report](const QString &layoutText) {
        report.LoadFromBytes(LayoutTextBytes(layoutText));
        report.PrepareReport();
        report.ShowPreparedReport();
    };
}

bool DesignLayoutFile(const QString &fileName, TComponent &dataModule, TLayoutPreview preview)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const QList<QPair<QString, QStringList>> dataSets = LayoutDataSets(dataModule);
    const QString caption = QStringLiteral("Макет отчета");
    if (suffix == QLatin1String("fr3")) {
        // Without a preview of its own the layout is drawn over the module's
        // data sets alone, as a print of it would be.
        std::unique_ptr<TfrxReport> own;
        // The report is declared outside this block because the preview made from it refers to it
        // for as long as the editor runs. A caller's own preview leaves it null.
        if (!preview) {
            own = std::make_unique<TfrxReport>();
            for (TComponent *component : dataModule.Components())
                if (auto *frx = dynamic_cast<TfrxDBDataset *>(component))
                    own->AddDataSet(frx);
            preview = ReportPreview(*own);
        }
        auto editor = std::make_unique<TfrmPlainTextEditor>();
        editor->SetCaption(QStringLiteral("Редактор текста - ") + QFileInfo(fileName).fileName());
        editor->lblHeading->SetCaption(
            QStringLiteral("Макет FastReport как текст: визуального редактора макетов в этой программе нет. "
                           "Двойной щелчок по полю справа вставляет его в макет."));
        // Wrapped, the note keeps the window at its own width.
        editor->lblHeading->setWordWrap(true);
        editor->LoadFromFile(fileName);
        editor->Placeholder = FastReportField;
        editor->FillDatasetsTree(dataSets);
        editor->SetPreview(std::move(preview));
        // The guarded pointer turns null if the window deletes itself while RunLayoutEditor is
        // running. The unique_ptr must then give up its pointer, or the editor would be freed
        // twice; otherwise it frees the editor on return.
        QPointer<TfrmPlainTextEditor> shown(editor.get());
        RunLayoutEditor(*editor);
        // Closing the window has freed it.
        if (!shown)
            editor.release();
        return true;
    }
    if (suffix == QLatin1String("xls")) {
        if (!UiPort().ShellOpen(fileName)) {
            // A refused file was named with the reason already; otherwise the
            // desktop has no program for workbooks.
            if (ShellOpenRefusal(fileName).isEmpty())
                UiPort().MessageBox(
                    QStringLiteral(
                        "Книгу макета не удалось открыть: на этом компьютере не найдена программа, "
                        "которая открывает такие файлы.\n\nФайл макета:\n%1\n\nДанные отчета:\n\n")
                            .arg(QDir::toNativeSeparators(QFileInfo(fileName).absoluteFilePath()))
                        + DataSetList(dataSets),
                    caption, MB_OK | MB_ICONWARNING);
            return false;
        }
        UiPort().MessageBox(
            QStringLiteral("Визуального редактора макетов Excel в этой программе нет: книга открыта "
                           "в программе для таблиц. Данные отчета:\n\n")
                + DataSetList(dataSets),
            caption, MB_OK | MB_ICONINFORMATION);
        return false;
    }
    UiPort().MessageBox(fileName.isEmpty()
                            ? QStringLiteral("Редактор макетов отчетов в этой программе отсутствует.")
                            : QStringLiteral("Для макета \"%1\" в этой программе нет редактора.")
                                  .arg(QFileInfo(fileName).fileName()),
                        caption, MB_OK | MB_ICONINFORMATION);
    return false;
}

void InstallLayoutDesigner()
{
    SetReportDesigner([](TfrxReport &report) {
        // A report without an owner serves as its own data module, so the data sets listed are
        // then those among its own components.
        TComponent &module = report.Owner() ? *report.Owner() : report;
        DesignLayoutFile(report.FileName(), module, ReportPreview(report));
    });
}

} // namespace vorn
