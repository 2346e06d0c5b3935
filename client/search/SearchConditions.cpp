/*
 * Keeps the conditions of a search window between sessions: SaveSearchConditions writes switches,
 * comparison kinds and values to an ini section named after the searched table, and
 * LoadSearchConditions puts them back. The controls are told apart by name prefix, and the rest of
 * the name, with its page suffix, becomes the ini key, so a renamed control loses its stored
 * value. Values are saved whether or not their switch is on, but stored values return only for
 * conditions switched on. A preset packet is applied after the ini, so it wins, and it makes the
 * controls it sets read-only. Links of button edits live in a list shared with the caller, which
 * both directions use.
 */
#include "SearchConditions.h"

#include "ConditionPanels.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataFormEngine.h"
#include "DateTime.h"
#include "IniFile.h"
#include "Log.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "Packer.h"

#include <QLocale>
#include <QWidget>

#include <cmath>
#include <optional>

namespace vorn {

namespace {

// Without this ending a control counts as one of the standard page; the ending stays in the stored
// keys, so the same field keeps separate values for the two pages.
const QString SimpleSuffix = QStringLiteral("_Simple");

// The range endings of date, spin and amount editors and their keys.
struct TRangeEnding {
    QLatin1String Ending;
    QLatin1String Key;
};
// The comparison is case-sensitive, so a field that itself ends in "_BEG" is not taken for a lower
// bound. The keys are part of the ini format: changing one orphans the values already stored under
// it.
constexpr TRangeEnding RangeEndings[] = {{QLatin1String("_Search"), QLatin1String(".SearchValue")},
                                         {QLatin1String("_Beg"), QLatin1String(".BegValue")},
                                         {QLatin1String("_End"), QLatin1String(".EndValue")}};

// Numbers are written with "." whatever the locale; either separator reads.
std::optional<double> ReadNumber(const TMemIniFile &ini, const QString &section, const QString &key)
{
    bool ok = false;
    const double value = ini.ReadString(section, key, QString()).trimmed().replace(u',', u'.').toDouble(&ok);
    return ok && std::isfinite(value) ? std::optional(value) : std::nullopt;
}

void WriteNumber(TMemIniFile &ini, const QString &section, const QString &key, double value)
{
    // The shortest form has just enough digits to read back as the same double, and 'f' keeps
    // exponents out: 0.1 is stored as "0.1", not as a long binary expansion.
    ini.WriteString(section, key, QString::number(value, 'f', QLocale::FloatingPointShortest));
}

// The table section of the window, or empty when it has none.
QString SectionOf(const TComponent &window, double *tableId = nullptr)
{
    // The hook's TableID is the table being searched now, which a link can change, so the
    // conditions are filed under that table. Without a hook or a known table the result is empty
    // and *tableId stays untouched.
    const auto *hook = window.FindComponent<THookData>(HookDataName);
    const TTableInfo *table = hook ? GetTableInfo(hook->TableID) : nullptr;
    if (!table)
        return {};
    if (tableId)
        *tableId = hook->TableID;
    return table->Table_Name;
}

// Stored in the section of the window's own table, unlike the conditions, because the path must be
// found before the window is switched to the linked table.
const QString SearchLinkPathKey = QStringLiteral("LinkSearch.Path");

// The section of the window's own table, also while a link makes it search
// another.
QString OwnSectionOf(const TComponent &window)
{
    // Differs from SectionOf only in asking WindowTableID() instead of TableID.
    const auto *hook = window.FindComponent<THookData>(HookDataName);
    const TTableInfo *table = hook ? GetTableInfo(hook->WindowTableID()) : nullptr;
    return table ? table->Table_Name : QString();
}

// The first link of the edit: its key, -1 when it has none.
TCreatedButtonEditLink *LinkOf(const TButtonEditLinks &links, const TcxButtonEdit *edit)
{
    // The result is still owned by the list, so it is valid only while that link stays there; null
    // means no link, which SaveSearchConditions stores as key -1. An edit with several links is
    // represented by the first.
    for (const auto &link : links)
        if (link && link->Edit == edit)
            return link.get();
    return nullptr;
}

void SetDynamicLinkTable(TButtonEditLinks &links, const TcxButtonEdit *edit, double tableId)
{
    // Only a link whose table varies per record is changed. A plain link keeps its SecondID, so
    // LoadLink can pass the stored table, or -1 for a missing one, without knowing which sort of
    // link the edit has.
    for (const auto &link : links)
        if (link && link->Edit == edit && link->PerRecordTable) {
            link->SecondID = tableId;
            return;
        }
}

// The field name and page suffix of a range editor's name after its
// prefix, and its key; nothing when the name has no range ending.
struct TRangeName {
    QString Field;
    QLatin1String Key;
};
std::optional<TRangeName> RangeName(QString rest, const QString &suffix)
{
    // The suffix is cut off unseen, so the caller must pass one that the name really has, or an
    // empty one. It sits after the range ending in the control name but before the key in the ini:
    // "SUM_Beg_Simple" gives the field "SUM_Simple" and ".BegValue", stored as
    // "SUM_Simple.BegValue".
    rest.chop(suffix.size());
    for (const TRangeEnding &range : RangeEndings)
        if (rest.endsWith(range.Ending))
            return TRangeName{rest.left(rest.size() - range.Ending.size()) + suffix, range.Key};
    return std::nullopt;
}

QString SuffixOf(const QString &name)
{
    // The result can be passed straight to RangeName, as it is either the ending the name has or
    // empty.
    return name.endsWith(SimpleSuffix) ? SimpleSuffix : QString();
}

void SaveRangeEditor(TMemIniFile &ini, const QString &section, TcxCustomEdit &edit, const QString &rest,
                     bool simpleInFront)
{
    // The simple page's range editors are written only while it is in front;
    // otherwise their keys keep what an earlier save wrote.
    QString suffix;
    // Standard page editors pass both tests with an empty suffix, so they are written whichever
    // page is in front.
    if (simpleInFront && rest.endsWith(SimpleSuffix))
        suffix = SimpleSuffix;
    else if (rest.endsWith(SimpleSuffix))
        return;
    // A name with no range ending has no key of its own and is passed over silently.
    const std::optional<TRangeName> range = RangeName(rest, suffix);
    if (!range)
        return;
    const QString key = range->Field + range->Key;
    // LoadRange reads these back as numbers with the same keys, so a new editor class must be
    // added in both places.
    if (auto *date = dynamic_cast<TcxDateEdit *>(&edit))
        WriteNumber(ini, section, key, date->Date());
    else if (auto *spin = dynamic_cast<TcxSpinEdit *>(&edit))
        ini.WriteInteger(section, key, spin->Value());
    else if (auto *amount = dynamic_cast<TcxCurrencyEdit *>(&edit))
        WriteNumber(ini, section, key, amount->Value()); // the typed decimals stay
}

// The preset packet; a text that is not a packet has no parameters.
class TPreset {
public:
    // The packer works on the address of FText, so FText must be declared before FPacker and must
    // stay in place as long as the packer is used.
    explicit TPreset(const QByteArray &text) : FText(text), FPacker(&FText)
    {
        FPacker.AutoUpdate = false;
        FUsable = !FText.trimmed().isEmpty() && FPacker.DeferredError().isEmpty();
    }
    // Has is true for a parameter that is present even if empty, Applies only for one with a
    // value. The difference matters to the loader: for texts and dates an empty parameter means
    // "clear and lock", for the other controls it means "leave alone".
    bool Has(const QString &name) { return FUsable && FPacker.HasParameter(name); }
    bool Applies(const QString &name) { return Has(name) && !FPacker.IsParameterEmpty(name); }
    // Integer and Double do not check for the parameter, so Applies has to be asked first. String
    // checks by itself and gives an empty text for a missing one.
    int Integer(const QString &name) { return FPacker.GetInteger(name); }
    double Double(const QString &name) { return FPacker.GetDouble(name); }
    QString String(const QString &name) { return Has(name) ? FPacker.GetString(name) : QString(); }

private:
    QByteArray FText;
    TPacker FPacker;
    bool FUsable = false;
};

void Lock(TcxCustomEdit &edit)
{
    // On a switch this has a second effect: SaveSearchConditions skips read-only switches, so the
    // state a preset forced does not replace the stored one.
    edit.Properties()->SetReadOnly(true);
}

void LockWithHiddenCursor(TcxButtonEdit &edit)
{
    edit.Properties()->SetReadOnly(true);
    edit.Properties()->SetHideCursor(true);
}

// A required drop-down condition left at 0 shows the first entry of its list.
void ApplyDefaultRow(TcxLookupComboBox &combo, const QString &fieldName, double tableId)
{
    // An unknown field, or one with another value here, keeps its 0 as "nothing chosen".
    const TFldInfo *field = GetFieldInfoByName(fieldName, tableId);
    if (!field || (field->Field_NULLable_Type_ID != 1 && field->Field_NULLable_Type_ID != 3))
        return;
    // The key field is looked up by the name the combo itself uses, so the value set below is of
    // the kind the combo searches its list for.
    TdxMemData *list = combo.Properties()->ListDataSet();
    const TField *key = list ? list->FindField(combo.Properties()->KeyFieldNames()) : nullptr;
    if (!key || list->IsEmpty())
        return;
    // The field reads from the current record, so the list must be moved to its first row before
    // the key is taken. The list stays on that row afterwards.
    list->First();
    combo.SetEditValue(key->AsFloat());
}

// The component as that class when its name has the prefix, else null.
template <class T> T *Named(TComponent &component, const QString &name, QStringView prefix)
{
    // The prefix test comes first so that the costly cast runs only on likely components. A
    // matching name on a control of another class still gives null.
    return name.startsWith(prefix) ? dynamic_cast<T *>(&component) : nullptr;
}

// Restores one component at a time, first from the ini and then from the preset. It keeps
// references to the window, the links and the ini, so it must not outlive the call that made it.
class TConditionLoader {
public:
    TConditionLoader(TComponent &window, const QString &section, double tableId, const QByteArray &preset,
                     TButtonEditLinks &links, const TMemIniFile &ini)
        : FWindow(window), FSection(section), FTableID(tableId), FPreset(preset), FLinks(links), FIni(ini)
    {
    }

