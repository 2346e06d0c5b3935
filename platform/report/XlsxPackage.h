// The ".xlsx" side of spreadsheet layouts: an Excel 97-2003 layout turned
// once into an ".xlsx" by LibreOffice run headless, and the parts of an
// ".xlsx" package read and written again.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace vorn {

// The ".xlsx" file that holds the layout: the layout itself when it is one
// (whatever its name says), else its conversion, kept in the private
// temporary folder under the hash of the layout's bytes so that a layout is
// converted once. Raises std::runtime_error (in Russian) when the layout is
// neither, when the converter is missing, fails or runs too long.
QString XlsxLayoutFile(const QString &layoutFile);

// The converter's program: $VORN_SOFFICE when set, else "soffice" on the
// path; empty when there is none.
QString LayoutConverterProgram();

// A zip package read whole into memory (layouts are small) and written out
// with some of its parts replaced.
class TXlsxPackage {
public:
    // Raises std::runtime_error when the file is not a readable zip.
    explicit TXlsxPackage(const QString &fileName);

    struct TPart {
        QString Name;
        QByteArray Data;
    };
    const std::vector<TPart> &Parts() const { return FParts; }
    // The part of that name, or null.
    const QByteArray *Part(const QString &name) const;
    // Replaces (or adds) a part.
    void SetPart(const QString &name, QByteArray data);
    void RemovePart(const QString &name);

    // Writes the package beside the target and renames it over the target
    // once complete; a failed write leaves the old file. Raises
    // std::runtime_error with the reason.
    void Save(const QString &fileName) const;

private:
    QString FFileName;
    std::vector<TPart> FParts;
};

} // namespace vorn
