/*
 * Turns tab-separated text into in-memory data sets for the tests. The first line that is neither
 * empty nor a comment declares the columns, and each later one becomes a row, its cells unescaped
 * and set as strings. ReadFixtureTable and ReadFixtureTables both go through ReadFile, which names
 * the data set after its file and passes the text to LoadFixtureTable. Errors are thrown as
 * std::runtime_error, those in the text with their source and line.
 */
#include "FixtureTable.h"

#include "MemData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <stdexcept>

namespace vorn::test {

namespace {

struct TColumnType {
    const char *Name;
    TFieldType Type;
    // Used when the column gives no size of its own.
    int Size;
};

constexpr TColumnType ColumnTypes[] = {
    {"string", ftString, 255}, {"widestring", ftWideString, 255},
    {"memo", ftMemo, 0},       {"widememo", ftWideMemo, 0},
    {"integer", ftInteger, 0}, {"largeint", ftLargeint, 0},
    {"float", ftFloat, 0},     {"currency", ftCurrency, 0},
    {"boolean", ftBoolean, 0}, {"date", ftDate, 0},
    {"time", ftTime, 0},       {"datetime", ftDateTime, 0},
    {"blob", ftBlob, 0},
};

[[noreturn]] void Fail(const QString &source, int line, const QString &message)
{
    throw std::runtime_error(QStringLiteral("%1:%2: %3").arg(source).arg(line).arg(message).toStdString());
}

// Tabs and line breaks separate cells and rows, so inside a cell they are written as escapes: the
// four characters a\tb become three, with a real tab in the middle.
QString Unescape(const QString &cell, const QString &source, int line)
{
    QString value;
    value.reserve(cell.size());
    for (qsizetype i = 0; i < cell.size(); ++i) {
        if (cell[i] != u'\\') {
            value += cell[i];
            continue;
        }
        // Steps onto the character after the backslash, so the loop does not read it again as
        // plain text.
        if (++i == cell.size())
            Fail(source, line, QStringLiteral("a backslash ends the cell"));
        switch (cell[i].unicode()) {
        case 't':
            value += u'\t';
            break;
        case 'n':
            value += u'\n';
            break;
        case 'r':
            value += u'\r';
            break;
        case '\\':
            value += u'\\';
            break;
        default:
            Fail(source, line, QStringLiteral("unknown escape \\%1").arg(cell[i]));
        }
    }
    return value;
}

void CreateColumn(TdxMemData &dataSet, QString column, const QString &source, int line)
{
    // name:type, name:type(size), and either followed by ":" and the
    // field's display label (a caption the server gives with its rows); a
    // leading "-" marks a column the server sends as hidden.
    const bool hidden = column.startsWith(u'-');
    if (hidden)
        column.remove(0, 1);
    // For example, "-CODE:string(20):Code" makes a hidden string field CODE of size 20 labelled
    // "Code". Type names match in lower case only.
    static const QRegularExpression pattern(QStringLiteral("^([^:]+):([a-z]+)(?:\\((\\d+)\\))?(?::(.+))?$"));
    const auto match = pattern.match(column);
    if (!match.hasMatch())
        Fail(source, line, QStringLiteral("column \"%1\" is not name:type").arg(column));
    for (const TColumnType &type : ColumnTypes)
        if (match.captured(2) == QLatin1String(type.Name)) {
            const int size = match.captured(3).isEmpty() ? type.Size : match.captured(3).toInt();
            TField &field = dataSet.CreateField(match.captured(1), type.Type, size);
            if (match.hasCaptured(4))
                field.SetDisplayLabel(match.captured(4));
            field.SetVisible(!hidden);
            return;
        }
    Fail(source, line, QStringLiteral("unknown type \"%1\"").arg(match.captured(2)));
}

} // namespace

QString FixturesDir()
{
    return QStringLiteral(VORN_FIXTURES_DIR);
}

void LoadFixtureTable(TdxMemData &dataSet, const QString &text, const QString &source)
{
    // Old fields and rows go first, so a data set can be loaded again with other columns. An error
    // further on leaves it with the rows read so far.
    dataSet.Close();
    dataSet.DeleteFields();
    const QStringList lines = text.split(u'\n');
    bool header = true;
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(u'\r'))
            line.chop(1);
        // This also skips the empty piece after the final newline. In a table of one column an
        // empty line is therefore no row.
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // Empty cells are kept by the split, so a row needs its tabs even where the last cells are
        // empty.
        const QStringList cells = line.split(u'\t');
        if (header) {
            for (const QString &column : cells)
                CreateColumn(dataSet, column, source, n + 1);
            // The fields have to exist before the data set is opened, and it has to be open before
            // rows are appended.
            dataSet.Open();
            header = false;
            continue;
        }
        // The data set's own "RecId" is field 0; the fixture's columns follow.
        if (cells.size() != dataSet.FieldCount() - 1)
            Fail(source, n + 1,
                 QStringLiteral("%1 cells for %2 columns").arg(cells.size()).arg(dataSet.FieldCount() - 1));
        QStringList values;
        for (const QString &cell : cells)
            values << Unescape(cell, source, n + 1);
        dataSet.Append();
        try {
            // An empty cell leaves its field unset instead of storing an empty string. The + 1
            // steps over "RecId".
            for (int i = 0; i < values.size(); ++i)
                if (!values[i].isEmpty())
                    dataSet.Fields(i + 1).SetAsString(values[i]);
            dataSet.Post();
        } catch (const std::exception &error) {
            // Drops the half-filled row, then reports the field's error again with the place in
            // the text.
            dataSet.Cancel();
            Fail(source, n + 1, QString::fromLocal8Bit(error.what()));
        }
    }
    if (header)
        Fail(source, 0, QStringLiteral("no column line"));
    // Appending leaves the cursor on the last row, and tests expect to read from the first.
    dataSet.First();
}

namespace {

void ReadFile(TdxMemData &dataSet, const QString &filePath)
{
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Cannot read %1: %2").arg(filePath, file.errorString()).toStdString());
    // Only the last suffix is cut: "mdMESSAGES.tsv" gives the name "mdMESSAGES", by which
    // FindComponent finds it.
    dataSet.SetName(QFileInfo(filePath).completeBaseName());
    LoadFixtureTable(dataSet, QString::fromUtf8(file.readAll()), filePath);
}

} // namespace

std::unique_ptr<TdxMemData> ReadFixtureTable(const QString &filePath)
{
    // Has no owner component: the caller holds it, and it is freed if reading throws.
    auto dataSet = std::make_unique<TdxMemData>();
    ReadFile(*dataSet, filePath);
    return dataSet;
}

void ReadFixtureTables(const QString &folder, TComponent *owner)
{
    const QDir dir(folder);
    // Sorted by name, so the tables load in the same order whatever order the file system lists
    // them in.
    const QStringList files = dir.entryList({QStringLiteral("*.tsv")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        throw std::runtime_error(QStringLiteral("No fixture tables in %1").arg(folder).toStdString());
    for (const QString &file : files)
        ReadFile(*new TdxMemData(owner), dir.filePath(file)); // the owner frees it
}

} // namespace vorn::test
