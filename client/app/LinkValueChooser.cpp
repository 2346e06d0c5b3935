#include "LinkValueChooser.h"

#include "CxEditors.h"
#include "DBDescription.h"
#include "MemData.h"
#include "Minder.h"
#include "SowerReaper.h"

namespace vorn {

bool ChooseLinkValue(TControl &editor, const QVariant &value)
{
    auto *edit = dynamic_cast<TcxButtonEdit *>(&editor);
    auto *minder = edit ? dynamic_cast<TMinder *>(FindMinder(edit->Owner())) : nullptr;
    if (!minder || !minder->Helpers.SowerReaper)
        return false;
    const double linked = GetLinkedTableID(GetFieldIDByName(edit->Name().mid(3), minder->Record.TableID));
    // A field that links to no table has no record to pick: asking the
    // server for the text of a record of table 0 only earns an error.
    if (linked <= 0)
        return false;
    const double key = value.toDouble();
    // A reference book's record is shown by its first text column; another
    // table's record as the server describes it.
    QString text;
    auto *book = minder->Module.DataModule ? minder->Module.DataModule->FindComponent<TdxMemData>(
                     QStringLiteral("mddir") + GetTableNameByID(linked))
                                           : nullptr;
    if (book && book->Active()) {
        const TField *keyField = book->FindField(GetPrimaryKeyField(linked));
        const int row = keyField ? book->FindRowByKey(*keyField, key) : -1;
        for (int i = 0; row >= 0 && i < book->FieldCount() && text.isEmpty(); ++i)
            if (book->Fields(i).DataType() == ftString)
                text = book->RowText(row, book->Fields(i));
    } else {
        text = minder->Helpers.SowerReaper->GetLinkedRecordText(linked, GetPrimaryKeyField(linked), key);
    }
    minder->Helpers.SowerReaper->SetLinkKey(edit, 0, key);
    edit->SetText(text);
    return true;
}

} // namespace vorn
