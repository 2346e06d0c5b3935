// Saving the record of a data form: the save button and its choices, the
// request built from the form's changes, the reply's key and the refreshes.
#include "Minder.h"

#include "ChangesTracer.h"
#include "ClientStoreDirectories.h"
#include "ClientStoreDynoforms.h"
#include "CodePage.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "HookedForm.h"
#include "LangResourceContainer.h"
#include "Log.h"
#include "MemData.h"
#include "Menus.h"
#include "Packer.h"
#include "PacketUtils.h"
#include "RecordPreview.h"
#include "RoleRights.h"
#include "SecurityErrors.h"
#include "StringUtils.h"
#include "SystemTriggerCommands.h"
#include "TextUtils.h"
#include "UiPort.h"
#include "WindowsPanelManager.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vorn {
namespace {

const QString SaveSource = QStringLiteral("Сохранение");
const QString RecordKeyColumn = QStringLiteral("ddTableIDPrimaryKeyValue");
const QString ParentClosedText =
    QStringLiteral("Форма, из которой открыта эта запись, закрыта: запись сохраняется вместе с ней, "
                   "и сохранить её теперь некуда. Введённое остаётся в форме.");

// The server's name for the texts that name it: " «name»", or nothing.
QString ServerNamed()
{
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    const TConnectionInformation *session = store ? store->GetSessionRecord() : nullptr;
    return session && !session->ServerTitle.isEmpty() ? QStringLiteral(" «%1»").arg(session->ServerTitle)
                                                      : QString();
}

// A reply text that says something: neither empty nor "-".
QString ReplyText(TPacker &reply, const QString &name)
{
    if (!reply.HasParameter(name))
        return {};
    const QString text = reply.GetString(name);
    return text.isEmpty() || text == u"-" ? QString() : text;
}

// The name part of a path as a Windows or a Linux user wrote it.
QString NamePart(const QString &path)
{
    const qsizetype slash = std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/'));
    return path.mid(slash + 1);
}

// The file field's "FILE_NAME" keeps only the name of the file: the folder
// it was picked from is the person's business, not the server's.
void ShortenFileName(TPacker &packet)
{
    const QString name = QStringLiteral("FILE_NAME");
    if (packet.IsParameterEmpty(name))
        return;
    const QString path = packet.GetString(name);
    if (path.contains(u'\\') || path.contains(u'/'))
        packet.AddString(name, NamePart(path));
}

// The table's field of files (Data_Type_ID 8); empty when it has none.
QString FileFieldOf(const TTableInfo &table)
{
    for (const TFldInfo &field : table.Fields)
        if (field.Data_Type_ID == 8)
            return field.Field_Name;
    return {};
}

// The Directory_ID of a reference book's table; 0 for any other table.
double DirectoryOf(TComponent *dataModule, double tableId)
{
    auto *directories =
        dataModule ? dataModule->FindComponent<TdxMemData>(QStringLiteral("mddirDIRECTORIES")) : nullptr;
    const TField *table = directories ? directories->FindField(u"Table_ID") : nullptr;
    const TField *directory = directories ? directories->FindField(u"Directory_ID") : nullptr;
    if (!table || !directory)
        return 0;
    const int row = directories->FindRowByKey(*table, tableId);
    return row < 0 ? 0 : directories->RowFloat(row, *directory);
}

// Shown when the server has the record but a step after it did not go
// through: the record is saved (a second save changes it, it does not add
// another), and the person knows what is missing.
void ReportAfterStore(const QString &what)
{
    WriteLog(SaveSource, QStringLiteral("Ошибка после сохранения на сервере: ") + what);
    UiPort().MessageBox(QStringLiteral("Запись сохранена, но не всё выполнено после сохранения:\n") + what,
                        GetLangText(QStringLiteral("attention"), 0), MB_OK | MB_ICONWARNING);
}

QString ErrorText(const std::exception &error)
{
    return QString::fromUtf8(error.what());
}

// Why a save may not go: a value the condition of the person's right to
// change the table refuses. Once saved, such a record would be one she may
// only look at (its form opens read-only), and what she typed there could
// not be mended by her. The values judged are the record's as it was read,
// with the save's changes over them. Empty when the save may go, or when no
// right to change the table applies (what she may then save is the
// server's to judge).
QString RoleConditionRefusal(TComponent *dataModule, const TTableInfo &table, const QByteArray &record,
                             TPacker &changes)
{
    TdxMemData *roleActions =
        dataModule ? dataModule->FindComponent<TdxMemData>(QStringLiteral("mdUserRolesActions")) : nullptr;
    TdxMemData *conditions =
        dataModule ? dataModule->FindComponent<TdxMemData>(QStringLiteral("mdUserAcceptActionConditions"))
                   : nullptr;
    if (!roleActions || !conditions || conditions->IsEmpty())
        return {};
    QByteArray text = record;
    TPacker saved(&text);
    saved.AutoUpdate = false;
    for (const TFldInfo &field : table.Fields)
        if (const std::optional<TPackerParameter> changed = changes.FindParameter(field.Field_Name)) {
            saved.DeleteParameter(field.Field_Name);
            saved.AddParameter(*changed);
        }
    const TConnectionInformation *session = nullptr;
    if (TClientStoreDynoforms *store = TClientStoreDynoforms::Instance())
        session = store->GetSessionRecord();
    const TRecordAcceptance judged =
        CheckActionConditions(&saved, *roleActions, *conditions, table.Table_ID,
                              session ? session->UserID : 0, session ? session->BranchID : 0);
    if (judged.Accepted || !judged.ActionChosen)
        return {};
    const TFldInfo *field = GetFieldInfo(judged.RefusedFieldID);
    const QString name = field ? (field->Field_Caption.isEmpty() ? field->Field_Name : field->Field_Caption)
                               : QString::number(judged.RefusedFieldID, 'f', 0);
    return QStringLiteral(
               "Запись не сохранена: значение поля «%1» не допускается вашими правами на изменение "
               "таблицы «%2». С ним запись стала бы для вас доступна только для просмотра. "
               "Выберите значение, которое допускают ваши права.")
        .arg(name, table.Table_Caption);
}

} // namespace

