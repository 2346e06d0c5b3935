/*
 * Turns the ticked conditions of a search window's front page into typed keys in a packet and a
 * running uniqueness total. PutConditionsToPacket writes the header from the hook data, then finds
 * the ticked boxes by name; for each one ReadCondition copies the editors' values into a
 * TConditionState, TConditionWriter decides keys or refusal from that state alone, and
 * WriteEntries packs the keys. The first refusal ends the run and ShowRefused leads the person to
 * the editor. UnusedConditions and NotEnoughCriteriaText serve the case where the total falls
 * short: one gathers unticked conditions with their weights, the other words the advice.
 */
#include "SearchRequest.h"

#include "CxEditors.h"
#include "DBDescription.h"
#include "DataFormEngine.h"
#include "DateTime.h"
#include "EditValues.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "Packer.h"
#include "StringUtils.h"
#include "UiPort.h"

#include <algorithm>

namespace vorn {

namespace {

// Ends the names of the simple page's controls, while those of the standard page go without it.
// The loops over the check boxes tell the two pages apart by this ending, so a control named
// against the rule is read with the wrong page.
const QString SimpleSuffix = QStringLiteral("_Simple");

// Builds the request of one condition from its state, touching no control. Construct it, call
// Write once, then Take once. An editor that is absent from the state is skipped, while one that
// is present but lacks a needed value leads to a refusal.
class TConditionWriter {
public:
    explicit TConditionWriter(const TConditionState &condition) : F(condition.Field), C(condition) {}

    // Settles the weight after Write and hands the result over. With a field weight of 30, a
    // written context condition gives 20 + 30 = 50, a written text condition 30, and a refused or
    // unwritten one 0. The result is moved out, so the writer is spent afterwards.
    TConditionRequest Take()
    {
        // Only what a condition writes counts towards the total: one that
        // writes nothing must not let an unrestricted search through.
        if (FResult.Refused.isEmpty() && !FResult.Entries.empty())
            FResult.Unique += C.UniqueLevel;
        else if (!FResult.Refused.isEmpty())
            FResult.Unique = 0;
        return std::move(FResult);
    }

    void Write()
    {
        // The order of the tests matters: a lookup has to be caught before the range test, because
        // index 1 of its list has a meaning of its own and is no range. An index of -1, nothing
        // chosen, matches no branch, so the condition writes nothing and weighs nothing.
        if (!C.HasTypeList)
            WriteWithoutTypeList();
        else if (C.DataType == 6 && C.Lookup)
            WriteLookup();
        else if (C.ItemIndex == 1)
            WriteRange();
        else if (C.ItemIndex >= 0 && C.ItemIndex <= 3)
            WriteSingle();
    }

private:
    void Add(const QString &name, int type, const QVariant &value)
    {
        FResult.Entries.push_back({name, type, value});
    }
    void Head(int code, int dataType)
    {
        // The field's name prefixes both keys: for a field NAME they are NAME_Search_Type and
        // NAME_Search_Data_Type.
        Add(F + QStringLiteral("_Search_Type"), ptInteger, code);
        Add(F + QStringLiteral("_Search_Data_Type"), ptInteger, dataType);
    }
    // A refusal always says why: a beep alone left "Найти" seeming to do
    // nothing. Refusals with more to say replace the text.
    void Refuse(const TConditionEditor &editor)
    {
        // The editor's name doubles as the refusal flag: Refused(), Take and PutConditionsToPacket
        // test just this string, and ShowRefused finds the control by it. An editor must therefore
        // come with a name that is not empty.
        FResult.Refused = editor.Name;
        FResult.RefusalText = QStringLiteral("Не задано значение условия «%1».\n"
                                             "Введите значение или снимите отметку с условия.")
                                  .arg(C.Caption.isEmpty() ? F : C.Caption);
    }
    bool Refused() const { return !FResult.Refused.isEmpty(); }

