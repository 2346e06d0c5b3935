// Where a report run puts its file: the name made from the template's name,
// a time stamp and the extension of the export format.
#pragma once

#include <QDateTime>
#include <QString>

namespace vorn {

// The extension a run's file gets by its export format when the template's
// name gives none; empty for a format that makes no request (outside 0-11).
QString ExportExtension(int format);

struct TReportOutput {
    QString Path;      // folder, name and time stamp, without extension
    QString Extension; // from the template's name; empty when it gives none
};

// The run's path in the folder: the template's name with the characters a
// file name cannot hold made "_", an extension given after "|" taken off
// it, then "_" and the time "yyyyMMddHHmmss" with the milliseconds (at least
// two digits). An extension of anything but letters, digits and dots is not
// taken: the name keeps it, "|" made "_".
TReportOutput ReportOutputPath(const QString &templateName, const QString &folder, const QDateTime &now);

// The name under which a run's file is opened and archived: a file named
// ".xls" that holds a newer workbook (a zip package, as the server writes
// for the workbook formats) is renamed to ".xlsx", so that the program that
// opens it, and the archive, know it for what it is. Any other file, or one
// that cannot be renamed, keeps its name.
QString WorkbookNamedByContent(const QString &file);

} // namespace vorn