// The save request as it may be written to the log: the values of the
// table's password-format fields ("P") and every file's bytes are masked,
// and so are the parameters whose names say they hold a secret.
QString MaskedSaveRequest(const QByteArray &request, const TTableInfo &table)
{
    QByteArray copy = request;
    TPacker masked(&copy);
    masked.AutoUpdate = false;
    for (const TFldInfo &field : table.Fields)
        if (field.Field_Format.contains(u'P') && masked.HasParameter(field.Field_Name))
            masked.AddString(field.Field_Name, QStringLiteral("***"));
    for (const TPackerParameter &parameter : masked.Parameters())
        if (parameter.Type == ptBlob && !parameter.Name.startsWith(u"TABLE"))
            masked.AddString(parameter.Name, QStringLiteral("*** %1 bytes").arg(parameter.Bytes().size()));
    masked.UpdatePacket();
    return AnsiToUnicode(MaskPacketSecrets(copy));
}

void TMinder::RunSaveReplyCommands(const QString &commands, TComponent *sender)
{
    WriteLog(SaveSource, QStringLiteral("SystemTriggerCommands: ") + commands, llInfo);
    ParseSystemTriggerCommands(commands, this, sender);
}

QString TMinder::SavedRecordDisplayText(const QString &keyField, double key)
{
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    if (!store || keyField.size() < 3)
        return {};
    QByteArray text;
    TPacker request(&text);
    request.AutoUpdate = false;
    request.AddDouble(QStringLiteral("Search_In_Table_ID"), Record.TableID);
    request.AddInteger(QStringLiteral("Only_Record_Preview_Fields"), 1);
    request.AddInteger(keyField + QStringLiteral("_Search_Type"), 0);
    request.AddInteger(keyField + QStringLiteral("_Search_Data_Type"), 6);
    request.AddDouble(keyField + QStringLiteral("_Search_Value"), key);
    TdxMemData rows;
    if (!store->GetTableData(request, rows) || rows.IsEmpty())
        return {};
    rows.First();
    const QString bare = keyField.left(keyField.size() - 3);
    for (const QString &name : {bare, keyField + QStringLiteral("_text"), bare + QStringLiteral("_Name")})
        if (const TField *field = rows.FindField(name))
            return field->AsString();
    return Module.PreviewFieldsDataSet
               ? GetRecordPreviewText(rows, *Module.PreviewFieldsDataSet, Record.TableID)
               : QString();
}