    void Load(TComponent &component)
    {
        // The name first: a window holds hundreds of components, and a cast
        // across the control classes costs far more than a look at a name.
        const QString name = component.Name();
        if (auto *box = Named<TcxCheckBox>(component, name, u"Enabled_")) {
            // "Enabled_" has 8 characters: "Enabled_SUM_Simple" has 18, less 8 and the 7 of the
            // suffix leaves the 3 of "SUM". The split is needed because the ini key has the suffix
            // ("SUM_Simple.Checked") while the preset key has none ("SUM.Checked"), so one preset
            // entry sets the switches of both pages.
            const QString suffix = SuffixOf(name);
            const QString field = name.mid(8, name.size() - 8 - suffix.size());
            box->SetChecked(FIni.ReadInteger(FSection, field + suffix + QStringLiteral(".Checked"), 0) != 0);
            if (FPreset.Applies(field + QStringLiteral(".Checked"))) {
                box->SetChecked(FPreset.Integer(field + QStringLiteral(".Checked")) > 0);
                Lock(*box);
            }
        }
        if (auto *kind = Named<TcxComboBox>(component, name, u"pke")) {
            // Here the preset uses the same key as the ini, page suffix included, unlike the
            // switch above.
            const QString key = name.mid(3) + QStringLiteral(".SearchType");
            // Nothing stored yet: the comparison the panel was built with stays.
            kind->SetItemIndex(FIni.ReadInteger(FSection, key, kind->ItemIndex()));
            if (FPreset.Applies(key)) {
                kind->SetItemIndex(FPreset.Integer(key));
                Lock(*kind);
            }
        }
        // Each prefix stands for one editor class, so at most one branch runs; a name that fits
        // none, such as a label's, is left as it is.
        if (auto *text = Named<TcxTextEdit>(component, name, u"edt"))
            LoadText(*text, name.mid(3));
        else if (auto *date = Named<TcxDateEdit>(component, name, u"dti"))
            LoadRange(*date, name.mid(3));
        else if (auto *spin = Named<TcxSpinEdit>(component, name, u"spn"))
            LoadRange(*spin, name.mid(3));
        else if (auto *amount = Named<TcxCurrencyEdit>(component, name, u"cur"))
            LoadRange(*amount, name.mid(3));
        else if (auto *link = Named<TcxButtonEdit>(component, name, u"bdt"))
            LoadLink(*link, name.mid(3));
        else if (auto *list = Named<TcxLookupComboBox>(component, name, u"dle"))
            LoadList(*list, name.mid(3));
    }

private:
    // The condition of that name (field and page suffix) is switched on.
    bool Checked(const QString &condition) const
    {
        // This asks the live check box, not the ini, so a switch has to come before its editors in
        // the window's component list; otherwise its state from before loading decides. A missing
        // switch counts as off, which leaves the stored value unread but does not stop a preset.
        const auto *box = FWindow.FindComponent<TcxCheckBox>(QStringLiteral("Enabled_") + condition);
        return box && box->Checked();
    }