    static bool HasDate(const TConditionEditor &editor)
    {
        // An empty date counts as missing in each of three forms: a null variant, NullDate and day
        // number 0.
        return !editor.Value.isNull() && editor.Value.toDouble() != NullDate && editor.Value.toDouble() != 0;
    }

    void WriteWithoutTypeList()
    {
        // A yes/no box has no refusal: unticked is an answer too and goes out as "0". The value is
        // a string although the condition has two states.
        if (C.YesNo) {
            Head(0, 7);
            Add(F + QStringLiteral("_Search_Value"), ptString,
                *C.YesNo ? QStringLiteral("1") : QStringLiteral("0"));
        }
        if (C.Context) {
            // A context search needs the searched table's own index; without
            // one it is refused like an empty text.
            if (C.Context->Value.toString().trimmed().isEmpty() || C.ContextIndex.isEmpty()) {
                Refuse(*C.Context);
                // Text is present here, so it is the index that is missing, and the general "no
                // value" wording of Refuse would mislead.
                if (!C.Context->Value.toString().trimmed().isEmpty())
                    FResult.RefusalText =
                        QStringLiteral("Поиск по тексту «%1» невозможен: для этой таблицы не задан индекс.")
                            .arg(C.Caption.isEmpty() ? F : C.Caption);
                return;
            }
            // This comes on top of the field's own weight, which Take adds later. It stands after
            // the refusal test, so just a context search that is really written earns it.
            FResult.Unique += 20;
            Head(0, 8);
            Add(F + QStringLiteral("_Search_Value"), ptString, C.Context->Value.toString());
            Add(F + QStringLiteral("_Context_Index"), ptString, C.ContextIndex);
        }
    }

    void WriteLookup()
    {
        // Index 0 asks for one given record and so needs a value; indexes 1 and 2 ask without one,
        // and their editor may stay empty.
        if (C.ItemIndex == 0 && C.LookupText.isEmpty()) {
            Refuse(*C.Lookup);
            return;
        }
        // A name typed in full into a link edit is no record: asked for as
        // the key 0 it would find nothing and say so, as if nothing matched.
        // The person learns that the record is to be chosen, and how.
        if (C.ItemIndex == 0 && C.LookupIsLinkEdit && C.Lookup->Value.toDouble() == 0
            && !C.LookupText.trimmed().isEmpty()) {
            Refuse(*C.Lookup);
            FResult.RefusalText =
                QStringLiteral("Значение условия «%1» не выбрано из списка: «%2».\n"
                               "Выберите запись кнопкой «…» в поле условия или нажмите Ctrl+Пробел, "
                               "чтобы найти её по введённому тексту.")
                    .arg(C.Caption.isEmpty() ? F : C.Caption, C.LookupText.trimmed());
            return;
        }
        // An index outside 0 to 2 leaves before the first Add. With no entries Take gives no
        // weight, so the tick alone does not count towards the total.
        if (C.ItemIndex < 0 || C.ItemIndex > 2)
            return;
        Add(F + QStringLiteral("_Search_Data_Type"), ptInteger, C.DataType);
        if (C.ItemIndex == 0) {
            Add(F + QStringLiteral("_Search_Type"), ptInteger, 0);
            Add(F + QStringLiteral("_Search_Value"), ptDouble, C.Lookup->Value.toDouble());
            // Each table chosen for the link adds a condition of its own on the field that holds
            // the table, as type 0, data type 6. Without dynamic links the vector is empty and the
            // record key stands alone.
            for (const double table : C.DynamicLinkTables) {
                const QString &H = C.DynamicLinkTableField;
                Add(H + QStringLiteral("_Search_Type"), ptInteger, 0);
                Add(H + QStringLiteral("_Search_Data_Type"), ptInteger, 6);
                Add(H + QStringLiteral("_Search_Value"), ptDouble, table);
            }
        } else {
            // Index 1 becomes search type 5 and index 2 type 0. Index 2 thus shares its type with
            // a chosen record and differs from it by the string value in place of a double.
            Add(F + QStringLiteral("_Search_Type"), ptInteger, C.ItemIndex == 1 ? 5 : 0);
            Add(F + QStringLiteral("_Search_Value"), ptString, QString());
        }
    }

