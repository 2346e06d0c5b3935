/*
 * Asks a person for a trigger's parameters in a generated dialog, packs the answers for the
 * trigger run and saves the files its reply carries. InputTriggerParameters leads: the trigger's
 * rows become a form packet, the packet becomes a dialog, and the finished dialog is read back
 * control by control into the caller's packet. Controls are found by a three-letter prefix plus
 * the parameter's name, so renaming either side breaks the link between them.
 * TParameterButtonEditInfo objects, owned by the dialog, serve its link and file edits, refill the
 * SQL lists that depend on other values, and run the trigger menus and the quick search. A link's
 * key is not in the edit's text but in KeyCell, which the edit's handler shares with its menu
 * items.
 */
#include "ParameterButtonEditInfo.h"

#include "ChangesTracer.h"
#include "ClientStoreDynoforms.h"
#include "ClientStoreQubrix.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataSource.h"
#include "DateTime.h"
#include "DisplayFormat.h"
#include "FormCreator.h"
#include "Grid.h"
#include "GridHelpers.h"
#include "LangResourceContainer.h"
#include "Log.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "Menus.h"
#include "ModalForm.h"
#include "Packer.h"
#include "PickedFiles.h"
#include "RecordPreview.h"
#include "StringUtils.h"
#include "TracedRecordForm.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "dmMain.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <optional>

namespace vorn {
namespace {

// Edits of a dialog are wired, and result files kept, for this many
// parameters at most.
constexpr int MaxWiredParameters = 100;
// The quick-search popup takes the width of its edit but never goes below this.
constexpr int MinimumPopupWidth = 400;

// Entry(2, ".Name") gives "Parameter2.Name", Entry(2) just "Parameter2". Writers and readers of
// the packets both build their keys here, so the spelling has to stay common to them.
QString Entry(int number, const char *suffix = "")
{
    return QStringLiteral("Parameter") + QString::number(number) + QLatin1String(suffix);
}

// One parameter row as the dialog and the packets read it.
struct TParameterRow {
    QString Name;
    QString Caption;
    int DataType = 0;
    // False both when the table lacks the column and when the cell is null; TableID is 0 in either
    // case, so test this flag and not the number.
    bool HasTable = false;
    double TableID = 0;
    QString SQL;

    // Type 6 stands for a plain number as well as a link. With neither a table nor an SQL text it
    // is a number and is read from a "cur" control; otherwise from a "dle" or "bdt" control.
    bool IsLink() const { return DataType == 6 && (HasTable || !SQL.isEmpty()); }
};

// Looks the columns up once, so that a pass over the rows reads cells by row number without
// searching for names again. It holds references into the table and must not outlive it.
class TParameterColumns {
public:
    // Trigger, name and data type are bound as references and have to exist; caption, table and
    // SQL may be missing, and Read then falls back to empty values. The lookups use the argument
    // and not FRows, because FRows is declared last and so is initialised last.
    explicit TParameterColumns(TdxMemData &rows)
        : Trigger(rows.FieldByName(u"System_Trigger_ID")), Name(rows.FieldByName(u"Parameter_Name")),
          Caption(rows.FindField(u"Parameter_Caption")), DataType(rows.FieldByName(u"Data_Type_ID")),
          Table(rows.FindField(u"Table_ID")), SQL(rows.FindField(u"SQL")), FRows(rows)
    {
    }
    bool Belongs(int row, double triggerId) const { return FRows.RowFloat(row, Trigger) == triggerId; }
    TParameterRow Read(int row) const
    {
        TParameterRow r;
        r.Name = FRows.RowText(row, Name);
        r.Caption = Caption ? FRows.RowText(row, *Caption) : QString();
        // The cell is read as a floating number and cut to a whole one for the switches on the
        // data type.
        r.DataType = int(FRows.RowFloat(row, DataType));
        r.HasTable = Table && !FRows.RowIsNull(row, *Table);
        r.TableID = r.HasTable ? FRows.RowFloat(row, *Table) : 0;
        r.SQL = SQL ? FRows.RowText(row, *SQL) : QString();
        return r;
    }

