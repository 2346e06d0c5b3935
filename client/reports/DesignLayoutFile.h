// The stand-in for the layout designers the program does not have: a
// FastReport layout opens as text in the plain-text editor, a workbook in
// the desktop's spreadsheet program, each with the report's data sets and
// their columns at hand.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace vorn {

class TComponent;
class TfrmPlainTextEditor;

// The data sets of a report's data module, by the names layouts use: each
// TfrxDBDataset by its user name, and each in-memory table no such data set
// wraps by its component name; with their field names.
QList<QPair<QString, QStringList>> LayoutDataSets(const TComponent &dataModule);

// Opens the layout file for editing over the module's data sets, after
// telling the person that no visual designer exists. ".fr3" opens the
// returned editor, which a double click fills with [DS."FIELD"]; ".xls"
// goes to the shell beside the list of data sets and columns. Layout
// scripts never run.
TfrmPlainTextEditor *DesignLayoutFile(const QString &fileName, const TComponent &dataModule);

// Makes DesignLayoutFile the designer of every TfrxReport (its file, its
// owner as the data module).
void InstallLayoutDesigner();

} // namespace vorn