    void LoadText(TcxTextEdit &edit, const QString &condition)
    {
        // The preset is tested with Has, so an empty text in it also replaces the stored one and
        // locks the editor.
        const QString key = condition + QStringLiteral(".Value");
        if (Checked(condition))
            edit.SetText(FIni.ReadString(FSection, key, QString()));
        if (FPreset.Has(key)) {
            edit.SetText(FPreset.String(key));
            Lock(edit);
        }
    }

    void LoadRange(TcxCustomEdit &edit, const QString &rest)
    {
        const QString suffix = SuffixOf(rest);
        const std::optional<TRangeName> range = RangeName(rest, suffix);
        if (!range)
            return;
        // Ini keys keep the page suffix, preset keys do not. For "SUM_Beg_Simple" the stored key
        // is "SUM_Simple.BegValue" and the preset key "SUM.BegValue", which serves the editors of
        // both pages.
        const QString field = range->Field.left(range->Field.size() - suffix.size());
        const QString stored = range->Field + range->Key;
        const QString preset = field + range->Key;
        if (auto *date = dynamic_cast<TcxDateEdit *>(&edit)) {
            // A date with no readable stored value becomes today. The floor drops the time of day,
            // so 45000.75 becomes 45000.
            if (Checked(range->Field))
                date->SetDate(std::floor(ReadNumber(FIni, FSection, stored).value_or(NowDays())));
            // A date given but empty in the preset is cleared and locked, so the person cannot
            // fill in a bound the preset leaves open. Spin and amount editors below ignore an
            // empty parameter and stay editable.
            if (FPreset.Has(preset)) {
                if (FPreset.Applies(preset))
                    date->SetEditValue(FPreset.Double(preset)); // with its time of day
                else
                    date->Clear();
                Lock(*date);
            }
        } else if (auto *spin = dynamic_cast<TcxSpinEdit *>(&edit)) {
            // Read as a number and then cut to a whole one, so "7.9" gives 7; a missing value
            // gives 0.
            if (Checked(range->Field))
                spin->SetValue(int(ReadNumber(FIni, FSection, stored).value_or(0)));
            if (FPreset.Applies(preset)) {
                spin->SetValue(FPreset.Integer(preset));
                Lock(*spin);
            }
        } else if (auto *amount = dynamic_cast<TcxCurrencyEdit *>(&edit)) {
            if (Checked(range->Field))
                amount->SetValue(ReadNumber(FIni, FSection, stored).value_or(0));
            if (FPreset.Applies(preset)) {
                amount->SetValue(FPreset.Double(preset));
                Lock(*amount);
            }
        }
    }

