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
            default:
                break;
            }
        }
    }

    const qsizetype declare = FindWord(text, QStringLiteral("declare"));
    const qsizetype begin = FindWord(text, QStringLiteral("begin"));
    if (declare >= 0 && begin > 0)
        return text.left(begin) + QStringLiteral("begin return;") + text.mid(begin + 5);

    text.replace(u'\r', QStringLiteral(" \r "));
    text.replace(u'\n', QStringLiteral(" \n "));
    text.replace(u')', QStringLiteral(" ) "));
    text.replace(u'(', QStringLiteral(" ( "));
    text.replace(QStringLiteral(" WHERE "), QStringLiteral(" WHERE 1 = 2 AND "));
    return QStringLiteral("SELECT * FROM (") + text + QStringLiteral(") WHERE 1=2 ");
}

QString ParameterValueToSqlLiteral(TDateTime value)
{
    if (!(value > 0.000000001))
        return QStringLiteral("NULL");
    // Fixed digits, whatever the locale: the format below names them.
    const QString digits = DateTimeFromDays(value).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return QStringLiteral("TO_DATE('") + digits + QStringLiteral("','dd.mm.yyyy hh24:mi:ss')");
}

int TextWidthInPixels(const QFont *font, const QString &text)
{
    if (!font)
        return static_cast<int>(text.size());
    return QFontMetrics(*font).horizontalAdvance(text);
}

} // namespace vorn
