/*
 * Joins a report layout to data sets found by name, has the report engine lay it out into pages
 * and wraps those pages as a print job for the UI port. Loading swaps the layout and drops the
 * pages; printing and previewing prepare only when there are none. A page turned in the preview
 * goes through the same Prepared and JobOf as the first preparation. Jobs hold their pages
 * themselves and reach the report through FSelf, whose pointer the destructor sets to null.
 */
#include "frxReport.h"

#include "Log.h"
#include "MemData.h"
#include "ReportPainter.h"
#include "UiPort.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>
#include <utility>

namespace vorn {
namespace {

TfrxDesigner &Designer()
{
    // Built on the first call, so a designer can be installed whatever order the program's static
    // objects are made in.
    static TfrxDesigner designer;
    return designer;
}

} // namespace

TfrxDesigner SetReportDesigner(TfrxDesigner designer)
{
    return std::exchange(Designer(), std::move(designer));
}

void TfrxDBDataset::SetMasterLink(TfrxDBDataset *master, const QString &masterField, const QString &detailField)
{
    FMaster = master;
    FMasterField = masterField;
    FDetailField = detailField;
}

// Compares the detail field of every row with the master's current value, in table order. With the
// master on key 7 and detail values 7, 3, 7 the result is rows 0 and 2.
std::vector<int> TfrxDBDataset::LinkedRows() const
{
    std::vector<int> rows;
    if (!FDataSet)
        return rows;
    const int count = FDataSet->RecordCount();
    TdxMemData *master = FMaster ? FMaster->DataSet() : nullptr;
    if (!master) {
        rows.resize(size_t(count));
        for (int i = 0; i < count; ++i)
            rows[size_t(i)] = i;
        return rows;
    }
    // A master that stands on no row has no details, unlike a missing master, which lets every row
    // print.
    const int masterRow = master->CurrentRow();
    if (masterRow < 0 || masterRow >= master->RecordCount())
        return rows;
    const QVariant key = master->RowValue(masterRow, master->FieldByName(FMasterField));
    const TField &field = FDataSet->FieldByName(FDetailField);
    // A null key matches nothing, not even rows whose own field is null.
    for (int i = 0; i < count; ++i)
        if (!key.isNull() && FDataSet->RowValue(i, field) == key)
            rows.push_back(i);
    return rows;
}

QString TfrxFunction::Name() const
{
    // "function Name(…)": the word after "function", up to the bracket.
    QString text = Declaration.trimmed();
    // The word is optional: "function Sum(a: Integer)" and "Sum(a: Integer)" both give SUM.
    if (text.startsWith(u"function", Qt::CaseInsensitive))
        text = text.mid(8).trimmed();
    const qsizetype end = text.indexOf(u'(');
    return (end < 0 ? text : text.left(end)).trimmed().toUpper();
}

bool TfrxReport::LoadFromFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // The file name is taken over only after the bytes were read as a layout; if that raises, the
    // old name and layout both stay.
    LoadFromBytes(file.readAll());
    FFileName = fileName;
    return true;
}

void TfrxReport::LoadFromBytes(const QByteArray &bytes)
{
    FLayout = std::make_shared<TfrxLayout>(ReadReportLayout(bytes));
    // Pages of the former layout must not be printed under the new one; empty pages also make
    // Print prepare again.
    FPrepared = {};
    FLogged.clear();
}

void TfrxReport::AddFunction(const QString &declaration, const QString &category, const QString &description)
{
    FFunctions.push_back({declaration, category, description});
}

TfrxDBDataset *TfrxReport::FindDataSet(const QString &userName) const
{
    // Data sets added by hand come before the owner's components and the first match wins, so an
    // added one takes precedence over a component of the same name.
    for (TfrxDBDataset *dataSet : FDataSets)
        if (dataSet->UserName().compare(userName, Qt::CaseInsensitive) == 0)
            return dataSet;
    if (Owner())
        for (TComponent *component : Owner()->Components())
            if (auto *dataSet = dynamic_cast<TfrxDBDataset *>(component))
                if (dataSet->UserName().compare(userName, Qt::CaseInsensitive) == 0)
                    return dataSet;
    return nullptr;
}

void TfrxReport::Log(const QString &text)
{
    // Once per report run and text: a layout printing thousands of rows
    // would otherwise log the same line thousands of times.
    if (FLogged.insert(text).second)
        WriteLog(QStringLiteral("TfrxReport"), text);
}

TfrxReport::~TfrxReport()
{
    *FSelf = nullptr;
}

bool TfrxReport::PrepareReport()
{
    FPrepared = Prepared(FLayout);
    return true;
}

