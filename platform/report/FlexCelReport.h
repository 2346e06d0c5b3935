// Our stand-ins of FlexCel's report and adapter: an ".xls" layout whose
// "<#DS.FIELD>" tags are filled from the data sets of a data module, saved
// as an ".xlsx" workbook. Values only: formats, formulas and pictures of the
// layout are not carried.
#pragma once

#include "Component.h"

#include <QString>

namespace vorn {

// Reads ".xls" layouts (libfreexl) and writes ".xlsx" workbooks
// (libxlsxwriter), beside the target and renamed over it.
class TXLSAdapter : public TComponent {
public:
    explicit TXLSAdapter(TComponent *owner = nullptr) : TComponent(owner) {}
    // Whether an existing target may be replaced (FlexCel's own default).
    bool AllowOverwritingFiles = true;
};

class TFlexCelReport : public TComponent {
public:
    explicit TFlexCelReport(TComponent *owner = nullptr) : TComponent(owner) {}

    TXLSAdapter *Adapter = nullptr;   // not owned
    TComponent *DataModule = nullptr; // not owned: where "DS" of a tag is found by name
    QString Template;                 // the ".xls" layout
    // Off: a row of an empty data set stays once, its tags emptied.
    bool DeleteEmptyRows = true;
    // Dates written into text cells, in FormatDateTime's form.
    QString DateTimeFormat = QStringLiteral("dd.mm.yyyy");

    // Fills the layout and writes the workbook. A row whose tags name a
    // data set repeats once per row of it. Raises std::runtime_error with
    // the reason (a layout that does not read, a data set the module lacks,
    // a target that may not be replaced); the old file then stays.
    void Run(const QString &outputFile);
};

} // namespace vorn