    void LoadLink(TcxButtonEdit &edit, const QString &condition)
    {
        // Shared by the ini and the preset. The text and the key must be set together, since the
        // edit shows only the text while the key is kept in its link. A link with a text is locked
        // against typing, which would otherwise let the text part from its key; an empty one stays
        // open. No table means that the link's present table is kept.
        const auto restore = [&](const QString &text, double key, std::optional<double> table) {
            edit.SetText(text);
            SetLinkKey(FLinks, &edit, -1, key); // an existing link keeps its class
            if (!text.isEmpty())
                LockWithHiddenCursor(edit);
            if (table)
                SetDynamicLinkTable(FLinks, &edit, *table);
        };
        if (Checked(condition))
            restore(FIni.ReadString(FSection, condition + QStringLiteral(".TextValue"), QString()),
                    ReadNumber(FIni, FSection, condition + QStringLiteral(".IDValue")).value_or(0),
                    ReadNumber(FIni, FSection, condition + QStringLiteral(".TableIDValue")).value_or(-1));
        // The key decides whether the preset applies; a text alone does nothing. The table is
        // passed on only when the preset names one, so a table restored from the ini just before
        // is not overwritten with a default.
        if (FPreset.Applies(condition + QStringLiteral(".IDValue"))) {
            std::optional<double> table;
            if (FPreset.Applies(condition + QStringLiteral(".TableIDValue")))
                table = FPreset.Double(condition + QStringLiteral(".TableIDValue"));
            restore(FPreset.String(condition + QStringLiteral(".TextValue")),
                    FPreset.Double(condition + QStringLiteral(".IDValue")), table);
            // Needed as well as the lock in restore, which is skipped for an empty text: a link
            // from a preset is locked even then.
            LockWithHiddenCursor(edit);
        }
    }

