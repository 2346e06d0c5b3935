// The minder's file fields, the blobs of records and the duplicates of saved
// records.
#include "Minder.h"

#include "ClientStoreDynoforms.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataFolder.h"
#include "HookedForm.h"
#include "LangResourceContainer.h"
#include "Log.h"
#include "MemData.h"
#include "Menus.h"
#include "OpenDocument.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "StringUtils.h"
#include "SystemSettings.h"
#include "UiPort.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QWidget>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace vorn {
namespace {

const QString SimpleSuffix = QStringLiteral("_Simple");

// The last part of a file name as the server or a Windows user wrote it.
QString BaseName(const QString &fileName)
{
    const qsizetype slash = std::max(fileName.lastIndexOf(u'/'), fileName.lastIndexOf(u'\\'));
    const QString base = fileName.mid(slash + 1).trimmed();
    return base == u"." || base == u".." ? QString() : base;
}

QString FieldNameOfEdit(const QString &editName)
{
    QString name = editName;
    if (name.endsWith(SimpleSuffix))
        name.chop(SimpleSuffix.size());
    return name.mid(3);
}

double TableOfForm(TComponent *form, double ownTable)
{
    auto *hook = form ? form->FindComponent<THookData>(HookDataName) : nullptr;
    if (!hook)
        return -1;
    return hook->TableID != 0 ? hook->TableID : ownTable;
}

TFieldType DupFieldType(const TFldInfo &field)
{
    switch (field.Data_Type_ID) {
    case 2:
        return ftWideMemo;
    case 3:
        return ftDate;
    case 4:
        return ftDateTime;
    case 5:
        return ftInteger;
    case 6:
        return ftFloat;
    case 7:
        return ftBoolean;
    default:
        return ftWideString;
    }
}

// The columns of a table's duplicate block: its described, stored fields
// and the sub-table row columns. Fields formatted as passwords ("P") are
// never written to the disk.
void CreateDupFields(const TTableInfo &table, TdxMemData &dataSet)
{
    for (const TFldInfo &field : table.Fields) {
        if (field.Virtual_Bool || field.Field_Format.contains(u'P'))
            continue;
        const TFieldType type = DupFieldType(field);
        dataSet.CreateField(field.Field_Name, type,
                            type == ftWideString ? std::max(field.Field_Size, std::int32_t(255)) : 0);
    }
    dataSet.CreateField(QStringLiteral("NewID"), ftFloat);
    dataSet.CreateField(QStringLiteral("Sys_Is_Deleted_Row"), ftBoolean);
    dataSet.Open();
}

// The duplicate's table text leaves long texts out (a memo holds tabs and
// line ends a tab-separated line cannot); what a person typed into them
// goes to a file beside it instead, each value under a line naming its
// block, row and field.
void AddMemoTexts(const TdxMemData &rows, const QString &block, bool numbered, QStringList &memos)
{
    for (int i = 0; i < rows.FieldCount(); ++i) {
        const TField &field = rows.Fields(i);
        if (field.FieldKind() != fkData || !field.IsBlob())
            continue;
        for (int row = 0; row < rows.RecordCount(); ++row) {
            const QString text = rows.RowIsNull(row, field) ? QString() : rows.RowText(row, field);
            if (text.isEmpty())
                continue;
            memos << block + (numbered ? QStringLiteral(";ROW=%1").arg(row + 1) : QString())
                         + QStringLiteral(";FIELD=") + field.FieldName();
            memos << text;
        }
    }
}

QStringList DupRecordBlock(const TTableInfo &table, TPacker &packet, const QString &block, QStringList &memos)
{
    TdxMemData record;
    CreateDupFields(table, record);
    PacketToRecord(record, table.Primary_Key_Field, packet);
    AddMemoTexts(record, block, false, memos);
    return record.ExportToTextLines();
}

} // namespace

// ---- file fields ----

