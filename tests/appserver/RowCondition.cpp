/*
 * Turns small SQL conditions into a tree and evaluates it over one row at a time with SQL's
 * three-valued logic. The constructor puts the placeholders into a text, Tokens splits it and
 * TParser builds the nodes kept in FRoot; OfField and AllOf build the same nodes directly, without
 * parsing. Holds and NotFalse walk the tree with Evaluate, which asks the caller's function for a
 * field's value when it reaches that field. Nodes are const once made, so copied and joined
 * conditions share them. What cannot be read ends in Unreadable, while parsing or while a row is
 * judged.
 */
#include "RowCondition.h"

#include "AppServer.h"
#include "DateTime.h"
#include "TextUtils.h"

#include <QDateTime>
#include <QRegularExpression>

#include <vector>

namespace vorn::test {
namespace {

// Unknown is what a comparison with a null gives. It has to stay apart from False until the very
// end, because NOT turns False into True but leaves Unknown as it is.
enum class TTruth { False, True, Unknown };

TTruth Not(TTruth value)
{
    return value == TTruth::Unknown ? value : value == TTruth::True ? TTruth::False : TTruth::True;
}

TTruth Truth(bool value)
{
    return value ? TTruth::True : TTruth::False;
}

struct TToken {
    enum TKind { Word, Number, Text, Symbol, End } Kind = End;
    QString Value;
};

// Marked noreturn so that Predicate, Operand and Evaluate can end in it without returning a value.
// It refuses the condition as a whole: nothing here catches the error, so an unreadable part is
// not dropped while the rest goes on being judged.
[[noreturn]] void Unreadable(const QString &condition, const QString &why)
{
    // The two-argument arg puts both texts in at one pass, so a "%1" or "%2" inside the quoted
    // condition, as in LIKE '%1%', is not filled in again.
    throw TServerError{"", "DatabaseException", 20001,
                       QStringLiteral("Условие отбора права «%1» не разобрано сервером (%2): "
                                      "записи по нему не выдаются и не изменяются.")
                           .arg(condition, why)
                           .toStdString(),
                       20001};
}

// Expects the text with its placeholders already put in and closes the list with one End token,
// which TParser relies on to stop. The condition parameter is the text as it was written and
// serves the error messages only.
std::vector<TToken> Tokens(const QString &text, const QString &condition)
{
    std::vector<TToken> tokens;
    for (qsizetype at = 0; at < text.size();) {
        const QChar c = text[at];
        if (c.isSpace()) {
            ++at;
        } else if (c == u'\'') {
            QString value;
            for (++at;; ++at) {
                if (at >= text.size())
                    Unreadable(condition, QStringLiteral("не закрыта кавычка"));
                if (text[at] == u'\'') {
                    // A doubled quote inside a text stands for one quote: 'it''s' gives it's. A
                    // single quote closes the text.
                    if (at + 1 < text.size() && text[at + 1] == u'\'') {
                        value += u'\'';
                        ++at;
                        continue;
                    }
                    ++at;
                    break;
                }
                value += text[at];
            }
            tokens.push_back({TToken::Text, value});
        } else if (c.isDigit() || (c == u'.' && at + 1 < text.size() && text[at + 1].isDigit())
                   || (c == u'-' && at + 1 < text.size() && text[at + 1].isDigit()
                       && (tokens.empty() || tokens.back().Kind == TToken::Symbol
                           || tokens.back().Kind == TToken::Word))) {
            // A minus before a number after an operator or a keyword is the
            // number's sign (a field before it would make it a subtraction,
            // which is not read here).
            const qsizetype from = at++;
            while (at < text.size() && (text[at].isDigit() || text[at] == u'.'))
                ++at;
            tokens.push_back({TToken::Number, text.mid(from, at - from)});
        } else if (c.isLetter() || c == u'_' || c == u'"') {
            QString word;
            // A name, with its alias before a dot; a quoted name as it stands.
            while (at < text.size()) {
                // Quoted and plain pieces run together into one word, so c."BRANCH_ID" gives
                // c.BRANCH_ID and Operand can cut the alias off. Keywords come out as words too;
                // it is TParser that recognises them.
                if (text[at] == u'"') {
                    const qsizetype end = text.indexOf(u'"', at + 1);
                    if (end < 0)
                        Unreadable(condition, QStringLiteral("не закрыта кавычка имени"));
                    word += text.mid(at + 1, end - at - 1);
                    at = end + 1;
                } else if (text[at].isLetterOrNumber() || text[at] == u'_' || text[at] == u'$'
                           || text[at] == u'#' || text[at] == u'.') {
                    word += text[at++];
                } else {
                    break;
                }
            }
            tokens.push_back({TToken::Word, word});
        } else {
            // The two-character operators stand first: were "<" tried before "<=", the text A <= 5
            // would give "<" followed by a stray "=".
            static const QStringList symbols = {"<>", "!=", "<=", ">=", "=", "<", ">", "(", ")", ","};
            QString symbol;
            for (const QString &each : symbols)
                if (text.mid(at, each.size()) == each) {
                    symbol = each;
                    break;
                }
            if (symbol.isEmpty())
                Unreadable(condition, QStringLiteral("знак «%1»").arg(c));
            tokens.push_back({TToken::Symbol, symbol});
            at += symbol.size();
        }
    }
    tokens.push_back({TToken::End, {}});
    return tokens;
}

// A value as a number, when it is one: numbers, yes/no, dates as day numbers
// and texts that read as numbers (the database turns '2' into 2 beside a
// number column).
std::optional<double> NumberOf(const QVariant &value)
{
    // A nullopt sends Compare to the texts. A date without a time is taken at midnight so that it
    // goes through the same conversion as a date with one. The text ' 12 ' reads as 12, while
    // 'abc' has no number.
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return DaysFromDateTime(value.toDateTime());
    case QMetaType::QDate:
        return DaysFromDateTime(QDateTime(value.toDate(), QTime(0, 0), Qt::UTC));
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        bool ok = false;
        const double number = value.toString().trimmed().toDouble(&ok);
        return ok ? std::optional(number) : std::nullopt;
    }
    default: {
        bool ok = false;
        const double number = value.toDouble(&ok);
        return ok ? std::optional(number) : std::nullopt;
    }
    }
}

