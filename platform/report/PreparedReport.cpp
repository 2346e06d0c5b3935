/*
 * Turns a report layout and its data into pages of placed objects. PrepareReport runs a TPreparer,
 * which walks the bands of the layout's pages, makes a data row current, lays a band out against
 * it, starts a new page where the band does not fit and then copies its objects to the page. Texts
 * pass through ExpandText, which hands their bracketed expressions to TExpression; totals are
 * called back from there into the TPreparer. Placed objects point into the layout, so the finished
 * report keeps it alive. ReadPreparedReport only converts pages whose texts are already final.
 */
#include "PreparedReport.h"

#include "DisplayFormat.h"
#include "MemData.h"
#include "ReportFonts.h"
#include "WallClock.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QFontMetricsF>
#include <QImageReader>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace vorn {
namespace {

// A value of an expression, with the text a field shows for it. A value
// computed by an operator has no text of its own until it is shown.
struct TValue {
    // A null value means "empty": arithmetic counts it as 0, joining texts skips it, and a
    // default-made TValue is such a value with an empty text.
    QVariant Value;
    QString Text;
    // When set, a value that is not null holds a day count, which TextOf shows through DateText
    // instead of as a plain number.
    bool IsDate = false;
    bool HasText = true;
};

// Stands for the page count until the last page is known.
constexpr QChar TotalPagesMark(0xE000);

// The longest roll (or widest page) made: beyond it a roll goes on on the
// next page (PDF viewers refuse pages of more than some five metres).
constexpr double MaxEndlessMm = 5000;

// A date-and-time day count as the designer's default texts show it.
QString DateText(double days)
{
    // The whole-number test comes first, so 0 prints as a date and not as midnight. 45000 gives a
    // date, 0.5 gives the time alone, and 45000.5 gives both.
    const double whole = std::floor(days);
    if (days == whole)
        return FormatDateTime(QStringLiteral("dd.mm.yyyy"), days);
    if (whole == 0)
        return FormatDateTime(QStringLiteral("hh:nn:ss"), days);
    return FormatDateTime(QStringLiteral("dd.mm.yyyy hh:nn:ss"), days);
}

// Leaves HasText false, so TextOf formats the number when it is shown and a result that is only an
// operand costs no formatting.
TValue NumberValue(double number, bool isDate = false)
{
    TValue value;
    value.Value = number;
    value.IsDate = isDate;
    value.HasText = false;
    return value;
}

TValue TextValue(const QString &text)
{
    return {text, text};
}

bool IsText(const TValue &value)
{
    const int type = value.Value.typeId();
    return type == QMetaType::QString || type == QMetaType::QByteArray || type == QMetaType::QChar;
}

// A number written with a point or a comma.
bool ReadNumber(QString text, double &number)
{
    text = text.trimmed();
    bool ok = false;
    number = text.toDouble(&ok);
    if (!ok && text.count(u',') == 1 && !text.contains(u'.'))
        number = text.replace(u',', u'.').toDouble(&ok);
    if (!ok) {
        // Grouped as the program prints them: "1 234,50".
        text.remove(u' ').remove(QChar(0xA0)).remove(QChar(0x202F));
        // The attempt above may already have turned the comma into a point in this same string: "1
        // 234,50" became "1 234.50", failed on the space, and now reads as 1234.50.
        number = text.toDouble(&ok);
        if (!ok && text.count(u',') == 1 && !text.contains(u'.'))
            number = text.replace(u',', u'.').toDouble(&ok);
    }
    return ok && std::isfinite(number);
}

// The number a value stands for: numbers, dates (their day count), yes/no
// and texts that hold a number.
bool NumberOf(const TValue &value, double &number)
{
    const QVariant &v = value.Value;
    // Empty is "no number" here rather than 0. Callers that want 0 for it, such as Operand and
    // NumberArgument, test for null themselves.
    if (v.isNull())
        return false;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        number = v.toDouble();
        return std::isfinite(number);
    case QMetaType::Bool:
        number = v.toBool() ? 1 : 0;
        return true;
    case QMetaType::QDateTime:
        number = DaysFromDateTime(v.toDateTime());
        return true;
    case QMetaType::QDate:
        number = QDateToDateTime(v.toDate());
        return true;
    default:
        return ReadNumber(v.toString(), number);
    }
}

// A date's day count: a date, a number, or a text written "dd.mm.yyyy"
// (with a time after it or not).
bool DateOf(const TValue &value, double &days)
{
    // A text is tried as a written date before NumberOf reads it as a plain day count. Without
    // this order a date text would reach ReadNumber, which cannot read it.
    if (IsText(value)) {
        const QString text = value.Value.toString().trimmed();
        for (const QString &format : {QStringLiteral("dd.MM.yyyy HH:mm:ss"),
                                      QStringLiteral("dd.MM.yyyy HH:mm"), QStringLiteral("dd.MM.yyyy"),
                                      QStringLiteral("yyyy-MM-dd"), QStringLiteral("yyyy-MM-ddTHH:mm:ss")}) {
            const QDateTime read = WallDateTimeFromString(text, format);
            if (read.isValid()) {
                days = DaysFromDateTime(read);
                return true;
            }
        }
    }
    return NumberOf(value, days);
}

QString TextOf(const TValue &value)
{
    if (value.HasText)
        return value.Text;
    const QVariant &v = value.Value;
    if (v.isNull())
        return {};
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    double number = 0;
    // A text is returned unchanged even when it holds a number, so "007" keeps its zeros; only
    // real numbers and dates go on to the formatting below.
    if (IsText(value) || !NumberOf(value, number))
        return v.toString();
    return value.IsDate ? DateText(number) : FormatFloat({}, number);
}

// Whether a value reads as "yes": true, a number other than zero, or a
// text that says so.
bool Truthy(const TValue &value)
{
    const QVariant &v = value.Value;
    if (v.isNull())
        return false;
    if (v.typeId() == QMetaType::Bool)
        return v.toBool();
    double number = 0;
    // Texts are kept out of this test because NumberOf fails on plain words. They are judged
    // below: "0" is no, "2" is yes, and a word is yes only when it is one of those listed.
    if (!IsText(value) && NumberOf(value, number))
        return number != 0;
    const QString text = v.toString().trimmed();
    bool ok = false;
    const double read = text.toDouble(&ok);
    if (ok)
        return read != 0;
    return text.compare(u"True", Qt::CaseInsensitive) == 0 || text.compare(u"Да", Qt::CaseInsensitive) == 0
           || text.compare(u"Y", Qt::CaseInsensitive) == 0;
}

// The pattern in RegisterAggregates lists the same five names and must stay in step. A name known
// only here would be parsed as a total but never registered, and each use of it would fail.
bool IsAggregate(QStringView name)
{
    return name.compare(u"SUM", Qt::CaseInsensitive) == 0 || name.compare(u"COUNT", Qt::CaseInsensitive) == 0
           || name.compare(u"AVG", Qt::CaseInsensitive) == 0 || name.compare(u"MIN", Qt::CaseInsensitive) == 0
           || name.compare(u"MAX", Qt::CaseInsensitive) == 0;
}

// What an expression reads besides the data: the page, the page count once
// known (0 until then), the row of the band being printed, the layout's
// variables and the totals of the report being prepared.
struct TContext {
    // NewPage sets the page and PrintDataBand the row, which counts from 1 within its list. Both
    // must be up to date before a band is laid out, since the texts are computed at that moment.
    int Page = 1;
    int TotalPages = 0;
    int Line = 0;
    // May stay null, in which case a name that is no system variable cannot be resolved.
    const std::vector<std::pair<QString, QString>> *Variables = nullptr;
    // A total by its call ("SUM(<ds."F">,MasterData1)"), upper-case name
    // and the text of its arguments; false when it is not one.
    std::function<bool(const QString &name, QStringView arguments, TValue &value)> Aggregate;
};

// The end of a bracketed run from just after its opening bracket: the
// index of the closing one outside quotes, or -1.
qsizetype ClosingBracket(QStringView text, qsizetype from, QChar open, QChar close)
{
    // Depth starts at 1 because the caller has already passed the opening bracket. In "f(g(x),
    // ')')" searched from index 2, "g(" raises it to 2, the next bracket lowers it to 1, the
    // quoted one is skipped, and index 11 is returned. A quote left open hides everything after
    // it, so the result is -1.
    int depth = 1;
    QChar quote;
    for (qsizetype at = from; at < text.size(); ++at) {
        const QChar c = text[at];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == open) {
            ++depth;
        } else if (c == close && --depth == 0) {
            return at;
        }
    }
    return -1;
}

// Variables that name each other are followed this deep.
constexpr int MaxVariableDepth = 16;

// One "[…]" expression as the designer lets authors write it, computed
// without a script: numbers, texts in quotes, data fields (ds."FIELD" or
// <ds."FIELD">), the layout's variables and the system ones, + - * / div
// mod with brackets, texts joined with +, comparisons, and, or, not, the
// functions a report needs (IIF, FormatFloat, Copy…), registered functions
// and totals.
class TExpression {
public:
    // Only a view of the text and references to the data and context are kept, so all three must
    // outlive the evaluator. The depth counts how many variables were entered to get here.
    TExpression(QStringView text, const TfrxReportData &data, const TContext &context, int depth = 0)
        : FText(text), FData(data), FContext(context), FDepth(depth)
    {
    }

    // False when the expression cannot be computed; Error() says where.
    bool Evaluate(TValue &value)
    {
        if (!Expression(value))
            return false;
        Spaces();
        // The whole text must be used up: "1 2" parses its first number and then fails on the
        // rest. The value may already have been written by then, so it means something only when
        // the result is true.
        if (FAt != FText.size())
            return Fail(QStringLiteral("непонятно \"%1\"").arg(FText.mid(FAt)));
        return true;
    }

    const QString &Error() const { return FError; }

private:
    bool Fail(const QString &why)
    {
        // The first message wins, because it comes from the place that failed; the levels above
        // merely pass false on. Returning false lets a caller report and leave in one statement.
        if (FError.isEmpty())
            FError = why;
        return false;
    }

    void Spaces()
    {
        while (FAt < FText.size() && FText[FAt].isSpace())
            ++FAt;
    }

    bool Take(QChar c)
    {
        Spaces();
        if (FAt < FText.size() && FText[FAt] == c) {
            ++FAt;
            return true;
        }
        return false;
    }

    bool Expect(QChar c)
    {
        return Take(c) || Fail(QStringLiteral("нет \"%1\" у \"%2\"").arg(c).arg(FText.mid(FAt)));
    }

