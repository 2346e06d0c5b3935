/*
 * Lets report layouts call back into the program for text. RegisterReportFunctions declares the
 * signatures to the report, and ReportUserFunction later picks a branch by name, converts the
 * arguments by position and returns the result. The branches that read tables build a packet, send
 * it through the Dynoforms store and take one field of the first row; the amount and month
 * branches send no packet from here. Declarations, branch names and argument positions must be
 * changed together, since nothing here compares them.
 */
#include "ReportFunctions.h"

#include "ClientStoreDynoforms.h"
#include "ConnectionInformation.h"
#include "DBDescription.h"
#include "DisplayFormat.h"
#include "MemData.h"
#include "Packer.h"
#include "StringUtils.h"
#include "frxReport.h"

#include <QLocale>

#include <climits>
#include <cmath>
#include <stdexcept>

namespace vorn {
namespace {

const QString Category = QStringLiteral("Ядро");

// Script arguments arrive as variants; one that is not of its declared type
// ends the script call, as the report engine's conversion would.
double FloatArgument(const QVariantList &params, int index)
{
    bool ok = false;
    // value() gives an invalid variant for an index past the end, which fails the conversion, so a
    // missing argument raises the same error as one that is no number.
    const double value = params.value(index).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        throw std::runtime_error(QStringLiteral("Аргумент %1 функции отчета не является числом: \"%2\"")
                                     .arg(index + 1)
                                     .arg(params.value(index).toString())
                                     .toStdString());
    return value;
}

int IntegerArgument(const QVariantList &params, int index)
{
    // Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
    // The range is checked before the cast, because casting a double that does not fit an int is
    // undefined.
    const double value = std::nearbyint(FloatArgument(params, index));
    if (value < INT_MIN || value > INT_MAX)
        throw std::runtime_error(QStringLiteral("Аргумент %1 функции отчета вне диапазона целых чисел")
                                     .arg(index + 1)
                                     .toStdString());
    return int(value);
}

QString TextArgument(const QVariantList &params, int index)
{
    // Unlike value(), the index operator below must not be given a position past the end.
    if (index >= params.size())
        throw std::runtime_error(
            QStringLiteral("Нет аргумента %1 функции отчета").arg(index + 1).toStdString());
    return params[index].toString();
}

// Latin letters only: the words of amounts and months are Cyrillic and keep
// their capitals.
QString LowerLatin(QString text)
{
    for (QChar &c : text)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + (u'a' - u'A'));
    return text;
}

// The named field of the first row the request finds; with a start below 1
// the whole text, else its part. Empty when nothing is found.
QString FirstRowField(TPacker &request, const QString &fieldName, int start, int length)
{
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    if (!store)
        return {};
    TdxMemData rows;
    store->GetTableData(request, rows);
    if (!rows.Active() || rows.IsEmpty())
        return {};
    const QString text = rows.RowText(0, rows.FieldByName(fieldName));
    // A start below 1 skips the cut, so the length is ignored too: start 0 with length 5 gives the
    // whole text, start 1 with length 5 its first five characters.
    return start < 1 ? text : ReportTextPart(text, start, length);
}

// Finds a record by its primary key. The key field's name is the prefix of the three search
// entries, so they always name the field the table description gives.
QString FieldByLink(const QString &tableName, const QString &fieldName, double id, int start, int length)
{
    const double tableId = GetTableIDByName(tableName);
    const QString keyField = GetPrimaryKeyField(tableId);
    QByteArray packet;
    TPacker request(&packet);
    request.AddInteger(keyField + QStringLiteral("_Search_Type"), 0);
    request.AddInteger(keyField + QStringLiteral("_Search_Data_Type"), 6);
    request.AddDouble(keyField + QStringLiteral("_Search_Value"), id);
    request.AddDouble(QStringLiteral("Search_In_Table_ID"), tableId);
    return FirstRowField(request, fieldName, start, length);
}

// The condition alone selects the rows; when several match, the field comes from the first one in
// the answer.
QString FieldByCondition(const QString &tableName, const QString &fieldName, const QString &condition,
                         int start, int length)
{
    QByteArray packet;
    TPacker request(&packet);
    request.AddDouble(QStringLiteral("Search_In_Table_ID"), GetTableIDByName(tableName));
    request.AddString(QStringLiteral("Additional_Condition"), condition);
    return FirstRowField(request, fieldName, start, length);
}

QString FunctionResult(const QString &call, int start, int length)
{
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    const TConnectionInformation *session = store ? store->GetSessionRecord() : nullptr;
    // Without a store or a session the user ID is 0.
    const double userId = session ? session->UserID : 0;
    QByteArray packet;
    TPacker request(&packet);
    request.AddDouble(QStringLiteral("Search_In_Table_ID"), GetTableIDByName(QStringLiteral("USERS")));
    // The server names the searched table tab99: the answer is the current
    // user's row with the call's value as "Res".
    request.AddString(QStringLiteral("Additional_Select_Condition"), call + QStringLiteral(" as Res "));
    request.AddString(QStringLiteral("Additional_Condition"),
                      QStringLiteral("tab99.USER_ID=") + FormatFloatGeneral(userId));
    // The field name must match the alias added to the call above.
    return FirstRowField(request, QStringLiteral("Res"), start, length);
}

// Start and length always apply here, unlike in the table functions: start 0 with length 5 gives
// the first five characters, not the whole text.
QString AmountToText(double amount, int start, int length)
{
    QString text = FormatFloatGeneral(amount);
    // The number's dot becomes the locale's separator before ValueToString reads it; with a
    // Russian locale 12.5 goes in as "12,5".
    text.replace(u'.', QLocale().decimalPoint());
    return ReportTextPart(LowerLatin(ValueToString(text)), start, length);
}

} // namespace

