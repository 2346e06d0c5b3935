/*
 * Builds the name of a report's file and corrects it once the content exists. ReportOutputPath
 * cleans the template's name and returns path and extension apart, so a caller can fall back on
 * ExportExtension when the template gives none. WorkbookNamedByContent needs the written file on
 * disk, and its result replaces the name passed in. No state is kept between calls.
 */
#include "ReportRun.h"

#include <QFile>

namespace vorn {
namespace {

// Longer names are cut: the whole file name must stay within the 255 bytes
// a Linux file system allows, and a Cyrillic letter takes two of them.
constexpr int MaxNameLength = 100;

bool SafeExtension(const QString &extension)
{
    for (const QChar c : extension)
        if (!c.isLetterOrNumber() && c != u'.')
            return false;
    // A lone dot is no extension.
    return extension.size() > 1;
}

} // namespace

QString ExportExtension(int format)
{
    switch (format) {
    case 0:
    case 1:
    case 3:
        return QStringLiteral(".out.xls");
    case 2:
    case 5:
        return QStringLiteral(".out.pdf");
    case 4:
        return QStringLiteral(".out.txt");
    case 6:
        return QStringLiteral(".html");
    case 7:
        return QStringLiteral(".pdf");
    case 8:
        return QStringLiteral(".xls");
    case 9:
        return QStringLiteral(".doc");
    case 10:
        return QStringLiteral(".txt");
    case 11:
        return QStringLiteral(".xlsx");
    default:
        return QString();
    }
}

TReportOutput ReportOutputPath(const QString &templateName, const QString &folder, const QDateTime &now)
{
    QString name = templateName;
    for (QChar &c : name)
        if (QStringView(u"/\"?*\\:<>").contains(c) || c.category() == QChar::Other_Control)
            c = u'_';
    TReportOutput output;
    const qsizetype bar = name.indexOf(u'|');
    // "Sales|.xlsx" has its bar at 5 and dot at 6, giving "Sales" and ".xlsx"; a leading bar never
    // marks an extension.
    if (bar > 0) {
        const qsizetype dot = name.indexOf(u'.', bar + 1);
        if (dot > bar && SafeExtension(name.mid(dot))) {
            output.Extension = name.mid(dot);
            name.truncate(name.size() - output.Extension.size() - 1);
        }
    }
    // Cut only once the extension is off, or a long name would lose it.
    name.truncate(MaxNameLength);
    name.replace(u'|', u'_');
    // The last part is "07" for 7 ms and "345" for 345 ms.
    output.Path = folder + u'/' + name + u'_' + now.toString(QStringLiteral("yyyyMMddHHmmss"))
                  + QStringLiteral("%1").arg(now.time().msec(), 2, 10, QLatin1Char('0'));
    return output;
}

QString WorkbookNamedByContent(const QString &file)
{
    if (!file.endsWith(QLatin1String(".xls"), Qt::CaseInsensitive))
        return file;
    QFile content(file);
    // A file shorter than four bytes fails the comparison and keeps its name.
    if (!content.open(QIODevice::ReadOnly) || content.read(4) != QByteArrayLiteral("PK\x03\x04"))
        return file;
    content.close();
    const QString renamed = file + u'x';
    // A file of that name already there stays; the run's file keeps its name.
    return QFile::rename(file, renamed) ? renamed : file;
}

} // namespace vorn