    const TField &Trigger;
    const TField &Name;
    const TField *Caption;
    const TField &DataType;
    const TField *Table;
    const TField *SQL;

private:
    TdxMemData &FRows;
};

// The rows of the trigger, in the table's order.
std::vector<TParameterRow> TriggerParameters(TdxMemData &parameters, double triggerId)
{
    // Both the writing and the reading of a dialog go through this list, so a parameter keeps the
    // same number as long as the table's order and rows stay the same in between.
    std::vector<TParameterRow> rows;
    const TParameterColumns columns(parameters);
    for (int row = 0; row < parameters.RowCount(); ++row)
        if (columns.Belongs(row, triggerId))
            rows.push_back(columns.Read(row));
    return rows;
}

// The case does not matter: "USER_PWD" and "user_pwd" both match, "PWD_USER" does not, as only the
// end of the name counts.
bool IsPasswordName(const QString &name)
{
    return name.endsWith(QLatin1String("_PWD"), Qt::CaseInsensitive);
}

template <class T> T *Find(const TComponent &owner, const QString &name)
{
    return owner.FindComponent<T>(name);
}

// The value entry of one parameter read from the dialog's controls; false
// when the parameter has none.
bool WriteValue(const TComponent &dialog, const TParameterRow &p, TPacker &packet, const QString &entry)
{
    // Each data type has its own control prefix: 1 edt, 2 mem, 3 and 4 dat with dti, 5 spn, 6 dle,
    // bdt or cur, 7 chk, 8 bed. HookParameterChanges uses the same prefixes, so a new one has to
    // be added in both places.
    const QString &n = p.Name;
    switch (p.DataType) {
    case 1: {
        auto *edit = Find<TControl>(dialog, QStringLiteral("edt") + n);
        packet.AddString(entry, edit ? edit->Text() : QString());
        return true;
    }
    case 2: {
        auto *memo = Find<TcxMemo>(dialog, QStringLiteral("mem") + n);
        // The lines are joined with CR LF whatever the platform, so the packet's text does not
        // depend on where the client runs.
        packet.AddString(entry, memo ? memo->Lines().join(QStringLiteral("\r\n")) : QString());
        return true;
    }
    case 3:
    case 4: {
        auto *date = Find<TcxDateEdit>(dialog, QStringLiteral("dat") + n);
        // A missing edit and a date below 2 both go out as an empty date-time, so that an unset
        // date near day zero is not sent as a real day.
        if (!date || date->Date() < 2) {
            packet.AddEmpty(entry, ptDateTime);
            return true;
        }
        // The day comes from one control and the time of day from the other. A date of 45000.7
        // with a time of 3.25 gives 45000 + 0.25 = 45000.25. Without a time edit the value stays
        // at midnight.
        TDateTime value = std::floor(date->Date());
        if (auto *time = Find<TcxTimeEdit>(dialog, QStringLiteral("dti") + n))
            value += time->Time() - std::floor(time->Time());
        packet.AddDateTime(entry, value);
        return true;
    }
    case 5: {
        auto *spin = Find<TcxSpinEdit>(dialog, QStringLiteral("spn") + n);
        packet.AddInteger(entry, spin ? spin->Value() : 0);
        return true;
    }
    case 6:
        if (p.IsLink()) {
            if (auto *lookup = Find<TcxLookupComboBox>(dialog, QStringLiteral("dle") + n)) {
                const QVariant value = lookup->EditValue();
                bool number = false;
                const double key = value.toDouble(&number);
                // A null, a text that is no number and a key below 1 are all sent as 0, which
                // means no record chosen.
                packet.AddDouble(entry, !value.isNull() && number && key >= 1 ? key : 0);
                return true;
            }
            if (Find<TControl>(dialog, QStringLiteral("bdt") + n)) {
                // The edit shows only a readable text; the key lies in the KeyCell of the helper
                // that InputTriggerParameters created under this name. With no helper there is
                // nothing to send, and no entry is written.
                auto *info = Find<TParameterButtonEditInfo>(dialog, ButtonEditInfoName(n));
                if (!info)
                    return false;
                packet.AddDouble(entry, info->KeyCell ? *info->KeyCell : 0);
                return true;
            }
            // A link for which the dialog has neither a list nor a button edit gets no entry at
            // all, unlike the other types, which send a default when their control is missing.
            return false;
        } else {
            auto *currency = Find<TcxCurrencyEdit>(dialog, QStringLiteral("cur") + n);
            packet.AddDouble(entry, currency ? currency->Value() : 0);
            return true;
        }
    case 7: {
        auto *check = Find<TcxCheckBox>(dialog, QStringLiteral("chk") + n);
        packet.AddInteger(entry, check && check->Checked() ? 1 : 0);
        return true;
    }
    case 8: {
        auto *edit = Find<TControl>(dialog, QStringLiteral("bed") + n);
        QByteArray bytes;
        // As in record forms, only a file the person picked with the edit's
        // button is read: a typed or pasted path never reaches the disk.
        if (edit && IsPickedFile(edit->Text()) && QFileInfo(edit->Text()).isFile()) {
            QFile file(edit->Text());
            if (file.open(QIODevice::ReadOnly))
                bytes = file.readAll();
        }
        // No file, a file that could not be opened and a file of zero bytes end alike here, as an
        // empty blob.
        if (bytes.isEmpty())
            packet.AddEmpty(entry, ptBlob);
        else
            packet.AddBlob(entry, bytes);
        return true;
    }
    default:
        return false;
    }
}

// Takes a plain QObject because the remembered search edit is handed in as one; null in gives null
// out.
TcxButtonEdit *AsButtonEdit(QObject *object)
{
    return dynamic_cast<TcxButtonEdit *>(object);
}

// The minder is a component of the dialog, found under a fixed name through the control's owner.
// InputTriggerParameters puts it there; without it the callers get null and skip what needs it.
TTracedRecordForm *DialogMinder(const TComponent *control)
{
    return control && control->Owner()
               ? dynamic_cast<TTracedRecordForm *>(control->Owner()->FindComponent<TMinderBase>(MinderName))
               : nullptr;
}

// Gives the lower left corner of the focused widget in screen coordinates. The fallback counts
// only when nothing has the focus, and with neither the point is (0, 0).
QPoint UnderActiveControl(TControl *fallback)
{
    QWidget *active = QApplication::focusWidget();
    if (!active && fallback)
        active = fallback->Widget();
    return active ? active->mapToGlobal(QPoint(0, active->height())) : QPoint();
}

const QString ResultFileCaption = QStringLiteral("Файл результата");

// What the person may do with a result file whose name the folder holds:
// the answers of the question, in its order.
enum class TExistingFile { Replace, KeepBoth, Skip };

// SaveTriggerResultFiles compares the index of the answer with the enum's values cast to int, so
// reordering these texts alone would turn one answer into another.
QStringList ExistingFileChoices()
{
    return {QStringLiteral("Заменить"), QStringLiteral("Оставить оба"), QStringLiteral("Пропустить")};
}

// A link that points nowhere takes a name as well as a file does.
bool IsTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// "name (2).ext", "name (3).ext"... the first the folder does not hold; empty
// when a thousand are taken.
QString FreeName(const QDir &folder, const QString &fileName)
{
    // Only the last suffix is split off: "report.tar.gz" has the stem "report.tar" and becomes
    // "report.tar (2).gz". A name without a suffix gets no trailing dot.
    const QFileInfo name(fileName);
    const QString stem = name.completeBaseName();
    const QString suffix = name.suffix().isEmpty() ? QString() : u'.' + name.suffix();
    for (int n = 2; n <= 1000; ++n) {
        const QString path = folder.filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix));
        if (!IsTaken(path))
            return path;
    }
    return {};
}

// Writes a result file; the reason when it could not be. A file the person
// agreed to replace is replaced whole or not at all; any other is created
// only where nothing is, so that one which appeared since the question is
// never replaced unasked.
QString WriteResultFile(const QString &path, const QByteArray &bytes, bool replace)
{
    // FreeName returns an empty path when it finds no free name; this turns that into a message
    // for the person.
    if (path.isEmpty())
        return QStringLiteral("Нет свободного имени для файла");
    if (replace) {
        // QSaveFile writes to a temporary file and puts it in place of the old one on commit. If
        // the open, the write or the commit fails, the old content stays as it was.
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
            return {};
        return file.errorString().isEmpty() ? QStringLiteral("Ошибка записи файла") : file.errorString();
    }
    QFile file(path);
    // NewOnly makes the open fail when the file exists. Returning at once matters: the removal
    // further down must not touch a file that this call did not create.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return file.errorString();
    // A short write, a failed flush and an error that shows up only at closing all count as
    // failure, so the error state is asked once more after close.
    if (file.write(bytes) == bytes.size() && file.flush()) {
        file.close();
        if (file.error() == QFileDevice::NoError)
            return {};
    }
    // The reason is taken before the removal, since remove works on the same object and can change
    // its error. From here on the file is one this call created, so the partial content can go.
    const QString reason = file.errorString();
    file.remove();
    return reason;
}

} // namespace

// ---------------------------------------------------------------- the packet

