/*
 * Rewrites SQL text without running it. One path prepares a template's text for a test run: bind
 * names become literals, then a script gets an early return and other text is wrapped in a query
 * that yields no rows. The other path scans a text once and swaps the bare word SYSDATE for a
 * given moment. Both write dates through ParameterValueToSqlLiteral. A separate helper measures
 * caption widths.
 */
#include "TemplateSql.h"

#include "Field.h"
#include "MemData.h"
#include "TextUtils.h"

#include <QFont>
#include <QFontMetrics>

namespace vorn {
namespace {

// A case-blind search for a whole word: a plain substring search would find
// "begin" inside V_BEGIN_DATE and put "return;" in the middle of a name.
qsizetype FindWord(const QString &text, const QString &word)
{
    for (qsizetype i = FindText(text, word, 0, true); i >= 0; i = FindText(text, word, i + 1, true)) {
        const bool before = i == 0 || !(text[i - 1].isLetterOrNumber() || text[i - 1] == u'_');
        const qsizetype end = i + word.size();
        const bool after = end >= text.size() || !(text[end].isLetterOrNumber() || text[end] == u'_');
        if (before && after)
            return i;
    }
    return -1;
}

QString ReplaceBindName(const QString &text, const QString &name, const QString &literal)
{
    return ReplaceAll(text, u':' + name, literal, true, true);
}

} // namespace

QString PrepareSqlForCheck(const QString &sql, TdxMemData &parameters)
{
    QString text = sql;
    {
        TQuietDataSet quiet(parameters);
        for (parameters.First(); !parameters.Eof(); parameters.Next()) {
            const int type = parameters.FieldByName(u"Parameter_Type").AsInteger();
            const QString name = parameters.FieldByName(u"Parameter_Name").AsString();
            switch (type) {
            case 0:
            case 1:
            case 8:
            case 12:
            case 13:
                text = ReplaceBindName(text, name, QStringLiteral("0"));
                break;
            case 2:
            case 3:
                text = ReplaceBindName(text, name, ParameterValueToSqlLiteral(NowDays()));
                break;
            // A range P has two bind names, P_BEG and P_END, and both get the present moment.
            case 4:
            case 5:
                text = ReplaceBindName(text, name + QStringLiteral("_BEG"),
                                       ParameterValueToSqlLiteral(NowDays()));
                text = ReplaceBindName(text, name + QStringLiteral("_END"),
                                       ParameterValueToSqlLiteral(NowDays()));
                break;
            case 6:
                text = ReplaceBindName(text, name, QStringLiteral("' '"));
                break;
            case 7:
                text = ReplaceBindName(text, name, QStringLiteral("1"));
                break;
            // Codes outside the list leave their bind name in the text.
            default:
                break;
            }
        }
    }

    const qsizetype declare = FindWord(text, QStringLiteral("declare"));
    const qsizetype begin = FindWord(text, QStringLiteral("begin"));
    // A script needs both words, with something before the second: "declare x int; begin foo;
    // end;" turns into "declare x int; begin return; foo; end;". The 5 is the length of "begin".
    if (declare >= 0 && begin > 0)
        return text.left(begin) + QStringLiteral("begin return;") + text.mid(begin + 5);

    // Spaces around line breaks and brackets let the search for " WHERE " match a word that starts
    // a line, so "a\nWHERE b" is found too. The outer WHERE 1=2 cuts the rows whether or not an
    // inner one was changed.
    text.replace(u'\r', QStringLiteral(" \r "));
    text.replace(u'\n', QStringLiteral(" \n "));
    text.replace(u')', QStringLiteral(" ) "));
    text.replace(u'(', QStringLiteral(" ( "));
    text.replace(QStringLiteral(" WHERE "), QStringLiteral(" WHERE 1 = 2 AND "));
    return QStringLiteral("SELECT * FROM (") + text + QStringLiteral(") WHERE 1=2 ");
}

QString ParameterValueToSqlLiteral(TDateTime value)
{
    // One billionth of a day, under a tenth of a millisecond, still counts as no date.
    if (!(value > 0.000000001))
        return QStringLiteral("NULL");
    // Fixed digits, whatever the locale: the format below names them.
    const QString digits = DateTimeFromDays(value).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return QStringLiteral("TO_DATE('") + digits + QStringLiteral("','dd.mm.yyyy hh24:mi:ss')");
}

QString SysdateAsMoment(const QString &sql, TDateTime moment)
{
    static const QString word = QStringLiteral("SYSDATE");
    const auto inName = [](QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$' || c == u'#'; };
    QString out;
    out.reserve(sql.size());
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        // Quoted texts, quoted names and comments are copied as they stand.
        QStringView close;
        if (c == u'\'' || c == u'"')
            close = c == u'\'' ? u"'" : u"\"";
        else if (c == u'-' && i + 1 < n && sql[i + 1] == u'-')
            close = u"\n";
        else if (c == u'/' && i + 1 < n && sql[i + 1] == u'*')
            close = u"*/";
        if (!close.isEmpty()) {
            // The search starts past the opening mark, two characters for a comment and one for a
            // quote. A doubled quote needs no case of its own: 'it''s' is copied as 'it' and then
            // 's'.
            const qsizetype end = sql.indexOf(close, i + (c == u'/' || c == u'-' ? 2 : 1));
            // An unclosed quote or comment runs to the end of the text.
            const qsizetype stop = end < 0 ? n : end + close.size();
            out += QStringView(sql).mid(i, stop - i);
            i = stop;
            continue;
        }
        if (inName(c)) {
            // The whole name is taken at once, so SYSDATE_1 or MY_SYSDATE is not cut.
            qsizetype end = i;
            while (end < n && inName(sql[end]))
                ++end;
            const QStringView name = QStringView(sql).mid(i, end - i);
            // A bind variable or a qualified name is not the word.
            const bool bare = i == 0 || (sql[i - 1] != u':' && sql[i - 1] != u'.');
            if (bare && name.compare(word, Qt::CaseInsensitive) == 0)
                out += ParameterValueToSqlLiteral(moment);
            else
                out += name;
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

int TextWidthInPixels(const QFont *font, const QString &text)
{
    if (!font)
        return static_cast<int>(text.size());
    return QFontMetrics(*font).horizontalAdvance(text);
}

} // namespace vorn