namespace {

// The save request of a work-only form as its row of the record data set:
// the row located (kept) or a new one with the minder's mark.
void StoreInRecordDataSet(TdxMemData &records, bool kept, double tableId, double key, double minder,
                          const QByteArray &data)
{
    if (kept) {
        records.Edit();
    } else {
        records.Append();
        // The minder's mark, never reused in the run: its rows go with it.
        records.FieldByName(u"AddedByMinder").SetAsFloat(minder);
    }
    try {
        records.FieldByName(u"ddTableID").SetAsFloat(tableId);
        records.FieldByName(RecordKeyColumn).SetAsFloat(key);
        records.FieldByName(u"ddData").SetValue(data);
        records.Post();
    } catch (...) {
        records.Cancel();
        throw;
    }
}

} // namespace

void TMinder::KeepInRecordDataSet(TPacker &packet, const QString &fileField, double key)
{
    TdxMemData &records = *Record.DynamicDataSet;
    const bool kept =
        records.Locate(QStringLiteral("ddTableID;") + RecordKeyColumn, QVariantList{Record.TableID, key});
    // A stored record (an insured object shown inside the contract) goes
    // with the parent's save only as far as the person changed it in this
    // form, as the parent's own fields do: sent whole, it would put the
    // values it was opened with over those saved elsewhere since. The
    // packet holds those changes already. Changes kept from a save that
    // did not reach the server stay, and the new ones go over them.
    if (key > 0) {
        if (!Helpers.Tracer || !Helpers.Tracer->IsChanged())
            return;
        QByteArray data = kept ? records.FieldByName(u"ddData").AsBytes() : QByteArray();
        TPacker merged(&data);
        merged.AutoUpdate = false;
        for (const TPackerParameter &parameter : packet.Parameters())
            merged.AddParameter(parameter);
        AddFileFieldToPacket(fileField, false, merged);
        if (!fileField.isEmpty())
            ShortenFileName(merged);
        StoreInRecordDataSet(records, kept, Record.TableID, key, Record.Identity, *merged.GetPacket());
        return;
    }
    // A new record travels whole.
    if (Helpers.Tracer)
        Helpers.Tracer->PutChangesToPacket(packet, Helpers.SowerReaper.get(), true, cpmAll);
    AddFileFieldToPacket(fileField, false, packet);
    if (!fileField.isEmpty())
        ShortenFileName(packet);
    StoreInRecordDataSet(records, kept, Record.TableID, key, Record.Identity, *packet.GetPacket());
}

void TMinder::RefreshParentRow(const QString &keyField, double key, bool added)
{
    TdxMemData *list = Record.ParentDataSet;
    const TField *keyColumn = list && !keyField.isEmpty() ? list->FindField(keyField) : nullptr;
    if (!keyColumn)
        return;
    const bool shown = list->FindRowByKey(*keyColumn, key) >= 0;
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    if ((!shown && !added) || !store)
        return;
    QByteArray text;
    TPacker request(&text);
    request.AutoUpdate = false;
    request.AddDouble(QStringLiteral("Search_In_Table_ID"), Record.TableID);
    request.AddInteger(keyField + QStringLiteral("_Search_Type"), 0);
    request.AddInteger(keyField + QStringLiteral("_Search_Data_Type"), 6);
    request.AddDouble(keyField + QStringLiteral("_Search_Value"), key);
    TdxMemData saved;
    if (!store->GetTableData(request, saved) || saved.IsEmpty()) {
        WriteLog(SaveSource, QStringLiteral("Сохранённая запись не прочитана: список оставлен как был"),
                 llInfo);
        return;
    }
    saved.First();
    // The list's current row and its scroll handler stay as they were, as
    // a row written from a packet leaves them.
    const TBookmark position = list->GetBookmark();
    const TDataSetNotifyEvent afterScroll = std::exchange(list->AfterScroll, {});
    try {
        if (list->Locate(keyField, key))
            list->Edit();
        else
            list->Append();
        for (int i = 0; i < list->FieldCount(); ++i) {
            TField &field = list->Fields(i);
            if (&field == list->RecIdField() || field.IsComputed())
                continue;
            if (const TField *value = saved.FindField(field.FieldName()))
                field.SetValue(value->IsNull() ? QVariant() : value->Value());
        }
        list->Post();
        if (list->BookmarkValid(position))
            list->GotoBookmark(position);
    } catch (...) {
        if (list->Active())
            list->Cancel();
        list->AfterScroll = afterScroll;
        throw;
    }
    list->AfterScroll = afterScroll;
}