    // "#" belongs to names so that Page#, Line# and TotalPages# are read as one word.
    static bool NameChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'#'; }

    // A word operator (and, or, not, div, mod) where one stands.
    bool TakeWord(QStringView word)
    {
        Spaces();
        const qsizetype end = FAt + word.size();
        // The character after the word must not continue a name; otherwise "order" would be taken
        // for the operator "or" followed by "der". The position moves only on a match, so callers
        // can try one word after another.
        if (end > FText.size() || FText.mid(FAt, word.size()).compare(word, Qt::CaseInsensitive) != 0
            || (end < FText.size() && NameChar(FText[end])))
            return false;
        FAt = end;
        return true;
    }

    QStringView Identifier()
    {
        Spaces();
        const qsizetype start = FAt;
        // A name starts with a letter or an underscore; digits and "#" may only follow. An empty
        // view means no name stands here, and only spaces were passed.
        if (FAt < FText.size() && (FText[FAt].isLetter() || FText[FAt] == u'_'))
            while (FAt < FText.size() && NameChar(FText[FAt]))
                ++FAt;
        return FText.mid(start, FAt - start);
    }

    // The parser is a ladder in which each level reads its operands from the next tighter one: or,
    // and, not, comparison, + and -, then * / div mod, then the sign, then a single operand. An
    // operator binds as its level stands in this chain.
    bool Expression(TValue &value)
    {
        if (!Conjunction(value))
            return false;
        // There is no short cut: the right side is computed even when the left is already true, so
        // an error in it fails the whole expression. Only IIF leaves a part uncomputed.
        while (TakeWord(u"or")) {
            TValue right;
            if (!Conjunction(right))
                return false;
            value = {Truthy(value) || Truthy(right), {}, false, false};
        }
        return true;
    }

    bool Conjunction(TValue &value)
    {
        if (!Negation(value))
            return false;
        while (TakeWord(u"and")) {
            TValue right;
            if (!Negation(right))
                return false;
            value = {Truthy(value) && Truthy(right), {}, false, false};
        }
        return true;
    }

    bool Negation(TValue &value)
    {
        // "not" stands above the comparisons, so "not 1 = 2" means not (1 = 2) and gives True.
        if (TakeWord(u"not")) {
            if (!Negation(value))
                return false;
            value = {!Truthy(value), {}, false, false};
            return true;
        }
        return Comparison(value);
    }

    bool Comparison(TValue &value)
    {
        if (!Sum(value))
            return false;
        Spaces();
        if (FAt >= FText.size())
            return true;
        const QChar c = FText[FAt];
        const QChar next = FAt + 1 < FText.size() ? FText[FAt + 1] : QChar();
        int op = 0; // 1 =, 2 <>, 3 <, 4 >, 5 <=, 6 >=
        // The two-character operators are tested before the single ones, or "<=" would be read as
        // "<" with a stray "=". A "<" after an operand compares, while one where an operand is due
        // opens a name in Primary, so "<a> < <b>" needs no special care.
        if (c == u'=')
            op = 1, FAt += 1;
        else if (c == u'<' && next == u'>')
            op = 2, FAt += 2;
        else if (c == u'<' && next == u'=')
            op = 5, FAt += 2;
        else if (c == u'>' && next == u'=')
            op = 6, FAt += 2;
        else if (c == u'<')
            op = 3, FAt += 1;
        else if (c == u'>')
            op = 4, FAt += 1;
        if (op == 0)
            return true;
        // One comparison at most is read per level: in "1 < 2 < 3" the second "<" is left over and
        // reported, unless brackets separate the two.
        TValue right;
        if (!Sum(right))
            return false;
        const int order = Compare(value, right);
        const bool result = op == 1   ? order == 0
                            : op == 2 ? order != 0
                            : op == 3 ? order < 0
                            : op == 4 ? order > 0
                            : op == 5 ? order <= 0
                                      : order >= 0;
        value = {result, {}, false, false};
        return true;
    }

    // Numbers by their value, texts by their characters; a text against a
    // number as numbers when it holds one. Empty is the empty text, or 0.
    static int Compare(const TValue &a, const TValue &b)
    {
        double x = 0, y = 0;
        const bool aNull = a.Value.isNull(), bNull = b.Value.isNull();
        const bool aNumber = !aNull && NumberOf(a, x), bNumber = !bNull && NumberOf(b, y);
        // Numeric comparison needs a number or an empty value on both sides. Two empties, or an
        // empty against a text, go to the text comparison below, where empty equals the empty
        // text.
        if ((aNumber || aNull) && (bNumber || bNull) && !(aNull && bNull)
            && !((aNull && IsText(b)) || (bNull && IsText(a)))) {
            if (aNull)
                x = 0;
            if (bNull)
                y = 0;
            // Two texts compare by their characters even when both hold numbers: '10' comes before
            // '9'. With a real number on one side the values count, so 5 equals '5,0'.
            if (!(IsText(a) && IsText(b)))
                return x < y ? -1 : x > y ? 1 : 0;
        }
        const int order = TextOf(a).compare(TextOf(b));
        return order < 0 ? -1 : order > 0 ? 1 : 0;
    }

    bool Sum(TValue &value)
    {
        if (!Product(value))
            return false;
        for (;;) {
            Spaces();
            if (FAt >= FText.size() || (FText[FAt] != u'+' && FText[FAt] != u'-'))
                return true;
            const bool plus = FText[FAt++] == u'+';
            TValue right;
            if (!Product(right))
                return false;
            // Either side being a text makes "+" a join, while "-" always calculates: '5' + 3 is
            // "53" but '5' - 3 is 2.
            if (plus && (IsText(value) || IsText(right))) {
                // Texts join; an empty field joins as nothing.
                value = TextValue(TextOf(value) + TextOf(right));
                continue;
            }
            // Empty with empty stays empty, so a sum of two blank fields prints nothing rather
            // than 0. As soon as one side has a number, the other counts as 0.
            if (value.Value.isNull() && right.Value.isNull())
                continue;
            double x = 0, y = 0;
            if (!Operand(value, x) || !Operand(right, y))
                return false;
            // A date plus or minus a number is a date; the difference of two dates is a plain
            // number of days, and so is a number minus a date.
            const bool date = value.IsDate != right.IsDate && (plus || value.IsDate);
            value = NumberValue(plus ? x + y : x - y, date);
        }
    }

    // A number for arithmetic; empty counts as 0.
    bool Operand(const TValue &value, double &number)
    {
        if (value.Value.isNull()) {
            number = 0;
            return true;
        }
        if (NumberOf(value, number))
            return true;
        // In a branch of IIF that is not taken the text must still be parsed to its end, so a
        // value that is no number stands in as 0 instead of stopping the parse.
        if (FSkip > 0) {
            number = 0;
            return true;
        }
        return Fail(QStringLiteral("\"%1\" не число").arg(TextOf(value)));
    }

    bool Product(TValue &value)
    {
        if (!Unary(value))
            return false;
        for (;;) {
            Spaces();
            int op = 0; // 1 *, 2 /, 3 div, 4 mod
            if (FAt < FText.size() && FText[FAt] == u'*')
                op = 1, ++FAt;
            else if (FAt < FText.size() && FText[FAt] == u'/')
                op = 2, ++FAt;
            else if (TakeWord(u"div"))
                op = 3;
            else if (TakeWord(u"mod"))
                op = 4;
            if (op == 0)
                return true;
            TValue right;
            if (!Unary(right))
                return false;
            double x = 0, y = 0;
            if (!Operand(value, x) || !Operand(right, y))
                return false;
            if (op == 1) {
                value = NumberValue(x * y);
                continue;
            }
            // div and mod drop the fractions of both operands first: 7.9 div 2.5 is 7 / 2 = 3. The
            // test for zero has to follow, since 5 div 0.4 has become a division by 0. The result
            // of mod takes the sign of its left side: -7 mod 3 is -1.
            if (op == 3 || op == 4) {
                x = std::trunc(x);
                y = std::trunc(y);
            }
            if (y == 0) {
                if (FSkip > 0) {
                    value = {};
                    continue;
                }
                return Fail(QStringLiteral("деление на ноль"));
            }
            value = NumberValue(op == 2 ? x / y : op == 3 ? std::trunc(x / y) : std::fmod(x, y));
        }
    }

    bool Unary(TValue &value)
    {
        // The sign binds tighter than the operators of Product, and signs may follow one another.
        // A negated date stays marked as a date.
        if (Take(u'-')) {
            if (!Unary(value))
                return false;
            double x = 0;
            if (!Operand(value, x))
                return false;
            value = NumberValue(-x, value.IsDate);
            return true;
        }
        if (Take(u'+'))
            return Unary(value);
        return Primary(value);
    }

    bool Primary(TValue &value)
    {
        Spaces();
        if (FAt >= FText.size())
            return Fail(QStringLiteral("выражение обрывается"));
        // The first character decides the kind of operand. None of the branches looks back, so a
        // new kind of operand needs a first character not used here yet.
        const QChar c = FText[FAt];
        if (c == u'(') {
            ++FAt;
            return Expression(value) && Expect(u')');
        }
        if (c == u'<')
            return Bracketed(value);
        if (c == u'\'' || c == u'#')
            return Quoted(value);
        if (c.isDigit() || (c == u'.' && FAt + 1 < FText.size() && FText[FAt + 1].isDigit()))
            return Number(value);
        // What follows a bare name tells what it is: a point makes it a data set, an opening
        // bracket a function, anything else a variable. Names with spaces cannot be read this way
        // and have to be written in angle brackets.
        const QStringView name = Identifier();
        if (name.isEmpty())
            return Fail(QStringLiteral("непонятно \"%1\"").arg(FText.mid(FAt)));
        if (Take(u'.'))
            return FieldAfterDot(name, value);
        if (Take(u'('))
            return Call(name, value);
        return Named(name, value);
    }

    // Texts in quotes, with '' for a quote, and characters by code (#13),
    // as many as follow one another.
    bool Quoted(TValue &value)
    {
        QString text;
        for (;;) {
            // Quoted pieces and codes join when nothing stands between them: 'It''s'#13#10'ok'
            // gives It's, a line break and ok. A "#" without a digit is not consumed, and the
            // caller then reports it as left over.
            if (FAt < FText.size() && FText[FAt] == u'\'') {
                ++FAt;
                for (;;) {
                    if (FAt >= FText.size())
                        return Fail(QStringLiteral("текст без закрывающей кавычки"));
                    if (FText[FAt] == u'\'') {
                        if (FAt + 1 < FText.size() && FText[FAt + 1] == u'\'') {
                            text += u'\'';
                            FAt += 2;
                            continue;
                        }
                        ++FAt;
                        break;
                    }
                    text += FText[FAt++];
                }
            } else if (FAt + 1 < FText.size() && FText[FAt] == u'#' && FText[FAt + 1].isDigit()) {
                const qsizetype start = ++FAt;
                // At most six digits are taken, so the conversion below cannot overflow; the check
                // after it then refuses a code that does not fit one UTF-16 unit.
                while (FAt < FText.size() && FText[FAt].isDigit() && FAt - start < 6)
                    ++FAt;
                const uint code = FText.mid(start, FAt - start).toUInt();
                if (code > 0xFFFF)
                    return Fail(QStringLiteral("нет символа #%1").arg(code));
                text += QChar(char16_t(code));
            } else {
                break;
            }
        }
        value = TextValue(text);
        return true;
    }

    bool Number(TValue &value)
    {
        const qsizetype start = FAt;
        while (FAt < FText.size() && FText[FAt].isDigit())
            ++FAt;
        // The point is taken only with a digit after it, so "1." ends before its point. ".5" comes
        // here with no digits read yet and passes the same test.
        if (FAt + 1 < FText.size() && FText[FAt] == u'.' && FText[FAt + 1].isDigit()) {
            ++FAt;
            while (FAt < FText.size() && FText[FAt].isDigit())
                ++FAt;
        }
        // The exponent is looked at through a separate index and accepted only when a digit
        // follows, so "2e" ends after the 2 and the letter is reported as left over.
        if (FAt < FText.size() && (FText[FAt] == u'e' || FText[FAt] == u'E')) {
            qsizetype at = FAt + 1;
            if (at < FText.size() && (FText[at] == u'+' || FText[at] == u'-'))
                ++at;
            if (at < FText.size() && FText[at].isDigit()) {
                FAt = at;
                while (FAt < FText.size() && FText[FAt].isDigit())
                    ++FAt;
            }
        }
        bool ok = false;
        const QStringView text = FText.mid(start, FAt - start);
        const double number = text.toDouble(&ok);
        if (!ok || !std::isfinite(number))
            return Fail(QStringLiteral("\"%1\" не число").arg(text));
        // The written form is kept as the text: "1.50" alone prints as 1.50, while the result of a
        // calculation is formatted anew.
        value = {number, text.toString()};
        return true;
    }

    // "<ds."FIELD">", "<Variable name>", "<Page#>": the name up to the
    // closing bracket, spaces and all.
    bool Bracketed(TValue &value)
    {
        const qsizetype open = FAt++;
        QChar quote;
        qsizetype dot = -1, close = -1;
        // The first point outside double quotes parts the data set from the field, and the first
        // ">" outside them ends the name. A field name in quotes may therefore contain both
        // characters.
        for (qsizetype at = FAt; at < FText.size() && close < 0; ++at) {
            const QChar c = FText[at];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'"') {
                quote = c;
            } else if (c == u'.' && dot < 0) {
                dot = at;
            } else if (c == u'>') {
                close = at;
            }
        }
        if (close < 0)
            return Fail(QStringLiteral("нет \">\" у \"%1\"").arg(FText.mid(open)));
        FAt = close + 1;
        // Without a point the content is the name of a variable. The position already stands
        // behind the ">", so parsing goes on correctly whichever way the name is resolved.
        if (dot < 0)
            return Named(FText.mid(open + 1, close - open - 1).trimmed(), value);
        QStringView field = FText.mid(dot + 1, close - dot - 1).trimmed();
        if (field.size() >= 2 && field.startsWith(u'"') && field.endsWith(u'"'))
            field = field.mid(1, field.size() - 2);
        return Field(FText.mid(open + 1, dot - open - 1).trimmed(), field, value);
    }

    bool FieldAfterDot(QStringView dataSetName, TValue &value)
    {
        Spaces();
        QStringView fieldName;
        if (Take(u'"')) {
            // A quoted field name runs to the next double quote and knows no escape. Without
            // quotes only letters, digits, "_" and "#" are possible, as in any name.
            const qsizetype end = FText.indexOf(u'"', FAt);
            if (end < 0)
                return Fail(QStringLiteral("имя поля без закрывающей кавычки"));
            fieldName = FText.mid(FAt, end - FAt);
            FAt = end + 1;
        } else {
            fieldName = Identifier();
        }
        return Field(dataSetName, fieldName, value);
    }

    bool Field(QStringView dataSetName, QStringView fieldName, TValue &value)
    {
        const QString dataSetText = dataSetName.toString();
        TdxMemData *dataSet = FData.DataSet ? FData.DataSet(dataSetText) : nullptr;
        const TField *field = dataSet ? dataSet->FindField(fieldName.toString()) : nullptr;
        // In a skipped branch an unknown field passes as empty and is not reported through
        // MissingField. Otherwise MissingField hears of it only when the data set exists, since a
        // missing data set is a different failure.
        if (!field) {
            if (FSkip > 0) {
                value = {};
                return true;
            }
            if (dataSet && FData.MissingField)
                FData.MissingField(dataSetText, fieldName.toString());
            return Fail(dataSet ? QStringLiteral("нет поля %1.\"%2\"").arg(dataSetText, fieldName)
                                : QStringLiteral("нет набора данных %1").arg(dataSetText));
        }
        // A data set that stands on no row gives an empty value, not an error, so that texts
        // outside its rows can still be computed.
        const int row = dataSet->CurrentRow();
        if (row < 0 || row >= dataSet->RecordCount()) {
            value = {};
            return true;
        }
        value.Value = dataSet->RowValue(row, *field);
        value.Text = dataSet->RowDisplayText(row, *field);
        value.HasText = true;
        value.IsDate = field->IsDateTime();
        // For a date field the value becomes its day count, which arithmetic, comparison and the
        // date formats work with; the text keeps what the data set displays. An empty date stays
        // null rather than turning into day 0.
        if (value.IsDate && !value.Value.isNull())
            value.Value = dataSet->RowFloat(row, *field);
        return true;
    }

    // A system variable, one of the layout's, or True and False.
    bool Named(QStringView name, TValue &value)
    {
        // The system names are tried before the layout's variables, so a variable of the layout
        // with one of these names is never reached. Case does not matter.
        const auto is = [&](QStringView word) { return name.compare(word, Qt::CaseInsensitive) == 0; };
        if (is(u"Page#") || is(u"Page")) {
            value = NumberValue(FContext.Page);
        } else if (is(u"TotalPages#") || is(u"TotalPages")) {
            // While the count is unknown the value is null and its text is the mark, which Prepare
            // replaces at the end. Joined to a text the mark survives; in arithmetic it counts as
            // 0.
            value = FContext.TotalPages > 0 ? NumberValue(FContext.TotalPages)
                                            : TValue{{}, QString(TotalPagesMark)};
        } else if (is(u"Line#") || is(u"Line")) {
            value = NumberValue(FContext.Line);
        } else if (is(u"Date")) {
            value = NumberValue(QDateToDateTime(ProgramToday()), true);
        } else if (is(u"Time")) {
            const QTime now = ProgramNow().time();
            value = NumberValue(now.msecsSinceStartOfDay() / 86400000.0, true);
            // The text is set here because exactly at midnight the value is 0, which DateText
            // would show as a date. The value itself is the part of the day gone by: noon is 0.5.
            value.Text = FormatDateTime(QStringLiteral("hh:nn:ss"), value.Value.toDouble());
            value.HasText = true;
        } else if (is(u"True") || is(u"False")) {
            value = {is(u"True"), {}, false, false};
        } else {
            return Variable(name, value);
        }
        return true;
    }

    bool Variable(QStringView name, TValue &value)
    {
        if (FContext.Variables)
            for (const auto &[variable, expression] : *FContext.Variables) {
                // The first variable of that name is used, whatever its case. Its expression is
                // evaluated anew on each use, so it reads the row and page current at that moment.
                if (name.compare(variable, Qt::CaseInsensitive) != 0)
                    continue;
                // Variables that refer to each other end here. The message has to begin with the
                // word tested below: that is how the outer evaluators tell this failure from a
                // text that is simply no expression, which they accept as plain text.
                if (FDepth >= MaxVariableDepth)
                    return Fail(QStringLiteral("переменная %1 ссылается на себя").arg(name));
                if (expression.trimmed().isEmpty()) {
                    value = {};
                    return true;
                }
                TExpression inner(expression, FData, FContext, FDepth + 1);
                // The skip count goes along, so a variable named in a branch not taken calls no
                // functions and reports no missing fields either.
                inner.FSkip = FSkip;
                if (inner.Evaluate(value))
                    return true;
                // A value the designer keeps as plain text.
                if (inner.Error().startsWith(u"переменная"))
                    return Fail(inner.Error());
                value = TextValue(expression);
                return true;
            }
        if (FSkip > 0) {
            value = {};
            return true;
        }
        return Fail(QStringLiteral("нет переменной %1").arg(name));
    }

    bool Call(QStringView name, TValue &value)
    {
        // The arguments of a total are cut out as raw text, not computed: the text is the key
        // under which RegisterAggregates filed the total, and its expression was evaluated row by
        // row as the bands were printed.
        if (IsAggregate(name)) {
            const qsizetype close = ClosingBracket(FText, FAt, u'(', u')');
            if (close < 0)
                return Fail(QStringLiteral("нет \")\" у %1").arg(name));
            const QStringView arguments = FText.mid(FAt, close - FAt);
            FAt = close + 1;
            if (FSkip > 0) {
                value = {};
                return true;
            }
            if (FContext.Aggregate && FContext.Aggregate(name.toString().toUpper(), arguments, value))
                return true;
            return Fail(QStringLiteral("итог %1(%2) не найден").arg(name, arguments));
        }
        // IIF is picked out before the arguments are read, because the loop below would compute
        // both branches.
        const QString upper = name.toString().toUpper();
        if (upper == u"IIF")
            return Iif(value);
        std::vector<TValue> arguments;
        if (!Take(u')')) {
            do {
                TValue argument;
                if (!Expression(argument))
                    return false;
                arguments.push_back(std::move(argument));
            } while (Take(u','));
            if (!Expect(u')'))
                return false;
        }
        if (FSkip > 0) {
            // Not taken: nothing is called, registered functions least of all.
            value = {};
            return true;
        }
        // A registered function is asked before the built-in ones and so can replace them, but not
        // IIF or the totals. It receives the bare values, without their display texts, and false
        // from it means that the name is not its own.
        if (FData.Function) {
            QVariantList values;
            for (const TValue &argument : arguments)
                values.append(argument.Value);
            QVariant result;
            if (FData.Function(upper, values, result)) {
                value = TextValue(result.toString());
                value.Value = result;
                return true;
            }
        }
        return BuiltIn(upper, name, arguments, value);
    }

    // IIF(condition, then, else): only the branch taken is computed, so that
    // IIF(<b> = 0, 0, <a> / <b>) never divides by zero.
    bool Iif(TValue &value)
    {
        TValue condition;
        if (!Expression(condition) || !Expect(u','))
            return false;
        // The branch not taken is still parsed, because its end has to be found. FSkip is a
        // counter since IIFs nest, and it is lowered before any return. In IIF(0 = 0, 0, 5 / 0)
        // the division runs with FSkip at 1 and yields an empty value instead of an error. A
        // syntax error in either branch still fails.
        const bool yes = Truthy(condition);
        TValue then, otherwise;
        if (!yes)
            ++FSkip;
        const bool first = Expression(then);
        if (!yes)
            --FSkip;
        if (!first || !Expect(u','))
            return false;
        if (yes)
            ++FSkip;
        const bool second = Expression(otherwise);
        if (yes)
            --FSkip;
        if (!second || !Expect(u')'))
            return false;
        value = yes ? std::move(then) : std::move(otherwise);
        return true;
    }

    bool Arguments(QStringView name, const std::vector<TValue> &arguments, size_t low, size_t high)
    {
        if (arguments.size() >= low && arguments.size() <= high)
            return true;
        return Fail(QStringLiteral("%1: неверное число аргументов (%2)").arg(name).arg(arguments.size()));
    }

    bool NumberArgument(const TValue &argument, double &number)
    {
        // An empty argument counts as 0, as in arithmetic. No test of FSkip is needed, since Call
        // returns before the built-in functions in a skipped branch.
        if (NumberOf(argument, number))
            return true;
        if (argument.Value.isNull()) {
            number = 0;
            return true;
        }
        return Fail(QStringLiteral("\"%1\" не число").arg(TextOf(argument)));
    }

    bool DateArgument(const TValue &argument, double &days)
    {
        // Unlike a number argument, an empty value is refused: there is no date to stand in for
        // it, and day 0 would print as a real one.
        if (DateOf(argument, days))
            return true;
        return Fail(QStringLiteral("\"%1\" не дата").arg(TextOf(argument)));
    }

    bool BuiltIn(const QString &upper, QStringView name, const std::vector<TValue> &a, TValue &value)
    {
        double x = 0, y = 0;
        // The index is not checked, so each function must call Arguments before it uses this. The
        // upper-case name chooses the function, and the name as written goes into the messages.
        const auto text = [&](size_t i) { return TextOf(a[i]); };
        if (upper == u"FORMATFLOAT") {
            if (!Arguments(name, a, 2, 2) || !NumberArgument(a[1], x))
                return false;
            value = TextValue(FormatFloat(text(0), x));
        } else if (upper == u"FORMATDATETIME") {
            if (!Arguments(name, a, 2, 2) || !DateArgument(a[1], x))
                return false;
            value = TextValue(FormatDateTime(text(0), x));
        } else if (upper == u"DATETOSTR" || upper == u"TIMETOSTR" || upper == u"DATETIMETOSTR") {
            if (!Arguments(name, a, 1, 1) || !DateArgument(a[0], x))
                return false;
            value = TextValue(upper == u"DATETOSTR"   ? FormatDateTime(QStringLiteral("dd.mm.yyyy"), x)
                              : upper == u"TIMETOSTR" ? FormatDateTime(QStringLiteral("hh:nn:ss"), x)
                                                      : DateText(x));
        } else if (upper == u"COPY") {
            if (!Arguments(name, a, 3, 3) || !NumberArgument(a[1], x) || !NumberArgument(a[2], y))
                return false;
            const QString source = text(0);
            // Positions count from 1: Copy('Report', 3, 2) has from = 2 and count = 2 and gives
            // "po". Clamping is done in double before the cast, so a huge argument cannot
            // overflow, and a start past the end gives an empty text.
            const qsizetype from = qsizetype(std::clamp(x, 1.0, double(source.size() + 1))) - 1;
            const qsizetype count = qsizetype(std::clamp(y, 0.0, double(source.size() - from)));
            value = TextValue(source.mid(from, count));
        } else if (upper == u"TRIM" || upper == u"TRIMLEFT" || upper == u"TRIMRIGHT") {
            if (!Arguments(name, a, 1, 1))
                return false;
            QString source = text(0);
            // Each test excludes the opposite one-sided function, so TRIM passes through both and
            // loses the spaces at both ends.
            if (upper != u"TRIMRIGHT")
                source.remove(0, std::find_if(source.begin(), source.end(), [](QChar c) {
                                     return !c.isSpace();
                                 }) - source.begin());
            if (upper != u"TRIMLEFT")
                while (!source.isEmpty() && source.back().isSpace())
                    source.chop(1);
            value = TextValue(source);
        } else if (upper == u"UPPERCASE" || upper == u"ANSIUPPERCASE") {
            if (!Arguments(name, a, 1, 1))
                return false;
            value = TextValue(text(0).toUpper());
        } else if (upper == u"LOWERCASE" || upper == u"ANSILOWERCASE") {
            if (!Arguments(name, a, 1, 1))
                return false;
            value = TextValue(text(0).toLower());
        } else if (upper == u"LENGTH") {
            if (!Arguments(name, a, 1, 1))
                return false;
            value = NumberValue(double(text(0).size()));
        } else if (upper == u"POS") {
            if (!Arguments(name, a, 2, 2))
                return false;
            // The part looked for is the first argument and the text the second. A miss gives -1 +
            // 1 = 0, and a hit counts from 1.
            value = NumberValue(double(text(1).indexOf(text(0)) + 1));
        } else if (upper == u"ABS" || upper == u"ROUND" || upper == u"INT" || upper == u"TRUNC"
                   || upper == u"FRAC") {
            if (!Arguments(name, a, 1, 1) || !NumberArgument(a[0], x))
                return false;
            // Round as the designer's does: halves to the even neighbour.
            value = NumberValue(upper == u"ABS"     ? std::fabs(x)
                                : upper == u"ROUND" ? std::nearbyint(x)
                                : upper == u"FRAC"  ? x - std::trunc(x)
                                                    : std::trunc(x));
        } else if (upper == u"STRTOFLOAT" || upper == u"STRTOINT") {
            if (!Arguments(name, a, 1, 1))
                return false;
            if (!ReadNumber(text(0), x) || (upper == u"STRTOINT" && x != std::trunc(x)))
                return Fail(QStringLiteral("%1: \"%2\" не число").arg(name, text(0)));
            value = NumberValue(x);
        } else if (upper == u"INTTOSTR") {
            if (!Arguments(name, a, 1, 1) || !NumberArgument(a[0], x))
                return false;
            // The bound lies just below the largest qint64; casting a larger double would be
            // undefined.
            if (std::fabs(x) > 9e18)
                return Fail(QStringLiteral("%1: число слишком велико").arg(name));
            value = TextValue(QString::number(qint64(std::nearbyint(x))));
        } else if (upper == u"FLOATTOSTR") {
            if (!Arguments(name, a, 1, 1) || !NumberArgument(a[0], x))
                return false;
            value = TextValue(FormatFloat({}, x));
        } else if (upper == u"VARTOSTR") {
            if (!Arguments(name, a, 1, 1))
                return false;
            value = TextValue(text(0));
        } else {
            return Fail(QStringLiteral("нет функции %1").arg(name));
        }
        return true;
    }

    QStringView FText;
    const TfrxReportData &FData;
    const TContext &FContext;
    int FDepth = 0;
    int FSkip = 0; // inside a branch of IIF that is not taken
    qsizetype FAt = 0;
    QString FError;
};