// Takes the layout as an argument so that a turned copy can be prepared while FLayout stays as it
// was. Leaves FPrepared alone, but starts FMissingFields anew, for turned copies too.
TfrxPreparedReport TfrxReport::Prepared(std::shared_ptr<const TfrxLayout> layout)
{
    const QString layoutName = FFileName.isEmpty() ? FLayout->Name : QFileInfo(FFileName).fileName();
    // Layouts come from users and the server; their scripts are not ours to
    // run. The bands print without what the script would have done.
    if (FLayout->HasScript())
        Log(QStringLiteral("Скрипт макета %1 не выполняется").arg(layoutName));
    for (const QString &className : FLayout->UnsupportedClasses)
        Log(QStringLiteral("Объект %1 макета %2 не поддерживается").arg(className, layoutName));

    // Upper-case names, compared exactly with what the engine asks for. data.Function refers to
    // this local set, so it must not be called after this method returns.
    std::set<QString> names;
    for (const TfrxFunction &function : FFunctions)
        names.insert(function.Name());
    TfrxReportData data;
    data.DataSet = [this](const QString &name) -> TdxMemData * {
        TfrxDBDataset *dataSet = FindDataSet(name);
        return dataSet ? dataSet->DataSet() : nullptr;
    };
    data.DetailRows = [this](const QString &name, TdxMemData &) { return FindDataSet(name)->LinkedRows(); };
    data.Function = [&](const QString &name, const QVariantList &arguments, QVariant &result) {
        // False tells the engine that the function is not ours: it is not registered, or no
        // handler is set.
        if (!names.count(name) || !OnUserFunction)
            return false;
        result = OnUserFunction(name, arguments);
        return true;
    };
    data.Log = [this](const QString &text) { Log(text); };
    FMissingFields.clear();
    data.MissingField = [this](const QString &dataSet, const QString &field) {
        const QString name = dataSet + u'.' + field;
        if (!FMissingFields.contains(name))
            FMissingFields << name;
    };
    // Qualified, since the plain name would find this class's own PrepareReport.
    return vorn::PrepareReport(std::move(layout), data);
}

TPrintJob TfrxReport::PrintJob() const
{
    return JobOf(FPrepared);
}

TPrintJob TfrxReport::JobOf(TfrxPreparedReport prepared) const
{
    TPrintJob job;
    job.Title = FLayout->Name.isEmpty() ? QFileInfo(FFileName).completeBaseName() : FLayout->Name;
    job.PageCount = int(prepared.Pages.size());
    // The job keeps the pages: a preview may outlive nothing, but a test
    // paints them after the report is gone.
    auto pages = std::make_shared<TfrxPreparedReport>(std::move(prepared));
    // Pages count from 0; at() raises std::out_of_range for a number past the end.
    job.PageSize = [pages](int page) {
        const TfrxPreparedPage &p = pages->Pages.at(size_t(page));
        return QSizeF(p.PaperWidth, p.PaperHeight);
    };
    job.PaintPage = [pages](QPainter &painter, int page, const QRectF &target) {
        PaintReportPage(painter, pages->Pages.at(size_t(page)), target);
    };
    job.SavePdf = [pages, title = job.Title](const QString &fileName) {
        // Through a save file: a file already there is replaced only by a whole PDF.
        QSaveFile file(fileName);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error(QStringLiteral("Файл %1 не записан: %2").arg(fileName, file.errorString()).toStdString());
        // If this raises, the save file is dropped uncommitted and the old file stays.
        WriteReportPdf(*pages, file, title);
        if (!file.commit())
            throw std::runtime_error(QStringLiteral("Файл %1 не записан: %2").arg(fileName, file.errorString()).toStdString());
    };
    // A page turned keeps its letters' shape: the layout's pages take the
    // turned paper and the bands are laid out on it again, as wide as they
    // were drawn. Pages prepared elsewhere have no layout to lay out again.
    if (!FLayout->Pages.empty())
        job.Turned = [self = FSelf](bool landscape) {
            // Null once the report is destroyed; the caller then gets an empty job.
            TfrxReport *report = *self;
            if (!report)
                return TPrintJob();
            auto layout = std::make_shared<TfrxLayout>(*report->FLayout);
            // Only pages lying the other way are swapped: 210 × 297 asked for landscape becomes
            // 297 × 210, while a page already wide stays.
            for (TfrxPage &page : layout->Pages)
                if ((page.PaperWidth > page.PaperHeight) != landscape) {
                    std::swap(page.PaperWidth, page.PaperHeight);
                    page.Landscape = landscape;
                }
            // The new job has its own pages and its own Turned, so it can be turned back;
            // FPrepared keeps the pages it had.
            return report->JobOf(report->Prepared(std::move(layout)));
        };
    return job;
}

bool TfrxReport::Print()
{
    if (FPrepared.Pages.empty())
        PrepareReport();
    return UiPort().PrintPages(PrintJob());
}

void TfrxReport::ShowPreparedReport()
{
    if (FPrepared.Pages.empty())
        PrepareReport();
    UiPort().PreviewPages(PrintJob());
}

void TfrxReport::ShowReport()
{
    // Prepares even when pages exist, so that the preview shows the data as they are now.
    PrepareReport();
    ShowPreparedReport();
}

void TfrxReport::DesignReport()
{
    if (!Designer()) {
        UiPort().MessageBox(QStringLiteral("Редактор макетов отчетов в этой программе отсутствует."),
                            QStringLiteral("Отчет"), MB_OK | MB_ICONINFORMATION);
        return;
    }
    Designer()(*this);
}

} // namespace vorn
