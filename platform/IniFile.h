// Ini files in the Windows text form ("[Section]" lines, "Name=Value"
// lines, UTF-8), kept whole in memory and written only by UpdateFile.
// Section and value names compare ignoring case. Used on the main thread.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <vector>

namespace vorn {

// The file could not be written, or a name or value cannot be kept in it.
class EIniFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TMemIniFile {
public:
    // Reads the file when it exists; a missing file is an empty one.
    explicit TMemIniFile(QString fileName);

    const QString &FileName() const { return FFileName; }

    QString ReadString(const QString &section, const QString &ident, const QString &defaultValue) const;
    // A value with a line break would split into lines of its own (and could
    // forge other keys), so it is refused with EIniFileError; so are names
    // the text form cannot hold.
    void WriteString(const QString &section, const QString &ident, const QString &value);
    // Decimal, or hexadecimal after "$" or "0x"; the default when the value
    // is missing or no number.
    int ReadInteger(const QString &section, const QString &ident, int defaultValue) const;
    void WriteInteger(const QString &section, const QString &ident, int value);
    // Any integer but 0 is true.
    bool ReadBool(const QString &section, const QString &ident, bool defaultValue) const;
    void WriteBool(const QString &section, const QString &ident, bool value);
    // Always with "." as the decimal point, whatever the locale.
    double ReadFloat(const QString &section, const QString &ident, double defaultValue) const;
    void WriteFloat(const QString &section, const QString &ident, double value);

    QStringList ReadSections() const;
    // The value names of a section, in file order.
    QStringList ReadSection(const QString &section) const;
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &ident) const;
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &ident);

    // The whole text as UpdateFile writes it.
    QString Text() const;
    // Writes the text to the file (atomically: the old file stays whole when
    // writing fails); raises EIniFileError on failure.
    void UpdateFile() const;

private:
    struct TEntry {
        QString Name;
        QString Value;
        bool HasValue = true; // a line without "=" is kept as it stands
    };
    struct TSection {
        QString Name;
        std::vector<TEntry> Entries;
        // The case-folded name of each value to its first entry: a search
        // window writes hundreds of values into one section on closing.
        QHash<QString, size_t> Index;
    };

    void Parse(const QString &text);
    TSection &AddSection(const QString &name);
    static void AddEntry(TSection &section, TEntry entry);
    static void Reindex(TSection &section);
    void ReindexSections();
    const TSection *FindSection(const QString &name) const;
    TSection *FindSection(const QString &name);
    const TEntry *FindEntry(const QString &section, const QString &ident) const;

    QString FFileName;
    std::vector<TSection> FSections;
    QHash<QString, size_t> FSectionIndex; // case-folded name to position
};

// The program's settings ini file (grid layouts, search conditions, report
// parameters): the program's name with ".ini" in the data folder. Made on the
// first call and kept for the life of the process.
TMemIniFile &GetSettingsIniFile();

} // namespace vorn