// FastReport's numeric display formats are Delphi's Format() patterns
// ("%2.2n", "%2.2m", "%g"); any other text is a FormatFloat picture.
QString FormatNumber(const QString &format, double number)
{
    // The whole format has to match. The first group, a width, is accepted but not used: "%2.2n"
    // and "%.2n" both become the picture "#,##0.00", and "%2.2f" becomes "0.00".
    static const QRegularExpression pattern(QStringLiteral("^%(-?\\d*)(?:\\.(\\d+))?([dfgmne])$"));
    const QRegularExpressionMatch match = pattern.match(format);
    if (!match.hasMatch())
        return FormatFloat(format, number);
    // A missing group converts to 0, so "%n" prints no decimals. The cap limits the length of the
    // picture built from it.
    const int digits = std::min(match.captured(2).toInt(), 18);
    const QChar kind = match.captured(3).at(0);
    if (kind == u'd')
        return QLocale().toString(qint64(number));
    if (kind == u'g' || kind == u'e')
        return FormatFloat({}, number);
    const QString decimals = digits > 0 ? QStringLiteral(".") + QString(digits, u'0') : QString();
    const QString text = FormatFloat(
        (kind == u'n' || kind == u'm' ? QStringLiteral("#,##0") : QStringLiteral("0")) + decimals, number);
    // Money carries the currency of the program's language.
    const QString currency = QLocale().currencySymbol();
    return kind == u'm' && !currency.isEmpty() ? text + u' ' + currency : text;
}

