// The stand-in for the layout designers the program does not have: a
// FastReport layout opens as text in the plain-text editor, a workbook in
// the desktop's spreadsheet program, each with the report's data sets and
// their columns at hand.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace vorn {

class TComponent;
class TfrxReport;

// The data sets of a report's data module, by the names layouts use: each
// TfrxDBDataset by its user name, and each in-memory table no such data set
// wraps by its component name; with their field names.
QList<QPair<QString, QStringList>> LayoutDataSets(const TComponent &dataModule);

// Draws a layout text over a report's data; DesignLayoutFile's preview.
using TLayoutPreview = std::function<void(const QString &layoutText)>;

// Opens the layout file for editing over the module's data sets. ".fr3"
// opens the plain-text editor modally (RunLayoutEditor), its heading saying
// that no visual designer exists; a double click fills in [DS."FIELD"], and
// its preview draws the text being edited over the module's data (or with
// the given preview). A file that does not exist yet opens empty. ".xls"
// goes to the shell beside the list of data sets and columns. Layout
// scripts never run. True when the editor was shown.
bool DesignLayoutFile(const QString &fileName, TComponent &dataModule, TLayoutPreview preview = {});

// The preview of a layout text with the report's data sets and functions:
// the report takes the text as its layout, prepares it and shows the pages.
TLayoutPreview ReportPreview(TfrxReport &report);
// The bytes a layout text is read from: UTF-8, its declaration saying so.
QByteArray LayoutTextBytes(const QString &layoutText);

// Makes DesignLayoutFile the designer of every TfrxReport (its file, its
// owner as the data module, the report itself for the preview).
void InstallLayoutDesigner();

} // namespace vorn