void TMinder::TreatAsNewRecord()
{
    Record.RecordKey = 0;
    if (Helpers.Tracer)
        Helpers.Tracer->SetRecordID(0);
}

QString SaveChecksTimedOutText()
{
    return QStringLiteral("Запись не сохранена: сервер%1 не ответил вовремя на проверку перед сохранением. "
                          "Введённое остаётся в форме; сохраните запись ещё раз.")
        .arg(ServerNamed());
}

namespace {

// A check before the save failed on its way to the server, and no box said
// so: the save says it is not done.
QString SaveChecksFailedText(const QString &why)
{
    return QStringLiteral("Запись не сохранена: проверка перед сохранением не выполнена (%1, сервер%2). "
                          "Введённое остаётся в форме; сохраните запись ещё раз.")
        .arg(why, ServerNamed());
}

// The save's own request failed on its way, and no box said so: the server
// may have kept the record before the answer was lost.
QString SaveUnansweredText(const QString &why)
{
    return QStringLiteral("Сервер%1 не ответил на сохранение (%2): сохранена ли запись, неизвестно. "
                          "Введённое остаётся в форме; откройте запись заново, чтобы проверить.")
        .arg(ServerNamed(), why);
}

} // namespace

QString TMinder::SaveLogRecord() const
{
    const TTableInfo *table = GetTableInfo(Record.TableID);
    const QString name = table ? table->Table_Name : FormatFloatGeneral(Record.TableID);
    return Record.RecordKey > 0
               ? QStringLiteral("%1, ключ %2").arg(name, FormatFloatGeneral(Record.RecordKey))
               : QStringLiteral("%1, новая запись").arg(name);
}