    void LoadList(TcxLookupComboBox &list, const QString &condition)
    {
        // The drop-down shows the text of its value: the stored text is
        // only what the person saw.
        const auto restore = [&](double key) {
            // The value is set before the default is tried, so a 0 stays when the field needs no
            // choice or the list has no rows. SaveSearchConditions writes 0 for an empty list, so
            // that is how "nothing chosen" comes back here.
            list.SetEditValue(key);
            if (key == 0)
                ApplyDefaultRow(list, condition, FTableID);
        };
        if (Checked(condition))
            restore(ReadNumber(FIni, FSection, condition + QStringLiteral(".IDValue")).value_or(0));
        if (FPreset.Applies(condition + QStringLiteral(".IDValue"))) {
            restore(FPreset.Double(condition + QStringLiteral(".IDValue")));
            Lock(list);
        }
    }

    TComponent &FWindow;
    const QString FSection;
    const double FTableID;
    TPreset FPreset;
    TButtonEditLinks &FLinks;
    const TMemIniFile &FIni;
};

} // namespace

int SearchBottomPanelHeight(int windowHeight, int percent)
{
    // The limits are applied in order and the later ones win. At a window height of 600, 10
    // percent gives 60 and is raised to 120, while 80 percent gives 480, is cut to 70 percent and
    // then to 350, leaving 250 pixels above the panel. At 300 the last limit is 50, which goes
    // below the fifth of 60.
    int height = int(double(percent) * windowHeight * 0.01);
    if (height < windowHeight / 5)
        height = windowHeight / 5;
    if (height > windowHeight * 0.7)
        height = int(windowHeight * 0.7);
    if (height > windowHeight - 250)
        height = windowHeight - 250;
    // A window lower than 250 pixels keeps a panel of no height rather than
    // a negative one.
    return qMax(height, 0);
}

void SaveSearchConditions(TComponent &window, TButtonEditLinks &links, TMemIniFile &ini)
{
    // Without a known table or the page control the function leaves before anything is written, so
    // the stored conditions stay as they were.
    const QString section = SectionOf(window);
    const auto *pages = window.FindComponent<TcxPageControl>(QStringLiteral("SearchPageControl"));
    if (section.isEmpty() || !pages)
        return;
    // With no active page the name is empty and neither page counts as in front: no switch is
    // focused and the range editors of the simple page are not written.
    const QString front = pages->ActivePage() ? pages->ActivePage()->Name() : QString();
    const bool simpleInFront = front == u"SimpleTabSheet";
    const bool standardInFront = front == u"StandartTabSheet";
    const auto *widget = dynamic_cast<const QWidget *>(&window);
    const bool active = widget && widget->isActiveWindow();

    // The loop runs over a local list, because SetFocus below can set off handlers while it is
    // going on. The pointers are not owned, so those handlers must not delete components.
    const std::vector<TComponent *> components = window.Components();
    for (TComponent *component : components) {
        const QString name = component->Name();
        if (auto *box = dynamic_cast<TcxCheckBox *>(component);
            box && name.startsWith(u"Enabled_") && !box->Properties()->ReadOnly()) {
            // The editor being typed in takes its value before it is read.
            const bool simple = name.endsWith(SimpleSuffix);
            // Limited to an active window and the page in front, so saving does not pull the focus
            // from another window or to a hidden page. The focus can end up on a switch rather
            // than on the editor the person was in.
            if (active && ((simpleInFront && simple) || (standardInFront && !simple)))
                box->SetFocus();
            ini.WriteInteger(section, name.mid(8) + QStringLiteral(".Checked"), box->Checked() ? 1 : 0);
        }
        // Every condition keeps its kind of match with its value: a text
        // searched by "вхождение" is searched so again, not by the first kind.
        if (auto *kind = dynamic_cast<TcxComboBox *>(component); kind && name.startsWith(u"pke"))
            ini.WriteInteger(section, name.mid(3) + QStringLiteral(".SearchType"), kind->ItemIndex());
        if (auto *text = dynamic_cast<TcxTextEdit *>(component); text && name.startsWith(u"edt")) {
            ini.WriteString(section, name.mid(3) + QStringLiteral(".Value"), text->Text());
        } else if (auto *edit = dynamic_cast<TcxCustomEdit *>(component);
                   edit
                   && ((name.startsWith(u"dti") && dynamic_cast<TcxDateEdit *>(edit))
                       || (name.startsWith(u"spn") && dynamic_cast<TcxSpinEdit *>(edit))
                       || (name.startsWith(u"cur") && dynamic_cast<TcxCurrencyEdit *>(edit)))) {
            SaveRangeEditor(ini, section, *edit, name.mid(3), simpleInFront);
        } else if (auto *link = dynamic_cast<TcxButtonEdit *>(component); link && name.startsWith(u"bdt")) {
            const QString condition = name.mid(3);
            // Without a link the key is written as -1 and the table key is not touched, so it
            // keeps what an earlier save left.
            const TCreatedButtonEditLink *first = LinkOf(links, link);
            WriteNumber(ini, section, condition + QStringLiteral(".IDValue"), first ? first->Key : -1);
            ini.WriteString(section, condition + QStringLiteral(".TextValue"), link->Text());
            if (first)
                WriteNumber(ini, section, condition + QStringLiteral(".TableIDValue"), first->SecondID);
        } else if (auto *list = dynamic_cast<TcxLookupComboBox *>(component);
                   list && name.startsWith(u"dle")) {
            const QString condition = name.mid(3);
            const QVariant value = list->EditValue();
            // An empty text counts as no choice even if the combo still holds a value, so a
            // cleared list is stored as 0 and not as its former key.
            WriteNumber(ini, section, condition + QStringLiteral(".IDValue"),
                        list->Text().isEmpty() || value.isNull() ? 0 : value.toDouble());
            ini.WriteString(section, condition + QStringLiteral(".TextValue"), list->Text());
        }
    }
    // The path is written only by windows that have the link search control; others leave a stored
    // path alone. An empty path removes the key, so an old one does not return at the next
    // opening.
    if (const auto *hook = window.FindComponent<THookData>(HookDataName);
        hook && window.FindComponent(QStringLiteral("bdtLinkSearch"))) {
        const QString own = OwnSectionOf(window);
        if (hook->SearchLinkPath.isEmpty())
            ini.DeleteKey(own, SearchLinkPathKey);
        else
            ini.WriteString(own, SearchLinkPathKey, hook->SearchLinkPath);
    }
    // Called once after the loop, so the file is updated with the whole set of conditions
    // together.
    ini.UpdateFile();
}

QString StoredSearchLinkPath(const TComponent &window, const TMemIniFile &ini)
{
    // An empty result means either that the window has no known table or that no path is stored;
    // the caller cannot tell which.
    const QString own = OwnSectionOf(window);
    return own.isEmpty() ? QString() : ini.ReadString(own, SearchLinkPathKey, QString());
}

void LoadSearchConditions(TComponent &window, const QByteArray &presetConditions, TButtonEditLinks &links,
                          const TMemIniFile &ini)
{
    double tableId = 0;
    const QString section = SectionOf(window, &tableId);
    if (section.isEmpty())
        return;
    // The loader is built inside the try block, so a failure while reading the preset is caught
    // too. An exception ends the loading at that component: the ones before it keep their restored
    // state, the rest stay as built, and the window still opens, with a warning in the log.
    try {
        TConditionLoader loader(window, section, tableId, presetConditions, links, ini);
        const std::vector<TComponent *> components = window.Components();
        for (TComponent *component : components)
            loader.Load(*component);
        auto *bottom = window.FindComponent<TControl>(QStringLiteral("pnlBottom"));
        auto *form = dynamic_cast<TControl *>(&window);
        if (bottom && form) {
            const int percent =
                ini.ReadInteger(section, QStringLiteral("pnlBottomPercentHeight"), bottom->Height());
            // The share of the height is turned into pixels from the form's present height, so the
            // form must have its size before the conditions are loaded.
            bottom->SetHeight(SearchBottomPanelHeight(form->Height(), percent));
        }
    } catch (const std::exception &error) {
        WriteLog(QStringLiteral("TSelector::LoadConditions"),
                 QStringLiteral("The saved conditions of %1 were not restored: %2")
                     .arg(section, QString::fromLocal8Bit(error.what())),
                 llWarning);
    }
}

} // namespace vorn