void TMinder::FileButtonClick(TComponent *sender, int buttonIndex)
{
    auto *edit = dynamic_cast<TcxButtonEdit *>(sender);
    if (!edit)
        return;
    const QString fieldName = FieldNameOfEdit(edit->Name());
    TComponent *form = edit->Owner();
    const double tableId = TableOfForm(form, Record.TableID);
    const TFldInfo *field = tableId > 0 ? GetFieldInfo(GetFieldIDByName(fieldName, tableId)) : nullptr;
    if (!field) {
        UiPort().Beep();
        return;
    }
    if (!edit->Name().startsWith(QLatin1String("bed"))) {
        LinkFileButtonClick(edit, *field, buttonIndex);
        return;
    }
    if (buttonIndex == 0) {
        TFileDialog dialog;
        dialog.Kind = TFileDialogKind::Open;
        const QString path = UiPort().FileDialog(dialog).value(0);
        if (path.isEmpty())
            return;
        // A field without a size in the description takes any file.
        if (field->Field_Size > 0 && QFileInfo(path).size() > field->Field_Size) {
            UiPort().MessageBox(GetLangText(QStringLiteral("max_size_exceed"), 0),
                                GetLangText(QStringLiteral("limitation"), 0), MB_OK | MB_ICONERROR);
            return;
        }
        // The record keeps the file's name, not where it lay on this machine;
        // a name its described column cannot keep whole is told, and the file
        // is not taken, rather than stored with "?" in place of letters.
        auto *name = form ? form->FindComponent<TControl>(QStringLiteral("edtFILE_NAME")) : nullptr;
        const QString picked = QFileInfo(path).fileName();
        if (name) {
            const TFldInfo *described = GetFieldInfo(GetFieldIDByName(QStringLiteral("FILE_NAME"), tableId));
            const QString caption = described ? described->Field_Caption : QStringLiteral("Имя файла");
            if (const QString why =
                    DescribedTextRefusal(tableId, QStringLiteral("FILE_NAME"), caption, picked);
                !why.isEmpty()) {
                UiPort().MessageBox(QStringLiteral("Файл не выбран. ") + why,
                                    GetLangText(QStringLiteral("limitation"), 0), MB_OK | MB_ICONERROR);
                return;
            }
        }
        RememberPickedFile(path);
        edit->SetText(path);
        if (name)
            name->SetText(picked);
        return;
    }
    const QString text = edit->Text();
    if (text.isEmpty())
        UiPort().Beep();
    else if (IsPickedFile(text))
        UiPort().ShellOpen(PickedPathKey(text));
    else
        ShowBlobMenu(edit); // a stored file: its name only, fetched on demand
}

void TMinder::ShowBlobMenu(TcxButtonEdit *edit)
{
    if (!edit || !edit->Owner())
        return;
    TComponent *form = edit->Owner();
    const QString name = edit->Name();
    auto *menu = form->FindComponent<TPopupMenu>(QStringLiteral("MenuBlob") + name);
    if (!menu) {
        menu = new TPopupMenu(form);
        menu->SetName(QStringLiteral("MenuBlob") + name);
        const auto add = [&](const QString &itemName, const QString &caption, int what) {
            auto *item = new TMenuItem(form);
            item->SetName(itemName);
            item->SetCaption(caption);
            if (what)
                item->OnClick = [this, what](TComponent *sender) { BlobMenuClick(sender, what); };
            menu->Items().Add(item);
        };
        add(QStringLiteral("MenuBlobSave_") + name, QStringLiteral("Сохранить как "), 1);
        add(QStringLiteral("MenuBlobOpen_") + name, QStringLiteral("Открыть"), 2);
        add(QStringLiteral("MenuBlobCancel_") + name, QStringLiteral("Отмена"), 0);
    }
    QWidget *active = QApplication::focusWidget() ? QApplication::focusWidget() : edit->Widget();
    menu->Popup(active ? active->mapToGlobal(QPoint(active->width(), active->height())) : QPoint());
}

void TMinder::BlobMenuClick(TComponent *item, int what)
{
    TComponent *form = item ? item->Owner() : nullptr;
    auto *edit = form ? form->FindComponent<TcxButtonEdit>(item->Name().mid(13)) : nullptr;
    const QString fieldName = edit ? FieldNameOfEdit(edit->Name()) : QString();
    const double tableId = edit ? TableOfForm(edit->Owner(), Record.TableID) : 0;
    if (!edit || tableId <= 0 || !GetFieldInfo(GetFieldIDByName(fieldName, tableId))
        || edit->Text().isEmpty()) {
        UiPort().Beep();
        return;
    }
    LoadBlobFile(fieldName, edit->Text(), what == 1, what == 2, Record.RecordKey, Record.TableID);
}

