#include "DesignLayoutFile.h"

#include "MemData.h"
#include "UiPort.h"
#include "frmPlainTextEditor.h"
#include "frxReport.h"

#include <QFileInfo>

#include <memory>
#include <set>

namespace vorn {

namespace {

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

TfrmPlainTextEditor *DesignLayoutFile(const QString &fileName, const TComponent &dataModule)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    const QList<QPair<QString, QStringList>> dataSets = LayoutDataSets(dataModule);
    const QString caption = QStringLiteral("Макет отчета");
    if (suffix == QLatin1String("fr3")) {
        UiPort().MessageBox(
            QStringLiteral("Визуального редактора макетов FastReport в этой программе нет: макет "
                           "откроется как текст. Двойной щелчок по полю в дереве справа вставляет "
                           "его в макет."),
            caption, MB_OK | MB_ICONINFORMATION);
        auto editor = std::make_unique<TfrmPlainTextEditor>();
        editor->SetCaption(QStringLiteral("Редактор текста - ") + QFileInfo(fileName).fileName());
        editor->LoadFromFile(fileName);
        editor->Placeholder = FastReportField;
        editor->FillDatasetsTree(dataSets);
        editor->Show();
        // Closing frees it.
        return editor.release();
    }
    if (suffix == QLatin1String("xls")) {
        UiPort().ShellOpen(fileName);
        UiPort().MessageBox(
            QStringLiteral("Визуального редактора макетов Excel в этой программе нет: книга открыта "
                           "в программе для таблиц. Данные отчета:\n\n")
                + DataSetList(dataSets),
            caption, MB_OK | MB_ICONINFORMATION);
        return nullptr;
    }
    UiPort().MessageBox(fileName.isEmpty()
                            ? QStringLiteral("Редактор макетов отчетов в этой программе отсутствует.")
                            : QStringLiteral("Для макета \"%1\" в этой программе нет редактора.")
                                  .arg(QFileInfo(fileName).fileName()),
                        caption, MB_OK | MB_ICONINFORMATION);
    return nullptr;
}

void InstallLayoutDesigner()
{
    SetReportDesigner([](TfrxReport &report) {
        const TComponent &module = report.Owner() ? *report.Owner() : report;
        DesignLayoutFile(report.FileName(), module);
    });
}

} // namespace vorn