    void WriteText(const TConditionEditor &edit, int code)
    {
        const QString typed = edit.Value.toString();
        if (typed.isEmpty()) {
            Refuse(edit);
            return;
        }
        // Blanks around a word (pasted with it, or typed after it) are no
        // part of what is looked for: sent along they made "Иванов " find
        // no "Иванов Иван". A text of blanks alone is a search for blanks.
        const QString trimmed = typed.trimmed();
        Head(code, C.DataType);
        Add(F + QStringLiteral("_Search_Value"), ptString, trimmed.isEmpty() ? typed : trimmed);
    }

    // Marks an amount condition whose comparison list has exactly two choices. WriteSingle and
    // WriteRange both call it ahead of the other keys; the count comes from the list itself, so
    // adding a choice to that list drops the key.
    void RangeBool()
    {
        if (C.ItemCount == 2)
            Add(F + QStringLiteral(".RangeBool"), ptInteger, 1);
    }

    void WriteSingle()
    {
        // The position in the comparison list is itself the search code sent, so reordering the
        // list's items changes what is asked for. Index 1 does not get here, as Write sends it to
        // WriteRange.
        const int code = C.ItemIndex;
        switch (C.DataType) {
        case 1:
        case 2:
            if (C.Text)
                WriteText(*C.Text, code);
            // Once the first editor is refused the second is passed over; otherwise its keys would
            // join a refused condition, or its own refusal would replace the first one.
            if (C.SearchText && !Refused())
                WriteText(*C.SearchText, code);
            break;
        case 3:
        case 4:
            if (!C.Single)
                break;
            // A date can be told to be empty, so an empty one is refused. The number cases below
            // have no such test: 0 is a proper number there and is sent as typed.
            if (!HasDate(*C.Single)) {
                Refuse(*C.Single);
                break;
            }
            Head(code, C.DataType);
            Add(F + QStringLiteral("_Search_Value"), ptDateTime, C.Single->Value.toDouble());
            break;
        case 5:
            if (C.Single) {
                Head(code, C.DataType);
                Add(F + QStringLiteral("_Search_Value"), ptInteger, C.Single->Value.toInt());
            }
            break;
        case 6:
            if (C.Single) {
                RangeBool();
                Head(code, C.DataType);
                Add(F + QStringLiteral("_Search_Value"), ptDouble, C.Single->Value.toDouble());
            }
            break;
        default:
            break;
        }
    }

    // Writes the head keys together with the bound, so that a range with a single bound is
    // complete in itself. With both bounds present the same two head keys are entered twice with
    // equal values. The bound ends the value key, as in NAME_Search_Value_Beg.
    void WriteBound(const TConditionEditor &edit, const char *bound, int type)
    {
        Head(1, C.DataType);
        Add(F + QStringLiteral("_Search_Value") + QLatin1String(bound), type, edit.Value);
    }