void TMinder::AddFileFieldToPacket(const QString &fieldName, bool skip, TPacker &packet)
{
    if (skip || fieldName.isEmpty() || !Form)
        return;
    auto *edit = Form->FindComponent<TcxButtonEdit>(QStringLiteral("bed") + fieldName);
    if (!edit || !IsPickedFile(edit->Text()))
        return;
    QFile file(PickedPathKey(edit->Text()));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("Файл %1 не прочитан: %2").arg(edit->Text(), file.errorString()).toStdString());
    packet.AddBlobStream(fieldName, file);
}

// ---- blobs ----

bool TMinder::StoreBlobFile(const QString &fieldName, const QString &filePath, double key, double tableId)
{
    try {
        if (!IsPickedFile(filePath))
            throw std::runtime_error(
                QStringLiteral("Файл %1 не был выбран для загрузки").arg(filePath).toStdString());
        QFile file(PickedPathKey(filePath));
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(
                QStringLiteral("Файл %1 не прочитан: %2").arg(filePath, file.errorString()).toStdString());
        QByteArray text;
        TPacker packet(&text);
        packet.AutoUpdate = false;
        packet.AddDouble(QStringLiteral("Table_ID"), tableId);
        packet.AddDouble(QStringLiteral("Key_Value"), key);
        packet.AddString(QStringLiteral("Blob_Field_Name"), fieldName);
        packet.AddBlobStream(QStringLiteral("BLOB"), file);
        packet.GetPacket();
        TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
        if (!store)
            throw std::runtime_error("Нет соединения с сервером");
        return store->SetBlob(text);
    } catch (const std::exception &error) {
        const QString message = QString::fromUtf8(error.what());
        UiPort().MessageBox(message, GetLangText(QStringLiteral("limitation"), 0), MB_OK | MB_ICONERROR);
        throw std::runtime_error(error.what());
    }
}

void TMinder::LoadBlobFile(const QString &fieldName, const QString &fileName, bool askWhere, bool open,
                           double key, double tableId)
{
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    if (!store)
        return;
    QByteArray text;
    TPacker request(&text);
    request.AutoUpdate = false;
    request.AddDouble(QStringLiteral("Table_ID"), tableId);
    request.AddDouble(QStringLiteral("Key_Value"), key);
    request.AddString(QStringLiteral("Blob_Field_Name"), fieldName);
    if (!store->GetBlob(request))
        return;

    // A name from the server never chooses a folder: its last part only,
    // in the private temporary folder.
    const QString base = BaseName(fileName);
    if (base.isEmpty()) {
        UiPort().Beep();
        return;
    }
    QString target = QDir(PrivateTempFolder()).filePath(base);
    if (askWhere) {
        TFileDialog dialog;
        dialog.Kind = TFileDialogKind::Save;
        dialog.FileName = base;
        dialog.DefaultSuffix = QFileInfo(base).suffix();
        target = UiPort().FileDialog(dialog).value(0);
        if (target.isEmpty())
            return;
    }
    const auto busy = [&] {
        UiPort().MessageBox(GetLangTextFmt(QStringLiteral("file_is_busy"), 0, {target}),
                            GetLangText(QStringLiteral("limitation"), 0), MB_OK | MB_ICONERROR);
    };
    if (QFileInfo::exists(target) && !QFile::remove(target) && QFileInfo::exists(target)) {
        busy();
        return;
    }
    // Written beside the target and renamed over it: a reader never sees a
    // half-written file.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(request.GetBlob(QStringLiteral("BLOB"))) < 0
        || !file.commit()) {
        busy();
        return;
    }
    if (askWhere && !open)
        UiPort().MessageBox(GetLangText(QStringLiteral("file_is_saved"), 0),
                            GetLangText(QStringLiteral("attention"), 0), MB_OK | MB_ICONINFORMATION);
    // Where the desktop has no program for the file, the person is told so
    // and where the file lies.
    if (open)
        OpenDocument(target);
}

// ---- duplicates ----