QString TextOf(const QVariant &value)
{
    // Texts are kept exactly, so '007' stays '007'. Other values with a numeric reading are
    // written with up to 17 significant digits, enough to tell any two doubles apart.
    if (const auto number = value.typeId() == QMetaType::QString ? std::nullopt : NumberOf(value))
        return QString::number(*number, 'g', 17);
    return value.toString();
}

bool IsNull(const QVariant &value)
{
    // An empty text counts as a null, so NAME = '' is unknown for every row and NAME IS NULL holds
    // for an empty name.
    return value.isNull() || (value.typeId() == QMetaType::QString && value.toString().isEmpty());
}

// -1, 0 or 1; nullopt for a null on either side.
std::optional<int> Compare(const QVariant &left, const QVariant &right)
{
    if (IsNull(left) || IsNull(right))
        return std::nullopt;
    // Numbers are tried first, even for two texts: '10' against '9' gives 1, where a text
    // comparison would give -1. When either side has no numeric reading, both are compared as
    // texts with case respected: 5 against 'abc' compares "5" with "abc" and gives -1.
    const auto a = NumberOf(left), b = NumberOf(right);
    if (a && b)
        return *a < *b ? -1 : *a > *b ? 1 : 0;
    const int order = TextOf(left).compare(TextOf(right));
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace

// One shape serves all kinds of node, and Evaluate reads Parts by position. Or, And and Negate
// keep their sub-conditions there. For a predicate Parts[0] is the value judged, followed by the
// other side of a comparison, the list of IN, the low and high bounds of BETWEEN or the pattern of
// LIKE.
struct TRowCondition::TNode {
    enum TKind { Or, And, Negate, Comparison, In, IsNullTest, Between, Like, Field, Literal } Kind = Literal;
    QString Operator;     // Comparison
    QString Name;         // Field
    QVariant Value;       // Literal (null for NULL)
    bool Negated = false; // NOT IN, IS NOT NULL, NOT BETWEEN, NOT LIKE
    std::vector<std::shared_ptr<const TNode>> Parts;
};

namespace {

using TNode = TRowCondition::TNode;
using TNodePtr = std::shared_ptr<const TNode>;

// A recursive descent with one method for each binding level, the weakest first: Disjunction,
// Conjunction, Negation, Predicate, Operand. So A = 1 OR B = 2 AND C = 3 becomes Or(A = 1, And(B =
// 2, C = 3)). Each of them starts at FAt and leaves it just after what it has read.
class TParser {
public:
    TParser(std::vector<TToken> tokens, const QString &condition)
        : FTokens(std::move(tokens)), FCondition(condition)
    {
    }

    TNodePtr Whole()
    {
        TNodePtr root = Disjunction();
        // The tree counts only when it used up the text: for A = 1 B the descent stops after the
        // 1, and the rest is refused instead of being ignored.
        if (Peek().Kind != TToken::End)
            Unreadable(FCondition, QStringLiteral("лишнее «%1»").arg(Peek().Value));
        return root;
    }

private:
    // Held to the closing End token, so a look beyond the last token gives End and not a read
    // outside the vector.
    const TToken &Peek(int ahead = 0) const { return FTokens[std::min(FAt + ahead, FTokens.size() - 1)]; }
    bool IsWord(const char *word, int ahead = 0) const
    {
        return Peek(ahead).Kind == TToken::Word
               && Peek(ahead).Value.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool IsSymbol(const char *symbol) const
    {
        return Peek().Kind == TToken::Symbol && Peek().Value == QLatin1String(symbol);
    }
    void Expect(const char *symbol)
    {
        if (!IsSymbol(symbol))
            Unreadable(FCondition, QStringLiteral("ожидалось «%1»").arg(QLatin1String(symbol)));
        ++FAt;
    }
    static TNodePtr Make(TNode node) { return std::make_shared<const TNode>(std::move(node)); }
    static TNode Of(TNode::TKind kind, const QString &name = {}, const QVariant &value = {})
    {
        TNode node;
        node.Kind = kind;
        node.Name = name;
        node.Value = value;
        return node;
    }

    TNodePtr Disjunction()
    {
        TNode node = Of(TNode::Or);
        node.Parts.push_back(Conjunction());
        while (IsWord("OR")) {
            ++FAt;
            node.Parts.push_back(Conjunction());
        }
        // A lone part is handed up as it is, so a plain comparison is not wrapped in an Or and an
        // And of one part.
        return node.Parts.size() == 1 ? node.Parts[0] : Make(std::move(node));
    }
    TNodePtr Conjunction()
    {
        TNode node = Of(TNode::And);
        node.Parts.push_back(Negation());
        while (IsWord("AND")) {
            ++FAt;
            node.Parts.push_back(Negation());
        }
        return node.Parts.size() == 1 ? node.Parts[0] : Make(std::move(node));
    }
    TNodePtr Negation()
    {
        // NOT takes just the next negation: NOT A = 1 AND B = 2 negates the first comparison only,
        // and NOT NOT nests.
        if (IsWord("NOT")) {
            ++FAt;
            TNode node = Of(TNode::Negate);
            node.Parts.push_back(Negation());
            return Make(std::move(node));
        }
        // A parenthesis here opens a group of conditions, not a bracketed value: (A) = 1 is
        // refused, because the A inside has no operator after it.
        if (IsSymbol("(")) {
            ++FAt;
            TNodePtr inner = Disjunction();
            Expect(")");
            return inner;
        }
        return Predicate();
    }
    TNodePtr Predicate()
    {
        TNodePtr left = Operand();
        TNode node = Of(TNode::Comparison);
        node.Parts.push_back(left);
        if (Peek().Kind == TToken::Symbol
            && QStringList({"=", "<>", "!=", "<", ">", "<=", ">="}).contains(Peek().Value)) {
            // Brought to one spelling because Evaluate has no branch for "!=" and would treat it
            // as its last case, ">=".
            node.Operator = Peek().Value == u"!=" ? QStringLiteral("<>") : Peek().Value;
            ++FAt;
            node.Parts.push_back(Operand());
            return Make(std::move(node));
        }
        if (IsWord("IS")) {
            ++FAt;
            node.Kind = TNode::IsNullTest;
            if (IsWord("NOT")) {
                node.Negated = true;
                ++FAt;
            }
            if (!IsWord("NULL"))
                Unreadable(FCondition, QStringLiteral("ожидалось NULL после IS"));
            ++FAt;
            return Make(std::move(node));
        }
        // NOT is consumed only with one of these words after it; otherwise it stays the current
        // token and ends in the refusal at the bottom.
        if (IsWord("NOT") && (IsWord("IN", 1) || IsWord("BETWEEN", 1) || IsWord("LIKE", 1))) {
            node.Negated = true;
            ++FAt;
        }
        if (IsWord("IN")) {
            ++FAt;
            node.Kind = TNode::In;
            Expect("(");
            node.Parts.push_back(Operand());
            while (IsSymbol(",")) {
                ++FAt;
                node.Parts.push_back(Operand());
            }
            Expect(")");
            return Make(std::move(node));
        }
        if (IsWord("BETWEEN")) {
            ++FAt;
            node.Kind = TNode::Between;
            node.Parts.push_back(Operand());
            // This AND belongs to BETWEEN and is taken before Conjunction can see it: A BETWEEN 1
            // AND 5 AND B = 2 gives an And of two parts, not three.
            if (!IsWord("AND"))
                Unreadable(FCondition, QStringLiteral("ожидалось AND в BETWEEN"));
            ++FAt;
            node.Parts.push_back(Operand());
            return Make(std::move(node));
        }
        if (IsWord("LIKE")) {
            ++FAt;
            node.Kind = TNode::Like;
            node.Parts.push_back(Operand());
            return Make(std::move(node));
        }
        Unreadable(FCondition, Peek().Kind == TToken::End
                                   ? QStringLiteral("условие оборвано")
                                   : QStringLiteral("непонятное «%1»").arg(Peek().Value));
    }
    TNodePtr Operand()
    {
        const TToken token = Peek();
        ++FAt;
        switch (token.Kind) {
        case TToken::Number:
            return Make(Of(TNode::Literal, {}, token.Value.toDouble()));
        case TToken::Text:
            return Make(Of(TNode::Literal, {}, token.Value));
        case TToken::Symbol:
        case TToken::Word: {
            // NULL becomes a literal with an empty value, so A = NULL is unknown for every row; a
            // null is found with IS NULL.
            if (token.Value.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0)
                return Make(Of(TNode::Literal));
            static const QStringList reserved = {"AND",     "OR",   "NOT",    "IN",    "IS",
                                                 "BETWEEN", "LIKE", "SELECT", "EXISTS"};
            // FAt has already moved on, so IsSymbol looks at the token after the name, which in
            // UPPER(X) is the parenthesis. Without the list of reserved words, A = AND would read
            // a field called AND.
            if (reserved.contains(token.Value, Qt::CaseInsensitive) || IsSymbol("("))
                break; // a function or a sub-query: not read here
            // "tab99.BRANCH_ID", "c.BRANCH_ID": the name after the last dot.
            return Make(Of(TNode::Field, token.Value.section(u'.', -1)));
        }
        case TToken::End:
            break;
        }
        Unreadable(FCondition, token.Kind == TToken::End
                                   ? QStringLiteral("условие оборвано")
                                   : QStringLiteral("непонятное «%1»").arg(token.Value));
    }

    std::vector<TToken> FTokens;
    size_t FAt = 0;
    QString FCondition;
};

QVariant ValueOf(const TNode &operand, const TRowCondition::TValueOf &valueOf, const QString &condition)
{
    if (operand.Kind == TNode::Literal)
        return operand.Value;
    // A field the caller does not know raises an error and does not pass for a null; otherwise a
    // misspelt name under IS NULL would match every row.
    const std::optional<QVariant> value = valueOf(operand.Name);
    if (!value)
        Unreadable(condition, QStringLiteral("нет поля %1").arg(operand.Name));
    return *value;
}

TTruth Evaluate(const TNode &node, const TRowCondition::TValueOf &valueOf, const QString &condition)
{
    // Values are fetched when a branch asks for them, so a missing field is noticed only if
    // evaluation gets to it: 1 = 1 OR NOPE = 2 is true without NOPE being looked up.
    const auto value = [&](size_t part) { return ValueOf(*node.Parts[part], valueOf, condition); };
    const auto negated = [&](TTruth truth) { return node.Negated ? Not(truth) : truth; };
    switch (node.Kind) {
    case TNode::Or: {
        // True settles an Or at once. Unknown is only remembered, since a later part may still be
        // True.
        TTruth result = TTruth::False;
        for (const TNodePtr &part : node.Parts) {
            const TTruth each = Evaluate(*part, valueOf, condition);
            if (each == TTruth::True)
                return TTruth::True;
            if (each == TTruth::Unknown)
                result = TTruth::Unknown;
        }
        return result;
    }
    case TNode::And: {
        // The mirror of Or: False settles it, even after an Unknown. With no parts the result
        // stays True, and OfField and AllOf count on that.
        TTruth result = TTruth::True;
        for (const TNodePtr &part : node.Parts) {
            const TTruth each = Evaluate(*part, valueOf, condition);
            if (each == TTruth::False)
                return TTruth::False;
            if (each == TTruth::Unknown)
                result = TTruth::Unknown;
        }
        return result;
    }
    case TNode::Negate:
        return Not(Evaluate(*node.Parts[0], valueOf, condition));
    case TNode::Comparison: {
        const std::optional<int> order = Compare(value(0), value(1));
        if (!order)
            return TTruth::Unknown;
        const QString &op = node.Operator;
        return Truth(op == u"="    ? *order == 0
                     : op == u"<>" ? *order != 0
                     : op == u"<"  ? *order < 0
                     : op == u">"  ? *order > 0
                     : op == u"<=" ? *order <= 0
                                   : *order >= 0);
    }
    case TNode::In: {
        const QVariant left = value(0);
        // A null in the list makes a miss unknown: 2 IN (1, NULL) and 2 NOT IN (1, NULL) are both
        // Unknown, so Holds is false for either. A hit still counts: 1 IN (1, NULL) is True.
        TTruth result = TTruth::False;
        for (size_t part = 1; part < node.Parts.size(); ++part) {
            const std::optional<int> order = Compare(left, value(part));
            if (order && *order == 0)
                return negated(TTruth::True);
            if (!order)
                result = TTruth::Unknown;
        }
        return negated(result);
    }
    case TNode::IsNullTest:
        return negated(Truth(IsNull(value(0))));
    case TNode::Between: {
        const std::optional<int> low = Compare(value(0), value(1));
        const std::optional<int> high = Compare(value(0), value(2));
        if (!low || !high)
            return TTruth::Unknown;
        // Both bounds are included: 5 BETWEEN 1 AND 5 is true.
        return negated(Truth(*low >= 0 && *high <= 0));
    }
    case TNode::Like: {
        const QVariant text = value(0), pattern = value(1);
        if (IsNull(text) || IsNull(pattern))
            return TTruth::Unknown;
        // The pattern becomes a regular expression: 'A_1%' gives A.1.* and matches AB12 but, being
        // anchored at both ends, not XAB12. Other characters are escaped, so a dot in the pattern
        // matches only a dot. The option below lets % run across line breaks.
        QString expression;
        for (const QChar c : TextOf(pattern))
            expression += c == u'%'   ? QStringLiteral(".*")
                          : c == u'_' ? QStringLiteral(".")
                                      : QRegularExpression::escape(QString(c));
        const QRegularExpression like(QRegularExpression::anchoredPattern(expression),
                                      QRegularExpression::DotMatchesEverythingOption);
        return negated(Truth(like.match(TextOf(text)).hasMatch()));
    }
    case TNode::Field:
    case TNode::Literal:
        break;
    }
    Unreadable(condition, QStringLiteral("значение вместо условия"));
}

} // namespace

TRowCondition::TRowCondition(const QString &text, const TConditionPlaceholders &placeholders) : FText(text)
{
    // Only this copy is changed and parsed. FText keeps the text as written, and the errors quote
    // that.
    QString put = text;
    // The role editor's own form names the table's alias by a placeholder.
    put.replace(QLatin1String("%ALIAS%."), QString(), Qt::CaseInsensitive);
    // Ids go in as bare digits: for user 42, OWNER_ID = %USER_ID% is parsed as OWNER_ID = 42.
    // Seventeen digits bring a double back unchanged when the text is read again.
    put.replace(QLatin1String("%USER_ID%"), QString::number(placeholders.UserID, 'g', 17));
    put.replace(QLatin1String("%BRANCH_ID%"), QString::number(placeholders.BranchID, 'g', 17));
    // A placeholder left outside quotes is one the server does not know.
    static const QRegularExpression unknownPlaceholder(QStringLiteral("^(?:[^']|'[^']*')*?(%\\w+%)"));
    // The pattern steps over quoted pieces whole, so LIKE '%ABC%' passes while OWNER = %ABC% is
    // refused. It has to run after the replacements above, or the known placeholders would be
    // refused as well.
    if (const QRegularExpressionMatch left = unknownPlaceholder.match(put); left.hasMatch())
        Unreadable(text, QStringLiteral("неизвестная подстановка %1").arg(left.captured(1)));
    if (put.trimmed().isEmpty())
        Unreadable(text, QStringLiteral("пустое условие"));
    FRoot = TParser(Tokens(put, text), text).Whole();
}

TRowCondition::~TRowCondition() = default;

TRowCondition TRowCondition::OfField(const QString &field, int dataType, int kind, const QString &value,
                                     const TConditionPlaceholders &placeholders)
{
    static const char *const Operators[] = {"=", ">", "<"};
    TRowCondition condition;
    // The two null tests need neither the value nor the data type, so they are settled before
    // either is looked at.
    if (kind == 4 || kind == 5) {
        condition.FText = field + (kind == 4 ? QStringLiteral(" IS NULL") : QStringLiteral(" IS NOT NULL"));
        TNode test;
        test.Kind = TNode::IsNullTest;
        test.Negated = kind == 5;
        test.Parts.push_back(std::make_shared<const TNode>(TNode{TNode::Field, {}, field, {}, false, {}}));
        condition.FRoot = std::make_shared<const TNode>(std::move(test));
        return condition;
    }
    // Built before the kind is checked because the refusal quotes it. The "?" keeps an unknown
    // kind from indexing outside Operators.
    condition.FText =
        QStringLiteral("%1 %2 %3")
            .arg(field, QLatin1String(kind >= 1 && kind <= 3 ? Operators[kind - 1] : "?"), value);
    if (kind < 1 || kind > 3)
        Unreadable(condition.FText, QStringLiteral("вид сравнения %1").arg(kind));
    QVariant compared;
    switch (dataType) {
    case 1:
    case 2:
        // An empty value is a null to Compare, so the comparison is unknown and Holds is false for
        // every record.
        compared = value;
        break;
    case 3:
    case 4:
        compared = ParseDateTime(value);
        break;
    case 5:
    case 6: {
        QString number = value;
        number.replace(QLatin1String("%USER_ID%"), QString::number(placeholders.UserID, 'g', 17));
        number.replace(QLatin1String("%BRANCH_ID%"), QString::number(placeholders.BranchID, 'g', 17));
        bool ok = false;
        const double read = number.trimmed().toDouble(&ok);
        // Not a number: a null, which no record equals.
        if (ok)
            compared = read;
        // The text is made again with the placeholders put in, so for user 42 the errors show
        // OWNER_ID = 42.
        condition.FText = QStringLiteral("%1 %2 %3").arg(field, QLatin1String(Operators[kind - 1]), number);
        break;
    }
    case 7: {
        // The flag stays a text: "Да" becomes "1", which Compare reads as the number 1, equal to a
        // boolean true.
        QString flag = value;
        for (const auto &[word, digit] : {std::pair{"Yes", "1"}, {"No", "0"}, {"Да", "1"}, {"Нет", "0"}})
            flag.replace(QString::fromUtf8(word), QLatin1String(digit), Qt::CaseInsensitive);
        compared = flag;
        break;
    }
    default:
        // Not compared: every record meets it.
        condition.FRoot = std::make_shared<const TNode>(TNode{TNode::And, {}, {}, {}, false, {}});
        return condition;
    }
    TNode comparison;
    comparison.Kind = TNode::Comparison;
    comparison.Operator = QLatin1String(Operators[kind - 1]);
    comparison.Parts.push_back(std::make_shared<const TNode>(TNode{TNode::Field, {}, field, {}, false, {}}));
    comparison.Parts.push_back(
        std::make_shared<const TNode>(TNode{TNode::Literal, {}, {}, compared, false, {}}));
    condition.FRoot = std::make_shared<const TNode>(std::move(comparison));
    return condition;
}

TRowCondition TRowCondition::AllOf(const std::vector<TRowCondition> &conditions)
{
    if (conditions.size() == 1)
        return conditions.front();
    // An empty list ends as an And without parts, which holds for every row.
    TRowCondition all;
    TNode node;
    node.Kind = TNode::And;
    QStringList texts;
    for (const TRowCondition &each : conditions) {
        node.Parts.push_back(each.FRoot);
        // The brackets keep an OR inside one condition from seeming to reach into the next: (A = 1
        // OR B = 2) AND (C = 3).
        texts << QStringLiteral("(%1)").arg(each.FText);
    }
    all.FText = texts.join(QLatin1String(" AND "));
    all.FRoot = std::make_shared<const TNode>(std::move(node));
    return all;
}

// Holds and NotFalse differ only in where Unknown falls: with a null BRANCH_ID, BRANCH_ID = 3
// fails Holds and passes NotFalse. Both need FRoot, which the constructor, OfField and AllOf set
// before a condition is handed out.
bool TRowCondition::Holds(const TValueOf &valueOf) const
{
    return Evaluate(*FRoot, valueOf, FText) == TTruth::True;
}

bool TRowCondition::NotFalse(const TValueOf &valueOf) const
{
    return Evaluate(*FRoot, valueOf, FText) != TTruth::False;
}

} // namespace vorn::test
