#include "DescriptionDataSets.h"

#include "CxEditors.h"
#include "DBDescription.h"
#include "DatabaseError.h"
#include "MemData.h"
#include "MinderBase.h"
#include "RecordPreview.h"
#include "StringUtils.h"
#include "UiPort.h"
#include "dmMain.h"

namespace vorn {

namespace {

// What ends a table name after "T#", and what may stand before a marker.
bool IsMarkerDelimiter(QChar c)
{
    static const QString delimiters = QStringLiteral(" *\\/()!:;{}|<>+-=\r\n\t\v'\"?[],.");
    return delimiters.contains(c);
}

// The field of a link edit ("bdt" + name) in the table. The simple-search
// edits of search windows carry "_Simple" after the field's name.
const TFldInfo *LinkEditField(const QString &editName, double tableId)
{
    QString name = editName.mid(3);
    const TFldInfo *field = GetFieldInfoByName(name, tableId);
    if (!field && name.endsWith(QLatin1String("_Simple"))) {
        name.chop(7);
        field = GetFieldInfoByName(name, tableId);
    }
    return field;
}

// Keeps an edit's OnEditValueChanged quiet while the edit is filled, and
// puts it back however the filling ends.
class TQuietValueChanged {
public:
    explicit TQuietValueChanged(TcxButtonEditProperties *properties)
        : FProperties(properties), FHandler(properties->OnEditValueChanged)
    {
        FProperties->OnEditValueChanged = nullptr;
    }
    ~TQuietValueChanged() { FProperties->OnEditValueChanged = FHandler; }
    TQuietValueChanged(const TQuietValueChanged &) = delete;
    TQuietValueChanged &operator=(const TQuietValueChanged &) = delete;