// The number's separators replaced by those the format asks for.
QString WithSeparators(const TfrxDisplayFormat &format, QString text)
{
    // The replacement works in one pass, character by character. Two replacements in a row would
    // mix the signs up: turning "1,234.50" into "1.234,50" exchanges point and comma, and the
    // second step would also hit what the first had written.
    if (format.DecimalSeparator.isEmpty() && format.ThousandSeparator.isEmpty())
        return text;
    const QString point = QLocale().decimalPoint(), group = QLocale().groupSeparator();
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (!format.DecimalSeparator.isEmpty() && point.size() == 1 && c == point[0])
            result += format.DecimalSeparator;
        else if (!format.ThousandSeparator.isEmpty() && group.size() == 1 && c == group[0])
            result += format.ThousandSeparator;
        else
            result += c;
    }
    return result;
}

// A value shown through a display format: numbers, dates and yes/no, each
// by its kind; a value the kind does not fit prints as its text.
QString Shown(const TfrxDisplayFormat &format, const TValue &value)
{
    // Empty values leave before the kinds are looked at, so an empty yes/no field prints nothing
    // rather than the text for "no".
    if (value.Value.isNull() || format.Kind == TfrxDisplayFormat::Text || format.FormatStr.isEmpty())
        return TextOf(value);
    double number = 0;
    switch (format.Kind) {
    case TfrxDisplayFormat::Numeric:
        if (!NumberOf(value, number))
            return TextOf(value);
        return WithSeparators(format, FormatNumber(format.FormatStr, number));
    case TfrxDisplayFormat::DateTime:
        if (!DateOf(value, number))
            return TextOf(value);
        return FormatDateTime(format.FormatStr, number);
    case TfrxDisplayFormat::Boolean: {
        // "False text,True text", as the designer lists them.
        const qsizetype comma = format.FormatStr.indexOf(u',');
        // With "Нет,Да" the part before the comma is for false and the rest for true. Without a
        // comma the pair is incomplete, and the value prints as its own text.
        if (comma < 0)
            return TextOf(value);
        return Truthy(value) ? format.FormatStr.mid(comma + 1) : format.FormatStr.left(comma);
    }
    default:
        return TextOf(value);
    }
}

QString Shown(const TfrxObject &memo, const TValue &value)
{
    return Shown(memo.DisplayFormat, value);
}

// An expression's own display format, written after " #" with its kind:
// "<ds."SUM"> #n%2.2f", "<ds."DAY"> #ddd.mm.yyyy", "<ds."PAID"> #bНет,Да".
// Returns the expression without it; the format stays untouched without one.
QStringView InlineFormat(QStringView expression, TfrxDisplayFormat &format)
{
    QChar quote;
    for (qsizetype at = 0; at + 2 < expression.size(); ++at) {
        const QChar c = expression[at];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        // The mark is a space, "#" and a kind letter outside quotes. In "<ds."SUM"> #n%2.2f" it
        // splits the expression from the format "%2.2f".
        if (c != u' ' || expression[at + 1] != u'#')
            continue;
        const QChar kind = expression[at + 2].toLower();
        // Any other letter or digit means that this is no format: in "'a' + #13" the "#" starts a
        // character code and must stay in the expression.
        if (kind != u'n' && kind != u'd' && kind != u'b')
            continue;
        format.Kind = kind == u'n'   ? TfrxDisplayFormat::Numeric
                      : kind == u'd' ? TfrxDisplayFormat::DateTime
                                     : TfrxDisplayFormat::Boolean;
        format.FormatStr = expression.mid(at + 3).trimmed().toString();
        // The separators copied from the object belong to the object's own format and are dropped
        // along with it.
        format.DecimalSeparator.clear();
        format.ThousandSeparator.clear();
        return expression.left(at);
    }
    return expression;
}

// The text with its "[…]" expressions replaced. One that cannot be
// computed keeps its text, brackets and all, and the part that failed is
// logged: a reader sees what the layout asked for rather than nothing.
QString ExpandText(const QString &text, const TfrxObject &object, const TfrxReportData &data,
                   const TContext &context)
{
    if (!text.contains(u'['))
        return text;
    QString result;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(u'[', at);
        if (open < 0)
            break;
        const qsizetype close = ClosingBracket(text, open + 1, u'[', u']');
        // An opening bracket that never closes ends the search, and the rest is copied as it
        // stands. Replaced values are not searched again, so brackets that come from the data are
        // printed and not evaluated.
        if (close < 0)
            break;
        result += QStringView(text).mid(at, open - at);
        const QStringView written = QStringView(text).mid(open + 1, close - open - 1);
        // Each expression starts from a fresh copy of the object's format, so an inline format
        // does not reach the expressions after it in the same text.
        TfrxDisplayFormat format = object.DisplayFormat;
        const QStringView expression = InlineFormat(written, format);
        TValue value;
        TExpression evaluator(expression, data, context);
        if (evaluator.Evaluate(value)) {
            result += Shown(format, value);
        } else {
            result += QStringView(text).mid(open, close - open + 1);
            if (data.Log)
                data.Log(QStringLiteral("Выражение [%1] объекта %2 не вычисляется: %3")
                             .arg(written, object.Name, evaluator.Error()));
        }
        at = close + 1;
    }
    result += QStringView(text).mid(at);
    return result;
}

QString HtmlColor(unsigned color)
{
    // The lowest byte is red and the third one blue, the reverse of the order in HTML: 0x0080FF
    // becomes "#ff8000".
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)).name();
}

