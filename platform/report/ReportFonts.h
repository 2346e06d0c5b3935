// The faces a layout's texts are set in: each family the layout names,
// answered by a face with its author's metrics where one is installed.
#pragma once

#include "ReportLayout.h"

#include <QFont>
#include <QStringList>

namespace vorn {

// The font a layout's text is both measured and drawn with. The family is
// asked for by the name the layout gives, so that fontconfig's metric
// aliases answer it (Arial with Liberation Sans, Calibri with Carlito) ahead
// of any other face a machine holds. Hinting is off: hinted widths depend on
// the device and the desktop's settings, and a line measured on the screen
// must set as wide in a PDF at 600 dots to the inch and on paper. The first
// font made of a family that is set in a face without its metrics says so
// in the log, once per run of the program.
QFont ReportFont(const TfrxFont &font);

// What a family is set in on this machine.
struct TReportFace {
    QString Face;            // the face chosen for the family's Latin text
    QString CyrillicFace;    // the face Russian text is set in
    bool MetricCompatible{}; // both set text as the family itself does
};
TReportFace ResolveReportFace(const QString &family);

// The family itself and the free faces made to its widths and line height,
// for the families layouts and workbooks name; only the family for another.
QStringList MetricCompatibleFaces(const QString &family);

} // namespace vorn
