#include "ReportFonts.h"

#include "Log.h"

#include <QFontDatabase>
#include <QRawFont>

#include <algorithm>
#include <mutex>
#include <set>

namespace vorn {
namespace {

// The families layouts, workbooks and forms name, with the free faces made
// to their metrics (as fontconfig's own metric aliases list them) and the
// Debian package that brings the first of these.
struct TMetricFamily {
    const char *Family;
    const char *Package;
    const char *Faces[4]; // as many as there are, the rest null
};

const TMetricFamily MetricFamilies[] = {
    {"Arial", "fonts-liberation2", {"Liberation Sans", "Arimo", "Albany AMT", "Albany"}},
    {"Times New Roman", "fonts-liberation2", {"Liberation Serif", "Tinos", "Thorndale AMT", "Thorndale"}},
    {"Courier New", "fonts-liberation2", {"Liberation Mono", "Cousine", "Cumberland AMT", "Cumberland"}},
    {"Arial Narrow", "fonts-liberation", {"Liberation Sans Narrow"}},
    {"Calibri", "fonts-crosextra-carlito", {"Carlito"}},
    {"Cambria", "fonts-crosextra-caladea", {"Caladea"}},
};

const TMetricFamily *MetricFamily(const QString &family)
{
    const auto found =
        std::find_if(std::begin(MetricFamilies), std::end(MetricFamilies), [&](const TMetricFamily &known) {
            return family.compare(QLatin1String(known.Family), Qt::CaseInsensitive) == 0;
        });
    return found == std::end(MetricFamilies) ? nullptr : found;
}

// Says in the log, once per family and run, which face stands in for a
// family whose metrics no installed face has: a text that fitted its box
// where the layout was made may wrap or be cut here.
void NoteStandIn(const QString &family)
{
    if (family.isEmpty())
        return;
    static std::mutex mutex;
    static std::set<QString> noted;
    {
        const std::lock_guard lock(mutex);
        if (!noted.insert(family.toCaseFolded()).second)
            return;
    }
    const TReportFace face = ResolveReportFace(family);
    if (face.MetricCompatible)
        return;
    const TMetricFamily *known = MetricFamily(family);
    const QStringList faces = MetricCompatibleFaces(family);
    QString text;
    if (faces.contains(face.Face, Qt::CaseInsensitive)) {
        text = QStringLiteral("Русский текст шрифта «%1» печатается шрифтом «%2»: в «%3» нет кириллицы")
                   .arg(family, face.CyrillicFace, face.Face);
    } else {
        text = QStringLiteral("Шрифт «%1» печатается шрифтом «%2» с другими шириной и высотой строк")
                   .arg(family, face.Face);
        if (known)
            text += QStringLiteral("; шрифт с метриками «%1» ставит пакет %2")
                        .arg(family, QLatin1String(known->Package));
    }
    WriteLog(QStringLiteral("TfrxReport"), text);
}

} // namespace

QStringList MetricCompatibleFaces(const QString &family)
{
    QStringList faces{family};
    if (const TMetricFamily *known = MetricFamily(family))
        for (const char *face : known->Faces)
            if (face)
                faces << QLatin1String(face);
    return faces;
}

TReportFace ResolveReportFace(const QString &family)
{
    QFont font(family);
    font.setPixelSize(13);
    const QRawFont raw = QRawFont::fromFont(font);
    TReportFace face;
    face.Face = raw.familyName();
    // A face without Cyrillic letters (Caladea has none) leaves Russian
    // text to whichever face Qt falls back on.
    face.CyrillicFace = raw.supportsCharacter(QChar(0x0416))
                            ? face.Face
                            : QRawFont::fromFont(font, QFontDatabase::Cyrillic).familyName();
    const QStringList faces = MetricCompatibleFaces(family);
    face.MetricCompatible = faces.contains(face.Face, Qt::CaseInsensitive)
                            && faces.contains(face.CyrillicFace, Qt::CaseInsensitive);
    return face;
}

QFont ReportFont(const TfrxFont &font)
{
    NoteStandIn(font.Name);
    QFont result(font.Name);
    result.setPixelSize(std::max(1, font.Height));
    result.setBold(font.Bold);
    result.setItalic(font.Italic);
    result.setUnderline(font.Underline);
    result.setStrikeOut(font.StrikeOut);
    result.setHintingPreference(QFont::PreferNoHinting);
    return result;
}

} // namespace vorn
