// The server's side of a parameter form: its default-value queries and the
// lists of its reference-book and query parameters, each list fetched once
// while the form is built and again only when asked to.
#pragma once

#include "ReportParameters.h"

#include <QString>

#include <map>
#include <memory>

namespace vorn {

class TComponent;
class TdmQB;
class TdxMemData;

// One lookup's list: its rows, key field and shown fields.
struct TLookupList {
    TdxMemData *Rows = nullptr; // a cached book's table (not owned) or Own
    std::unique_ptr<TdxMemData> Own;
    QString KeyField;
    QString ListFields; // separated by ";"
    bool Cached = false;
};

class TParameterLookups {
public:
    // The template's module, and the data module whose "mddir" tables hold
    // the cached reference books (none: every book is fetched); not owned.
    TParameterLookups(TdmQB &templateModule, TComponent *cachedBooks);
    ~TParameterLookups();

    // The row's sources over the server: query defaults, the lists, the
    // query texts.
    void Connect(TParameterSources &sources);

    std::optional<QVariantList> QueryDefault(const QString &sql);
    std::optional<QString> FindListKey(const TTemplateParameter &parameter, const ParameterValues &before,
                                       double key);
    QString QueryText(const TTemplateParameter &parameter) const;
    // Fetches a query parameter's list again with the given values.
    TLookupList &Refresh(const TTemplateParameter &parameter, const ParameterValues &before);
    // The list of a parameter once fetched; null before.
    TLookupList *List(const QString &parameterName);

private:
    TLookupList &Fetch(const TTemplateParameter &parameter, const ParameterValues &before);

    TdmQB &FTemplate;
    TComponent *FCachedBooks;
    std::map<QString, TLookupList> FLists;
};

} // namespace vorn
