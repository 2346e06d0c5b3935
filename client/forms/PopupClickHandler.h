// Designed forms configured per table: the rows of the data module's
// "mddirFORMS_TABLES" name a registered form class for a table's list window
// or record form, or, for a record form, one class per value of a field that
// links to a cached reference book. For a new record of such a table the
// person picks the value from a popup menu of the reference book's rows (the
// kind menu), and TPopupClickHandler opens the class of the picked value.
#pragma once

#include "Component.h"

#include <QPointer>
#include <QString>

#include <optional>

namespace vorn {

class TControl;
class TMinderBase;
class TPopupMenu;
class TTableForm;
class TdxMemData;
struct TComponentClass;

// What the engine asks a configured form for.
struct TTableFormRequest {
    QString TableName;
    // 1 the list window, 2 the record form.
    int ViewType = 0;
    // Handed to the class creator as the new form's owner; the engine passes none.
    TControl *ParentControl = nullptr;
    // Rows that may hold the record, found by the table's key field; not owned.
    TdxMemData *RecordDataSet = nullptr;
    // The record; 0 or less: a new one.
    double RecordKey = 0;
    // The caller's parameter packet, when there is one.
    std::optional<QString> Params;
    // The engine handed to the form, which becomes its owner (the minder's
    // component name is "Minder"); not owned.
    TMinderBase *Minder = nullptr;
    // The container the form fills, borderless; none: the form stands alone.
    TControl *Host = nullptr;
};

// True when the table's configured form was opened, or its kind menu shown;
// false when the table has no usable configuration (the caller then builds
// the generated form). Errors of the server read and of the started form
// propagate.
bool OpenTableForm(const TTableFormRequest &request);

// The click handler of the items of a table's kind menu, owned by the menu.
class TPopupClickHandler : public TComponent {
public:
    // The reference book's row whose display column holds an item's caption
    // gives the value (its key column) whose configured form opens.
    TPopupClickHandler(TPopupMenu *menu, const TTableFormRequest &request, double tableId,
                       const QString &fieldName, TdxMemData *referenceBook, const QString &keyColumn,
                       const QString &displayColumn);

    // Opens the form configured for the value of the item (a menu item) and
    // frees the menu, this handler with it. Nothing happens for a value
    // without a row, an empty class, an execute type not above 0 or a class
    // that is not registered under the name exactly as stored.
    void Click(TComponent *item);

    // The request whose form a click opens: that of the new record the menu
    // shows for now.
    TTableFormRequest Request;
    const double TableID;
    const QString FieldName;
    const QString KeyColumn;
    const QString DisplayColumn;

private:
    QPointer<TdxMemData> FReferenceBook; // owned by the data module
};

} // namespace vorn