bool TMinder::Save()
{
    if (ReadOnlyMode == 1)
        return true;
    // Every request from here on is the save to the person: one the server
    // is slow to answer says so, and one that fails untold is told here.
    const TSaveWaitScope waitWindow;
    const TStoreFailureWatch failures;
    // A work-only record is kept in the rows of the form it was opened
    // from; with that form closed it has nowhere to go, and this form stays
    // with what was typed.
    if (Record.WorkOnlyWithDataSet
        && ((Record.ParentDataSetGiven && !Record.ParentDataSet)
            || (Record.RecordDataSetGiven && !Record.DynamicDataSet))) {
        WriteLog(SaveSource, QStringLiteral("Не сохранено (%1): форма, из которой открыта запись, закрыта")
                                 .arg(SaveLogRecord()));
        UiPort().MessageBox(ParentClosedText, GetLangText(QStringLiteral("attention"), 0),
                            MB_OK | MB_ICONWARNING);
        return false;
    }
    if (!TakeTypedValues(Form))
        return false;
    if (Operation.NewAfterSave && Record.RecordKey <= 0)
        Operation.CloseAfterSave = false;
    if (Opening.Embedded)
        Operation.CloseAfterSave = false;
    // The save triggers (type 9) run here once the tracer runs triggers.
    if (Helpers.Tracer && !Helpers.Tracer->CheckTriggers(nullptr, 9)) {
        if (failures.Failed() && !failures.Told()) {
            const QString text = SaveChecksFailedText(failures.Untold().constFirst());
            WriteLog(SaveSource, text);
            UiPort().MessageBox(text, GetLangText(QStringLiteral("limitation"), 0), MB_OK | MB_ICONERROR);
        } else {
            WriteLog(SaveSource, QStringLiteral("Не сохранено (%1): проверка перед сохранением не пройдена")
                                     .arg(SaveLogRecord()));
        }
        return false;
    }
    // A request of the save triggers that ended the program (its session
    // lost, no new logon) leaves no session to save in: the typed work went
    // to the duplicate, and nothing is sent.
    if (IsApplicationTerminating()) {
        WriteLog(SaveSource, QStringLiteral("Программа завершается: запись не отправлена"), llInfo);
        return false;
    }
    WriteLog(SaveSource, QStringLiteral("Начало: ") + SaveLogRecord(), llInfo);

    QByteArray text;
    auto packet = std::make_unique<TPacker>(&text);
    packet->AutoUpdate = false;
    const bool added = Record.RecordKey <= 0;
    bool done = false;   // the whole save went through
    bool stored = false; // the server holds the record: its key is the form's now
    QString keyField;
    std::vector<TGivenLinkKey> givenKeys;
    const bool workOnly = Record.WorkOnlyWithDataSet;
    bool recordsSent = false; // the family's kept records went with the request
    bool refused = false;     // the server's database said no to the save
    try {
        const TTableInfo *table = GetTableInfo(Record.TableID);
        if (!table)
            throw std::runtime_error(
                QStringLiteral("Не найдена таблица с идентификатором %1").arg(Record.TableID).toStdString());
        keyField = table->Primary_Key_Field;
        packet->AddDouble(keyField, Record.RecordKey);
        const QString fileField = FileFieldOf(*table);
        const double directoryId = DirectoryOf(Module.DataModule, Record.TableID);
        const bool referenceBook = directoryId != 0;
        const int mode = Record.RecordKey > 0 ? cpmChanges : cpmAll;

        if (referenceBook) {
            packet->AddDouble(QStringLiteral("Directory_ID"), directoryId);
        } else {
            packet->AddDouble(QStringLiteral("Set_In_Table_ID"), Record.TableID);
            WriteLog(SaveSource, QStringLiteral("ChangesTracer->PutChangesToPacket"), llInfo);
        }
        if (Helpers.Tracer
            && !Helpers.Tracer->PutChangesToPacket(*packet, Helpers.SowerReaper.get(), true, mode))
            return false;
        if (const QString refusal =
                RoleConditionRefusal(Module.DataModule, *table, Record.RecordPacketText, *packet);
            !refusal.isEmpty()) {
            WriteLog(SaveSource, QStringLiteral("Не сохранено (%1): ").arg(SaveLogRecord()) + refusal);
            UiPort().MessageBox(refusal, GetLangText(QStringLiteral("attention"), 0), MB_OK | MB_ICONWARNING);
            return false;
        }
        AddFileFieldToPacket(fileField, workOnly, *packet);
        if (!fileField.isEmpty() && !workOnly)
            ShortenFileName(*packet);
        if (!referenceBook)
            WriteLog(SaveSource, QStringLiteral("AddManualParameters"), llInfo);
        PutContextValues(packet.get(), nullptr, QString());
        if (!referenceBook && Record.DynamicDataSet && !workOnly)
            for (TMinderBase *entry : std::vector<TMinderBase *>(Children()))
                if (auto *child = dynamic_cast<TMinder *>(entry); child && child->Form)
                    if (!child->Save())
                        return false;

        const QByteArray request = *packet->GetPacket();
        if (workOnly) {
            packet->AddDouble(QStringLiteral("ID"), Record.RecordKey);
        } else if (Record.OwnsRecordDataSet && Record.DynamicDataSet
                   && Record.DynamicDataSet->RecordCount() > 0) {
            WriteLog(SaveSource, QStringLiteral("MemoryDataToPacket((TdxMemData*)DynamicDataSet"), llInfo);
            MemoryDataToPacket(*Record.DynamicDataSet, nullptr, packet.get(), {}, false, 99);
            recordsSent = true;
        }
        packet->GetPacket();
        const bool fileNotSent = fileField.isEmpty() || packet->IsParameterEmpty(fileField);
        if (!referenceBook && IsLogLevelOn(llDebug))
            WriteLog(QStringLiteral("TClientStoreDynoforms::Instance()->SetTableRecords packet"),
                     MaskedSaveRequest(text, *table), llDebug);

        if (!workOnly) {
            bool sent = false;
            const TStoreFailureWatch sending;
            if (referenceBook) {
                TClientStoreDirectories *store = TClientStoreDirectories::Instance();
                if (!store)
                    throw std::runtime_error("Нет соединения с сервером");
                sent = store->SetDirectoryItems(text);
            } else {
                TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
                if (!store)
                    throw std::runtime_error("Нет соединения с сервером");
                try {
                    sent = store->SetTableRecords(text, true, &refused);
                } catch (const ETimeoutException &) {
                    // The server may have kept the record and answered too
                    // late: nobody can say it was not saved.
                    throw std::runtime_error(
                        QStringLiteral("Сервер%1 не ответил вовремя на сохранение: сохранена ли запись, "
                                       "неизвестно. Введённое остаётся в форме; откройте запись заново, "
                                       "чтобы проверить.")
                            .arg(ServerNamed())
                            .toStdString());
                }
            }
            if (!sent) {
                // A refusal has been shown in its box; a call that failed on
                // its way has told nobody yet.
                if (sending.Told() || sending.Untold().isEmpty())
                    throw std::runtime_error(std::string());
                throw std::runtime_error(SaveUnansweredText(sending.Untold().constFirst()).toStdString());
            }
            packet->SetPacket(&text);
        }
        if (!referenceBook)
            WriteLog(
                SaveSource,
                QStringLiteral(
                    "WorkOnlyWithDataSet || TClientStoreDynoforms::Instance()->SetTableRecords(&Packet)"),
                llInfo);

        double key = Record.RecordKey;
        if (packet->HasParameter(QStringLiteral("ID")) && !packet->IsParameterEmpty(QStringLiteral("ID"))) {
            key = packet->GetDouble(QStringLiteral("ID"));
        } else {
            // The server did not say under which key it keeps the record:
            // the form keeps its own, so that it never takes another's.
            WriteLog(SaveSource, QStringLiteral("Ответ на сохранение без \"ID\""), llError);
            UiPort().MessageBox(QStringLiteral("Сервер не сообщил ключ сохранённой записи."),
                                GetLangText(QStringLiteral("attention"), 0), MB_OK | MB_ICONWARNING);
            if (Record.RecordKey <= 0)
                throw std::runtime_error(std::string());
        }
        if (!workOnly) {
            stored = true;
            Record.RecordKey = key;
        }
        // The records dynamic links pointed at by temporary keys went with
        // this save; the reply says under which keys the server keeps them.
        if (!referenceBook && !workOnly)
            givenKeys = GivenLinkKeys(*table, request, *packet);
        const QString message = referenceBook ? QString() : ReplyText(*packet, QStringLiteral("ShowMessage"));
        const QString commands =
            referenceBook ? QString() : ReplyText(*packet, QStringLiteral("SystemTriggerCommands"));

        if (!workOnly && key > 0 && fileNotSent && !fileField.isEmpty() && Form)
            if (auto *edit = Form->FindComponent<TcxButtonEdit>(QStringLiteral("bed") + fileField);
                edit && IsPickedFile(edit->Text())) {
                try {
                    if (!StoreBlobFile(fileField, edit->Text(), key, Record.TableID))
                        ReportAfterStore(QStringLiteral("файл не загружен на сервер"));
                } catch (const std::exception &error) {
                    // StoreBlobFile has shown its error.
                    WriteLog(SaveSource, QStringLiteral("StoreBlobFile: ") + ErrorText(error), llError);
                }
            }
        if (!message.isEmpty())
            UiPort().MessageBox(message, GetLangText(QStringLiteral("message"), 0),
                                MB_OK | MB_ICONINFORMATION);
        if (!commands.isEmpty()) {
            try {
                // The minder stands for the form: its owner is the form.
                RunSaveReplyCommands(commands, this);
            } catch (const std::exception &error) {
                ReportAfterStore(ErrorText(error));
            }
        }

        text = request;
        packet->SetPacket(&text);
        packet->AddDouble(keyField, key);
        for (const TGivenLinkKey &link : givenKeys)
            packet->AddDouble(link.FieldName, link.Key);
        if (!referenceBook && Parent())
            FindAncestor(true)->ApplySavedSubTables(*packet);

        // Refreshing the rows that show the record: a stored record as the
        // server reads it back, a work-only one as the request stands. A
        // reference book's list is its cached book, which holds every item:
        // the item's request (whole for an item added) goes into it, never
        // as a row the book did not show.
        const bool plainParent = Record.ParentDataSet && !Record.ParentIsRecordDataSet;
        if (plainParent && !workOnly && !referenceBook) {
            RefreshParentRow(keyField, key, added);
        } else if (plainParent && !workOnly) {
            const TField *shown = Record.ParentDataSet->FindField(keyField);
            if (added || (shown && Record.ParentDataSet->FindRowByKey(*shown, key) >= 0))
                PacketToRecord(*Record.ParentDataSet, keyField, *packet);
        } else if (plainParent && !Record.DynamicDataSet) {
            PacketToRecord(*Record.ParentDataSet, keyField, *packet);
        }
        if (workOnly && Record.DynamicDataSet) {
            for (TMinderBase *entry : std::vector<TMinderBase *>(Children()))
                if (auto *child = dynamic_cast<TMinder *>(entry); child && child->Form)
                    if (!child->Save())
                        return false;
            if (plainParent)
                PacketToRecord(*Record.ParentDataSet, keyField, *packet);
            if (!(plainParent && !Opening.KeepSavedRecord))
                KeepInRecordDataSet(*packet, fileField, key);
        }
        done = true;
    } catch (const ETimeoutException &error) {
        // A read of the save the server did not answer in time: nothing
        // went to the server.
        WriteLog(SaveSource, (stored ? QStringLiteral("Ошибка после сохранения (%1): ")
                                     : QStringLiteral("Не сохранено (%1): "))
                                     .arg(SaveLogRecord())
                                 + error.Message);
        if (stored) {
            ReportAfterStore(error.Message);
            done = true;
        } else {
            UiPort().MessageBox(SaveChecksTimedOutText(), GetLangText(QStringLiteral("limitation"), 0),
                                MB_OK | MB_ICONERROR);
        }
    } catch (const std::exception &error) {
        const QString message = ErrorText(error);
        // What the server refused is logged by its store, as said.
        const QString line =
            (stored ? QStringLiteral("Ошибка после сохранения (%1)") : QStringLiteral("Не сохранено (%1)"))
                .arg(SaveLogRecord());
        WriteLog(SaveSource, message.isEmpty() ? line : line + QStringLiteral(": ") + message);
        if (stored) {
            // Whatever failed here, the server has the record under the
            // form's key now: the save stands.
            ReportAfterStore(message);
            done = true;
        } else if (!message.isEmpty()) {
            UiPort().MessageBox(message, GetLangText(QStringLiteral("limitation"), 0), MB_OK | MB_ICONERROR);
        }
    }

    // A refusal may come of rows another person deleted meanwhile: the
    // form offers to let them go, so that the rest can be saved.
    if (refused && !done)
        try {
            OfferToDropDeletedRows();
        } catch (const std::exception &error) {
            WriteLog(SaveSource, QStringLiteral("Ошибка:") + ErrorText(error), llError);
        }

    // After the request.
    QString displayText;
    if ((Caller.ReturnIntoID || Caller.CallingEdit) && !keyField.isEmpty()) {
        WriteLog(SaveSource, QStringLiteral("Возвращение значения в ReturnIntoID"), llInfo);
        try {
            displayText = SavedRecordDisplayText(keyField, Record.RecordKey);
        } catch (const std::exception &error) {
            WriteLog(SaveSource, QStringLiteral("Ошибка:") + ErrorText(error), llError);
        }
    }
    if (done && !Parent())
        SaveDup(*packet);
    packet.reset();

    if (done) {
        try {
            // A work-only record is kept in the rows of the form it came
            // from, and reaches the server with that form's save.
            WriteLog(SaveSource,
                     QStringLiteral("Saved: ") + SaveLogRecord()
                         + (workOnly
                                ? QStringLiteral(" (в форме, из которой открыта запись; на сервер — с её "
                                                 "сохранением)")
                                : QString()),
                     llInfo);
            if (Helpers.Tracer)
                Helpers.Tracer->StopTracing(false);
            TakeGivenLinkKeys(givenKeys);
            // The records the family's forms kept went with this save and
            // are the server's now: the next save sends only what is
            // changed after it, never these values again over newer ones.
            if (recordsSent && stored && Record.DynamicDataSet)
                Record.DynamicDataSet->EmptyTable();
            // The saved record goes back to the edit or lookup that opened the form.
            ReturnSavedRecord(displayText, Record.RecordKey);
            if (!Operation.CloseAfterSave) {
                if (Operation.NewAfterSave)
                    ClearForNewRecord();
                if (!Opening.Embedded && WindowsPanelManager)
                    if (auto *form = dynamic_cast<TForm *>(Form))
                        WindowsPanelManager->AddNewForm(
                            form, true, {}, true, Record.RecordKey, [this] { return PanelCloseQuery(); },
                            false, true);
            }
            if (Helpers.Tracer)
                Helpers.Tracer->StartTracing(nullptr, Record.RecordKey);
        } catch (const std::exception &error) {
            const QString message = ErrorText(error);
            WriteLog(QStringLiteral("Ошибка уже после сохранения"),
                     message.isEmpty() ? QStringLiteral("Saved") : QStringLiteral("Saved:") + message,
                     llError);
        }
    }
    Q_UNUSED(displayText);
    return done;
}

