// The six functions that FastReport layouts printed from data forms may
// call: fields of other tables, server functions, amounts and months in
// words.
#pragma once

#include <QVariant>

namespace vorn {

class TfrxReport;

// Adds the six declarations to the report's function list, category "Ядро",
// so that layouts can call them.
void RegisterReportFunctions(TfrxReport &report);

// The report's user-function event: the function's name in upper case and
// its arguments in the order of the declaration; the result is a text (an
// unknown name gives the empty text). Each call makes one request of its
// own. An argument of the wrong type, or a field the answer lacks, raises
// std::runtime_error, which ends the report run.
QVariant ReportUserFunction(const QString &methodName, const QVariantList &params);

// The part of a text that layouts ask for: length characters from the
// 1-based position start (below 1: from the first); empty past the end or
// for a length below 1.
QString ReportTextPart(const QString &text, int start, int length);

} // namespace vorn