// Rich text as the HTML that QTextDocument draws, its runs' texts passed
// through the expression filter.
QString RichHtml(const TfrxObject &object, const std::function<QString(const QString &)> &expand)
{
    QString html;
    bool open = false;
    for (const TfrxTextRun &run : object.Runs) {
        // A paragraph opens with its first run and takes its alignment from it; later runs of the
        // same paragraph cannot change that.
        if (!open) {
            const char *align = run.Align == TfrxHAlign::Center  ? "center"
                                : run.Align == TfrxHAlign::Right ? "right"
                                : run.Align == TfrxHAlign::Block ? "justify"
                                                                 : "left";
            html += QStringLiteral("<p style=\"margin:0\" align=\"%1\">").arg(QLatin1String(align));
            open = true;
        }
        if (!run.Text.isEmpty()) {
            const TfrxFont &font = run.Font;
            html += QStringLiteral("<span style=\"font-family:'%1'; font-size:%2px;%3%4%5 color:%6\">")
                        .arg(font.Name.toHtmlEscaped())
                        .arg(font.Height)
                        .arg(font.Bold ? QStringLiteral(" font-weight:bold;") : QString())
                        .arg(font.Italic ? QStringLiteral(" font-style:italic;") : QString())
                        .arg(font.Underline   ? QStringLiteral(" text-decoration:underline;")
                             : font.StrikeOut ? QStringLiteral(" text-decoration:line-through;")
                                              : QString())
                        .arg(HtmlColor(font.Color));
            // Expressions are computed before the escaping, so a "<" in a data value prints as a
            // character and is not read as a tag. The tabs come last, because their entities would
            // otherwise be escaped too.
            html +=
                expand(run.Text).toHtmlEscaped().replace(u'\t', QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"));
            html += QStringLiteral("</span>");
        }
        if (run.ParagraphEnd) {
            // The space before the closing tag gives a paragraph without text the height of a
            // line; an empty one would lose the blank line.
            html += open ? QStringLiteral("&nbsp;</p>") : QString();
            open = false;
        }
    }
    if (open)
        html += QStringLiteral("</p>");
    return html;
}

// The pictures of a layout are decoded once per layout object.
std::shared_ptr<const QImage> DecodePicture(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    auto image = std::make_shared<QImage>();
    // An image of absurd size would take the memory of the whole machine.
    QImageReader reader;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    reader.setDevice(&buffer);
    // The size is asked of the reader before the picture is decoded. The limit is 67,108,864
    // pixels, which 8192 by 8192 just meets, and the product is taken in 64 bits so that it cannot
    // overflow. A picture that does not tell its size is decoded without this check.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > 64LL * 1024 * 1024)
        return {};
    if (!reader.read(image.get()) || image->isNull())
        return {};
    return image;
}

// The parts of an object that need no data: prepared pages hold them so.
void PlaceFixed(TfrxPlacedObject &placed, const TfrxObject &object,
                std::map<const TfrxObject *, std::shared_ptr<const QImage>> &pictures)
{
    switch (object.Kind) {
    case TfrxObjectKind::Picture: {
        // The key is the object's address, so the layout must stay where it is while the map is in
        // use. A picture that cannot be decoded is stored as null and not tried again. Placed
        // copies on different pages share one image.
        auto found = pictures.find(&object);
        if (found == pictures.end())
            found = pictures.emplace(&object, DecodePicture(object.Picture)).first;
        placed.Image = found->second;
        break;
    }
    case TfrxObjectKind::CheckBox:
        placed.Checked = object.Checked;
        break;
    case TfrxObjectKind::Unsupported:
        placed.Text = object.ClassName;
        break;
    default:
        break;
    }
}

// Prepares one report. FY is the writing position on the last page: a band is laid out into FLaid
// relative to itself, checked against the space left, and only then moved onto the page. Layout
// objects and bands serve as map keys by address, so the layout must not change during the work.
class TPreparer {
public:
    TPreparer(const TfrxLayout &layout, const TfrxReportData &data) : FLayout(layout), FData(data)
    {
        // The callback holds this object's address, so a preparer must not be copied or moved
        // after it is made.
        FContext.Aggregate = [this](const QString &name, QStringView arguments, TValue &value) {
            return AggregateValue(name, arguments, value);
        };
        FContext.Variables = &FLayout.Variables;
    }

    TfrxPreparedReport Prepare()
    {
        // This has to come first: Run needs to know which pages are printed only inside others,
        // and the totals look up their bands by the names gathered here.
        FindSubReportPages();
        Run();
        // The count of pages prints where it is asked; a memo that grows
        // with it is laid out again now that the count is known.
        if (FTotalInStretch) {
            // With the count set, Named returns a number instead of the mark, so a stretching memo
            // is measured with the digits it will show. Only the pages are thrown away; the sorted
            // bands and registered totals are kept, and Run sets the sums back.
            FContext.TotalPages = int(FReport.Pages.size());
            FReport = {};
            Run();
        }
        const QString total = QString::number(FReport.Pages.size());
        // Marks are still present when no second run was needed, and they can be replaced in place
        // because no stretching memo's height depends on them.
        for (TfrxPreparedPage &page : FReport.Pages)
            for (TfrxPlacedObject &object : page.Objects)
                if (object.Text.contains(TotalPagesMark))
                    object.Text.replace(TotalPagesMark, total);
        return std::move(FReport);
    }

private:
    struct TGroup {
        const TfrxBand *Header = nullptr;
        const TfrxBand *Footer = nullptr;
    };
    struct TDataBand {
        const TfrxBand *Band = nullptr;
        const TfrxBand *Header = nullptr;
        const TfrxBand *Footer = nullptr;
        std::vector<TGroup> Groups; // the outermost first
        std::vector<TDataBand> Details;
    };
    struct TPageBands {
        const TfrxBand *Title = nullptr, *PageHeader = nullptr, *PageFooter = nullptr, *Summary = nullptr;
        std::vector<TDataBand> Masters;
    };
    struct TAggregate {
        QString Function;   // SUM, COUNT, AVG, MIN, MAX
        QString Expression; // over each row; empty for COUNT
        bool Running = false;
        double Sum = 0, Min = 0, Max = 0;
        // Count takes in each row, while Values takes in only those whose expression gave a
        // number, and AVG divides by Values. With 10, 20 and an empty field COUNT is 3 and AVG is
        // 30 / 2 = 15.
        qint64 Count = 0, Values = 0;
    };

    void Run()
    {
        // The totals are registered only once, when a page's bands are first sorted, so a second
        // run has to clear the sums left by the first.
        for (TAggregate &aggregate : FAggregates)
            aggregate.Sum = aggregate.Min = aggregate.Max = 0, aggregate.Count = aggregate.Values = 0;
        FReprint.clear();
        for (const TfrxPage &page : FLayout.Pages)
            if (!FSubReportPages.count(page.Name) || page.Name.isEmpty())
                PreparePage(page);
    }

    void FindSubReportPages()
    {
        for (const TfrxPage &page : FLayout.Pages)
            for (const TfrxBand &band : page.Bands) {
                // Names are compared in upper case. Of several bands with one name, emplace keeps
                // the first.
                if (!band.Name.isEmpty())
                    FBandsByName.emplace(band.Name.toUpper(), &band);
                for (const TfrxObject &object : band.Objects)
                    if (object.Kind == TfrxObjectKind::SubReport && !object.PageName.isEmpty())
                        FSubReportPages.insert(object.PageName);
            }
    }

    const TPageBands &Bands(const TfrxPage &page)
    {
        // Sorting and registration happen once per layout page. FBands points at these entries,
        // which works because a std::map does not move them when a sub-report's page is added
        // later.
        auto found = FPageBands.find(&page);
        if (found != FPageBands.end())
            return found->second;
        TPageBands &bands = FPageBands[&page];
        std::vector<const TfrxBand *> dataBands;
        for (const TfrxBand &band : page.Bands) {
            switch (band.Kind) {
            case TfrxBandKind::ReportTitle:
                bands.Title = &band;
                break;
            case TfrxBandKind::PageHeader:
                bands.PageHeader = &band;
                break;
            case TfrxBandKind::PageFooter:
                bands.PageFooter = &band;
                break;
            case TfrxBandKind::ReportSummary:
                bands.Summary = &band;
                break;
            case TfrxBandKind::Unsupported:
            case TfrxBandKind::Child:
                break;
            default:
                dataBands.push_back(&band);
            }
        }
        // The order on the design page decides what belongs together, not the order in the list.
        // Bands at the same height keep their order from the list.
        std::stable_sort(dataBands.begin(), dataBands.end(),
                         [](const TfrxBand *a, const TfrxBand *b) { return a->Top < b->Top; });
        // A header and the group headers above a data band belong to it; a
        // footer to the one above it, and the group footers below it close
        // its groups from the innermost out. Details go with the master
        // above them.
        std::vector<TDataBand> &masters = bands.Masters;
        const TfrxBand *header = nullptr;
        std::vector<TGroup> groups;
        TDataBand *last = nullptr;
        // The data band each header and footer belongs to: its totals that
        // name no band sum that band's rows.
        std::map<const TfrxBand *, const TfrxBand *> owners;
        for (const TfrxBand *band : dataBands) {
            switch (band->Kind) {
            case TfrxBandKind::Header:
                header = band;
                break;
            case TfrxBandKind::GroupHeader:
                groups.push_back({band, nullptr});
                break;
            case TfrxBandKind::GroupFooter:
                // The search starts at the innermost group: with groups A and B opened in that
                // order, the first footer goes to B and the second to A. A footer beyond the
                // number of groups is ignored.
                if (last)
                    for (auto group = last->Groups.rbegin(); group != last->Groups.rend(); ++group)
                        if (!group->Footer) {
                            group->Footer = band;
                            owners[band] = last->Band;
                            break;
                        }
                break;
            case TfrxBandKind::Footer:
                if (last && !last->Footer) {
                    last->Footer = band;
                    owners[band] = last->Band;
                }
                break;
            default: {
                if (header)
                    owners[header] = band;
                for (const TGroup &group : groups)
                    owners[group.Header] = band;
                TDataBand data{band, header, nullptr, std::move(groups), {}};
                groups.clear();
                header = nullptr;
                // Details hang directly on the last master, however many there are. A detail band
                // without a master above it is treated as a master itself.
                if (band->Kind == TfrxBandKind::DetailData && !masters.empty()) {
                    masters.back().Details.push_back(std::move(data));
                    // The pointer leads into a vector that may move when it grows, so it is taken
                    // again after each insertion and used only until the next one.
                    last = &masters.back().Details.back();
                } else {
                    masters.push_back(std::move(data));
                    last = &masters.back();
                }
            }
            }
        }
        // Totals are registered after the walk, when the owners are known. Titles, page headers
        // and footers, the summary and child bands have no owner, so a total in one of them has to
        // name its band.
        for (const TfrxBand &band : page.Bands) {
            const auto owner = owners.find(&band);
            RegisterAggregates(band, owner == owners.end() ? nullptr : owner->second);
        }
        return bands;
    }

    void PreparePage(const TfrxPage &page)
    {
        FPage = &page;
        FBands = &Bands(page);
        NewPage(true);
        for (const TDataBand &master : FBands->Masters)
            PrintDataBand(master);
        if (FBands->Summary)
            PrintBand(*FBands->Summary);
        FinishPage(true);
        // A page header that keeps off the last page leaves it once the
        // last page is known.
        if (FBands->PageHeader && !FBands->PageHeader->PrintOnLastPage
            && FHeaderPage == FReport.Pages.size() - 1) {
            // The range was noted when the header was placed. It still holds because later objects
            // are only added behind it, and TakeLastRowAlong removes nothing before the first row.
            // The room the header took stays blank, as the rows keep their positions.
            std::vector<TfrxPlacedObject> &objects = FReport.Pages.back().Objects;
            objects.erase(objects.begin() + qsizetype(FHeaderObjects.first),
                          objects.begin() + qsizetype(FHeaderObjects.second));
        }
    }

    double Top() const { return FPage->TopMargin * frUnitsPerMm; }
    // Where the bands of a page end: above the page footer; on a roll, only
    // where a page no printer or viewer takes would begin.
    double PaperBottom() const
    {
        return ((FPage->EndlessHeight ? std::max(FPage->PaperHeight, MaxEndlessMm) : FPage->PaperHeight)
                - FPage->BottomMargin)
               * frUnitsPerMm;
    }
    // The room for the page footer is reserved on each page, even on a first or last page where
    // FinishPage leaves the footer out, because it is not known in advance which page is the last.
    double Bottom() const { return PaperBottom() - Visible(FBands->PageFooter); }
    static double Visible(const TfrxBand *band) { return band && band->Visible ? band->Height : 0; }

    void NewPage(bool first)
    {
        FReport.Pages.push_back({FPage->PaperWidth, FPage->PaperHeight, {}});
        FContext.Page = int(FReport.Pages.size());
        FY = Top();
        if (first && FBands->Title)
            PlaceBand(*FBands->Title);
        // The title stands above the page header on the first page. Both go through PlaceBand,
        // which never breaks the page; PrintBand could start another page from within this one.
        if (FBands->PageHeader && (!first || FBands->PageHeader->PrintOnFirstPage)) {
            FHeaderPage = FReport.Pages.size() - 1;
            FHeaderObjects.first = FReport.Pages.back().Objects.size();
            PlaceBand(*FBands->PageHeader);
            FHeaderObjects.second = FReport.Pages.back().Objects.size();
        }
        // Set only after the title and header are placed, so they do not count as content.
        // BreakFor relies on this: a band too tall for a page would otherwise start new pages
        // without end.
        FEmpty = true;
        FHasRows = false;
        FPageFirst = first;
        // Headers that say so print again above the rows they head.
        for (const TfrxBand *band : FReprint)
            PlaceBand(*band);
        // Measured below the repeated headers, so that TakeLastRowAlong can tell whether the last
        // row is also the first one on the page.
        FRowsTop = FY;
        FLastRow = -1;
    }

    // A band that closes rows (a data band's or a group's footer, the
    // report's summary) does not start a page alone under the page's
    // headers: the last row printed, with what followed it, goes over to
    // the next page with it. Not when that row is all the page holds.
    bool TakeLastRowAlong(const TfrxBand &band, double height)
    {
        // The first row of a list that follows another one's rows (totals
        // per currency under the rows) closes those rows as a footer does.
        const bool closing = band.Kind == TfrxBandKind::Footer || band.Kind == TfrxBandKind::GroupFooter
                             || band.Kind == TfrxBandKind::ReportSummary
                             || (band.Kind == TfrxBandKind::MasterData && FLastRowBand
                                 && FLastRowBand != &band);
        // The small tolerance absorbs rounding, so a band that exactly fills the page still fits.
        // When the last row stands at the top of the rows, moving it would leave a page with
        // headers only.
        if (!closing || FLastRow < 0 || FSubDepth > 0 || FY + height <= Bottom() + 1e-6
            || FLastRowTop <= FRowsTop + 1e-6)
            return false;
        std::vector<TfrxPlacedObject> &objects = FReport.Pages.back().Objects;
        // The row's objects leave the page before FinishPage runs, so they do not lengthen a roll
        // and are not mixed with the page footer that is added there.
        std::vector<TfrxPlacedObject> moved(std::make_move_iterator(objects.begin() + FLastRow),
                                            std::make_move_iterator(objects.end()));
        objects.erase(objects.begin() + FLastRow, objects.end());
        const double top = FLastRowTop, block = FY - FLastRowTop;
        FY = top;
        FinishPage();
        NewPage(false);
        // For example: the page ends at 1000, the row starts at 960 and FY is 980 when a footer of
        // 40 comes. If the new page's headers end at 100, the shift is 100 - 960 = -860, the row
        // lands at 100, and FY becomes 100 + 20 = 120, where the footer follows.
        const double shift = FY - top;
        FLastRow = int(FReport.Pages.back().Objects.size());
        FLastRowTop = FY;
        for (TfrxPlacedObject &object : moved) {
            object.Box.translate(0, shift);
            FReport.Pages.back().Objects.push_back(std::move(object));
        }
        FY += block;
        FEmpty = false;
        FHasRows = true;
        return true;
    }

    void FinishPage(bool last = false)
    {
        const TfrxBand *footer = FBands->PageFooter;
        // A page footer can be kept off the first and the last page of its layout page. A single
        // page is both, so there both settings have to allow it.
        const bool print =
            footer && (!FPageFirst || footer->PrintOnFirstPage) && (!last || footer->PrintOnLastPage);
        if (FPage->EndlessHeight) {
            // A roll ends below what it holds, the page footer last.
            if (print)
                PlaceBand(*footer);
            // The page ends at the lower of the writing position and the lowest object, since an
            // object may reach below its band.
            double bottom = FY;
            for (const TfrxPlacedObject &object : FReport.Pages.back().Objects)
                bottom = std::max(bottom, object.Box.bottom());
            FReport.Pages.back().PaperHeight =
                std::min(bottom / frUnitsPerMm + FPage->BottomMargin, MaxEndlessMm);
        } else if (print) {
            // On a sheet of fixed height the footer stands at the bottom, not below the last row.
            // FY is not restored, because the page is finished and NewPage sets it again.
            FY = PaperBottom() - footer->Height;
            PlaceBand(*footer);
        }
        if (FPage->EndlessWidth) {
            double right = 0;
            for (const TfrxPlacedObject &object : FReport.Pages.back().Objects)
                right = std::max(right, object.Box.right());
            FReport.Pages.back().PaperWidth =
                std::clamp(right / frUnitsPerMm + FPage->RightMargin, FPage->PaperWidth, MaxEndlessMm);
        }
    }

    // Starts the next page where a band does not fit, unless the page holds
    // nothing else: then no page would take it, and it is cut. Inside a
    // sub-report the page is the parent's, and the band is cut.
    bool BreakFor(double height)
    {
        // After true the caller has to lay its band out again: the page number has changed, and
        // the bands placed by FinishPage and NewPage have used the same FLaid.
        if (FY + height > Bottom() + 1e-6 && !FEmpty && FSubDepth == 0) {
            FinishPage();
            NewPage(false);
            return true;
        }
        return false;
    }

    // Prints a band in the flow of rows, with page breaks. rowsOf names the data band whose totals
    // take this row; it is null for headers, footers and the summary, which add nothing to them.
    void PrintBand(const TfrxBand &band, const TfrxBand *rowsOf = nullptr)
    {
        // A hidden band takes no room; its rows still count.
        if (!band.Visible) {
            if (rowsOf) {
                FHasRows = true;
                Accumulate(*rowsOf);
            }
            return;
        }
        // A band that starts a page does so after rows: the first one, under
        // the page's headers, needs no page of its own.
        if (band.StartNewPage && FHasRows && FSubDepth == 0) {
            FinishPage();
            NewPage(false);
        }
        // A band kept together with its child bands moves with them.
        double children = 0;
        // This must come before the band itself is laid out, because BandHeight lays the child
        // bands out into the same FLaid and clears it.
        if (band.KeepTogether) {
            int depth = 0;
            for (const TfrxBand *child = Child(band); child && depth <= 16; child = Child(*child), ++depth)
                children += BandHeight(child);
        }
        LayOut(band);
        if (TakeLastRowAlong(band, FLaidHeight + children) || BreakFor(FLaidHeight + children))
            LayOut(band);
        if (rowsOf) {
            FHasRows = true;
            // The row is added only after the decision about the page: the footer of a page just
            // finished must not yet count a row that prints on the next one. A band that shows a
            // total itself is then laid out again, so that the total includes its own row.
            if (Accumulate(*rowsOf) && FHasAggregates.count(&band))
                LayOut(band);
            if (FSubDepth == 0) {
                // Noted before the objects are placed, so this is the index of the row's first
                // object. What follows, child bands and sub-reports included, lies behind it and
                // moves along with the row.
                FLastRow = int(FReport.Pages.back().Objects.size());
                FLastRowTop = FY;
                FLastRowBand = &band;
            }
        }
        PlaceLaid(band);
        FEmpty = false;
        PrintChild(band, 0);
    }

    // The child band a band names; a chain of them ends at the first one
    // named again.
    const TfrxBand *Child(const TfrxBand &band) const
    {
        if (band.ChildName.isEmpty())
            return nullptr;
        const auto found = FBandsByName.find(band.ChildName.toUpper());
        if (found == FBandsByName.end() || found->second->Kind != TfrxBandKind::Child
            || found->second == &band)
            return nullptr;
        return found->second;
    }

    void PrintChild(const TfrxBand &band, int depth)
    {
        const TfrxBand *found = Child(band);
        // The depth limit ends chains in which child bands name each other in a circle. A hidden
        // child also ends the chain, so its own child does not print.
        if (!found || depth > 16 || !found->Visible)
            return;
        const TfrxBand &child = *found;
        LayOut(child);
        if (BreakFor(FLaidHeight))
            LayOut(child);
        PlaceLaid(child);
        PrintChild(child, depth + 1);
    }

    // A band placed where it stands, whatever room is left (titles, page
    // headers and footers).
    void PlaceBand(const TfrxBand &band)
    {
        if (!band.Visible)
            return;
        LayOut(band);
        PlaceLaid(band);
    }

    QFont FontOf(const TfrxObject &object)
    {
        // Fonts and their metrics are kept by the address of the layout's font, because a memo is
        // measured again for each row.
        auto found = FFonts.find(&object.Font);
        if (found != FFonts.end())
            return found->second;
        return FFonts.emplace(&object.Font, ReportFont(object.Font)).first->second;
    }

    // The height a memo's text takes at the memo's width, its gaps included.
    double TextHeight(const TfrxObject &object, const QString &text)
    {
        if (text.isEmpty())
            return 0;
        auto found = FMetrics.find(&object.Font);
        if (found == FMetrics.end())
            found = FMetrics.emplace(&object.Font, QFontMetricsF(FontOf(object))).first;
        const QFontMetricsF &metrics = found->second;
        // Without word wrap only the line breaks in the text itself count. The width never falls
        // below 1, even when the gaps take up the whole memo. Three lines of 15 with a GapY of 2
        // need 45 + 4 = 49.
        const int flags = object.WordWrap ? Qt::TextWordWrap : 0;
        // The font the painter draws with sets a line as wide on every
        // device, so the text breaks here where it breaks on the page.
        const double width = std::max(1.0, object.Width - 2 * object.GapX);
        return metrics.boundingRect(QRectF(0, 0, width, 1e6), flags, text).height() + 2 * object.GapY;
    }

    // The band's objects laid out with the current row: texts, pictures,
    // growth of the stretching ones and the shift of those below them.
    void LayOut(const TfrxBand &band)
    {
        // Fills FLaid with boxes relative to the band and FLaidHeight with its height, using the
        // current row. It places nothing and changes no totals, so it can be called again after a
        // page break or just to measure.
        FLaid.clear();
        FLaidHeight = band.Height;
        // The totals are stored per band that shows them, so AggregateValue needs to know whose
        // texts are being computed.
        FLayingOut = &band;
        FLaid.reserve(band.Objects.size());
        bool grew = false;
        for (const TfrxObject &object : band.Objects) {
            TfrxPlacedObject placed;
            placed.Kind = object.Kind;
            placed.Box = QRectF(object.Left, object.Top, object.Width, object.Height);
            placed.Style = &object;
            if (!object.Visible) {
                FLaid.push_back(std::move(placed));
                continue;
            }
            PlaceFixed(placed, object, FPictures);
            switch (object.Kind) {
            case TfrxObjectKind::Memo:
                placed.Text = MemoText(object);
                // A memo stretched to the band's tallest object grows to its
                // own text first, as one of actual height does: a table's
                // cell of a long value makes its whole row taller.
                if (band.Stretched && object.Stretch != TfrxStretchMode::None) {
                    const double height = TextHeight(object, placed.Text);
                    if (height > object.Height) {
                        placed.Box.setHeight(height);
                        grew = true;
                    }
                    // The mark appears only while the count is unknown, so the second run, which
                    // has it, cannot ask for another one.
                    if (placed.Text.contains(TotalPagesMark))
                        FTotalInStretch = true;
                }
                break;
            case TfrxObjectKind::RichText:
                if (object.Runs.empty()) {
                    placed.Text = ExpandText(object.Text, object, FData, FContext);
                    Log(QStringLiteral("Объект %1 (%2) печатается простым текстом")
                            .arg(object.Name, object.ClassName));
                } else {
                    placed.Text = RichHtml(object, [&](const QString &text) {
                        return ExpandText(text, object, FData, FContext);
                    });
                    if (object.RichLossy)
                        Log(QStringLiteral("Объект %1 (%2) печатается без рисунков и таблиц")
                                .arg(object.Name, object.ClassName));
                }
                break;
            case TfrxObjectKind::Picture:
                if (!object.DataField.isEmpty())
                    placed.Image = FieldPicture(object);
                break;
            case TfrxObjectKind::CheckBox:
                if (!object.DataField.isEmpty() || !object.Expression.isEmpty()) {
                    TValue value;
                    // If the value cannot be computed, the box keeps the state it has in the
                    // layout, which PlaceFixed has already set.
                    if (ObjectValue(object, value))
                        placed.Checked = Truthy(value);
                }
                break;
            case TfrxObjectKind::BarCode: {
                TValue value;
                placed.Text = !object.DataField.isEmpty() || !object.Expression.isEmpty()
                                  ? (ObjectValue(object, value) ? value.Text : QString())
                                  : ExpandText(object.Text, object, FData, FContext);
                QString error;
                placed.BarCode = EncodeBarCode(object.BarType, placed.Text, error);
                if (!placed.BarCode && !placed.Text.isEmpty())
                    Log(QStringLiteral("Штрихкод %1 (%2) не построен: %3")
                            .arg(object.Name, object.BarType, error));
                break;
            }
            default:
                break;
            }
            FLaid.push_back(std::move(placed));
        }
        if (grew) {
            // Objects below one that grew move down by its growth, as the
            // designer's "shift" has them by default; the band ends below
            // the lowest object.
            for (size_t i = 0; i < FLaid.size(); ++i) {
                const TfrxObject &above = band.Objects[i];
                // A memo designed at top 0 with height 20 that grows to 50 has a growth of 30, so
                // an object below it at 20 moves to 50. Only objects that overlap it horizontally
                // move; those beside it stay.
                const double growth = FLaid[i].Box.height() - above.Height;
                if (growth <= 0)
                    continue;
                const double bottom = above.Top + above.Height;
                for (size_t j = 0; j < FLaid.size(); ++j) {
                    const TfrxObject &below = band.Objects[j];
                    // The shift is counted from the designed position and the largest wins, so two
                    // grown objects side by side do not push what is below them twice.
                    if (j != i && below.Top >= bottom - 1e-6 && below.Left < above.Left + above.Width
                        && above.Left < below.Left + below.Width)
                        FLaid[j].Box.moveTop(std::max(FLaid[j].Box.top(), below.Top + growth));
                }
            }
            for (const TfrxPlacedObject &placed : FLaid)
                FLaidHeight = std::max(FLaidHeight, placed.Box.bottom());
        }
        // This needs the final band height, so it follows the growth and the shifts. It lengthens
        // boxes down to the bottom of the band and never shortens them.
        for (size_t i = 0; i < FLaid.size(); ++i)
            if (band.Objects[i].Stretch == TfrxStretchMode::MaxHeight && band.Stretched)
                FLaid[i].Box.setBottom(std::max(FLaid[i].Box.bottom(), FLaidHeight));
        // Hidden objects kept their places in the list until now, beside the
        // band's objects they stand for.
        FLaid.erase(std::remove_if(FLaid.begin(), FLaid.end(),
                                   [](const TfrxPlacedObject &placed) { return !placed.Style->Visible; }),
                    FLaid.end());
    }

    QString MemoText(const TfrxObject &object)
    {
        // The bound field counts only when the memo has no text of its own; a text, with its
        // expressions, takes precedence.
        if (!object.DataField.isEmpty() && object.Text.isEmpty()) {
            TValue value;
            if (ObjectValue(object, value))
                return Shown(object, value);
            // What the layout asked for, rather than nothing.
            return QStringLiteral("[%1.\"%2\"]").arg(object.DataSetName, object.DataField);
        }
        return ExpandText(object.Text, object, FData, FContext);
    }

    // The value of an object bound to a field or an expression.
    bool ObjectValue(const TfrxObject &object, TValue &value)
    {
        QString expression = object.Expression.trimmed();
        // Without an expression the field is written as one, so both cases take the same path and
        // fail with the same message.
        if (expression.isEmpty())
            expression = QStringLiteral("%1.\"%2\"").arg(object.DataSetName, object.DataField);
        TExpression evaluator(expression, FData, FContext);
        if (evaluator.Evaluate(value))
            return true;
        Log(QStringLiteral("Выражение [%1] объекта %2 не вычисляется: %3")
                .arg(expression, object.Name, evaluator.Error()));
        return false;
    }

    std::shared_ptr<const QImage> FieldPicture(const TfrxObject &object)
    {
        TdxMemData *dataSet = FData.DataSet ? FData.DataSet(object.DataSetName) : nullptr;
        const TField *field = dataSet ? dataSet->FindField(object.DataField) : nullptr;
        if (!field) {
            Log(QStringLiteral("Поле %1.%2 рисунка %3 не найдено")
                    .arg(object.DataSetName, object.DataField, object.Name));
            return {};
        }
        const int row = dataSet->CurrentRow();
        if (row < 0 || row >= dataSet->RecordCount())
            return {};
        // The bytes change with the row, so unlike a picture fixed in the layout the result is not
        // kept. They are first read as an image file as they are, and only if that fails through
        // PictureFileBytes.
        const QByteArray bytes = dataSet->RowValue(row, *field).toByteArray();
        std::shared_ptr<const QImage> image = DecodePicture(bytes);
        if (!image)
            image = DecodePicture(PictureFileBytes(bytes));
        return image;
    }

    void PlaceLaid(const TfrxBand &band)
    {
        const double left = FPage->LeftMargin * frUnitsPerMm + FX;
        const double top = FY;
        const double bandBottom = top + FLaidHeight;
        // A sub-report lays out bands of its own: the band's objects leave
        // the list first.
        std::vector<TfrxPlacedObject> laid;
        // Sub-reports call LayOut, which would clear the list while it is being walked.
        laid.swap(FLaid);
        // Totals shown in this band start again after it, unless running.
        if (const auto found = FHolders.find(&band); found != FHolders.end())
            for (const int index : found->second) {
                TAggregate &aggregate = FAggregates[size_t(index)];
                // The totals are cleared here and not in LayOut, because a band may be laid out
                // several times before it is placed, and each time must show the same sums. Its
                // texts already hold the result.
                if (!aggregate.Running)
                    aggregate.Sum = aggregate.Min = aggregate.Max = 0, aggregate.Count = aggregate.Values = 0;
            }
        const bool subReports = std::any_of(laid.begin(), laid.end(), [](const TfrxPlacedObject &placed) {
            return placed.Kind == TfrxObjectKind::SubReport;
        });
        if (!subReports) {
            std::vector<TfrxPlacedObject> &objects = FReport.Pages.back().Objects;
            for (TfrxPlacedObject &placed : laid) {
                placed.Box.translate(left, top);
                objects.push_back(std::move(placed));
            }
            FY = bandBottom;
            // Swapping the vector back only keeps its memory for the next band; the objects have
            // been moved out of it.
            FLaid.swap(laid);
            FLaid.clear();
            return;
        }
        // Top to bottom: what stands below a sub-report moves down by as
        // much as its rows outgrow it.
        std::vector<size_t> order(laid.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return laid[a].Box.top() < laid[b].Box.top(); });
        // Positions are compared relative to the band. If a sub-report ends at 100 in the band and
        // its rows reach 60 further down, objects from 100 on move by 60, and those beside it
        // stay. Rows shorter than the box change nothing.
        double shift = 0, shiftFrom = std::numeric_limits<double>::infinity(), end = bandBottom;
        for (const size_t i : order) {
            TfrxPlacedObject &placed = laid[i];
            const double bottom = placed.Box.bottom();
            if (placed.Box.top() >= shiftFrom - 1e-6)
                placed.Box.translate(0, shift);
            placed.Box.translate(left, top);
            if (placed.Kind == TfrxObjectKind::SubReport) {
                // Both values are positions on the page at this point, since the box was
                // translated just before. The sub-report object itself is not placed, only its
                // rows.
                const double growth = PrintSubReport(*placed.Style, placed.Box) - placed.Box.bottom();
                if (growth > 0) {
                    shift += growth;
                    shiftFrom = std::min(shiftFrom, bottom);
                }
            } else {
                end = std::max(end, placed.Box.bottom());
                FReport.Pages.back().Objects.push_back(std::move(placed));
            }
        }
        FY = std::max(bandBottom + shift, end);
    }

    // The data bands of the named page, inside the object's box; the band
    // that holds it grows to hold them.
    // Returns where its rows end.
    double PrintSubReport(const TfrxObject &object, const QRectF &box)
    {
        const TfrxPage *sub = nullptr;
        for (const TfrxPage &page : FLayout.Pages)
            if (page.Name == object.PageName)
                sub = &page;
        // The limit on depth ends sub-reports that contain each other. The box is then treated as
        // filled exactly, so the band does not grow.
        if (!sub || FSubDepth >= 4 || sub == FPage) {
            Log(QStringLiteral("Вложенный отчет %1 (страница %2) не печатается")
                    .arg(object.Name, object.PageName));
            return box.bottom();
        }
        // The caller is in the middle of placing a band, so the position, the offset, the bands
        // and the empty flag are put back afterwards. FPage stays the parent's, and with it the
        // margins and paper size.
        const double y = FY;
        const TPageBands *bands = FBands;
        const double x = FX;
        const bool empty = FEmpty;
        ++FSubDepth;
        // PlaceLaid adds the left margin to FX, so the margin is taken off here: a box at 100 with
        // a margin of 40 gives FX = 60, and the rows start at 100 again.
        FX = box.left() - FPage->LeftMargin * frUnitsPerMm;
        FY = box.top();
        FBands = &Bands(*sub);
        // Only the data bands of the page are printed, with their headers, groups and footers. Its
        // title, page header, page footer and summary have no place inside another page.
        for (const TDataBand &master : FBands->Masters)
            PrintDataBand(master);
        const double end = FY;
        --FSubDepth;
        FX = x;
        FY = y;
        FBands = bands;
        FEmpty = empty;
        return end;
    }

    std::vector<int> Rows(const TfrxBand &band, TdxMemData *&dataSet)
    {
        std::vector<int> rows;
        dataSet = nullptr;
        if (band.DataSetName.isEmpty()) {
            // A band without a data set prints a fixed number of times. The -1 entries are never
            // used as rows, because callers set the current row only when there is a data set.
            rows.resize(size_t(band.RowCount), -1);
            return rows;
        }
        dataSet = FData.DataSet ? FData.DataSet(band.DataSetName) : nullptr;
        if (!dataSet) {
            Log(QStringLiteral("Набор данных %1 полосы %2 не найден").arg(band.DataSetName, band.Name));
            return rows;
        }
        // The callback chooses the rows for masters as well as details, and it may depend on the
        // rows current in other data sets. The master's row therefore has to be set before this is
        // called for a detail.
        if (FData.DetailRows)
            return FData.DetailRows(band.DataSetName, *dataSet);
        rows.resize(size_t(dataSet->RecordCount()));
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = int(i);
        return rows;
    }

    // The value of a group's condition for the current row.
    QString GroupValue(const TfrxBand &header)
    {
        QString condition = header.Condition.trimmed();
        // The designer's outer brackets are removed because TExpression does not know them:
        // "[<ds."A">]" becomes "<ds."A">".
        if (condition.startsWith(u'[') && condition.endsWith(u']'))
            condition = condition.mid(1, condition.size() - 2);
        if (condition.isEmpty())
            return {};
        TValue value;
        TExpression evaluator(condition, FData, FContext);
        // Value and text both go into the key, with a control character between them to keep them
        // apart, so a change in either one starts a new group. After a failure the condition
        // itself is returned, which is the same for each row, so all rows fall into one group.
        if (evaluator.Evaluate(value))
            return value.Value.isNull() ? QString() : value.Value.toString() + u'\x1f' + TextOf(value);
        Log(QStringLiteral("Условие группы %1 [%2] не вычисляется: %3")
                .arg(header.Name, condition, evaluator.Error()));
        return condition;
    }

    double BandHeight(const TfrxBand *band)
    {
        if (!band || !band->Visible)
            return 0;
        if (!band->Stretched)
            return band->Height;
        // A stretching band has to be laid out with the current row to know its height. This
        // overwrites FLaid, so it must not be called between LayOut and PlaceLaid.
        LayOut(*band);
        const double height = FLaidHeight;
        FLaid.clear();
        return height;
    }

    // The height of a group from the given row: its header, its rows with
    // the inner groups' bands, its footer.
    double GroupHeight(const TDataBand &data, size_t level, const std::vector<int> &rows, size_t from,
                       TdxMemData *dataSet, const std::vector<QString> &values)
    {
        // A header of 20, a footer of 10 and three rows of 15 make 75. Detail bands are not
        // counted. The walk moves the data set's current row, and the caller has to set it back.
        double height = BandHeight(data.Groups[level].Header) + BandHeight(data.Groups[level].Footer);
        std::vector<QString> inner(values);
        for (size_t i = from; i < rows.size(); ++i) {
            if (dataSet)
                dataSet->SetCurrentRow(rows[i]);
            bool changed = false;
            for (size_t g = 0; g < data.Groups.size(); ++g) {
                const QString value = GroupValue(*data.Groups[g].Header);
                // values holds the group values at the starting row, so the first row that differs
                // at this level or further out ends the group.
                if (g <= level && value != values[g])
                    return height;
                // An inner group adds its header and footer when it opens at the starting row,
                // when its value changes, or when a group around it within this one has just
                // changed.
                if (g > level && (changed || value != inner[g] || i == from)) {
                    changed = true;
                    inner[g] = value;
                    height += BandHeight(data.Groups[g].Header) + BandHeight(data.Groups[g].Footer);
                }
            }
            height += BandHeight(data.Band);
        }
        return height;
    }

    void OpenGroup(const TDataBand &data, size_t level, const std::vector<int> &rows, size_t from,
                   TdxMemData *dataSet, const std::vector<QString> &values)
    {
        const TfrxBand &header = *data.Groups[level].Header;
        // On a page with no rows yet nothing is measured, since a new page would offer no more
        // room. In a sub-report the page cannot be broken at all.
        if (header.KeepTogether && !FEmpty && FSubDepth == 0) {
            const double height = GroupHeight(data, level, rows, from, dataSet, values);
            if (dataSet)
                dataSet->SetCurrentRow(rows[from]);
            // A group taller than a page starts where it is.
            if (FY + height > Bottom() + 1e-6 && height <= Bottom() - Top()) {
                FinishPage();
                NewPage(false);
            }
        } else if (!FEmpty && FSubDepth == 0 && header.Visible) {
            // A heading never stands alone at the foot of a page: it goes
            // over with the headings opened at the same row and that row.
            double height = 0;
            for (size_t g = level; g < data.Groups.size(); ++g)
                height += BandHeight(data.Groups[g].Header);
            height += BandHeight(data.Band);
            if (dataSet)
                dataSet->SetCurrentRow(rows[from]);
            if (FY + height > Bottom() + 1e-6 && height <= Bottom() - Top()) {
                FinishPage();
                NewPage(false);
            }
        }
        // The header joins the repeated ones only after it has printed. Listed earlier, it would
        // appear twice on a page started for it.
        PrintBand(header);
        if (header.ReprintOnNewPage)
            FReprint.push_back(&header);
    }

    void CloseGroup(const TDataBand &data, size_t level)
    {
        const TfrxBand *header = data.Groups[level].Header;
        // Removed before the footer prints: if the footer starts a new page, the header of a group
        // without further rows should not stand above it.
        FReprint.erase(std::remove(FReprint.begin(), FReprint.end(), header), FReprint.end());
        if (data.Groups[level].Footer)
            PrintBand(*data.Groups[level].Footer);
    }

    void PrintDataBand(const TDataBand &data)
    {
        const TfrxBand &band = *data.Band;
        TdxMemData *dataSet = nullptr;
        const std::vector<int> rows = Rows(band, dataSet);
        // A list without rows prints nothing at all, not even its header and footer.
        if (rows.empty())
            return;
        if (data.Header) {
            PrintBand(*data.Header);
            if (data.Header->ReprintOnNewPage)
                FReprint.push_back(data.Header);
        }
        const size_t groups = data.Groups.size();
        std::vector<QString> values(groups);
        const bool columns = band.Columns > 1 && data.Details.empty();
        int column = 0;
        double lineTop = 0, lineBottom = 0;
        for (size_t i = 0; i < rows.size(); ++i) {
            if (dataSet)
                dataSet->SetCurrentRow(rows[i]);
            // Becomes the outermost group whose value differs; the value groups means that none
            // does. With customer and order as groups, a new customer gives 0, so order and
            // customer close in that order and then open again the other way round, even if the
            // order value is the same.
            size_t changed = groups;
            for (size_t g = 0; g < groups; ++g) {
                const QString value = GroupValue(*data.Groups[g].Header);
                if ((i == 0 || value != values[g]) && changed == groups)
                    changed = g;
                values[g] = value;
            }
            if (i > 0 && changed < groups) {
                // An unfinished line of columns is closed first, so that the footer starts below
                // its tallest cell and not beside it.
                if (columns && column > 0)
                    EndColumns(column, lineBottom);
                // The footers show the group that ends: its last row.
                if (dataSet)
                    dataSet->SetCurrentRow(rows[i - 1]);
                for (size_t g = groups; g-- > changed;)
                    CloseGroup(data, g);
                if (dataSet)
                    dataSet->SetCurrentRow(rows[i]);
            }
            for (size_t g = changed; g < groups; ++g)
                OpenGroup(data, g, rows, i, dataSet, values);
            // Counts through the whole list and does not start again with a group.
            FContext.Line = int(i) + 1;
            if (columns) {
                PrintInColumns(band, column, lineTop, lineBottom);
                continue;
            }
            // A master whose details have no rows for it is left out, as
            // the designer does, unless the band says to print it anyway.
            if (!band.PrintIfDetailEmpty && !data.Details.empty() && DetailsEmpty(data)) {
                if (dataSet)
                    dataSet->SetCurrentRow(rows[i]);
                continue;
            }
            PrintBand(band, &band);
            for (const TDataBand &detail : data.Details) {
                PrintDataBand(detail);
                // A detail list can move the current row of this same data set, and it uses Line
                // for its own rows; both are set back before the next detail reads them.
                if (dataSet)
                    dataSet->SetCurrentRow(rows[i]);
                FContext.Line = int(i) + 1;
            }
        }
        if (columns && column > 0)
            EndColumns(column, lineBottom);
        // The current row is still the last one here, which is what the remaining footers have to
        // show. The list's header stops repeating before its footer prints, for the same reason as
        // in CloseGroup.
        for (size_t g = groups; g-- > 0;)
            CloseGroup(data, g);
        if (data.Header)
            FReprint.erase(std::remove(FReprint.begin(), FReprint.end(), data.Header), FReprint.end());
        if (data.Footer)
            PrintBand(*data.Footer);
    }

    bool DetailsEmpty(const TDataBand &data)
    {
        for (const TDataBand &detail : data.Details) {
            // Uses the same choice of rows as printing does, so the master's row must be current.
            // One detail with rows is enough to keep the master.
            TdxMemData *dataSet = nullptr;
            if (!Rows(*detail.Band, dataSet).empty())
                return false;
        }
        return true;
    }

    // A master band in columns: the rows run across, then down; a line of
    // them is as tall as its tallest.
    void PrintInColumns(const TfrxBand &band, int &column, double &lineTop, double &lineBottom)
    {
        if (!band.Visible) {
            PrintBand(band, &band);
            return;
        }
        // Without a width of its own each column gets an equal share: 190 of content, three
        // columns and a gap of 5 give (190 - 10) / 3 = 60.
        const double width =
            band.ColumnWidth > 0
                ? band.ColumnWidth
                : (FPage->ContentWidth() - band.ColumnGap * (band.Columns - 1)) / band.Columns;
        LayOut(band);
        // Only the first cell of a line may start a page; the others have to stand beside it at
        // the same height.
        if (column == 0) {
            if (BreakFor(FLaidHeight))
                LayOut(band);
            lineTop = FY;
            lineBottom = FY;
        }
        FHasRows = true;
        if (Accumulate(band) && FHasAggregates.count(&band))
            LayOut(band);
        const double x = FX;
        // The third cell, with a width of 60 and a gap of 5, is moved by 2 * 65 = 130. PlaceLaid
        // leaves FY at the bottom of the cell; that goes into lineBottom, and FY returns to the
        // top of the line until the line is complete.
        FX += column * (width + band.ColumnGap);
        FY = lineTop;
        PlaceLaid(band);
        FX = x;
        lineBottom = std::max(lineBottom, FY);
        FY = lineTop;
        FEmpty = false;
        if (++column == band.Columns)
            EndColumns(column, lineBottom);
    }

    void EndColumns(int &column, double lineBottom)
    {
        FY = lineBottom;
        column = 0;
    }

    // Totals: each "SUM(…)" and the like found in a band's texts, kept per
    // band that shows it and call, summed over the rows of the data band
    // it names.
    void RegisterAggregates(const TfrxBand &band, const TfrxBand *ownData)
    {
        static const QRegularExpression call(QStringLiteral("\\b(SUM|COUNT|AVG|MIN|MAX)\\s*\\("),
                                             QRegularExpression::CaseInsensitiveOption);
        for (const TfrxObject &object : band.Objects) {
            // The texts of the runs are added so that totals inside rich text are found too.
            QString text = object.Text;
            for (const TfrxTextRun &run : object.Runs)
                text += run.Text;
            if (!text.contains(u'('))
                continue;
            for (auto match = call.globalMatch(text); match.hasNext();) {
                const QRegularExpressionMatch found = match.next();
                const qsizetype close = ClosingBracket(text, found.capturedEnd(), u'(', u')');
                if (close < 0)
                    continue;
                const QString name = found.captured(1).toUpper();
                const QStringView arguments =
                    QStringView(text).mid(found.capturedEnd(), close - found.capturedEnd());
                // The same call twice in one band shares one total. The same call in another band
                // gets its own, because each band clears its totals after it is placed.
                const QString key = Key(&band, name, arguments);
                if (FAggregateIndex.count(key))
                    continue;
                const QStringList parts = SplitArguments(arguments);
                TAggregate aggregate;
                aggregate.Function = name;
                size_t at = 0;
                // COUNT has no expression, so its band name comes first: COUNT(MasterData1)
                // against SUM(<ds."F">,MasterData1). Missing arguments come back from value() as
                // empty texts.
                if (name != u"COUNT")
                    aggregate.Expression = parts.value(int(at++)).trimmed();
                const QString bandName = parts.value(int(at++)).trimmed();
                // The third argument is a set of flags, of which only the bit 2 is read: 2 and 3
                // make the total run on, 0 and 1 do not.
                aggregate.Running = (parts.value(int(at)).trimmed().toInt() & 2) != 0;
                const auto dataBand = FBandsByName.find(bandName.toUpper());
                // A band name that is given but unknown does not fall back to the band's own rows;
                // such a total is logged and left out, and its expression then prints as written.
                const TfrxBand *rowsOf = dataBand != FBandsByName.end() ? dataBand->second
                                         : bandName.isEmpty()           ? ownData
                                                                        : nullptr;
                if (!rowsOf) {
                    Log(QStringLiteral("Полоса %1 итога %2 объекта %3 не найдена")
                            .arg(bandName, name, object.Name));
                    continue;
                }
                // The three maps take the index the total is about to get, so the push must stay
                // last. Indexes are used because the vector moves its elements when it grows.
                FAggregateIndex.emplace(key, int(FAggregates.size()));
                FRowsOf[rowsOf].push_back(int(FAggregates.size()));
                FHolders[&band].push_back(int(FAggregates.size()));
                FHasAggregates.insert(&band);
                FAggregates.push_back(std::move(aggregate));
            }
        }
    }

    static QStringList SplitArguments(QStringView text)
    {
        QStringList parts;
        int depth = 0;
        QChar quote;
        qsizetype start = 0;
        // Only commas outside quotes and brackets part the arguments: "IIF(<a>, 1, 2),MasterData1"
        // gives two parts. An empty text still gives one empty part.
        for (qsizetype at = 0; at < text.size(); ++at) {
            const QChar c = text[at];
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
            } else if (c == u'\'' || c == u'"') {
                quote = c;
            } else if (c == u'(' || c == u'[') {
                // Not "<": it compares as well as brackets a field.
                ++depth;
            } else if (c == u')' || c == u']') {
                --depth;
            } else if (c == u',' && depth == 0) {
                parts << text.mid(start, at - start).toString();
                start = at + 1;
            }
        }
        parts << text.mid(start).toString();
        return parts;
    }

    static QString Key(const TfrxBand *band, const QString &name, QStringView arguments)
    {
        // Spaces are dropped, so "SUM( <a> )" and "SUM(<a>)" are one total. Registration and
        // lookup both build the key here and both pass the name in upper case, or nothing would be
        // found.
        QString key = QString::number(quintptr(band), 16) + u'|' + name + u'|';
        for (const QChar c : arguments)
            if (!c.isSpace())
                key += c;
        return key;
    }

    // A row of the band printed: its totals take it. False when none do.
    bool Accumulate(const TfrxBand &band)
    {
        const auto found = FRowsOf.find(&band);
        if (found == FRowsOf.end())
            return false;
        for (const int index : found->second) {
            TAggregate &aggregate = FAggregates[size_t(index)];
            // Counted before the expression is looked at, so an empty or failing value still
            // counts as a row. The data set has to stand on the row being added.
            ++aggregate.Count;
            if (aggregate.Function == u"COUNT")
                continue;
            TValue value;
            TExpression evaluator(aggregate.Expression, FData, FContext);
            if (!evaluator.Evaluate(value)) {
                Log(QStringLiteral("Выражение итога %1(%2) не вычисляется: %3")
                        .arg(aggregate.Function, aggregate.Expression, evaluator.Error()));
                continue;
            }
            double number = 0;
            if (!NumberOf(value, number))
                continue;
            // The first number sets both bounds. Compared with the cleared 0 instead, the minimum
            // of 5 and 7 would come out as 0.
            aggregate.Min = aggregate.Values == 0 ? number : std::min(aggregate.Min, number);
            aggregate.Max = aggregate.Values == 0 ? number : std::max(aggregate.Max, number);
            aggregate.Sum += number;
            ++aggregate.Values;
        }
        return true;
    }

    bool AggregateValue(const QString &name, QStringView arguments, TValue &value)
    {
        // Shows the state of the total at this moment, so a band placed between the rows sees only
        // those added so far. Without a single number the average is 0, not a division by zero.
        const auto found = FAggregateIndex.find(Key(FLayingOut, name, arguments));
        if (found == FAggregateIndex.end())
            return false;
        const TAggregate &aggregate = FAggregates[size_t(found->second)];
        const double number = name == u"COUNT" ? double(aggregate.Count)
                              : name == u"AVG"
                                  ? (aggregate.Values ? aggregate.Sum / double(aggregate.Values) : 0)
                              : name == u"MIN" ? aggregate.Min
                              : name == u"MAX" ? aggregate.Max
                                               : aggregate.Sum;
        value = {number, FormatFloat({}, number)};
        return true;
    }

    void Log(const QString &text)
    {
        if (FData.Log)
            FData.Log(text);
    }

    const TfrxLayout &FLayout;
    const TfrxReportData &FData;
    TContext FContext;
    TfrxPreparedReport FReport;
    const TfrxPage *FPage = nullptr;
    const TPageBands *FBands = nullptr;
    std::map<const TfrxPage *, TPageBands> FPageBands;
    std::map<QString, const TfrxBand *> FBandsByName;
    std::set<QString> FSubReportPages;
    // Headers now open that repeat on each new page, in the order they were opened, so that outer
    // ones stand above inner ones.
    std::vector<const TfrxBand *> FReprint;
    double FX = 0, FY = 0;  // FX: a sub-report's or a column's offset
    bool FPageFirst = true; // the page being filled is its layout page's first
    // The page that got the page header last, and its objects' range there.
    size_t FHeaderPage = size_t(-1);
    std::pair<size_t, size_t> FHeaderObjects;
    // True while the page holds nothing but its title and headers.
    bool FEmpty = true;
    bool FHasRows = false; // the page holds rows of a data band
    // Where the page's rows begin below its headers, and where on it the
    // last row printed begins (its first object; -1 for none).
    double FRowsTop = 0;
    int FLastRow = -1;
    double FLastRowTop = 0;
    const TfrxBand *FLastRowBand = nullptr; // the data band of that row
    int FSubDepth = 0;
    bool FTotalInStretch = false;
    // The band being laid out, whose totals its texts read.
    const TfrxBand *FLayingOut = nullptr;
    // Holds the band from LayOut until PlaceLaid takes it. Anything that lays out another band in
    // between replaces it.
    std::vector<TfrxPlacedObject> FLaid;
    double FLaidHeight = 0;
    std::map<const TfrxFont *, QFont> FFonts;
    std::map<const TfrxFont *, QFontMetricsF> FMetrics;
    std::map<const TfrxObject *, std::shared_ptr<const QImage>> FPictures;
    std::vector<TAggregate> FAggregates;
    std::map<QString, int> FAggregateIndex;
    std::map<const TfrxBand *, std::vector<int>> FRowsOf;  // data band: its totals
    std::map<const TfrxBand *, std::vector<int>> FHolders; // showing band: its totals
    std::set<const TfrxBand *> FHasAggregates;
};

} // namespace

