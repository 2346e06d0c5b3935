#include "PopupClickHandler.h"

#include "ClientStoreDynoforms.h"
#include "CodePage.h"
#include "ControlClasses.h"
#include "DBDescription.h"
#include "Form.h"
#include "MemData.h"
#include "Menus.h"
#include "MinderBase.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "TableForm.h"
#include "WindowHelpers.h"
#include "dmMain.h"

#include <QApplication>
#include <QCursor>
#include <QMetaObject>
#include <QScopeGuard>
#include <QWidget>

namespace vorn {

namespace {

// The first row of the configured forms for the table and view type (and
// the field value, when given) that is in use; -1 when there is none.
int FindFormRow(const TdxMemData &forms, double tableId, int viewType, std::optional<double> fieldValue)
{
    const TField *table = forms.FindField(u"TABLE_ID");
    const TField *view = forms.FindField(u"VIEW_TYPE_ID");
    const TField *visible = forms.FindField(u"VISIBLE_BOOL");
    const TField *value = forms.FindField(u"FIELD_VALUE");
    if (!table || !view || !visible || (fieldValue && !value))
        return -1;
    for (int row = 0; row < forms.RowCount(); ++row)
        if (forms.RowNumber(row, *table) == tableId && forms.RowNumber(row, *view) == viewType
            && forms.RowNumber(row, *visible) == 1
            && (!fieldValue || forms.RowNumber(row, *value) == fieldValue))
            return row;
    return -1;
}

QString RowText(const TdxMemData &data, int row, QStringView fieldName)
{
    const TField *field = data.FindField(fieldName);
    return field ? data.RowText(row, *field) : QString();
}

double RowNumber(const TdxMemData &data, int row, QStringView fieldName)
{
    const TField *field = data.FindField(fieldName);
    return field ? data.RowNumber(row, *field).value_or(0) : 0;
}

// Creates a form of the class, hands it the minder, places it in the host
// and starts it by the execute type. Null for a class whose instances are no
// configured forms: nothing is made then.
TTableForm *StartTableForm(const TComponentClass *formClass, const TTableFormRequest &request,
                           int executeType, bool minderTakesForm)
{
    if (!formClass || !formClass->MetaObject->inherits(&TTableForm::staticMetaObject))
        return nullptr;
    auto *form = dynamic_cast<TTableForm *>(CreateControlByClass(formClass, request.ParentControl));
    if (!form)
        return nullptr;
    if (TMinderBase *minder = request.Minder) {
        minder->SetName(MinderName);
        form->InsertComponent(minder);
        if (minderTakesForm)
            minder->Form = form;
    }
    form->SetParent(request.Host);
    if (request.Host) {
        form->SetBorderStyle(bsNone);
        AlignClient(form);
    }
    ExecuteTableForm(*form, executeType, request.RecordKey, request.Params.value_or(QString()));
    return form;
}

// Below the control that has the focus, as the person's eyes are there.
QPoint MenuPosition()
{
    if (const QWidget *focused = QApplication::focusWidget())
        return focused->mapToGlobal(QPoint(0, focused->height()));
    return QCursor::pos();
}

// The value of the deciding field in the record: read from the server, from
// the caller's rows or from the caller's parameters.
double FieldValueOfRecord(const TTableFormRequest &request, double tableId, const QString &keyField,
                          const QString &fieldName)
{
    double value = 0;
    if (!request.Params && !request.RecordDataSet) {
        if (TClientStoreDynoforms *store = TClientStoreDynoforms::Instance()) {
            QByteArray search;
            TPacker packer(&search);
            packer.AutoUpdate = false;
            packer.AddDouble(QStringLiteral("Search_In_Table_ID"), tableId);
            packer.AddInteger(keyField + QStringLiteral("_Search_Type"), 0);
            packer.AddInteger(keyField + QStringLiteral("_Search_Data_Type"), 6);
            packer.AddDouble(keyField + QStringLiteral("_Search_Value"), request.RecordKey);
            TdxMemData record;
            if (store->GetTableData(packer, record) && record.Active() && !record.IsEmpty()) {
                QByteArray text;
                TPacker values(&text);
                values.AutoUpdate = false;
                RecordToPacket(record, nullptr, &values);
                value = values.GetDouble(fieldName);
            }
        }
    }
    if (TdxMemData *rows = request.RecordDataSet) {
        const TField *key = rows->FindField(keyField);
        const int row = key ? rows->FindRowByKey(*key, request.RecordKey) : -1;
        if (row >= 0)
            value = RowNumber(*rows, row, fieldName);
    }
    if (value == 0 && request.Params) {
        QByteArray text = UnicodeToAnsi(*request.Params);
        TPacker params(&text);
        if (params.HasParameter(fieldName) && !params.IsParameterEmpty(fieldName))
            value = params.GetDouble(fieldName);
    }
    return value;
}

// Shows the table's kind menu: the one made at an earlier new record as it
// is, else a new one of the reference book's rows.
void ShowKindMenu(const TTableFormRequest &request, double tableId, const QString &fieldName,
                  TdxMemData &book, const QString &keyColumn, const QString &displayColumn)
{
    const QString menuName = QStringLiteral("pop") + request.TableName;
    auto *menu = dmMain->FindComponent<TPopupMenu>(menuName);
    if (menu) {
        // A click serves the record the menu shows for now: the engine, host
        // and parameters of the record it was made for may be long gone.
        for (TComponent *component : menu->Components())
            if (auto *handler = dynamic_cast<TPopupClickHandler *>(component))
                handler->Request = request;
    } else {
        menu = new TPopupMenu(dmMain);
        menu->SetName(menuName);
        auto *handler =
            new TPopupClickHandler(menu, request, tableId, fieldName, &book, keyColumn, displayColumn);
        const TField &display = book.FieldByName(displayColumn);
        for (int row = 0; row < book.RowCount(); ++row) {
            auto *item = new TMenuItem(menu);
            item->SetCaption(book.RowText(row, display));
            item->OnClick = [handler](TComponent *sender) { handler->Click(sender); };
            menu->Items().Add(item);
        }
    }
    // A choice may free the menu: it is only looked at again through a
    // guard. A menu kept for the next new record forgets this one's engine,
    // host and rows, which may be gone by then.
    const QPointer<TPopupMenu> kept = menu;
    menu->Popup(MenuPosition());
    if (kept)
        for (TComponent *component : kept->Components())
            if (auto *handler = dynamic_cast<TPopupClickHandler *>(component)) {
                TTableFormRequest forgotten;
                forgotten.TableName = request.TableName;
                forgotten.ViewType = request.ViewType;
                handler->Request = forgotten;
            }
}

} // namespace

bool OpenTableForm(const TTableFormRequest &request)
{
    const double tableId = GetTableIDByName(request.TableName);
    if (!(tableId > 0) || !dmMain)
        return false;
    TdxMemData *forms = dmMain->mddirFORMS_TABLES;
    if (!forms || !forms->FindField(u"TABLE_ID"))
        return false;
    int row = FindFormRow(*forms, tableId, request.ViewType, std::nullopt);
    if (row < 0)
        return false;
    const QString className = RowText(*forms, row, u"CLASS");
    const int executeType = int(RowNumber(*forms, row, u"EXECUTE_TYPE_ID"));
    if (className.isEmpty() || executeType <= 0)
        return false;
    const double fieldId = double(qint64(RowNumber(*forms, row, u"FIELD_ID")));
    const QString fieldName = fieldId > 0 ? GetFieldNameByID(fieldId) : QString();

    const TComponentClass *formClass = nullptr;
    if (fieldName.isEmpty() || request.ViewType != 2) {
        formClass = GetControlClassByName(className.trimmed());
    } else {
        // The form depends on the value of a field that links to a cached
        // reference book.
        const QString keyField = GetPrimaryKeyField(tableId);
        const double linkedTableId = GetLinkedTableID(fieldId);
        auto *book =
            dmMain->FindComponent<TdxMemData>(QStringLiteral("mddir") + GetTableNameByID(linkedTableId));
        if (!book)
            return false;
        const QString stem = GetPrimaryKeyField(linkedTableId)
                                 .chopped(std::min<qsizetype>(3, GetPrimaryKeyField(linkedTableId).size()));
        QString displayColumn;
        for (const QString &candidate :
             {stem, stem + QStringLiteral("_TEXT"), stem + QStringLiteral("_ID_TEXT")})
            if (book->FindField(candidate)) {
                displayColumn = candidate;
                break;
            }
        if (displayColumn.isEmpty())
            return false;
        if (request.RecordKey <= 0) {
            ShowKindMenu(request, tableId, fieldName, *book, GetPrimaryKeyField(linkedTableId),
                         displayColumn);
            return true;
        }
        const double value = FieldValueOfRecord(request, tableId, keyField, fieldName);
        if (value <= 0)
            return false;
        // A value without a row of its own takes the table's first row.
        if (const int valueRow = FindFormRow(*forms, tableId, request.ViewType, value); valueRow >= 0)
            row = valueRow;
        formClass = GetControlClassByName(RowText(*forms, row, u"CLASS").trimmed());
    }
    return StartTableForm(formClass, request, executeType, false) != nullptr;
}

TPopupClickHandler::TPopupClickHandler(TPopupMenu *menu, const TTableFormRequest &request, double tableId,
                                       const QString &fieldName, TdxMemData *referenceBook,
                                       const QString &keyColumn, const QString &displayColumn)
    : TComponent(menu), Request(request), TableID(tableId), FieldName(fieldName), KeyColumn(keyColumn),
      DisplayColumn(displayColumn), FReferenceBook(referenceBook)
{
}

void TPopupClickHandler::Click(TComponent *item)
{
    auto *menuItem = dynamic_cast<TMenuItem *>(item);
    TdxMemData *book = FReferenceBook;
    TdxMemData *forms = dmMain ? dmMain->mddirFORMS_TABLES : nullptr;
    if (!menuItem || !book || !forms)
        return;
    const TField *display = book->FindField(DisplayColumn);
    int bookRow = -1;
    for (int row = 0; display && row < book->RowCount() && bookRow < 0; ++row)
        if (book->RowText(row, *display) == menuItem->Caption())
            bookRow = row;
    if (bookRow < 0)
        return;
    const double value = RowNumber(*book, bookRow, KeyColumn);
    const int row = FindFormRow(*forms, TableID, Request.ViewType, value);
    if (row < 0)
        return;
    const QString className = RowText(*forms, row, u"CLASS");
    const int executeType = int(RowNumber(*forms, row, u"EXECUTE_TYPE_ID"));
    if (className.isEmpty() || executeType <= 0)
        return;
    // The name exactly as stored: blanks around it find no class here.
    const TComponentClass *formClass = GetControlClassByName(className);
    if (!formClass || !formClass->MetaObject->inherits(&TTableForm::staticMetaObject))
        return;
    // The menu goes once a form was made, this handler with it; the next new
    // record of the table builds it anew.
    TComponent *menu = Owner();
    const auto freeMenu = qScopeGuard([menu] { delete menu; });
    StartTableForm(formClass, Request, executeType, true);
}

} // namespace vorn
