/*
 * Turns the rows of an in-memory data set into an XML document in the exchange folder and then
 * copies it to the archive folder. The fields to export and both target names are checked first,
 * so a refusal there comes before anything is created. The document is streamed into a temporary
 * file that gets its real name only on commit, and the archive copy is made from that finished
 * file. Problems found on the way leave through Fail as an exception. The latest change or
 * creation date is gathered while the rows are written.
 */
#include "ExportFile.h"

#include "MemData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamWriter>

#include <algorithm>
#include <stdexcept>

namespace vorn {

namespace {

// Related field types share one name, so the width is not told: ftSmallint and ftLargeint both
// give "integer". A type without a case of its own is announced as "blob".
QString TypeName(TFieldType type)
{
    switch (type) {
    case ftString:
    case ftFixedChar:
        return QStringLiteral("string");
    case ftWideString:
        return QStringLiteral("widestring");
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftAutoInc:
    case ftLargeint:
        return QStringLiteral("integer");
    case ftBoolean:
        return QStringLiteral("boolean");
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftFMTBcd:
    case ftExtended:
        return QStringLiteral("float");
    case ftDate:
        return QStringLiteral("date");
    case ftTime:
        return QStringLiteral("time");
    case ftDateTime:
    case ftTimeStamp:
        return QStringLiteral("datetime");
    case ftMemo:
    case ftFmtMemo:
    case ftWideMemo:
        return QStringLiteral("memo");
    default:
        return QStringLiteral("blob");
    }
}

// The value as the file carries it: independent of the locale, so that the
// receiving side reads back what was read from the database.
QString ValueText(const QVariant &value)
{
    // The type held by the value decides the form here, not the field's declared type that
    // TypeName reports.
    switch (value.typeId()) {
    case QMetaType::Double:
        // The shortest digits that read back as the same double: 0.1 is written "0.1", without a
        // tail of rounding digits.
        return QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::QDateTime:
        // The database's times have no zone: none is made up for them.
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    case QMetaType::QDate:
        return value.toDate().toString(Qt::ISODate);
    case QMetaType::QTime:
        return value.toTime().toString(Qt::ISODate);
    case QMetaType::QByteArray:
        return QString::fromLatin1(value.toByteArray().toBase64());
    default:
        return value.toString();
    }
}

// Field names become attribute names: one that XML cannot carry would make
// a file the receiver cannot read.
bool IsXmlName(const QString &name)
{
    // A digit, dot or hyphen may only follow the first character: "ND_2" passes, "2ND" and an
    // empty name do not.
    static const QRegularExpression pattern(QStringLiteral("^[\\p{L}_][\\p{L}\\p{N}_.\\-]*$"));
    return pattern.match(name).hasMatch();
}

[[noreturn]] void Fail(const QString &path, const QString &reason)
{
    throw std::runtime_error(
        QStringLiteral("Не удалось записать файл экспорта %1: %2").arg(QDir::toNativeSeparators(path), reason)
            .toStdString());
}

} // namespace

TDateTime WriteExportFile(const TExportFileTarget &target, const TdxMemData &rows)
{
    const QString path = QDir(target.ExchangeFolder).filePath(target.FileName);
    std::vector<const TField *> fields;
    for (int i = 0; i < rows.FieldCount(); ++i) {
        const TField &field = rows.Fields(i);
        // Skipped before the name check, so the names of the record id field and of fields that
        // are not fkData need not suit XML.
        if (&field == rows.RecIdField() || field.FieldKind() != fkData)
            continue;
        if (!IsXmlName(field.FieldName()))
            Fail(path, QStringLiteral("имя поля \"%1\" не годится для XML").arg(field.FieldName()));
        fields.push_back(&field);
    }
    // An empty or unknown name gives a null entry, which the row loop passes over.
    const TField *dateFields[] = {target.ChangeField.isEmpty() ? nullptr : rows.FindField(target.ChangeField),
                                  target.CreateField.isEmpty() ? nullptr : rows.FindField(target.CreateField)};

    // A file of an earlier export is the receiver's or the archive's: it is
    // never written over.
    const QString archived = QDir(target.ArchiveFolder).filePath(target.FileName);
    // Both names are tested up front because committing a QSaveFile would replace an existing
    // file.
    for (const QString &taken : {path, archived})
        if (QFileInfo::exists(taken))
            Fail(taken, QStringLiteral("файл с таким именем уже есть"));
    // Leaving by an exception before commit discards the temporary file, and nothing appears under
    // the real name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        Fail(path, file.errorString());
    QXmlStreamWriter xml(&file);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("Table"));
    xml.writeAttribute(QStringLiteral("Name"), target.TableName);
    xml.writeAttribute(QStringLiteral("ID"), QString::number(target.TableID, 'g', QLocale::FloatingPointShortest));
    xml.writeStartElement(QStringLiteral("Fields"));
    for (const TField *field : fields) {
        // An empty element needs no closing call; the attributes written next still belong to it.
        xml.writeEmptyElement(QStringLiteral("Field"));
        xml.writeAttribute(QStringLiteral("Name"), field->FieldName());
        xml.writeAttribute(QStringLiteral("Type"), TypeName(field->DataType()));
    }
    xml.writeEndElement();
    xml.writeStartElement(QStringLiteral("Rows"));
    TDateTime latest = 0;
    for (int row = 0; row < rows.RecordCount(); ++row) {
        xml.writeEmptyElement(QStringLiteral("Row"));
        for (const TField *field : fields) {
            const QVariant value = rows.RowValue(row, *field);
            // Leaving the attribute out keeps null apart from an empty text, which is written as
            // NAME="".
            if (!value.isNull())
                xml.writeAttribute(field->FieldName(), ValueText(value));
        }
        for (const TField *field : dateFields) {
            if (!field || rows.RowIsNull(row, *field))
                continue;
            const QVariant value = rows.RowValue(row, *field);
            const TDateTime at = value.typeId() == QMetaType::QDate ? QDateToDateTime(value.toDate())
                                                                    : DaysFromDateTime(value.toDateTime());
            // One maximum serves both fields and all rows: a change on 3 May in one row and a
            // creation on 7 May in another give 7 May.
            latest = std::max(latest, at);
        }
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // Must come before commit, or a document cut short by a failed write could get the real name.
    if (xml.hasError())
        Fail(path, file.errorString());
    if (!file.commit())
        Fail(path, file.errorString());

    // The archive keeps what was handed over, even after the receiver has
    // taken the exchange file away.
    if (!QFile::copy(path, archived)) {
        // Without its archive copy the file is not handed over either.
        QFile::remove(path);
        // Names the archive path, since that is where the writing failed.
        Fail(archived, QStringLiteral("копия в архив не записана"));
    }
    // Reached only once both files exist, so the date never stands for rows that were not handed
    // over.
    return latest;
}

} // namespace vorn