// ---- the save button and its choice of what follows ----

void TMinder::SaveButtonClick(TComponent *button)
{
    if (!button)
        return;
    const TTableInfo *table = GetTableInfo(Record.TableID);
    if (!Operation.ShortcutSave && table && (table->New_After_Save_Bool || table->NOCLOSE_AFTER_SAVE_BOOL)) {
        TComponent *form = button->Owner();
        auto *popup = form ? form->FindComponent<TPopupMenu>(QStringLiteral("TmpSavePopup")) : nullptr;
        if (!popup && form) {
            popup = new TPopupMenu(form);
            popup->SetName(QStringLiteral("TmpSavePopup"));
            const auto add = [&](const char *name, const char *captionKey,
                                 void (TMinder::*handler)(TComponent *)) {
                auto *item = new TMenuItem(form);
                item->SetName(QLatin1String(name));
                item->SetCaption(GetLangText(QLatin1String(captionKey), 0));
                item->OnClick = [this, handler](TComponent *sender) { (this->*handler)(sender); };
                popup->Items().Add(item);
            };
            add("miSaveAndClose", "save_and_close", &TMinder::SaveAndCloseClick);
            if (table->NOCLOSE_AFTER_SAVE_BOOL)
                add("miSave", "save", &TMinder::SaveOnlyClick);
            if (table->New_After_Save_Bool)
                add("miSaveAndClear", "save_and_clear", &TMinder::SaveAndClearClick);
        }
        if (popup) {
            QWidget *focused = QApplication::focusWidget();
            if (!focused)
                if (auto *control = dynamic_cast<TControl *>(button))
                    focused = control->Widget();
            popup->Popup(focused ? focused->mapToGlobal(QPoint(0, focused->height())) : QPoint());
            return;
        }
    }
    Operation.ShortcutSave = false;
    if (table) {
        Operation.NewAfterSave = table->New_After_Save_Bool;
        Operation.CloseAfterSave = !table->NOCLOSE_AFTER_SAVE_BOOL;
    }
    SaveWithChoice(button, Operation.NewAfterSave, Operation.CloseAfterSave);
}

