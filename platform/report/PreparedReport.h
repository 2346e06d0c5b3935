// A report made ready to print: pages of placed objects with their final
// texts. Prepared from a layout and data here, or read from the pages a
// server sends; painted by ReportPainter.
#pragma once

#include "ReportLayout.h"

#include <QImage>
#include <QRectF>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

namespace vorn {

class TdxMemData;

// A bar code as bars: rectangles in the code's own units, its width and
// height in them, and the human-readable text under the bars.
struct TfrxBarCodeBars {
    std::vector<QRectF> Bars;
    QSizeF Size;
    QString Text;
    double TextHeight = 0; // of Size.height(), the part the text takes
};

// Encodes a value as a bar code of the layout's type ("bcCode128",
// "bcCodeEAN13", "bcCodeQR"…); null with the reason when it does not encode.
std::shared_ptr<const TfrxBarCodeBars> EncodeBarCode(const QString &barType, const QString &value,
                                                     QString &error);

struct TfrxPlacedObject {
    TfrxObjectKind Kind = TfrxObjectKind::Memo;
    QRectF Box; // screen units from the paper's top left corner
    // Memos: what is printed; rich text: its HTML; bar codes: the value;
    // unsupported objects: their class.
    QString Text;
    // The layout's object for font, frame and alignment (kept alive by the
    // prepared report's Styles).
    const TfrxObject *Style = nullptr;
    // Pictures: the image (null: nothing to draw); bar codes: the bars (null:
    // the value does not encode, and prints as text).
    std::shared_ptr<const QImage> Image;
    std::shared_ptr<const TfrxBarCodeBars> BarCode;
    bool Checked = false;
};

struct TfrxPreparedPage {
    double PaperWidth = 210, PaperHeight = 297; // millimetres
    std::vector<TfrxPlacedObject> Objects;
};

struct TfrxPreparedReport {
    std::vector<TfrxPreparedPage> Pages;
    // Owns what the placed objects' Style points to (the layout).
    std::shared_ptr<const void> Styles;
};

// What a layout reads while it is prepared.
struct TfrxReportData {
    // The data set of a band by its name ("dsClients"; ignoring case), or null.
    std::function<TdxMemData *(const QString &name)> DataSet;
    // The detail rows of a data set that belong to the current row of its
    // master (all rows when it has no master): row numbers of the data set.
    std::function<std::vector<int>(const QString &name, TdxMemData &dataSet)> DetailRows;
    // A registered function, by its name in upper case, with its arguments;
    // returns false when no function has that name.
    std::function<bool(const QString &name, const QVariantList &arguments, QVariant &result)> Function;
    // Told once per thing the renderer leaves out (an unknown expression).
    // Unset, the preparer says nothing.
    std::function<void(const QString &text)> Log;
    // Told of each field an expression names that its data set, which is
    // there, does not have (the data set's user name, the field's name).
    std::function<void(const QString &dataSet, const QString &field)> MissingField;
};

// Lays the bands of every page of the layout out over the data: title,
// page header, groups, each master row with its detail rows and child
// bands, footers with their totals, summary and page footers. Memos that
// stretch grow their bands; a band that no longer fits starts the next page.
// A band taller than a page gets a page of its own and is cut at its bottom.
// Pages named by a sub-report print inside its band, not on their own.
TfrxPreparedReport PrepareReport(std::shared_ptr<const TfrxLayout> layout, const TfrxReportData &data);

// A prepared report as the report server sends it (Raises
// EReportLayoutError when it does not read); its pages as the renderer
// paints them.
TfrxPreparedReport ReadPreparedReport(const QByteArray &bytes);

// The text of a memo with its "[…]" expressions replaced: data fields
// (ds."FIELD" or <ds."FIELD">), the layout's variables, Page#, TotalPages#,
// Date and Time, with operators, the designer's functions and registered
// ones, each shown through its own display format (" #n…") or the memo's.
// An expression that cannot be computed keeps its text. Totals (SUM and the
// like) cannot be computed outside a prepared report.
QString ExpandMemoText(const TfrxObject &memo, const TfrxReportData &data, int page,
                       const std::vector<std::pair<QString, QString>> *variables = nullptr);

} // namespace vorn
