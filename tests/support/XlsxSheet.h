// The first sheet of an .xlsx file as a reader sees it: read back with the
// unzip tool and Qt's XML reader, for tests of spreadsheet exports.
#pragma once

#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <ostream>

namespace vorn::test {

struct TXlsxCell {
    QString Text;   // the string, or the number as written
    char Type = 0;  // 's' text, 'n' number, 'b' yes/no, 0 empty
    QString Format; // the number format's code; empty for the general one
    bool operator==(const TXlsxCell &) const = default;
    friend void PrintTo(const TXlsxCell &cell, std::ostream *out)
    {
        *out << (cell.Type ? cell.Type : '-') << ':' << cell.Text.toStdString() << '|'
             << cell.Format.toStdString();
    }
};
using TXlsxSheet = QList<QList<TXlsxCell>>;

inline QByteArray XlsxPart(const QString &file, const QString &part)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), file, part});
    unzip.waitForFinished(60000);
    return unzip.readAllStandardOutput();
}

// Column index of a cell reference such as "AB12".
inline int XlsxColumn(QStringView reference)
{
    int column = 0;
    for (QChar c : reference) {
        if (!c.isLetter())
            break;
        column = column * 26 + (c.unicode() - u'A' + 1);
    }
    return column - 1;
}

inline TXlsxSheet ReadXlsxSheet(const QString &file)
{
    // Number formats of the cell styles, by style index.
    QMap<int, QString> codes{{14, "mm-dd-yy"}};
    QList<QString> styles;
    {
        QXmlStreamReader xml(XlsxPart(file, QStringLiteral("xl/styles.xml")));
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"numFmt")
                codes[xml.attributes().value("numFmtId").toInt()] =
                    xml.attributes().value("formatCode").toString();
            else if (xml.isStartElement() && xml.name() == u"cellXfs")
                inCellXfs = true;
            else if (xml.isEndElement() && xml.name() == u"cellXfs")
                inCellXfs = false;
            else if (inCellXfs && xml.isStartElement() && xml.name() == u"xf") {
                const QString code = codes.value(xml.attributes().value("numFmtId").toInt());
                // Some writers give the general format a number of its own.
                styles << (code.compare(u"General", Qt::CaseInsensitive) == 0 ? QString() : code);
            }
        }
    }
    QStringList shared;
    {
        QXmlStreamReader xml(XlsxPart(file, QStringLiteral("xl/sharedStrings.xml")));
        while (!xml.atEnd())
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"t")
                shared << xml.readElementText();
    }
    TXlsxSheet sheet;
    QXmlStreamReader xml(XlsxPart(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    TXlsxCell cell;
    bool hasValue = false;
    int column = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"row") {
            // Rows without a value are not written: their numbers say where
            // the others stand.
            const int number = xml.attributes().value("r").toInt();
            while (sheet.size() < number)
                sheet.append(QList<TXlsxCell>());
        } else if (xml.isStartElement() && xml.name() == u"c") {
            column = XlsxColumn(xml.attributes().value("r"));
            const QStringView type = xml.attributes().value("t");
            cell = {};
            hasValue = false;
            cell.Type = type == u"inlineStr" || type == u"s" || type == u"str" ? 's'
                        : type == u"b"                                         ? 'b'
                                                                               : 'n';
            cell.Format = styles.value(xml.attributes().value("s").toInt());
            if (type == u"s")
                cell.Type = 'S'; // a shared string index, resolved at </v>
        } else if (xml.isStartElement() && (xml.name() == u"v" || xml.name() == u"t")) {
            cell.Text = xml.readElementText();
            hasValue = true;
            if (cell.Type == 'S') {
                cell.Text = shared.value(cell.Text.toInt());
                cell.Type = 's';
            }
        } else if (xml.isEndElement() && xml.name() == u"c" && !sheet.isEmpty()) {
            QList<TXlsxCell> &row = sheet.last();
            while (row.size() <= column)
                row.append(TXlsxCell());
            if (cell.Type == 's' || cell.Type == 'b')
                cell.Format.clear(); // a text's style says nothing of numbers
            // A cell with a style and no value (a bordered blank) is empty.
            row[column] = hasValue ? cell : TXlsxCell();
        }
    }
    return sheet;
}

// The widths the first sheet sets for its columns, in pixels as a
// spreadsheet program shows them at its default font (the file's width,
// in characters with the cell's padding, is seven pixels a character), by
// column index; columns without one are left out.
inline QMap<int, int> ReadXlsxColumnPixels(const QString &file)
{
    QMap<int, int> widths;
    QXmlStreamReader xml(XlsxPart(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"col"
            && xml.attributes().value("customWidth") == u"1") {
            const double characters = xml.attributes().value("width").toDouble();
            const int pixels = characters < 1 ? int(characters * 12 + 0.5) : int(characters * 7 + 0.5);
            for (int c = xml.attributes().value("min").toInt(); c <= xml.attributes().value("max").toInt();
                 ++c)
                widths[c - 1] = pixels;
        }
    return widths;
}

// Where each row of the first sheet stands in a tree, as a reader sees it:
// "level/indent" by row number from 1, the row's outline level and the
// indent of its first cell (0/0 where neither is set).
inline QMap<int, QString> ReadXlsxRowOutline(const QString &file)
{
    QList<int> indents;
    {
        QXmlStreamReader xml(XlsxPart(file, QStringLiteral("xl/styles.xml")));
        bool inCellXfs = false;
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"cellXfs")
                inCellXfs = true;
            else if (xml.isEndElement() && xml.name() == u"cellXfs")
                inCellXfs = false;
            else if (inCellXfs && xml.isStartElement() && xml.name() == u"xf")
                indents << 0;
            else if (inCellXfs && xml.isStartElement() && xml.name() == u"alignment" && !indents.isEmpty())
                indents.last() = xml.attributes().value("indent").toInt();
        }
    }
    QMap<int, QString> rows;
    QXmlStreamReader xml(XlsxPart(file, QStringLiteral("xl/worksheets/sheet1.xml")));
    int row = 0;
    int level = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"row") {
            row = xml.attributes().value("r").toInt();
            level = xml.attributes().value("outlineLevel").toInt();
            rows[row] = QStringLiteral("%1/0").arg(level);
        } else if (xml.isStartElement() && xml.name() == u"c"
                   && XlsxColumn(xml.attributes().value("r")) == 0) {
            rows[row] =
                QStringLiteral("%1/%2").arg(level).arg(indents.value(xml.attributes().value("s").toInt()));
        }
    }
    return rows;
}

} // namespace vorn::test