void TMinder::SaveAndCloseClick(TComponent *item)
{
    SaveWithChoice(item, false, true);
}

void TMinder::SaveOnlyClick(TComponent *item)
{
    SaveWithChoice(item, false, false);
}

void TMinder::SaveAndClearClick(TComponent *item)
{
    SaveWithChoice(item, true, false);
}

void TMinder::SaveWithChoice(TComponent *item, bool newAfterSave, bool closeAfterSave)
{
    TComponent *form = item ? item->Owner() : nullptr;
    auto *save = form ? form->FindComponent<TControl>(QStringLiteral("btnSave")) : nullptr;
    Operation.NewAfterSave = newAfterSave;
    Operation.CloseAfterSave = closeAfterSave;
    // Disabled while the save runs, so that a second click cannot start a
    // second save; enabled again on every way out, so a failed one can be
    // repeated.
    QPointer<QObject> guarded = save ? save->Widget() : nullptr;
    struct TEnableAgain {
        TControl *Button;
        QPointer<QObject> &Alive;
        ~TEnableAgain()
        {
            if (Button && Alive)
                Button->SetEnabled(true);
        }
    } enableAgain{save, guarded};
    if (save)
        save->SetEnabled(false);
    ActionsIsDone(arOK);
}

} // namespace vorn
