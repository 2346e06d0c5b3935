// Printing from data forms: the print layouts configured for a form's table,
// with the conditions that choose them, and the server report templates run
// for a form's records. The engine reaches these only through the hooks that
// InstallFormPrinting puts in place.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace vorn {

class TComponent;
class TMinder;
class TdxMemData;

// Installs the printing of data forms into the engine (SetFormPrinting).
void InstallFormPrinting();

// The value a layout condition compares with, typed by the data type of the
// condition's field in the description: texts (1, 2) unchanged; dates (3, 4)
// from "DD.MM.YYYY", SYSDATE (any case, as a field's default names it) the
// program's today (a date) or now (a date and time), or else a day count in
// the locale's notation; numbers
// (5, 6) with "." or "," as the decimal point; yes/no (7) an integer, read
// the same way. Any other type, and any text that does not convert, gives
// the integer 0.
QVariant ConvertConditionValue(const QString &text, int dataType);

// Whether a comparison of a layout condition holds (1 >, 2 <, 3 >=, 4 <=,
// 5 =, 6 <>; any other never). A null left value equals only a null and is
// neither greater nor less than anything. Numbers, dates and yes/no compare
// by value, texts by their character codes; a text against a number is read
// as a number, and when it is none the comparison does not hold.
bool ConditionHolds(int comparison, const QVariant &left, const QVariant &right);

// Whether the condition row holds for the record row: the condition's field
// (by its description id) in the records, its comparison and its value. A
// field the records lack fails the condition.
bool CheckTableReportCondition(const TdxMemData &conditions, int conditionRow, const TdxMemData &records,
                               int recordRow);

// Leaves in the layouts ("Table_Report_ID" rows, in the server's order) only
// those whose conditions (rows of "Tables_Reports_Conditions") hold for every
// record; a layout that fails for one record is not tried for the later
// ones. Each condition is converted once, not once per record.
void FilterTableReports(TdxMemData &layouts, const TdxMemData &conditions, const TdxMemData &records);

// The records a print works on, as key texts: with a list window, the keys of
// its grid's selected rows in the order shown, else of its current row (a
// tree list's focused row; an empty list: none); without one, the minder's
// record key. The
// table is the window's own table (its link-search table when one runs),
// else the minder's. False, after a beep, for a window without hook data,
// and false, silently, for one without a grid.
bool CollectReportKeys(TMinder &minder, TComponent *form, QStringList &keys, double &tableId);

// The archive mode of a template run from the system setting
// "SAVE_REPORT_TO_ARCHIVE" (its value, or null when there is no such row):
// 1 for "SAVE", 2 for "ASK" and for a missing setting, 0 (no archive) for
// any other value. Latin letters compare without regard to case; blanks
// count.
int ArchiveModeOf(const QVariant &setting);

// Runs the server report template for the form's records (a list window's
// selected rows, or the minder's record when form is null) through the
// installed GenerateReport hook.
void RunTemplateReport(TMinder &minder, TComponent *form, double templateId);

// The print button of a form (its Tag 1: a list window's): the table's
// layouts whose conditions hold for every record to print, with the table's
// "print_" triggers; one layout alone prints at once, else they are offered
// in the popup "TmpShowReportListPopup".
void ShowTableReports(TMinder &minder, TComponent *sender);
// A layout item of that popup ("mi" + layout id).
void TableReportItemClick(TMinder &minder, TComponent *item);
// A layout for the form's records (a list window's, or the minder's own
// record when form is null): its report template when it names one, else
// its printer layout, fetched into the private folder and previewed.
void PrintTableReport(TMinder &minder, TComponent *form, double layoutId);
// The report data sets of one record of a table ("mdCurrentForm" and one
// "md" + name per sub-table shown in the parent form, each with its "ds"
// pair) in the data module; key 0 gives the structures alone.
void CreateTableReportDataSets(TMinder &minder, TComponent &dataModule, double recordKey, double tableId);
// The report data sets of the minder's open form: the form, the forms above
// it, the family's shared data sets and the forms of its dynamic-link panels.
void CreateReportDataSets(TMinder &minder, TComponent &dataModule);
// Prints a layout file (chosen by the person when empty) for the open form,
// or for the selected rows of a list window: ".xls" fills a workbook the
// person names (saved as ".xlsx"), ".fr3" prints (0), previews (1) or
// designs (2).
void PrintFormReport(TMinder &minder, const QString &layoutFile, int mode, TComponent *form);
// Opens the printer layout designer over the open form's report data sets.
void DesignFormReport(TMinder &minder);

} // namespace vorn
