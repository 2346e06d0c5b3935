// Our stand-ins of FlexCel's report and adapter: a spreadsheet layout
// (".xls" or ".xlsx") whose "<#DS.FIELD>" tags are filled from the data sets
// of a data module, saved as an ".xlsx" workbook that keeps everything else
// of the layout: styles, column widths, row heights, merges, formulas, print
// setup and pictures.
#pragma once

#include "Component.h"

#include <QString>

namespace vorn {

// Fills the layout's ".xlsx" (an ".xls" converted once, see XlsxPackage.h)
// at its XML level and writes it beside the target, renamed over it.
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
    QString Template;                 // the ".xls" or ".xlsx" layout
    // Off: a band of an empty data set stays once, its tags emptied. On, it
    // is left out, unless a formula outside it refers to it.
    bool DeleteEmptyRows = true;
    // Dates written into text cells, in FormatDateTime's form.
    QString DateTimeFormat = QStringLiteral("dd.mm.yyyy");

    // Fills the layout and writes the workbook. A range named after a data
    // set with two underscores on either side ("__CONTRACTS__") repeats as
    // one block per row of it, and so does a row outside such ranges whose
    // first tag names a data set; a range inside another repeats within
    // each block of it, over the rows its data set shows for the outer
    // row (a detail data set following its master source). Merges inside a
    // band repeat with it, and references to a band's rows grow to cover
    // every copy of it within the block the formula stands in (a group's
    // subtotal), or every copy of all when it stands outside (a total).
    // Data sets moved for nested bands are put back where they were. Raises
    // std::runtime_error with the reason (a layout that does not read, a
    // data set the module lacks, a target that may not be replaced); the old
    // file then stays.
    void Run(const QString &outputFile);
};

} // namespace vorn