    void WriteRange()
    {
        switch (C.DataType) {
        case 1:
        case 2:
            if (C.Text)
                WriteText(*C.Text, 1);
            break;
        case 3:
        case 4:
            // The pairs hold pointers to the optionals: *edit is the optional and **edit the
            // editor in it. A range may lack one of its editors, but an editor that exists must
            // hold a date.
            for (const auto &[edit, bound] : {std::pair{&C.Beg, "_Beg"}, std::pair{&C.End, "_End"}}) {
                if (!*edit)
                    continue;
                if (!HasDate(**edit)) {
                    Refuse(**edit);
                    // Leaves the method instead of the loop, so the comparison of the bounds below
                    // cannot run on an empty date or overwrite this refusal's text.
                    return;
                }
                WriteBound(**edit, bound, ptDateTime);
            }
            break;
        case 5:
        case 6:
            if (C.DataType == 6 && C.Beg)
                RangeBool();
            for (const auto &[edit, bound] : {std::pair{&C.Beg, "_Beg"}, std::pair{&C.End, "_End"}})
                if (*edit)
                    WriteBound(**edit, bound, C.DataType == 5 ? ptInteger : ptDouble);
            break;
        default:
            return;
        }
        // Runs after the bounds were added: the entries stay in the refused result, but Take sets
        // its weight to 0 and PutConditionsToPacket does not write it. Equal bounds pass, so 5 to
        // 5 is a valid range, while 10 to 5 is refused on its first editor.
        if (C.DataType >= 3 && C.DataType <= 6 && C.Beg && C.End
            && C.Beg->Value.toDouble() > C.End->Value.toDouble()) {
            Refuse(*C.Beg);
            // Both dates look well formed: only words say that they are the
            // wrong way round.
            const QString caption = C.Caption.isEmpty() ? F : C.Caption;
            if (C.DataType == 3 || C.DataType == 4)
                FResult.RefusalText =
                    QStringLiteral("Период «%1» задан неверно: дата «с» (%2) позже даты «по» (%3).\n"
                                   "Исправьте одну из дат.")
                        .arg(caption, DayText(C.Beg->Value), DayText(C.End->Value));
            else
                FResult.RefusalText =
                    QStringLiteral("Диапазон «%1» задан неверно: начало (%2) больше конца (%3).\n"
                                   "Исправьте одно из значений.")
                        .arg(caption, NumberText(*C.Beg), NumberText(*C.End));
        }
    }

    // A bound as the person sees it in its editor, never in a number's
    // exponent form ("1e+05").
    static QString NumberText(const TConditionEditor &edit)
    {
        return edit.Shown.isEmpty() ? FormatFloatGeneral(edit.Value.toDouble()) : edit.Shown;
    }

    static QString DayText(const QVariant &day)
    {
        // Called after both bounds passed HasDate, so neither NullDate nor day 0 is formatted
        // here.
        return DateTimeFromDays(day.toDouble()).date().toString(QStringLiteral("dd.MM.yyyy"));
    }

