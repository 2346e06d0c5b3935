// The client's own user-interface texts by key (built in, Russian), with the
// placeholders "%0$", "%1$" ... filled by GetLangTextFmt.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace vorn {

struct TLangResource {
    double Id = 0; // 1-based position in the built-in table
    QString Key;
    QStringList Texts; // one per language, in the order of the languages
};

struct TSupportedLanguage {
    double Id = 0;
    QString Name;
    QString Code;
};

// Makes the built-in table the whole content, as the only language, under
// the given id. Called at start-up and whenever the local cache is reset.
void LoadBuiltInLangResources(int languageId);

// The resource of a key (Latin letters of the key in any case), or null.
const TLangResource *FindLangResource(const QString &key);

// The text of a key; the key itself when it has none or nothing is loaded.
QString GetLangText(const QString &key, double languageId = 0);
// Then every "%i$" in turn is replaced by arguments[i]; a placeholder without
// an argument stays.
QString GetLangTextFmt(const QString &key, double languageId, const QStringList &arguments);

// The keys of the built-in table, in table order.
QStringList BuiltInLangKeys();

} // namespace vorn