int WriteParametersFormPacket(TdxMemData &parameters, double triggerId, const QString &caption,
                              TPacker &packet, bool *hasSqlList, QStringList *dependents)
{
    // Parameters are numbered from 1 without gaps, and readers stop at the first number that has
    // no ".Name". Descriptions go under the number, the starting value under the parameter's own
    // name: a second parameter CITY gives "Parameter2.Name" = "CITY" and an entry "CITY". The
    // result is the number of parameters written.
    packet.AddString(QStringLiteral("FormCaption"), caption);
    int n = 0;
    for (const TParameterRow &p : TriggerParameters(parameters, triggerId)) {
        ++n;
        packet.AddString(Entry(n, ".Name"), p.Name);
        packet.AddString(Entry(n, ".Caption"), p.Caption);
        // A parameter without a table, or with one that GetTableInfo does not know, still gets the
        // entry, as an empty text, so the key is present for each parameter.
        const TTableInfo *table = p.HasTable ? GetTableInfo(p.TableID) : nullptr;
        if (table)
            packet.AddInteger(Entry(n, ".LinkObjectClassID"),
                              int(std::trunc(double(table->Link_Object_Class_ID))));
        else
            packet.AddString(Entry(n, ".LinkObjectClassID"), QString());
        switch (p.DataType) {
        case 1:
            packet.AddInteger(Entry(n, ".Size"), 254);
            if (IsPasswordName(p.Name))
                packet.AddString(Entry(n, ".Format"), QStringLiteral("P"));
            packet.AddString(p.Name, QString());
            break;
        case 2:
            packet.AddInteger(Entry(n, ".Size"), 2000);
            packet.AddString(p.Name, QString());
            break;
        case 3:
        case 4:
            packet.AddInteger(Entry(n, ".Size"), 10);
            // A name ending in "_NULL" may stay empty and starts empty; other dates start at
            // today's midnight, as the floor drops the time: 45000.6 becomes 45000.
            if (p.Name.endsWith(QLatin1String("_NULL"), Qt::CaseInsensitive))
                packet.AddEmpty(p.Name, ptDateTime);
            else
                packet.AddDateTime(p.Name, std::floor(NowDays()));
            break;
        case 5:
            packet.AddInteger(Entry(n, ".Size"), 6);
            packet.AddInteger(p.Name, 0);
            break;
        case 6:
            packet.AddInteger(Entry(n, ".Size"), 11);
            packet.AddDouble(p.Name, 0);
            if (p.IsLink()) {
                // The SQL text wins over the table: when both are given the table is written as 0,
                // and InputTriggerParameters then takes the rows from the query.
                packet.AddDouble(Entry(n, ".LinkToTableID"), p.SQL.isEmpty() ? p.TableID : 0);
                if (!p.SQL.isEmpty()) {
                    packet.AddString(Entry(n, ".SQL"), p.SQL);
                    // Both outputs are optional and are only ever set or added to, so the caller
                    // has to start with false and an empty list.
                    if (hasSqlList)
                        *hasSqlList = true;
                    // A colon in the SQL marks a bind, so the list needs other parameters' values
                    // before it can be filled.
                    if (dependents && p.SQL.contains(u':'))
                        dependents->append(p.Name);
                }
            }
            break;
        case 7:
            packet.AddInteger(Entry(n, ".Size"), 1);
            packet.AddInteger(p.Name, 0);
            break;
        case 8:
            // InputTriggerParameters passes this size on to the file edit as its limit in bytes: a
            // file of exactly 5000000 bytes is accepted, one of 5000001 is refused.
            packet.AddInteger(Entry(n, ".Size"), 5000000);
            packet.AddEmpty(p.Name, ptBlob);
            break;
        default:
            break;
        }
    }
    return n;
}

void CollectTriggerParameterValues(TComponent &dialog, double triggerId, TdxMemData &parameters,
                                   TPacker &packet, bool queryMode)
{
    // Writes one of two layouts. For the trigger run the first parameter gives "Parameter1.Name"
    // and "Parameter1.Value". In query mode, which feeds the binds of SQL lists, it gives
    // "Parameter0", "Parameter0Type", "Parameter0ParameterID" and the value under "Parameter0Beg".
    int count = 0;
    for (const TParameterRow &p : TriggerParameters(parameters, triggerId)) {
        // Query packets count from 0, the others from 1. The ParameterID below adds the one back,
        // so the first parameter has number 0 but ParameterID 1.
        const int number = queryMode ? count : count + 1;
        ++count;
        QString valueEntry;
        if (queryMode) {
            packet.AddString(Entry(number), p.Name);
            // The query uses its own type codes: dates (3 and 4) become 3, a whole number (5)
            // becomes 0, a type 6 becomes 1 and a check box stays 7. Texts, files and unknown
            // types keep this 6.
            int type = 6;
            switch (p.DataType) {
            case 3:
            case 4:
                type = 3;
                break;
            case 7:
                type = 7;
                break;
            case 5:
                type = 0;
                break;
            case 6:
                type = 1;
                break;
            default:
                break;
            }
            packet.AddInteger(Entry(number, "Type"), type);
            packet.AddDouble(Entry(number, "ParameterID"), number + 1);
            valueEntry = Entry(number, "Beg");
        } else {
            valueEntry = Entry(number, ".Value");
        }
        packet.AddString(Entry(number, ".Name"), p.Name);
        // The result is not looked at: a parameter without a value entry still sends its name, and
        // the numbering goes on without a gap.
        WriteValue(dialog, p, packet, valueEntry);
        if (p.DataType == 8) {
            auto *edit = Find<TControl>(dialog, QStringLiteral("bed") + p.Name);
            const QString file = edit ? edit->Text() : QString();
            packet.AddString(Entry(number, ".File"), file);
            // Query mode runs again whenever a watched control changes, so the warning is kept for
            // the final collection, where it appears once per file. An empty edit is no reason for
            // one.
            if (!queryMode && !file.isEmpty() && !IsPickedFile(file))
                WriteLog(QStringLiteral("TParameterButtonEditInfo"),
                         QStringLiteral("Файл параметра %1 не выбран кнопкой и не отправлен: %2")
                             .arg(p.Name, file),
                         llWarning);
        }
    }
}

// ---------------------------------------------------------------- periods

namespace {

// Where a date parameter stands in a period, told by a word of its name
// (FROM_DATE, ENDS_TILL, PERIOD_BEG, …): the rest of the name is the
// period's; a trailing "_NULL" (the value may stay empty) is no part of it.
struct TPeriodEnd {
    // What is left of the name without the marker word; equal stems make a pair. FROM_DATE and
    // TILL_DATE both leave "DATE".
    QString Stem;
    bool Start = false;
};

// The name is compared word by word, so "TOTAL" is not taken for "TO". The first marker from the
// left decides: ORDER_DATE_FROM_NULL loses NULL, then FROM, and gives the stem "ORDER_DATE" as a
// start. A name without a marker belongs to no period.
std::optional<TPeriodEnd> PeriodEndOf(const QString &name)
{
    static const QStringList starts{QStringLiteral("FROM"), QStringLiteral("BEG"), QStringLiteral("START")};
    static const QStringList ends{QStringLiteral("TILL"), QStringLiteral("TO"), QStringLiteral("END")};
    QStringList words = name.toUpper().split(u'_', Qt::SkipEmptyParts);
    // A parameter called just "NULL" keeps its only word, so the list is not emptied.
    if (words.size() > 1 && words.back() == u"NULL")
        words.pop_back();
    for (qsizetype i = 0; i < words.size(); ++i) {
        const bool start = starts.contains(words[i]);
        if (!start && !ends.contains(words[i]))
            continue;
        // Changing the list inside the loop does no harm, as the function returns right after. A
        // bare "FROM" leaves an empty stem, which pairs with a bare "TILL".
        words.removeAt(i);
        return TPeriodEnd{words.join(u'_'), start};
    }
    return std::nullopt;
}

} // namespace