QString ReportTextPart(const QString &text, int start, int length)
{
    start = std::max(start, 1);
    if (start > text.size() || length < 1)
        return {};
    // Position 3 and length 2 of "abcdef" give mid(2, 2), which is "cd". A length running past the
    // end gives what is left.
    return text.mid(start - 1, length);
}

// The names are declared in mixed case, while ReportUserFunction compares them in upper case; a
// new function needs both spellings.
void RegisterReportFunctions(TfrxReport &report)
{
    report.AddFunction(
        QStringLiteral("function GetClientAddress(aClientID: Extended;aStart,aLength: Integer)"), Category,
        QStringLiteral("Возвращает адрес клиента по его ClientID"));
    report.AddFunction(
        QStringLiteral("function ConvertAmountToText(aAmount: Extended;aStart,aLength: Integer)"), Category,
        QStringLiteral("Конвретирует сумму в текст(сумма прописью)"));
    report.AddFunction(QStringLiteral("function MonthToText(aDate: TDateTime)"), Category,
                       QStringLiteral("Конвертирует номер месяца в его название"));
    report.AddFunction(
        QStringLiteral(
            "function GetFieldByLink(aTableName,aFieldName:String;aID:Extended;aStart,aLength: Integer)"),
        Category, QStringLiteral("Получает поле по ссылке"));
    report.AddFunction(
        QStringLiteral("function GetFieldByCondition(aTableName,aFieldName,aCondition:String;aStart,"
                       "aLength: Integer)"),
        Category, QStringLiteral("Получает поле по указанному в формате SQL условию"));
    report.AddFunction(
        QStringLiteral(
            "function GetFunctionResult(aFunctionCallStringWithParams:String;aStart,aLength: Integer)"),
        Category, QStringLiteral("Первый параметр-строка вызова функции - с параметрами"));
}

// Arguments are converted before the helper is entered, so a wrong one raises before any request
// is sent. C++ does not fix the order of conversion, so with two wrong arguments either may be the
// one named.
QVariant ReportUserFunction(const QString &methodName, const QVariantList &params)
{
    if (methodName == u"CONVERTAMOUNTTOTEXT")
        return AmountToText(FloatArgument(params, 0), IntegerArgument(params, 1), IntegerArgument(params, 2));
    if (methodName == u"MONTHTOTEXT")
        return LowerLatin(FormatDateTime(QStringLiteral("mmmm"), FloatArgument(params, 0)));
    if (methodName == u"GETCLIENTADDRESS")
        return FieldByLink(QStringLiteral("Clients"), QStringLiteral("Address"), FloatArgument(params, 0),
                           IntegerArgument(params, 1), IntegerArgument(params, 2));
    if (methodName == u"GETFIELDBYLINK")
        return FieldByLink(TextArgument(params, 0), TextArgument(params, 1), FloatArgument(params, 2),
                           IntegerArgument(params, 3), IntegerArgument(params, 4));
    if (methodName == u"GETFIELDBYCONDITION")
        return FieldByCondition(TextArgument(params, 0), TextArgument(params, 1), TextArgument(params, 2),
                                IntegerArgument(params, 3), IntegerArgument(params, 4));
    if (methodName == u"GETFUNCTIONRESULT")
        return FunctionResult(TextArgument(params, 0), IntegerArgument(params, 1),
                              IntegerArgument(params, 2));
    return QString();
}

} // namespace vorn