    // Both members refer into the caller's state, which has to outlive the writer.
    // ConditionRequest keeps to this: its argument lives until the call has returned.
    const QString &F;
    const TConditionState &C;
    TConditionRequest FResult;
};

TConditionEditor EditorOf(const TComponent &control, const QVariant &value)
{
    // Leaves Shown empty, which suits texts, dates and lookups; the number editors fill it in
    // themselves.
    return {control.Name(), value, {}};
}

// The value of a date, spin or amount editor of the condition.
std::optional<TConditionEditor> NumberEditor(const TComponent &window, int dataType, const QString &name)
{
    // The data type picks both the control class and the name prefix. For type 6 and the name
    // "SUM_Beg_Simple" the control looked for is "curSUM_Beg_Simple". A missing control or another
    // data type gives nullopt, which the writer reads as "no such editor".
    if (dataType == 3 || dataType == 4) {
        if (const auto *date = window.FindComponent<TcxDateEdit>(QStringLiteral("dti") + name))
            return EditorOf(*date, date->Date());
    } else if (dataType == 5) {
        if (const auto *spin = window.FindComponent<TcxSpinEdit>(QStringLiteral("spn") + name))
            return TConditionEditor{spin->Name(), spin->Value(), SpinEditValueToText(spin->Value())};
    } else if (dataType == 6) {
        if (const auto *amount = window.FindComponent<TcxCurrencyEdit>(QStringLiteral("cur") + name)) {
            // The text is made with the editor's own format and decimal places, so that a message
            // about a wrong range quotes the amount as the person sees it.
            const TcxCurrencyEditProperties &properties = *amount->Properties();
            return TConditionEditor{amount->Name(), amount->Value(),
                                    CurrencyEditValueToText(amount->Value(), properties.DisplayFormat(),
                                                            properties.DecimalPlaces(), false)};
        }
    }
    return std::nullopt;
}

std::optional<TConditionEditor> TextEditor(const TComponent &window, const QString &name)
{
    if (const auto *edit = window.FindComponent<TcxTextEdit>(QStringLiteral("edt") + name))
        return EditorOf(*edit, edit->Text());
    return std::nullopt;
}

// Reads what the condition's editors hold, by their names.
TConditionState ReadCondition(const TSearchRequestSources &sources, const THookData &hook,
                              const TcxCheckBox &box, const QString &field, const QString &suffix)
{
    // Dereferenced without a test: PutConditionsToPacket calls this after it has found the page
    // control in the same window.
    const TComponent &window = *sources.SearchWindow;
    TConditionState c;
    c.Field = field;
    c.DataType = int(box.Tag());
    // For a field that is not described the weight stays 0 and the caption empty; the condition is
    // still written, and the messages name the field instead.
    if (const TFldInfo *info = GetFieldInfoByName(field, hook.TableID)) {
        c.UniqueLevel = info->Unique_Level_Percent;
        c.Caption = info->Field_Caption;
    }
    // Whether this list exists decides which half of the state is filled: without it the yes/no
    // box and the context text, with it the editors that go with a comparison. Write branches on
    // the same fact through HasTypeList.
    const auto *types = window.FindComponent<TcxComboBox>(QStringLiteral("pke") + field + suffix);
    if (!types) {
        if (const auto *yesNo = window.FindComponent<TcxCheckBox>(QStringLiteral("chk") + field + suffix))
            c.YesNo = yesNo->Checked();
        c.Context = TextEditor(window, field + suffix);
        if (c.Context && sources.ContextIndexes && sources.ContextIndexes->Active()) {
            const TdxMemData &indexes = *sources.ContextIndexes;
            const TField &table = indexes.FieldByName(u"Table_ID");
            // The rows are read by number and the first one for the table wins. When none matches,
            // or the data set is absent or inactive, ContextIndex stays empty and the writer
            // refuses the context search.
            for (int row = 0; row < indexes.RecordCount(); ++row)
                if (indexes.RowFloat(row, table) == hook.TableID) {
                    c.ContextIndex = indexes.RowText(row, indexes.FieldByName(u"Index_Name"));
                    break;
                }
        }
        return c;
    }
    c.HasTypeList = true;
    c.ItemIndex = types->ItemIndex();
    c.ItemCount = types->count();
    if (c.DataType == 6) {
        if (const auto *link = window.FindComponent<TcxButtonEdit>(QStringLiteral("bdt") + field + suffix)) {
            // Stays -1 when no entry belongs to this edit, which keeps that case apart from an
            // entry whose Key is 0; the writer refuses typed text just for 0.
            double key = -1;
            // Links is dereferenced here, so it must be set for a window that has link edits. Its
            // entries may be null and are tested one by one.
            for (const auto &entry : *sources.Links)
                if (entry && entry->Edit == link) {
                    key = entry->Key;
                    break;
                }
            c.Lookup = EditorOf(*link, key);
            c.LookupText = link->Text();
            c.LookupIsLinkEdit = true;
            // Two steps through the description: from the condition's field to the field that
            // holds the linked table, whose name the extra keys carry. If either step finds
            // nothing, the loop below gathers no tables.
            const TFldInfo *own = GetFieldInfo(GetFieldIDByName(field, hook.TableID));
            const TFldInfo *tableField = own ? GetFieldInfo(own->Table_ID_Field_ID) : nullptr;
            // A second pass over the links, without a break: one edit can have several entries,
            // and each one marked PerRecordTable adds its table, while the key above came from the
            // first entry alone.
            for (const auto &entry : *sources.Links)
                if (entry && entry->Edit == link && entry->PerRecordTable && tableField) {
                    c.DynamicLinkTables.push_back(entry->SecondID);
                    c.DynamicLinkTableField = tableField->Field_Name;
                }
            return c;
        }
        if (const auto *list =
                window.FindComponent<TcxLookupComboBox>(QStringLiteral("dle") + field + suffix)) {
            c.Lookup = EditorOf(*list, list->EditValue().toDouble());
            c.LookupText = list->Text();
            return c;
        }
    }
    // Data type 6 gets here too when it has neither a link edit nor a drop-down: it is then an
    // amount, Lookup stays unset, and Write treats it as a single value or a range.
    c.Text = TextEditor(window, field + suffix);
    c.SearchText = TextEditor(window, field + QStringLiteral("_Search") + suffix);
    c.Single = NumberEditor(window, c.DataType, field + QStringLiteral("_Search") + suffix);
    c.Beg = NumberEditor(window, c.DataType, field + QStringLiteral("_Beg") + suffix);
    c.End = NumberEditor(window, c.DataType, field + QStringLiteral("_End") + suffix);
    return c;
}

// Keeps the order of the entries. A type other than the three named ones is sent as a string.
void WriteEntries(TPacker &packet, const std::vector<TRequestEntry> &entries)
{
    for (const TRequestEntry &entry : entries) {
        switch (entry.Type) {
        case ptInteger:
            packet.AddInteger(entry.Name, entry.Value.toInt());
            break;
        case ptDouble:
            packet.AddDouble(entry.Name, entry.Value.toDouble());
            break;
        case ptDateTime:
            packet.AddDateTime(entry.Name, entry.Value.toDouble());
            break;
        default:
            packet.AddString(entry.Name, entry.Value.toString());
            break;
        }
    }
}

// The refused editor's page comes to the front and the editor takes the
// focus, once the person has read why it was refused.
void ShowRefused(TComponent &window, TcxPageControl *pages, const TConditionRequest &refusal)
{
    // The message comes before the change of page and focus, and an editor that cannot be found
    // still leaves the person with the beep and the text.
    UiPort().Beep();
    if (!refusal.RefusalText.isEmpty())
        UiPort().MessageBox(refusal.RefusalText, QString(), MB_OK | MB_ICONWARNING);
    const QString &editorName = refusal.Refused;
    auto *editor = window.FindComponent<TControl>(editorName);
    if (!editor || !pages)
        return;
    // Climbs from the editor through its parents, because it may sit in panels inside the page.
    // The test on PageControl passes over sheets of other page controls nested in between. The
    // page is switched before the focus is set, so the editor is in front when it receives it.
    for (TControl *parent = editor->Parent(); parent; parent = parent->Parent())
        if (auto *page = dynamic_cast<TcxTabSheet *>(parent); page && page->PageControl() == pages) {
            pages->SetActivePage(page);
            break;
        }
    editor->SetFocus();
}

bool Checked(const TComponent *window, const char *name)
{
    // A missing window or box counts as not ticked, so a window without the option needs no case
    // of its own.
    const auto *box = window ? window->FindComponent<TcxCheckBox>(QLatin1String(name)) : nullptr;
    return box && box->Checked();
}

bool VisibleAndChecked(const TComponent *window, const char *name)
{
    const auto *box = window ? window->FindComponent<TcxCheckBox>(QLatin1String(name)) : nullptr;
    // A tick on a hidden box does not count: the person could neither see it nor take it back.
    return box && box->Visible() && box->Checked();
}

} // namespace

TConditionRequest ConditionRequest(const TConditionState &condition)
{
    TConditionWriter writer(condition);
    writer.Write();
    return writer.Take();
}

bool PutConditionsToPacket(const TSearchRequestSources &sources, TPacker &packet, int &uniqueTotal)
{
    auto *hook = sources.Window ? sources.Window->FindComponent<THookData>(HookDataName) : nullptr;
    if (!hook) {
        UiPort().Beep();
        return false;
    }
    auto *pages =
        sources.SearchWindow
            ? sources.SearchWindow->FindComponent<TcxPageControl>(QStringLiteral("SearchPageControl"))
            : nullptr;
    if (!pages)
        return false;
    // With no active page the name is empty, which matches neither page, so just the header is
    // written.
    const QString front = pages->ActivePage() ? pages->ActivePage()->Name() : QString();
    const bool simple = front == u"SimpleTabSheet";
    const bool standard = front == u"StandartTabSheet";
    if (!GetTableInfo(hook->TableID)) {
        UiPort().Beep();
        return false;
    }

    packet.AddDouble(QStringLiteral("Search_In_Table_ID"), hook->TableID);
    packet.AddDouble(QStringLiteral("SEARCH_MODE"), 1);
    if (VisibleAndChecked(sources.Window, "chkExtSearch"))
        packet.AddInteger(QStringLiteral("EXT_SEARCH_ENABLED"), 1);
    if (VisibleAndChecked(sources.Window, "chkTreeSearch"))
        packet.AddInteger(QStringLiteral("TREE_SEARCH_ENABLED"), 1);
    packet.AddInteger(QStringLiteral("USE_HISTORY"), sources.HistoryChecked ? 1 : 0);
    // The two keys go together: the relation switch is sent just when a sub-table is named, and a
    // BaseTableID of 0 or less means there is none.
    if (hook->BaseTableID > 0) {
        packet.AddDouble(QStringLiteral("Sub_Table_ID"), hook->BaseTableID);
        packet.AddInteger(QStringLiteral("Dont_Use_Standart_Relation_Bool"), 1);
    }
    if (!hook->AdditionalFrom.isEmpty())
        packet.AddString(QStringLiteral("Additional_From"), hook->AdditionalFrom);
    if (!hook->AdditionalCondition.isEmpty())
        packet.AddString(QStringLiteral("Additional_Condition"), hook->AdditionalCondition);
    packet.AddInteger(QStringLiteral("Search_In_History_Bool"),
                      Checked(sources.SearchWindow, "SearchInHistoryBool") ? 1 : 0);
    // Another page has no conditions of this kind. The header alone is then a success, and
    // uniqueTotal stays as the caller passed it.
    if (!simple && !standard)
        return true;

    const std::vector<TComponent *> components = sources.SearchWindow->Components();
    for (TComponent *component : components) {
        const auto *box = dynamic_cast<const TcxCheckBox *>(component);
        const QString name = component->Name();
        // The ending must agree with the page in front: a ticked box of the page behind is left
        // out, although its tick remains.
        if (!box || !box->Checked() || !name.startsWith(u"Enabled_") || name.endsWith(SimpleSuffix) != simple)
            continue;
        const QString suffix = simple ? SimpleSuffix : QString();
        // Cuts the field out of the box's name; 8 is the length of "Enabled_".
        // "Enabled_NAME_Simple" has 19 characters, so 19 - 8 - 7 = 4 are taken from position 8,
        // giving "NAME".
        const QString field = name.mid(8, name.size() - 8 - suffix.size());
        const TConditionRequest request =
            ConditionRequest(ReadCondition(sources, *hook, *box, field, suffix));
        if (!request.Refused.isEmpty()) {
            ShowRefused(*sources.SearchWindow, pages, request);
            // By now the packet holds the header and the conditions accepted before this one, and
            // uniqueTotal their weights. After false neither is a complete request.
            return false;
        }
        // Adds to what the caller passed in and does not reset it, so the caller sets the starting
        // value.
        uniqueTotal += request.Unique;
        WriteEntries(packet, request.Entries);
    }
    return true;
}

std::vector<TUnusedCondition> UnusedConditions(const TSearchRequestSources &sources)
{
    auto *hook = sources.Window ? sources.Window->FindComponent<THookData>(HookDataName) : nullptr;
    auto *pages =
        sources.SearchWindow
            ? sources.SearchWindow->FindComponent<TcxPageControl>(QStringLiteral("SearchPageControl"))
            : nullptr;
    // Gives an empty list without a beep: this only gathers material for a message, and an empty
    // list is a valid answer.
    if (!hook || !pages || !pages->ActivePage())
        return {};
    const QString front = pages->ActivePage()->Name();
    const bool simple = front == u"SimpleTabSheet";
    if (!simple && front != u"StandartTabSheet")
        return {};
    std::vector<TUnusedCondition> unused;
    for (TComponent *component : sources.SearchWindow->Components()) {
        const auto *box = dynamic_cast<const TcxCheckBox *>(component);
        const QString name = component->Name();
        // The same choice of boxes as in PutConditionsToPacket, but unticked, and enabled as well,
        // since a condition that the person cannot switch on is no advice. A change to the naming
        // rule has to be made in both loops.
        if (!box || box->Checked() || !box->Enabled() || !name.startsWith(u"Enabled_")
            || name.endsWith(SimpleSuffix) != simple)
            continue;
        const QString suffix = simple ? SimpleSuffix : QString();
        const QString field = name.mid(8, name.size() - 8 - suffix.size());
        const TFldInfo *info = GetFieldInfoByName(field, hook->TableID);
        // A condition that weighs nothing cannot bring the total closer to the threshold, and an
        // undescribed field has no known weight.
        if (!info || info->Unique_Level_Percent <= 0)
            continue;
        unused.push_back(
            {info->Field_Caption.isEmpty() ? field : info->Field_Caption, info->Unique_Level_Percent});
    }
    return unused;
}

QString NotEnoughCriteriaText(const QString &refusal, int total, int threshold,
                              std::vector<TUnusedCondition> unused)
{
    // Positive as long as the total is below the threshold, which the wording relies on. A total
    // of 40 against 100 leaves 60 missing.
    const int missing = threshold - total;
    // The arg calls belong to the literal alone, so percent signs in the refusal's own text are
    // left untouched.
    QString text =
        refusal + QStringLiteral("\nВыбранные условия весят %1 из нужных %2.").arg(total).arg(threshold);
    // The heaviest first: they make up the rest with the fewest conditions.
    std::stable_sort(unused.begin(), unused.end(),
                     [](const auto &a, const auto &b) { return a.Weight > b.Weight; });
    const auto quoted = [](const std::vector<TUnusedCondition> &conditions, bool weights) {
        QStringList names;
        for (const TUnusedCondition &condition : conditions)
            names << (weights ? QStringLiteral("«%1» (%2)").arg(condition.Caption).arg(condition.Weight)
                              : QStringLiteral("«%1»").arg(condition.Caption));
        return names.join(QStringLiteral(", "));
    };
    // With 60 missing and weights 70, 60 and 30, the first two are named and the 30 is dropped, as
    // it would not do alone. The weights are not shown, because any one of those named is
    // sufficient.
    std::vector<TUnusedCondition> enough;
    for (const TUnusedCondition &condition : unused)
        if (condition.Weight >= missing)
            enough.push_back(condition);
    if (!enough.empty())
        return text + QStringLiteral("\nДостаточно добавить одно из условий: ") + quoted(enough, false)
               + u'.';
    // No single condition will do, so their sum decides. With 60 missing, 40 and 30 make 70, and
    // both are listed with their weights for the person to combine; 30 and 20 make just 50 and
    // lead to the last text.
    int all = 0;
    for (const TUnusedCondition &condition : unused)
        all += condition.Weight;
    if (all >= missing)
        return text + QStringLiteral("\nДобавьте условия, чтобы вес вырос ещё на %1: ").arg(missing)
               + quoted(unused, true) + u'.';
    return text + QStringLiteral("\nУсловий этой страницы не хватит: уточните поиск на другой странице.");
}

} // namespace vorn