// Gives the message for the first reversed period found, or an empty text when there is none. The
// dialog's controls are only read, so it can be called again after each attempt.
QString ReversedTriggerPeriod(const TComponent &dialog, TdxMemData &parameters, double triggerId)
{
    struct TDate {
        TParameterRow Row;
        TPeriodEnd End;
        double Value = 0;
    };
    std::vector<TDate> dates;
    for (const TParameterRow &p : TriggerParameters(parameters, triggerId)) {
        const std::optional<TPeriodEnd> end =
            p.DataType == 3 || p.DataType == 4 ? PeriodEndOf(p.Name) : std::nullopt;
        if (!end)
            continue;
        // The value goes through a throwaway packet, so the check uses the same reading of the
        // controls as the one sent later. Empty dates are left out: a period open at one end
        // cannot be reversed.
        QByteArray text;
        TPacker value(&text);
        WriteValue(dialog, p, value, QStringLiteral("Value"));
        if (!value.IsParameterEmpty(QStringLiteral("Value")))
            dates.push_back({p, *end, value.GetDateTime(QStringLiteral("Value"))});
    }
    // Type 4 is shown with its time; otherwise a period reversed within one day would print the
    // same date twice.
    const auto shown = [](const TDate &date) {
        return FormatDateTime(date.Row.DataType == 4 ? QStringLiteral("dd.mm.yyyy hh:nn")
                                                     : QStringLiteral("dd.mm.yyyy"),
                              date.Value);
    };
    // Each start is compared with each end of the same stem. Equal values pass: 45000 to 45000 is
    // a valid period, 45010 to 45000 is reported.
    for (const TDate &start : dates)
        for (const TDate &end : dates)
            if (start.End.Start && !end.End.Start && start.End.Stem == end.End.Stem
                && start.Value > end.Value)
                return QStringLiteral("Период «%1» – «%2» задан неверно: начало (%3) позже конца (%4).\n"
                                      "Исправьте период.")
                    .arg(start.Row.Caption.isEmpty() ? start.Row.Name : start.Row.Caption,
                         end.Row.Caption.isEmpty() ? end.Row.Name : end.Row.Caption, shown(start),
                         shown(end));
    return {};
}

// ---------------------------------------------------------------- the dialog

bool InputTriggerParameters(TdxMemData &triggers, TdxMemData &parameters, TPacker &input, double triggerId)
{
    // Returns false when the trigger is not in the table, when no dialog could be made and when
    // the person cancels. True means the run may go on. The caller's packet is filled only after
    // the dialog was accepted, so a cancel adds nothing to it.
    const TField *triggerIdField = triggers.FindField(u"System_Trigger_ID");
    const TField *triggerName = triggers.FindField(u"System_Trigger");
    int triggerRow = -1;
    // Without the ID column the loop does not start, and the trigger counts as not found.
    for (int row = 0; triggerIdField && row < triggers.RowCount(); ++row)
        if (triggers.RowFloat(row, *triggerIdField) == triggerId) {
            triggerRow = row;
            break;
        }
    if (triggerRow < 0)
        return false;

    const TKeptPlace keep(parameters);
    QByteArray formText;
    TPacker form(&formText);
    form.AutoUpdate = false;
    bool hasSqlList = false;
    QStringList dependents;
    const int count = WriteParametersFormPacket(
        parameters, triggerId, triggerName ? triggers.RowText(triggerRow, *triggerName) : QString(), form,
        &hasSqlList, &dependents);
    // A trigger without parameters needs no dialog and may run at once.
    if (count == 0)
        return true;

    TFormCreatorOptions options;
    options.DataModule = dmMain;
    if (dmMain) {
        options.FieldGroups = dmMain->mddirTABLES_FIELDS_GROUPS;
        options.FormColors = dmMain->FormColors();
        options.ButtonImages = dmMain->ButtonImages;
    }
    TFormCreator creator(options);
    // This pointer owns the dialog, and the dialog owns the helpers, data sources and row sets
    // created below with it as owner. They live until this function returns, which is why the
    // handlers may keep plain pointers to them.
    std::unique_ptr<TControl> dialog(creator.CreateParametersForm(form, 1));
    auto *modal = dynamic_cast<TModalForm *>(dialog.get());
    if (!modal)
        return false;

    // DialogMinder looks the minder up by this name among the dialog's components, so it has to be
    // named and inserted before a button is pressed; LinkButtonClick does nothing without it. The
    // handle is declared after the dialog and is therefore destroyed before it.
    TMinderHandle minder = NewMinder();
    minder->AsComponent().SetName(MinderName);
    modal->InsertComponent(&minder->AsComponent());
    TOpenTableArgs open;
    open.DataModule = dmMain;
    if (dmMain) {
        open.StyleSheet = dmMain->MainGridStyleScheet;
        open.FormColors = dmMain->FormColors();
    }
    minder->OpenTable(open);
    auto *dialogForm = dynamic_cast<TTracedRecordForm *>(minder.get());

    TdxMemData *previewFields = dmMain ? dmMain->mdRECORD_PREVIEW_FIELDS : nullptr;
    // Walks the packet written above and not the table, so the numbers match those the dialog was
    // built from. It ends at the first missing name or at the limit.
    for (int n = 1; n <= MaxWiredParameters && form.HasParameter(Entry(n, ".Name")); ++n) {
        const QString name = form.GetString(Entry(n, ".Name"));
        // The parameter's type is told by its starting value, which the packet holds under the
        // parameter's own name; files were written there as an empty blob.
        if (form.GetParameterType(name) == ptBlob)
            if (auto *edit = Find<TcxButtonEdit>(*modal, QStringLiteral("bed") + name)) {
                auto *info = new TParameterButtonEditInfo(modal, 0, 0);
                info->SetName(ButtonEditInfoName(name));
                // For a file edit the cell holds the size limit in bytes, not a record key;
                // FileButtonClick compares the picked file with it.
                info->KeyCell = std::make_shared<double>(form.GetDouble(Entry(n, ".Size")));
                info->Control = edit;
                edit->Properties()->OnButtonClick = [info](TComponent *sender, int button) {
                    info->FileButtonClick(sender, button);
                };
                edit->Properties()->SetHideCursor(true);
            }
        // Only links have this entry, so plain values need no further wiring.
        if (!form.HasParameter(Entry(n, ".LinkToTableID")))
            continue;
        const double linkTable = form.GetDouble(Entry(n, ".LinkToTableID"));
        const QString sql =
            form.HasParameter(Entry(n, ".SQL")) ? form.GetString(Entry(n, ".SQL")) : QString();
        // An SQL list has link table 0 and needs no table. After the check below, an empty SQL
        // text means that table is not null, and the following lines rely on it.
        const TTableInfo *table = GetTableInfo(linkTable);
        if (sql.isEmpty() && !table)
            continue;
        auto *source = new TDataSource(modal);
        source->SetName(QStringLiteral("ds") + name);
        const QString tableName = sql.isEmpty() ? table->Table_Name : QString();
        // Lists from SQL count as kind 1, which LinkButtonClick serves with a selection from a
        // list.
        const int linkKind = sql.isEmpty() ? GetLinkObjectClassID(QString(), linkTable, linkTable) : 1;
        // A parameter's SQL has to return a column "id" for the key and, for the list set up
        // below, a column "value" for the text shown.
        const QString keyField = sql.isEmpty() ? table->Primary_Key_Field : QStringLiteral("id");

        if (auto *lookup = Find<TcxLookupComboBox>(*modal, QStringLiteral("dle") + name)) {
            auto *properties = static_cast<TcxLookupComboBoxProperties *>(lookup->Properties());
            properties->SetListSource(source);
            if (!sql.isEmpty()) {
                auto *rows = new TdxMemData(modal);
                source->SetDataSet(rows);
                // A query with binds is not run yet: its list starts empty and is filled by
                // OnParameterChange once a parameter it names changes.
                if (!sql.contains(u':'))
                    if (TClientStoreQubrix *store = TClientStoreQubrix::Instance())
                        store->GetQueryResult(sql, rows, QString(), nullptr);
            } else {
                TdxMemData *rows =
                    dialogForm ? dialogForm->GetTableDataSet(tableName, 0, nullptr, false, false, nullptr) : nullptr;
                // Rows without an owner are handed to the dialog and freed with it; rows that
                // already belong to something are only used.
                if (rows && !rows->Owner())
                    modal->InsertComponent(rows);
                source->SetDataSet(rows);
            }
            properties->SetKeyFieldNames(keyField);
            const QString listFields = !sql.isEmpty()  ? QStringLiteral("value")
                                       : previewFields ? GetPreviewFieldNames(*previewFields, linkTable)
                                                       : QString();
            // A missing column list is reported, but the dialog still opens, so the other
            // parameters can be filled in.
            if (listFields.isEmpty())
                UiPort().ShowMessage(
                    QStringLiteral("Не найден ListFieldNames для ссылочного поля на таблицу ") + tableName);
            else
                properties->SetListFieldNames(listFields);
        }
        if (auto *edit = Find<TcxButtonEdit>(*modal, QStringLiteral("bdt") + name)) {
            auto *info = new TParameterButtonEditInfo(modal, linkKind, linkTable);
            info->SetName(ButtonEditInfoName(name));
            // 0 means that nothing is chosen. The cell is shared with the menu items made by
            // CreateTriggerMenu, so a record picked through a menu is also the one WriteValue
            // sends.
            info->KeyCell = std::make_shared<double>(0);
            info->Control = edit;
            edit->Properties()->OnButtonClick = [info](TComponent *sender, int button) {
                info->LinkButtonClick(sender, button);
            };
            edit->OnKeyDown = [info](TComponent *sender, std::uint16_t &key, TShiftState shift) {
                info->EditKeyDown(sender, key, shift);
            };
            edit->Properties()->SetHideCursor(false);
            CreateTriggerMenu(edit, linkTable, info->KeyCell);
        }
    }

    // One helper, bound to no single edit, watches the whole dialog, and it is needed only when at
    // least one list comes from SQL.
    if (hasSqlList) {
        auto *lists = new TParameterButtonEditInfo(modal, 0, 0);
        // The trigger and the dependents are set before the hooking, since HookParameterChanges
        // picks the rows by TriggerID.
        lists->TriggerID = triggerId;
        lists->Dependents = dependents;
        lists->HookParameterChanges(parameters);
    }

    // A reversed period is said and the dialog shown again with what the
    // person typed: the trigger would find nothing in it.
    for (;;) {
        if (modal->ShowModal() != mrOk)
            return false;
        const QString reversed = ReversedTriggerPeriod(*modal, parameters, triggerId);
        if (reversed.isEmpty())
            break;
        UiPort().MessageBox(reversed, modal->Caption(), MB_OK | MB_ICONWARNING);
    }
    CollectTriggerParameterValues(*modal, triggerId, parameters, input, false);
    return true;
}