namespace {

// Writes the bytes as the file and reads them back: a disk that takes the
// bytes and keeps none (full, or failing) is found here, not when the
// person looks for them. Empty when the file holds the bytes; else the file
// and why not.
QString WriteWholeFile(const QString &path, const QByteArray &bytes)
{
    const QString shown = QDir::toNativeSeparators(path);
    errno = 0;
    QSaveFile file(path);
    const auto failed = [&] {
        // Qt refuses a folder in the file's place without a call failing.
        const int error = errno != 0 ? errno : QFileInfo(path).isDir() ? EISDIR : 0;
        return QStringLiteral("«%1»: %2")
            .arg(shown, error != 0 ? SystemErrorReason(error) : file.errorString());
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    // Flushed before the commit: a disk that refuses the buffered bytes
    // leaves the commit free to put the cut file in the place of the
    // earlier duplicate, which must stay until the new one is whole.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const QString reason = failed();
        file.cancelWriting();
        return reason;
    }
    if (!file.commit())
        return failed();
    QFile written(path);
    if (!written.open(QIODevice::ReadOnly) || written.read(bytes.size() + 1) != bytes) {
        // A cut file would read as a whole duplicate.
        written.close();
        QFile::remove(path);
        return QStringLiteral("«%1»: записанное не сохранилось на диске (диск полон или неисправен)")
            .arg(shown);
    }
    return {};
}

} // namespace

QString TMinder::PrepareDupFolder()
{
    return DataSubFolder(QStringLiteral("Dup"));
}

