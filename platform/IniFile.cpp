/*
 * Parses a UTF-8 ini file once in the constructor into sections and entries, and answers every
 * read and write from that memory. Lookups go through two levels of hashes, from the folded
 * section name to a position and, within a section, from the folded value name to a position, so
 * code that removes elements has to rebuild the matching hash. The typed Read and Write methods
 * convert to and from text on top of ReadString and WriteString. Lines without "=" are held as
 * entries too, so that Text can give them back, but no lookup finds them.
 */
#include "IniFile.h"

#include "DataFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cmath>

namespace vorn {
namespace {

// Names compare ignoring case, as Windows compares them.
QString Folded(const QString &name)
{
    return name.toCaseFolded();
}

// A repeated name keeps answering with its first place.
void IndexFirst(QHash<QString, size_t> &index, const QString &name, size_t place)
{
    const QString key = Folded(name);
    if (!index.contains(key))
        index.insert(key, place);
}

bool HasLineBreak(const QString &text)
{
    return text.contains('\n') || text.contains('\r');
}

// Only writing checks names. A section that comes from a file goes in through Parse without this
// check, even one with an empty name ("[]").
void CheckSection(const QString &section)
{
    if (section.trimmed().isEmpty() || HasLineBreak(section) || section.contains(']'))
        throw EIniFileError("Invalid ini section name: " + section.toStdString());
}

void CheckIdent(const QString &ident)
{
    const QString name = ident.trimmed();
    // A written name must come back from Parse as the same name: "a=b" would be split at the "=",
    // and a leading ";" would drop the whole line. The leading characters are tested on the
    // trimmed name because Parse trims the line before it looks at them.
    if (name.isEmpty() || HasLineBreak(ident) || ident.contains('=') || name.startsWith('[')
        || name.startsWith(';'))
        throw EIniFileError("Invalid ini value name: " + ident.toStdString());
}

} // namespace

TMemIniFile::TMemIniFile(QString fileName) : FFileName(std::move(fileName))
{
    QFile file(FFileName);
    if (file.open(QIODevice::ReadOnly)) {
        QByteArray bytes = file.readAll();
        if (bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        Parse(QString::fromUtf8(bytes));
    }
}

void TMemIniFile::Parse(const QString &text)
{
    // As Windows reads it: blank and ";" lines are dropped, blanks around
    // names, values and "=" do not count, lines before the first section are
    // ignored.
    TSection *current = nullptr;
    // Splitting at "\n" alone serves Windows files too, since trimming takes away the "\r" left at
    // the end of a line.
    for (QStringView raw : QStringView(text).split('\n')) {
        const QString line = raw.trimmed().toString();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            // A header met again, in whatever case, continues the section already there, so its
            // lines join the earlier entries. The pointer goes into FSections and may dangle after
            // another AddSection, which is why each header sets it anew.
            current = FindSection(name);
            if (!current)
                current = &AddSection(name);
            continue;
        }
        if (!current)
            continue;
        // Only the first "=" separates: "Filter=a=b" gives the name "Filter" and the value "a=b".
        const qsizetype equals = line.indexOf('=');
        if (equals < 0)
            AddEntry(*current, {line, {}, false});
        else
            AddEntry(*current, {line.left(equals).trimmed(), line.mid(equals + 1).trimmed(), true});
    }
}

TMemIniFile::TSection &TMemIniFile::AddSection(const QString &name)
{
    // The size before push_back is the position the new section gets. The reference returned lasts
    // only until FSections next grows or shrinks.
    FSectionIndex.insert(Folded(name), FSections.size());
    FSections.push_back({name, {}, {}});
    return FSections.back();
}

void TMemIniFile::AddEntry(TSection &section, TEntry entry)
{
    if (entry.HasValue)
        IndexFirst(section.Index, entry.Name, section.Entries.size());
    section.Entries.push_back(std::move(entry));
}

void TMemIniFile::Reindex(TSection &section)
{
    // Entries behind an erased one move down: of the places 0, 1 and 2, with 1 erased, the old 2
    // is now 1. The walk from the front gives a repeated name its earliest place again.
    section.Index.clear();
    for (size_t i = 0; i < section.Entries.size(); ++i)
        if (section.Entries[i].HasValue)
            IndexFirst(section.Index, section.Entries[i].Name, i);
}

void TMemIniFile::ReindexSections()
{
    FSectionIndex.clear();
    for (size_t i = 0; i < FSections.size(); ++i)
        IndexFirst(FSectionIndex, FSections[i].Name, i);
}

const TMemIniFile::TSection *TMemIniFile::FindSection(const QString &name) const
{
    const auto found = FSectionIndex.constFind(Folded(name));
    return found == FSectionIndex.cend() ? nullptr : &FSections[*found];
}

TMemIniFile::TSection *TMemIniFile::FindSection(const QString &name)
{
    // The const overload does the search. Casting const away is allowed because this overload runs
    // only on an object that is not const.
    return const_cast<TSection *>(std::as_const(*this).FindSection(name));
}

const TMemIniFile::TEntry *TMemIniFile::FindEntry(const QString &section, const QString &ident) const
{
    const TSection *found = FindSection(section);
    if (!found)
        return nullptr;
    const auto entry = found->Index.constFind(Folded(ident));
    return entry == found->Index.cend() ? nullptr : &found->Entries[*entry];
}

QString TMemIniFile::ReadString(const QString &section, const QString &ident,
                                const QString &defaultValue) const
{
    // An entry with nothing after the "=" counts as present and gives an empty string, not the
    // default.
    const TEntry *entry = FindEntry(section, ident);
    return entry ? entry->Value : defaultValue;
}

void TMemIniFile::WriteString(const QString &section, const QString &ident, const QString &value)
{
    CheckSection(section);
    CheckIdent(ident);
    if (HasLineBreak(value))
        throw EIniFileError("Значение " + ident.toStdString() + " файла настроек не может содержать перевод строки");
    TSection *found = FindSection(section);
    if (!found)
        found = &AddSection(section.trimmed());
    const QString name = ident.trimmed();
    // Of several entries with one name the first takes the value, the same one ReadString answers
    // from. Its name keeps the spelling it had.
    if (const auto entry = found->Index.constFind(Folded(name)); entry != found->Index.cend())
        found->Entries[*entry].Value = value;
    else
        AddEntry(*found, {name, value, true});
}

int TMemIniFile::ReadInteger(const QString &section, const QString &ident, int defaultValue) const
{
    // A missing value arrives here as empty text, which toInt refuses, so it ends at the default.
    // "$1F" and "0x1F" both give 31, while "3000000000" does not fit an int and gives the default.
    const QString text = ReadString(section, ident, QString()).trimmed();
    bool ok = false;
    int value = 0;
    if (text.startsWith('$'))
        value = text.mid(1).toInt(&ok, 16);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.mid(2).toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

void TMemIniFile::WriteInteger(const QString &section, const QString &ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

bool TMemIniFile::ReadBool(const QString &section, const QString &ident, bool defaultValue) const
{
    // The default passes through as 1 or 0, so text that is no number, such as "true", gives the
    // default as well.
    return ReadInteger(section, ident, defaultValue ? 1 : 0) != 0;
}

void TMemIniFile::WriteBool(const QString &section, const QString &ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

double TMemIniFile::ReadFloat(const QString &section, const QString &ident, double defaultValue) const
{
    bool ok = false;
    const double value = ReadString(section, ident, QString()).trimmed().toDouble(&ok);
    return ok && std::isfinite(value) ? value : defaultValue;
}

void TMemIniFile::WriteFloat(const QString &section, const QString &ident, double value)
{
    // With 17 significant digits a finite double reads back as exactly the same value.
    WriteString(section, ident, QString::number(value, 'g', 17));
}

QStringList TMemIniFile::ReadSections() const
{
    QStringList names;
    for (const TSection &section : FSections)
        names.append(section.Name);
    return names;
}

QStringList TMemIniFile::ReadSection(const QString &section) const
{
    QStringList names;
    if (const TSection *found = FindSection(section))
        for (const TEntry &entry : found->Entries)
            if (entry.HasValue)
                names.append(entry.Name);
    return names;
}

bool TMemIniFile::SectionExists(const QString &section) const
{
    return FindSection(section) != nullptr;
}

bool TMemIniFile::ValueExists(const QString &section, const QString &ident) const
{
    return FindEntry(section, ident) != nullptr;
}

void TMemIniFile::EraseSection(const QString &section)
{
    const QString name = Folded(section);
    if (std::erase_if(FSections, [&](const TSection &s) { return Folded(s.Name) == name; }) > 0)
        ReindexSections();
}

void TMemIniFile::DeleteKey(const QString &section, const QString &ident)
{
    TSection *found = FindSection(section);
    if (!found)
        return;
    // Entries that repeat the name go as well; otherwise a later one would come into effect once
    // Reindex had run.
    const QString name = Folded(ident);
    if (std::erase_if(found->Entries,
                      [&](const TEntry &entry) { return entry.HasValue && Folded(entry.Name) == name; })
        > 0)
        Reindex(*found);
}

QString TMemIniFile::Text() const
{
    // Windows line ends, and a blank line after every section, as Windows
    // programs write the form.
    QString text;
    for (const TSection &section : FSections) {
        text += '[' + section.Name + "]\r\n";
        for (const TEntry &entry : section.Entries)
            text += entry.HasValue ? entry.Name + '=' + entry.Value + "\r\n" : entry.Name + "\r\n";
        text += "\r\n";
    }
    return text;
}

void TMemIniFile::UpdateFile() const
{
    const QFileInfo info(FFileName);
    // The folder has to exist before QSaveFile can make its temporary file beside the target.
    QDir().mkpath(info.absolutePath());
    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EIniFileError("Не удается записать файл настроек " + FFileName.toStdString() + ": "
                            + file.errorString().toStdString());
    // Settings hold what people typed (search values among them): the file
    // is its owner's alone, also when it was there before.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The result of write needs no test here: QSaveFile remembers a write error, and commit then
    // fails.
    file.write(Text().toUtf8());
    if (!file.commit())
        throw EIniFileError("Не удается записать файл настроек " + FFileName.toStdString() + ": "
                            + file.errorString().toStdString());
}

TMemIniFile &GetSettingsIniFile()
{
    // The lambda runs once, so the first call settles the path. If that call comes before the
    // QCoreApplication exists, there is no program path to ask for and the name stays "vorn".
    static TMemIniFile file([] {
        QString program = QStringLiteral("vorn");
        if (QCoreApplication::instance())
            program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
        return QDir(DataFolder()).filePath(program + ".ini");
    }());
    return file;
}

} // namespace vorn
