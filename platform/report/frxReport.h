// Our stand-ins of FastReport's report and data-set components: the report
// reads a ".fr3" layout, prepares it over the "ds…" data sets and prints,
// previews or hands it to the designer. Layout scripts never run.
#pragma once

#include "Component.h"
#include "PreparedReport.h"
#include "UiPort.h"

#include <QStringList>
#include <QVariant>

#include <functional>
#include <set>
#include <vector>

namespace vorn {

class TdxMemData;
class TfrxReport;

// A data set as layouts name it ("dsClients"), over an in-memory table.
class TfrxDBDataset : public TComponent {
public:
    explicit TfrxDBDataset(TComponent *owner = nullptr) : TComponent(owner) {}

    TdxMemData *DataSet() const { return FDataSet; }
    void SetDataSet(TdxMemData *dataSet) { FDataSet = dataSet; }
    // The name layouts use; the component's name unless set.
    QString UserName() const { return FUserName.isEmpty() ? Name() : FUserName; }
    void SetUserName(const QString &name) { FUserName = name; }
    // Rows of a detail table belong to the master's current row where their
    // field holds the master's value (as a master-detail link of the table
    // does); without a master every row prints.
    void SetMasterLink(TfrxDBDataset *master, const QString &masterField, const QString &detailField);
    // The rows that print for the master's current row.
    std::vector<int> LinkedRows() const;

private:
    TdxMemData *FDataSet = nullptr;        // not owned
    TfrxDBDataset *FMaster = nullptr;      // not owned
    QString FUserName, FMasterField, FDetailField;
};

// A function that layouts may call, as the designer's expression editor
// lists it: "function Name(aArg: Integer)", its category and description.
struct TfrxFunction {
    QString Declaration;
    QString Category;
    QString Description;
    // The name in upper case, as OnUserFunction receives it.
    QString Name() const;
};

// Called for a registered function: its name in upper case and the
// arguments in the order of the declaration; returns the result.
using TfrxUserFunctionEvent = std::function<QVariant(const QString &methodName, const QVariantList &params)>;

// The layout designer, when the program has one (the template editors
// install it); it gets the report whose file to edit.
using TfrxDesigner = std::function<void(TfrxReport &report)>;
// Installs the designer and returns the previous one.
TfrxDesigner SetReportDesigner(TfrxDesigner designer);

class TfrxReport : public TComponent {
public:
    explicit TfrxReport(TComponent *owner = nullptr) : TComponent(owner) {}
    ~TfrxReport() override;

    // Reads a layout file. False when there is no such file; raises
    // EReportLayoutError when the file is not a layout we read.
    bool LoadFromFile(const QString &fileName);
    void LoadFromBytes(const QByteArray &bytes);
    const QString &FileName() const { return FFileName; }
    void SetFileName(const QString &fileName) { FFileName = fileName; }
    const TfrxLayout &Layout() const { return *FLayout; }

    void AddFunction(const QString &declaration, const QString &category = {}, const QString &description = {});
    const std::vector<TfrxFunction> &Functions() const { return FFunctions; }
    TfrxUserFunctionEvent OnUserFunction;

    // Data sets are found by their user names among those added here and
    // the data-set components of the report's owner.
    void AddDataSet(TfrxDBDataset *dataSet) { FDataSets.push_back(dataSet); }
    TfrxDBDataset *FindDataSet(const QString &userName) const;

    // Lays the layout out over the data; what it cannot draw and its script
    // are logged. Returns true (the report engine's "prepared").
    bool PrepareReport();
    const TfrxPreparedReport &PreparedPages() const { return FPrepared; }
    // The fields the last preparation's expressions named that their data
    // sets do not have, as "DataSet.FIELD", each once: a report server
    // refuses such a report in words rather than print the expressions.
    const QStringList &MissingFields() const { return FMissingFields; }
    // Pages prepared elsewhere (a server's), printed and previewed as ours.
    void SetPreparedPages(TfrxPreparedReport pages) { FPrepared = std::move(pages); }
    // Through the UI port: the printer dialog, and the preview. An
    // unprepared report is prepared first.
    bool Print();
    void ShowPreparedReport();
    void ShowReport();
    // Hands the report to the designer; without one the person is told.
    void DesignReport();

    // The prepared pages to print or preview. A page turned in the preview
    // is laid out anew on the turned paper, from the layout and the data
    // sets, while the report is there.
    TPrintJob PrintJob() const;

private:
    void Log(const QString &text);
    TfrxPreparedReport Prepared(std::shared_ptr<const TfrxLayout> layout);
    TPrintJob JobOf(TfrxPreparedReport pages) const;

    QString FFileName;
    std::shared_ptr<const TfrxLayout> FLayout = std::make_shared<TfrxLayout>();
    TfrxPreparedReport FPrepared;
    std::vector<TfrxFunction> FFunctions;
    std::vector<TfrxDBDataset *> FDataSets; // not owned
    std::set<QString> FLogged;
    QStringList FMissingFields;
    // What the print jobs reach the report by: null once it is gone.
    std::shared_ptr<TfrxReport *> FSelf = std::make_shared<TfrxReport *>(this);
};

} // namespace vorn