// ---------------------------------------------------------------- result files

bool SaveTriggerResultFiles(TPacker &reply)
{
    // Returns false only when a file could not be written; files saved before that stay. Entries
    // without a file name or without a blob are passed over, and the folder is asked for only when
    // the first file worth saving turns up.
    QString folder;
    bool asked = false;
    for (int n = 1; n <= MaxWiredParameters && reply.HasParameter(Entry(n, ".Name")); ++n) {
        const QString fileEntry = Entry(n, ".FILE");
        const QString valueEntry = Entry(n, ".VALUE");
        if (!reply.HasParameter(fileEntry) || reply.IsParameterEmpty(fileEntry))
            continue;
        if (!reply.HasParameter(valueEntry) || reply.GetParameterType(valueEntry) != ptBlob
            || reply.IsParameterEmpty(valueEntry))
            continue;
        // Only the base name counts: a server's path never chooses where a
        // file lands, the person does. Nor does it land hidden: a chosen home
        // folder must not gain a shell profile or a key folder.
        const QString given = reply.GetString(fileEntry);
        // Backslashes become slashes first, so that a Windows path is split on other systems too:
        // "out\day\report.txt" gives "report.txt".
        const QString fileName = QFileInfo(QString(given).replace(u'\\', u'/')).fileName();
        if (fileName.isEmpty() || fileName.startsWith(u'.')) {
            const QString refusal =
                QStringLiteral("Файл «%1» не сохранён: имя пусто или начинается с точки.");
            UiPort().MessageBox(refusal.arg(given), ResultFileCaption, MB_OK | MB_ICONWARNING);
            continue;
        }
        // The question comes once per reply; later files go to the same folder.
        if (!asked) {
            asked = true;
            TFileDialog dialog;
            dialog.Kind = TFileDialogKind::Folder;
            dialog.Caption = QStringLiteral("Папка для файлов результата");
            folder = UiPort().FileDialog(dialog).value(0);
        }
        // No folder chosen: the person keeps none of the files.
        if (folder.isEmpty())
            return true;
        const QDir target(folder);
        const QString wanted = target.filePath(fileName);
        QString path = wanted;
        bool replace = false;
        if (IsTaken(path)) {
            const QString question = QStringLiteral("Файл «%1» уже есть в папке «%2».").arg(fileName, folder);
            const int choice = UiPort().Question(question, ResultFileCaption, ExistingFileChoices(),
                                                 int(TExistingFile::KeepBoth));
            // Any answer but these two leaves the file unsaved and goes on with the next one.
            if (choice == int(TExistingFile::Replace))
                replace = true;
            else if (choice == int(TExistingFile::KeepBoth))
                path = FreeName(target, fileName);
            else
                continue;
        }
        const QString failure = WriteResultFile(path, reply.GetBlob(valueEntry), replace);
        // When FreeName found nothing the path is empty, so the message names the file first
        // wanted. The first failure ends the saving.
        if (!failure.isEmpty()) {
            UiPort().MessageBox(failure,
                                GetLangTextFmt(QStringLiteral("file_is_busy_cant_upload"), 0,
                                               {path.isEmpty() ? wanted : path}),
                                MB_OK | MB_ICONINFORMATION);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- trigger menus

TPopupMenu *CreateTriggerMenu(TControl *control, double tableId, std::shared_ptr<double> keyCell)
{
    // Null comes back only when the control or its owner is missing. An unknown table still gives
    // a menu, just an empty one. The menu belongs to the control's owner and is named after the
    // control, which is how ShowLinkMenu finds it again.
    if (!control || !control->Owner())
        return nullptr;
    TComponent *owner = control->Owner();
    auto *menu = new TPopupMenu(owner);
    menu->SetName(QStringLiteral("Menu") + control->Name());
    const TTableInfo *table = GetTableInfo(tableId);
    if (!table)
        return menu;
    for (const TSystemTrigger &trigger : table->SystemTriggers) {
        // Only triggers of this type go into the menu; MenuItemClick passes the same number to
        // CheckTriggers, so the two have to change together.
        if (trigger.System_Trigger_Type_ID != 12)
            continue;
        auto *item = new TMenuItem(owner);
        // Two edits of one form may offer the same table's triggers: the
        // second menu's items go without the name the first one took.
        const QString itemName = QStringLiteral("MenuItem") + FormatFloatGeneral(trigger.System_Trigger_ID);
        if (!owner->FindComponent(itemName))
            item->SetName(itemName);
        item->SetCaption(trigger.System_Trigger);
        // Each item has its own helper, which carries the trigger's number but shares the key cell
        // with its siblings and the edit.
        auto *info = new TParameterButtonEditInfo(owner, 0, tableId);
        info->TriggerNumber = int(std::trunc(double(trigger.System_Trigger_ID)));
        info->KeyCell = keyCell;
        info->Control = control;
        item->OnClick = [info](TComponent *sender) { info->MenuItemClick(sender); };
        menu->Items().Add(item);
    }
    return menu;
}

// ---------------------------------------------------------------- TParameterButtonEditInfo

TParameterButtonEditInfo::TParameterButtonEditInfo(TComponent *owner, int linkKind, double linkTableId)
    : TComponent(owner), LinkTableID(linkTableId), LinkKind(linkKind)
{
}

// The popup's handlers point back to this object, so they are taken off before the popup is
// deleted; otherwise losing the focus or closing while it goes down could call into a
// half-destroyed helper.
TParameterButtonEditInfo::~TParameterButtonEditInfo()
{
    if (TForm *popup = FPopup) {
        popup->OnDeactivate = {};
        popup->OnClose = {};
        if (auto *grid = popup->FindComponent<TControl>(QStringLiteral("grdFindedValues")))
            grid->OnExit = {};
        delete popup;
    }
}

// Keeps a pointer to the table and reads it again at each change, so the table has to outlive the
// dialog's use. TriggerID must be set beforehand.
void TParameterButtonEditInfo::HookParameterChanges(TdxMemData &parameters)
{
    ParameterTable = &parameters;
    TComponent *dialog = Owner();
    if (!dialog)
        return;
    // A control the dialog lacks is passed over, which lets the cases below ask for a time edit
    // even where there is only a date.
    const auto hook = [this, dialog](const QString &name) {
        if (auto *edit = dialog->FindComponent<TcxCustomEdit>(name))
            edit->Properties()->OnChange = [this](TComponent *sender) { OnParameterChange(sender); };
    };
    for (const TParameterRow &p : TriggerParameters(parameters, TriggerID)) {
        switch (p.DataType) {
        case 1:
            hook(QStringLiteral("edt") + p.Name);
            break;
        case 2:
            hook(QStringLiteral("mem") + p.Name);
            break;
        case 3:
        case 4:
            hook(QStringLiteral("dat") + p.Name);
            hook(QStringLiteral("dti") + p.Name);
            break;
        case 5:
            hook(QStringLiteral("spn") + p.Name);
            break;
        case 6:
            // The test mirrors IsLink: no table and no SQL means a number edit. Links are hooked
            // as well, so choosing from one list can refill another whose SQL binds it.
            if (!p.HasTable && p.SQL.isEmpty())
                hook(QStringLiteral("cur") + p.Name);
            else if (dialog->FindComponent(QStringLiteral("dle") + p.Name))
                hook(QStringLiteral("dle") + p.Name);
            else
                hook(QStringLiteral("bdt") + p.Name);
            break;
        case 7:
            // A ticked or cleared box refills the lists that bind it, as
            // any other parameter does.
            hook(QStringLiteral("chk") + p.Name);
            break;
        default:
            break;
        }
    }
}

void TParameterButtonEditInfo::OnParameterChange(TComponent *sender)
{
    if (Dependents.isEmpty() || !sender || !ParameterTable || !Owner())
        return;
    // The prefixes are three letters long, so "edtCITY" gives CITY. A hooked control with a longer
    // prefix would yield a wrong name here.
    const QString changed = sender->Name().mid(3);
    TComponent &dialog = *Owner();
    const std::vector<TParameterRow> rows = TriggerParameters(*ParameterTable, TriggerID);
    for (const QString &dependent : Dependents) {
        if (dependent.isEmpty())
            continue;
        // Names are matched without regard to case, and so are the binds in the SQL text: a change
        // of CITY refills a list whose query has ":city".
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const TParameterRow &p) {
            return p.Name.compare(dependent, Qt::CaseInsensitive) == 0;
        });
        if (row == rows.end() || !row->SQL.contains(u':' + changed, Qt::CaseInsensitive))
            continue;
        auto *lookup = dialog.FindComponent<TcxLookupComboBox>(QStringLiteral("dle") + dependent);
        // These are the rows that InputTriggerParameters put behind the list. A parameter shown
        // with another control has none and is skipped.
        TdxMemData *list =
            lookup ? static_cast<TcxLookupComboBoxProperties *>(lookup->Properties())->ListDataSet()
                   : nullptr;
        TClientStoreQubrix *store = TClientStoreQubrix::Instance();
        if (!list || !store)
            continue;
        QByteArray text;
        TPacker binds(&text);
        binds.AutoUpdate = false;
        // The query gets the values of all the trigger's parameters, not just the changed one,
        // since its SQL may bind several. The packet is built afresh for each list.
        CollectTriggerParameterValues(dialog, TriggerID, *ParameterTable, binds, true);
        store->GetQueryResult(row->SQL, list, QString(), &binds);
    }
}

// Uses the control's menu if there is one and makes it otherwise. The cancel item is added only to
// a menu made here; on the next call that menu is found by name, so the item is not added twice.
void TParameterButtonEditInfo::ShowLinkMenu(TControl *control)
{
    if (!control || !control->Owner())
        return;
    TComponent *owner = control->Owner();
    auto *menu = owner->FindComponent<TPopupMenu>(QStringLiteral("Menu") + control->Name());
    if (!menu) {
        menu = CreateTriggerMenu(control, LinkTableID, KeyCell);
        if (!menu)
            return;
        auto *cancel = new TMenuItem(owner);
        cancel->SetCaption(QStringLiteral("Отмена"));
        menu->Items().Add(cancel);
    }
    // The menu opens under whatever has the focus, which may be the button in the quick-search
    // popup and not the edit itself.
    menu->Popup(UnderActiveControl(control));
}

// Runs the chosen trigger through a short-lived tracer and takes over the record it gives back. A
// result of 0 or less changes neither the key nor the edit. Errors are logged here and do not
// leave the event handler.
void TParameterButtonEditInfo::MenuItemClick(TComponent *item)
{
    // Declared outside the try block so that the delete at the end is reached on success and after
    // an error; if the constructor threw, the pointer is still null and the delete does nothing.
    TChangesTracer *tracer = nullptr;
    try {
        tracer = new TChangesTracer(
            this, LinkTableID, dmMain,
            [this](const QByteArray &request, QByteArray &reply) { return ExecuteTriggers(request, reply); },
            nullptr, {}, nullptr);
        if (Control)
            tracer->MenuResultText = Control->Text();
        tracer->SetRecordID(-1);
        tracer->CheckTriggers(item, 12);
        const double value = tracer->MenuResultValue;
        if (value > 0) {
            if (KeyCell)
                *KeyCell = value;
            if (Control) {
                if (TTracedRecordForm *minder = DialogMinder(Control))
                    if (auto *edit = dynamic_cast<TcxButtonEdit *>(Control))
                        minder->Family().LinkButtonEdit(edit, LinkKind, value);
                const QString text = tracer->MenuResultText;
                // An empty text or a lone "-" is no use as a caption, so the key itself is shown:
                // for record 17 the edit reads "17".
                Control->SetText(text.isEmpty() || text == u"-" ? FormatFloatGeneral(value) : text);
                if (auto *edit = dynamic_cast<TcxCustomEdit *>(Control)) {
                    // The edit is locked so that typing cannot make its text differ from the key.
                    edit->Properties()->SetReadOnly(true);
                    if (auto *textProperties = dynamic_cast<TcxTextEditProperties *>(edit->Properties()))
                        textProperties->SetHideCursor(true);
                }
            }
        }
    } catch (const std::exception &error) {
        WriteLog(QStringLiteral("TriggerMenu error"), QString::fromUtf8(error.what()), llError);
    } catch (...) {
        WriteLog(QStringLiteral("TriggerMenu error"), QStringLiteral("Unknown"), llError);
    }
    delete tracer;
}

// The tracer calls this to send its request; without a store the answer is a plain failure.
bool TParameterButtonEditInfo::ExecuteTriggers(const QByteArray &request, QByteArray &reply)
{
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    return store && store->ExecInputCheckingTriggers(request, &reply);
}

// ---------------------------------------------------------------- file and link edits

void TParameterButtonEditInfo::FileButtonClick(TComponent *sender, int buttonIndex)
{
    auto *edit = dynamic_cast<TcxButtonEdit *>(sender);
    // The name prefix is checked as well as the class, because link edits are button edits too.
    if (!edit || !edit->Name().startsWith(QLatin1String("bed")))
        return;
    // Button 0 picks a file; any other button opens the one already named.
    if (buttonIndex == 0) {
        TFileDialog dialog;
        dialog.Kind = TFileDialogKind::Open;
        const QString path = UiPort().FileDialog(dialog).value(0);
        if (path.isEmpty())
            return;
        const QFileInfo file(path);
        // KeyCell is the size limit here. A file that is too large leaves the edit's text as it
        // was.
        if (file.exists() && KeyCell && double(file.size()) > *KeyCell) {
            UiPort().MessageBox(GetLangText(QStringLiteral("max_size_exceed"), 0),
                                GetLangText(QStringLiteral("limitation"), 0), MB_OK | MB_ICONERROR);
            return;
        }
        // The same absolute path is remembered and shown, because WriteValue later looks the
        // edit's text up among the picked files and sends nothing if it is not there.
        RememberPickedFile(file.absoluteFilePath());
        edit->SetText(file.absoluteFilePath());
        return;
    }
    const QString text = edit->Text();
    if (text.isEmpty()) {
        UiPort().Beep();
        return;
    }
    // Only a file the person picked here opens on the desktop: a name that
    // came from elsewhere is a stored file, reached through its menu.
    if (IsPickedFile(text)) {
        UiPort().ShellOpen(text);
        return;
    }
    if (TTracedRecordForm *minder = DialogMinder(edit))
        minder->ShowBlobMenu(edit);
}

// Button 1 opens the linked record, button 0 chooses another one. Kind 3 chooses through a search,
// kinds 1 and 2 from a list, and other kinds do nothing.
void TParameterButtonEditInfo::LinkButtonClick(TComponent *sender, int buttonIndex)
{
    auto *edit = dynamic_cast<TcxButtonEdit *>(sender);
    TTracedRecordForm *minder = DialogMinder(edit);
    if (!edit || !minder)
        return;
    if (buttonIndex == 1) {
        // With no record chosen there is nothing to open, so the person just hears a beep.
        const double key = KeyCell ? *KeyCell : 0;
        if (key == 0) {
            UiPort().Beep();
            return;
        }
        TMinderHandle opened = NewMinder();
        TOpenTableArgs open;
        open.TableID = LinkTableID;
        open.RecordKey = key;
        open.DataModule = dmMain;
        open.StyleSheet = dmMain ? dmMain->MainGridStyleScheet : nullptr;
        open.FormColors = dmMain ? dmMain->FormColors() : nullptr;
        opened->OpenTable(open);
        return;
    }
    if (buttonIndex != 0 || LinkKind < 1 || LinkKind > 3)
        return;
    TSelectRecordArgs args;
    // The selection gets a bare pointer into the shared cell; KeyCell keeps owning it.
    args.Key = KeyCell.get();
    args.LinkEdit = edit;
    args.OwnerForm = edit->Owner();
    args.TableID = LinkTableID;
    if (LinkKind == 3)
        minder->SelectBySearch(args);
    else
        minder->SelectFromList(args);
}

void TParameterButtonEditInfo::EditKeyDown(TComponent *sender, std::uint16_t &key, TShiftState shift)
{
    auto *edit = dynamic_cast<TcxButtonEdit *>(sender);
    if (!edit)
        return;
    TcxButtonEditProperties *properties = edit->Properties();
    if (key == VK_DELETE && properties->ReadOnly() && properties->ButtonCount() > 0
        && properties->Buttons(0)->Visible()) {
        edit->SetText(QString());
        properties->SetReadOnly(false);
        properties->SetHideCursor(false);
        return;
    }
    // Ctrl+Enter or Alt+Enter does the same as the first button. The key is set to 0 so that it is
    // not handled a second time.
    if (key == VK_RETURN && (shift & (ssCtrl | ssAlt))) {
        key = 0;
        LinkButtonClick(edit, 0);
        return;
    }
    if (key == VK_SPACE && (shift & ssCtrl) && DialogMinder(edit))
        QuickSearch(edit);
}

// Searches for the typed text and shows the hits in a borderless window under the edit. With no
// hits it offers the trigger menu instead, unless the directories list this table with a type
// below 3.
void TParameterButtonEditInfo::QuickSearch(TControl *control)
{
    auto *edit = dynamic_cast<TcxButtonEdit *>(control);
    if (!edit)
        return;
    TForm *popup = nullptr;
    try {
        QString text = edit->Text();
        // The server matches from three characters on.
        if (text.size() < 3) {
            // "ab" is padded to "ab " to reach the length. QuickSearchExit takes the space off
            // again.
            text += u' ';
            edit->SetText(text);
        }
        auto rows = std::make_unique<TdxMemData>();
        if (TClientStoreDynoforms *store = TClientStoreDynoforms::Instance())
            store->GetQuickSearchResult(text, *rows, LinkTableID, false);
        // Remembered before a window exists, as picking a row and closing the window both work on
        // this edit and not on their sender.
        SearchEdit = edit;
        if (rows->IsEmpty()) {
            rows.reset();
            if (TdxMemData *directories = dmMain ? dmMain->mddirDIRECTORIES : nullptr) {
                const TField *table = directories->FindField(u"Table_ID");
                const TField *type = directories->FindField(u"Directory_Type_ID");
                for (int row = 0; table && type && row < directories->RowCount(); ++row)
                    if (directories->RowFloat(row, *table) == LinkTableID
                        && directories->RowFloat(row, *type) < 3)
                        return;
            }
            ShowLinkMenu(edit);
            return;
        }

        // A window left from an earlier search goes first, so that at most one is tracked.
        delete FPopup.data();
        popup = new TForm;
        FPopup = popup;
        popup->SetBorderStyle(bsNone);
        popup->SetWidth(std::max(edit->Width(), MinimumPopupWidth));
        popup->SetHeight(200);
        // From here the window owns the rows and they are freed with it; until this line an
        // exception would free them through the unique_ptr.
        TdxMemData *found = rows.release();
        popup->InsertComponent(found);

        auto *more = new TcxButton(popup);
        more->SetParent(popup);
        more->SetCaption(QStringLiteral("Дополнительные действия"));
        more->SetModalResult(mrNone);
        more->SetHeight(25);
        SetAlign(more, alTop);
        more->OnClick = [this](TComponent *sender) { ShowMoreActions(sender); };

        TcxGridDBTableView *view = AddFoundValuesGrid(popup, found, LinkTableID);
        // The grid and the window share one exit handler, so leaving either of them closes the
        // search.
        view->Control()->OnExit = [this](TComponent *sender) { QuickSearchExit(sender); };
        view->OnKeyDown = [this](TComponent *sender, std::uint16_t &key, TShiftState shift) {
            QuickSearchKeyDown(sender, key, shift);
        };
        view->OnDblClick = [this](TComponent *sender) {
            PickQuickSearchRow(dynamic_cast<TcxGridDBTableView *>(sender));
        };

        popup->OnClose = [this](TComponent *sender, TCloseAction &action) {
            QuickSearchClose(sender, action);
        };
        popup->move(edit->Widget()->mapToGlobal(QPoint(0, edit->Height())));
        popup->Show();
        popup->raise();
        more->SetFocus();
        // Set last, after the window was shown and focused, so that changes of activation during
        // the opening do not close it at once.
        popup->OnDeactivate = [this](TComponent *sender) { QuickSearchExit(sender); };
    } catch (const std::exception &error) {
        WriteLog(QStringLiteral("TParameterButtonEditInfo"),
                 QStringLiteral("QuickSearch: ") + QString::fromUtf8(error.what()), llError);
        // If the search failed before the window was made, the pointer is null and this does
        // nothing.
        delete popup;
    } catch (...) {
        WriteLog(QStringLiteral("TParameterButtonEditInfo"), QStringLiteral("QuickSearch: unknown error"),
                 llError);
        delete popup;
    }
}

// The sender is a button inside the popup, so the menu is asked for the helper's own edit.
void TParameterButtonEditInfo::ShowMoreActions(TComponent *)
{
    ShowLinkMenu(Control);
}

// Enter and Space take the current row. Escape passes no row, which empties the link and the edit
// and is not a return to the former choice.
void TParameterButtonEditInfo::QuickSearchKeyDown(TComponent *sender, std::uint16_t &key, TShiftState)
{
    if (key == VK_ESCAPE) {
        key = 0;
        PickQuickSearchRow(nullptr);
        if (TForm *popup = FPopup)
            popup->Close();
    } else if (key == VK_RETURN || key == VK_SPACE) {
        key = 0;
        PickQuickSearchRow(dynamic_cast<TcxGridDBTableView *>(sender));
    }
}

// Takes the grid's current row as the linked record. No view, no rows or no key column all give
// key 0, which clears the link and unlocks the edit.
void TParameterButtonEditInfo::PickQuickSearchRow(TcxGridDBTableView *view)
{
    TcxButtonEdit *edit = AsButtonEdit(SearchEdit);
    if (!edit)
        return;
    const QString keyField = GetPrimaryKeyField(LinkTableID);
    TdxMemData *rows = view ? view->DataController().DataSet() : nullptr;
    const TField *keyColumn =
        rows && !rows->IsEmpty() && !keyField.isEmpty() ? rows->FindField(keyField) : nullptr;
    const double key = keyColumn ? keyColumn->AsFloat() : 0;
    if (TTracedRecordForm *minder = DialogMinder(edit))
        minder->Family().LinkButtonEdit(edit, LinkKind, key);
    if (KeyCell)
        *KeyCell = key;
    if (key == 0) {
        edit->Properties()->SetReadOnly(false);
        edit->Properties()->SetHideCursor(false);
        edit->SetText(QString());
        UiPort().ProcessMessages();
    } else {
        // The last three characters are cut from the key field. For City_ID the columns City,
        // City_ID_text and City_Name are tried in turn, and the first that exists is used even if
        // its text is blank. Only when none exists is the record preview asked, and a text still
        // blank is replaced by the key's number.
        const QString stem = keyField.left(keyField.size() - 3);
        QString text;
        bool found = false;
        for (const QString &column :
             {stem, keyField + QStringLiteral("_text"), stem + QStringLiteral("_Name")})
            if (const TField *field = rows->FindField(column)) {
                text = field->AsString();
                found = true;
                break;
            }
        if (!found && dmMain && dmMain->mdRECORD_PREVIEW_FIELDS)
            text = GetRecordPreviewText(*rows, *dmMain->mdRECORD_PREVIEW_FIELDS, LinkTableID);
        if (text.trimmed().isEmpty())
            text = FormatFloatGeneral(key);
        edit->SetText(text);
        // Locked for the same reason as after a menu choice: text and key must go on belonging
        // together.
        edit->Properties()->SetReadOnly(true);
        edit->Properties()->SetHideCursor(true);
    }
    if (view)
        view->OnKeyDown = {};
    // Moving the focus may already run QuickSearchExit through the grid's OnExit; FPopup is then
    // empty and the closing below is skipped.
    edit->SetFocus();
    // The popup has done its work; it goes as well when the window system
    // does not take its activation away.
    if (TForm *popup = FPopup)
        QuickSearchExit(popup);
}

// The sender is either the grid, whose parent is the window, or the window itself, which has no
// parent; both lead to the same form.
void TParameterButtonEditInfo::QuickSearchExit(TComponent *sender)
{
    auto *control = dynamic_cast<TControl *>(sender);
    TControl *form = control && control->Parent() ? control->Parent() : control;
    if (auto *popup = dynamic_cast<TForm *>(form)) {
        // The handlers go before Close, since closing takes activation and focus away and would
        // run this method again.
        popup->OnDeactivate = {};
        if (auto *grid = popup->FindComponent<TControl>(QStringLiteral("grdFindedValues")))
            grid->OnExit = {};
        popup->Close();
    }
    // Removes one trailing space, the one QuickSearch may have added: "ab " becomes "ab". The
    // cursor is put at the end with nothing selected, so typing goes on from there.
    if (TcxButtonEdit *edit = AsButtonEdit(SearchEdit); edit && edit->Text().endsWith(u' ')) {
        QString text = edit->Text();
        text.chop(1);
        edit->SetText(text);
        edit->setCursorPosition(int(text.size()));
        edit->deselect();
    }
}

void TParameterButtonEditInfo::QuickSearchClose(TComponent *sender, TCloseAction &action)
{
    // The form frees itself after closing. The pointer is cleared only if it still means this
    // window, so the late closing of an older one does not lose track of a newer one.
    action = caFree;
    if (sender == FPopup.data())
        FPopup.clear();
}

} // namespace vorn