    const TNotifyEvent &Handler() const { return FHandler; }

private:
    TcxButtonEditProperties *FProperties;
    TNotifyEvent FHandler;
};

} // namespace

void CreateTableDataSetFields(TdxMemData &dataSet, bool leaveOutVirtual, bool addTrackingColumns,
                              double tableId)
{
    const TTableInfo *table = GetTableInfo(tableId);
    // A data set without the table's columns would be filled and sent as if
    // it had them; better to say at once what is missing.
    if (!table)
        throw EDatabaseError(QStringLiteral("Таблица %1 не описана: ее столбцы неизвестны")
                                 .arg(FormatFloatGeneral(tableId)));
    dataSet.Close();
    // The data set's own hidden "RecId" stays and comes first: it is the
    // record id column of these data sets.
    dataSet.DeleteFields();
    for (const TFldInfo &field : table->Fields) {
        if (leaveOutVirtual && field.Virtual_Bool)
            continue;
        TFieldType type = ftUnknown;
        int size = 0;
        switch (field.Data_Type_ID) {
        case 1:
        case 2:
        case 9:
            // Texts keep every letter the record holds (Kazakh ones too, which
            // no 8-bit code page has), and a text of no size its whole length.
            type = field.Field_Size > 0 ? ftWideString : ftWideMemo;
            size = field.Field_Size;
            break;
        case 3:
        case 4:
            type = ftDateTime;
            break;
        case 5:
        case 6:
            type = ftFloat;
            break;
        case 7:
            type = ftBoolean;
            break;
        case 8:
            type = ftBlob;
            break;
        default:
            continue;
        }
        TField &column = dataSet.CreateField(field.Field_Name, type, size);
        column.SetDisplayLabel(field.Field_Caption);
        column.SetVisible(field.Visible_Bool);
    }
    if (addTrackingColumns) {
        dataSet.CreateField(QStringLiteral("NewID"), ftFloat).SetVisible(false);
        TField &deleted = dataSet.CreateField(QStringLiteral("Sys_Is_Deleted_Row"), ftBoolean);
        deleted.SetDefaultExpression(QStringLiteral("False"));
        deleted.SetVisible(false);
    }
}

void CollectTableMarkers(const QString &text, QStringList &list)
{
    QString upper = text;
    for (QChar &c : upper)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    const QString marker = QStringLiteral("T#");
    // Each search starts after the last "T#", whose end counts as a start
    // of the text.
    qsizetype start = 0;
    for (qsizetype at = upper.indexOf(marker, start); at >= 0; at = upper.indexOf(marker, start)) {
        if (at == start || IsMarkerDelimiter(upper.at(at - 1))) {
            qsizetype end = at + marker.size();
            while (end < upper.size() && !IsMarkerDelimiter(upper.at(end)))
                ++end;
            const QString name = upper.mid(at + marker.size(), end - at - marker.size());
            if (!list.contains(name, Qt::CaseInsensitive))
                list.append(name);
        }
        start = at + marker.size();
    }
}

bool IsLinkEditChecked(const TComponent *control)
{
    const auto *edit = dynamic_cast<const TcxButtonEdit *>(control);
    if (!edit)
        return false;
    TComponent *owner = edit->Owner();
    const auto *hookData = owner ? owner->FindComponent<THookData>(HookDataName) : nullptr;
    if (!hookData) {
        UiPort().Beep();
        return false;
    }
    const TFldInfo *field = LinkEditField(edit->Name(), hookData->TableID);
    if (!field || field->Table_ID_Field_ID != 0)
        return false;
    const auto *box = owner->FindComponent<TcxCheckBox>(QStringLiteral("btnUserButtonchk_")
                                                        + FormatFloatGeneral(field->Table_Field_ID));
    return box && box->Checked();
}

namespace {

// A record keeps the name of a linked record in fields of its own (CLIENT
// or CLIENT_NAME beside CLIENT_ID): they take the name shown in the link, or
// the record is saved, listed and reopened with the link and no name. A
// search window's conditions are left as the person set them.
void ShowLinkInTextFields(const TcxButtonEdit &edit, const QString &text)
{
    TComponent *owner = edit.Owner();
    const THookData *hook = owner ? owner->FindComponent<THookData>(HookDataName) : nullptr;
    const TTableInfo *table = hook ? GetTableInfo(hook->TableID) : nullptr;
    const QString fieldName = edit.Name().mid(3);
    if (!table || !fieldName.endsWith(QLatin1String("_ID"), Qt::CaseInsensitive))
        return;
    // In a search window the link is a condition; the text conditions beside
    // it are the person's own, as are their kinds of match.
    if (owner->FindComponent<TcxCheckBox>(QStringLiteral("Enabled_") + fieldName))
        return;
    const QString bare = fieldName.left(fieldName.size() - 3);
    for (const TFldInfo &field : table->Fields) {
        if ((field.Data_Type_ID != 1 && field.Data_Type_ID != 2)
            || (field.Field_Name.compare(bare, Qt::CaseInsensitive) != 0
                && field.Field_Name.compare(bare + QStringLiteral("_Name"), Qt::CaseInsensitive) != 0))
            continue;
        for (TComponent *component : owner->Components()) {
            auto *shown = dynamic_cast<TcxCustomEdit *>(component);
            if (shown && shown != &edit && shown->Name().size() > 3
                && shown->Name().mid(3).compare(field.Field_Name, Qt::CaseInsensitive) == 0
                && shown->Text() != text)
                shown->SetText(text);
        }
    }
}

} // namespace

void FillLinkButtonEdit(TComponent *control, double *keyCell, const TdxMemData &record, THookData *hookData,
                        const QString &keyColumn, double key, TdxMemData *previewFields)
{
    if (keyCell)
        *keyCell = key;
    auto *edit = dynamic_cast<TcxButtonEdit *>(control);
    if (!edit)
        return;
    TcxButtonEditProperties *properties = edit->Properties();
    const TQuietValueChanged quiet(properties);

    // What the edit showed before: showing the same record again is no change.
    const QString before = edit->Text();
    TComponent *owner = edit->Owner();
    TMinderBase *minder = FindMinder(owner);
    edit->SetText(QString());
    if (minder)
        minder->LinkButtonEdit(edit, 0, key);
    const bool history = IsLinkEditChecked(edit);
    properties->SetReadOnly(false);
    properties->SetHideCursor(false);

    THookData *hook = hookData ? hookData : (owner ? owner->FindComponent<THookData>(HookDataName) : nullptr);
    if (!hook) {
        UiPort().Beep();
        return;
    }
    // A list window hands in its own hook data: the edit's field is none of
    // its table's, which is then the linked table itself.
    const TFldInfo *field = LinkEditField(edit->Name(), hook->TableID);
    double linkedTable = field ? GetLinkedTableID(field->Table_Field_ID) : 0;
    if (linkedTable == 0)
        linkedTable = hook->WindowTableID();

    if (!previewFields && dmMain)
        previewFields = dmMain->mdRECORD_PREVIEW_FIELDS;
    QString text = previewFields ? GetRecordPreviewText(record, *previewFields, linkedTable) : QString();
    if (text.isEmpty()) {
        const QString bare = keyColumn.left(keyColumn.size() - 3);
        for (const QString &name :
             {bare, keyColumn + QStringLiteral("_text"), bare + QStringLiteral("_Name")})
            if (const TField *column = record.FindField(name)) {
                text = column->AsString();
                break;
            }
    }
    if (text.isEmpty())
        text = FormatFloatGeneral(key);

    edit->SetText(text);
    properties->SetReadOnly(true);
    properties->SetHideCursor(true);
    if (quiet.Handler() && text != before)
        quiet.Handler()(edit);
    ShowLinkInTextFields(*edit, text);

    if (history && field) {
        auto *companion = owner->FindComponent<TcxButtonEdit>(QStringLiteral("bdtH_") + field->Field_Name);
        const TField *versionId = record.FindField(u"H__ID");
        if (companion && versionId) {
            edit->SetText(record.FieldByName(u"H__DATE").AsString() + u' ' + edit->Text());
            if (minder)
                minder->LinkButtonEdit(companion, 0, versionId->AsFloat());
            companion->SetText(edit->Text());
        }
    }
}

} // namespace vorn