bool TMinder::SaveDup(TPacker &savePacket, bool unsaved, QStringList *written, QString *failure)
{
    const auto fail = [failure](const QString &reason) {
        WriteLog(QStringLiteral("Дубликат"), QStringLiteral("Дубликат не записан: ") + reason, llError);
        if (failure)
            *failure = reason;
        return false;
    };
    const QString mode = unsaved            ? QStringLiteral("TXT")
                         : SystemSettings() ? SystemSettings()->ReadValue(QStringLiteral("SaveDup"), true)
                                            : QString();
    if (mode.compare(QLatin1String("TXT"), Qt::CaseInsensitive) != 0
        && mode.compare(QLatin1String("XML"), Qt::CaseInsensitive) != 0)
        return false;
    try {
        const QString folder = PrepareDupFolder();
        if (mode.compare(QLatin1String("TXT"), Qt::CaseInsensitive) != 0)
            return false;
        const TTableInfo *table = GetTableInfo(Record.TableID);
        if (!table)
            return false;
        const double key = savePacket.GetDouble(table->Primary_Key_Field);
        QStringList memos;
        QStringList lines{QStringLiteral(":TABLE=") + table->Table_Name};
        lines << DupRecordBlock(*table, savePacket, lines.front(), memos);
        // What a designed form holds beyond its table's described fields (a
        // trigger's body, a user's logon name) is typed work all the same.
        if (const auto *form = unsaved ? dynamic_cast<const THookedForm *>(Form) : nullptr)
            for (const auto &[name, text] : form->UnsavedTexts()) {
                const TFldInfo *described = GetFieldInfoByName(name.toUpper(), table->Table_ID);
                if (text.isEmpty() || (described && !described->Virtual_Bool))
                    continue;
                memos << lines.front() + QStringLiteral(";FIELD=") + name;
                memos << text;
            }

        // The family's sub-tables and linked records are the topmost form's
        // to keep; a sub-form's duplicate holds its own record.
        const TEnvironment noFamily;
        for (const TEnvironmentElement &element : Parent() ? noFamily : Environment()) {
            const TTableInfo *child = element.TableID >= 1 ? GetTableInfo(element.TableID) : nullptr;
            if (!child || !element.DataSet)
                continue;
            TdxMemData &source = *element.DataSet;
            TdxMemData rows;
            CreateDupFields(*child, rows);
            for (int row = 0; row < source.RecordCount(); ++row) {
                rows.Append();
                for (int i = 0; i < rows.FieldCount(); ++i) {
                    TField &field = rows.Fields(i);
                    const TField *from =
                        &field == rows.RecIdField() ? nullptr : source.FindField(field.FieldName());
                    if (from && from != source.RecIdField() && !source.RowIsNull(row, *from))
                        field.SetValue(source.RowValue(row, *from));
                }
                rows.Post();
            }
            // What is typed into a sub-form open on a row stands in the row,
            // as the sub-form's save would have put it.
            if (unsaved)
                CarryTypedSubRows(element.TableID, rows);
            // The parent tables of a sub-table come from the change tracer's
            // data sets, which the duplicate does not reach: left empty.
            lines << QStringLiteral(":CHILDTABLE=") + child->Table_Name + QStringLiteral(";PARENT_TABLES=;");
            AddMemoTexts(rows, QStringLiteral(":CHILDTABLE=") + child->Table_Name, true, memos);
            lines << rows.ExportToTextLines();
        }

        if (TdxMemData *records = Parent() ? nullptr : Record.DynamicDataSet.data()) {
            const TField *tableField = records->FindField(u"ddTableID");
            const TField *oldKey = records->FindField(u"ddTableIDPrimaryKeyValue");
            const TField *newKey = records->FindField(u"ddTableIDNewPrimaryKeyValue");
            const TField *data = records->FindField(u"ddData");
            for (int row = 0; tableField && oldKey && newKey && data && row < records->RecordCount(); ++row) {
                const TTableInfo *child = GetTableInfo(records->RowFloat(row, *tableField));
                if (!child)
                    continue;
                QByteArray text = records->RowBytes(row, *data).toByteArray();
                TPacker packet(&text);
                packet.AutoUpdate = false;
                if (records->RowFloat(row, *oldKey) > 0)
                    packet.AddDouble(child->Primary_Key_Field, records->RowFloat(row, *oldKey));
                if (records->RowFloat(row, *newKey) > 0)
                    packet.AddDouble(child->Primary_Key_Field, records->RowFloat(row, *newKey));
                lines << QStringLiteral(":DYNAMICCHILDTABLE=") + child->Table_Name;
                lines << DupRecordBlock(*child, packet, lines.back() + QStringLiteral(";ROW=%1").arg(row + 1),
                                        memos);
            }
        }

        // The old duplicate stays until the new one is whole.
        const QString stem =
            QStringLiteral("t") + FormatFloatGeneral(Record.TableID) + u'k' + FormatFloatGeneral(key);
        QString name = QDir(folder).filePath(stem);
        // Typed work that was never saved is all there is of it: it never
        // replaces another form's duplicate (two new records of one table
        // share the key 0) nor one of an earlier end, which may not have
        // been read yet; only the record's own earlier one.
        const QString kept = Record.UnsavedDupPath;
        if (unsaved && (kept == name || kept.startsWith(name + u'-')))
            name = kept;
        else
            for (int copy = 2; unsaved
                               && (QFile::exists(name + QStringLiteral(".txt"))
                                   || QFile::exists(name + QStringLiteral(".memo.txt")));
                 ++copy)
                name = QDir(folder).filePath(stem + QStringLiteral("-%1").arg(copy));
        // Written for a person to read in any editor of this system: UTF-8
        // with LF, as the log is. Nothing reads a duplicate back.
        const auto write = [](const QString &path, const QStringList &text) {
            return WriteWholeFile(path, (text.join(u'\n') + u'\n').toUtf8());
        };
        // The long texts first: a duplicate that is there is whole.
        const QString memoPath = name + QStringLiteral(".memo.txt");
        if (memos.isEmpty())
            QFile::remove(memoPath); // an older save's texts would read as this one's
        else if (const QString reason = write(memoPath, memos); !reason.isEmpty())
            return fail(reason);
        if (const QString reason = write(name + QStringLiteral(".txt"), lines); !reason.isEmpty()) {
            // Half a duplicate, its texts without their record, reads as a whole one.
            if (!memos.isEmpty())
                QFile::remove(memoPath);
            return fail(reason);
        }
        if (unsaved)
            Record.UnsavedDupPath = name;
        if (written) {
            *written << name + QStringLiteral(".txt");
            if (!memos.isEmpty())
                *written << memoPath;
        }
        return true;
    } catch (const std::exception &error) {
        // A duplicate is a convenience: its failure never touches the save.
        return fail(QString::fromUtf8(error.what()));
    }
}

} // namespace vorn