QString ExpandMemoText(const TfrxObject &memo, const TfrxReportData &data, int page,
                       const std::vector<std::pair<QString, QString>> *variables)
{
    // There is no source of totals here, so a total keeps its written form, and the page count
    // comes back as TotalPagesMark because TotalPages stays 0.
    TContext context;
    context.Page = page;
    context.Variables = variables;
    return ExpandText(memo.Text, memo, data, context);
}

TfrxPreparedReport PrepareReport(std::shared_ptr<const TfrxLayout> layout, const TfrxReportData &data)
{
    // The placed objects point at objects of this layout, so the report takes over the shared
    // pointer once the preparer is done with it. The layout must not be null.
    TfrxPreparedReport report = TPreparer(*layout, data).Prepare();
    report.Styles = std::move(layout);
    return report;
}

TfrxPreparedReport ReadPreparedReport(const QByteArray &bytes)
{
    // The layout is put into its shared place first, because the Style pointers taken below need
    // the objects' final addresses.
    auto layout = std::make_shared<const TfrxLayout>(ReadPreparedPages(bytes));
    TfrxPreparedReport report;
    std::map<const TfrxObject *, std::shared_ptr<const QImage>> pictures;
    for (const TfrxPage &page : layout->Pages) {
        TfrxPreparedPage &prepared = report.Pages.emplace_back();
        prepared.PaperWidth = page.PaperWidth;
        prepared.PaperHeight = page.PaperHeight;
        for (const TfrxBand &band : page.Bands)
            for (const TfrxObject &object : band.Objects) {
                if (!object.Visible)
                    continue;
                TfrxPlacedObject placed;
                placed.Kind = object.Kind;
                // The pages are already divided, so an object's height on the page is its band's
                // top plus its own; no breaks, stretching or shifts are worked out.
                placed.Box = QRectF(object.Left, band.Top + object.Top, object.Width, object.Height);
                placed.Text = object.Text;
                placed.Style = &object;
                PlaceFixed(placed, object, pictures);
                // The server's pages hold final texts: nothing to evaluate.
                if (object.Kind == TfrxObjectKind::RichText && !object.Runs.empty())
                    placed.Text = RichHtml(object, [](const QString &text) { return text; });
                if (object.Kind == TfrxObjectKind::BarCode) {
                    QString error;
                    // The error text is not passed on; a code that cannot be built simply leaves
                    // the object without one.
                    placed.BarCode = EncodeBarCode(object.BarType, object.Text, error);
                }
                prepared.Objects.push_back(std::move(placed));
            }
    }
    report.Styles = std::move(layout);
    return report;
}

} // namespace vorn
