// The control settings a system trigger reads and sets: the traced controls'
// state into the trigger's input, and its reply's settings onto the form.
#include "ChangesTracer.h"

#include "CxControls.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataSource.h"
#include "FormCreator.h"
#include "Grid.h"
#include "GridStyles.h"
#include "LookupComboBox.h"
#include "MinderBase.h"
#include "Packer.h"
#include "SowerReaper.h"
#include "StdControls.h"
#include "UiPort.h"
#include "WindowHelpers.h"

#include <QImage>
#include <QVariant>
#include <QPixmap>

#include <algorithm>

namespace vorn {
namespace {

// These hint texts also carry state: ApplyTriggerResult sets one of them on a sub-grid's edit
// button, and both it and PutControlStates later compare that button's hint with ViewHint to learn
// whether the grid is in view mode. Changing the text anywhere else would break that test.
const QString ViewHint = QStringLiteral("Просмотр");
const QString EditHint = QStringLiteral("Изменить");

// Lets waiting UI events run between the steps of a long loop. Handlers run inside this call and
// may close forms or change the traced lists, so the loops test their index again after calling
// it. Without a UI port it does nothing.
void Pump()
{
    if (HasUiPort())
        UiPort().ProcessMessages();
}

// Present and not empty.
bool Has(TPacker &packet, const QString &name)
{
    return packet.HasParameter(name) && !packet.IsParameterEmpty(name);
}

// A missing or empty entry counts as not 1, so callers that must tell "absent" from "off" ask Has
// first.
bool ReadsOne(TPacker &packet, const QString &name)
{
    return Has(packet, name) && packet.GetInteger(name) == 1;
}

// The parts of a dynamic sub-grid R, found on the owner of its data set.
struct TSubGrid {
    QString Reference;
    TcxGrid *Grid = nullptr;
    TcxGridDBTableView *View = nullptr; // its own "DynamicGRDV" + R
    TControl *Label = nullptr;
    TControl *Add = nullptr;
    TControl *AddExisting = nullptr;
    TControl *Edit = nullptr;
    TControl *Delete = nullptr;
    TControl *ViewButton = nullptr;

    // The view found by name wins; otherwise the grid's first view stands in. The result is null
    // when there is neither, so callers must test it before walking the columns.
    TcxGridDBTableView *Columns() const
    {
        if (View)
            return View;
        return Grid && Grid->ViewCount() > 0 ? Grid->Views(0) : nullptr;
    }
};

// Builds each part's name from the reference: a data set "DynamicMD57" gives Reference "57", grid
// "DynamicGRD57", view "DynamicGRDV57", label "lReference57" and add button
// "btnDynamicGRD57AddButton". Parts that are not found stay null, so each use needs its own test.
TSubGrid FindSubGrid(const TdxMemData &dataSet)
{
    TSubGrid parts;
    // "DynamicMD" has nine characters; callers have checked that prefix with IsDynamicSubGrid, so
    // what remains is the reference.
    parts.Reference = dataSet.Name().mid(9);
    TComponent *owner = dataSet.Owner();
    if (!owner)
        return parts;
    const QString gridName = QStringLiteral("DynamicGRD") + parts.Reference;
    parts.Grid = owner->FindComponent<TcxGrid>(gridName);
    parts.View = owner->FindComponent<TcxGridDBTableView>(QStringLiteral("DynamicGRDV") + parts.Reference);
    parts.Label = owner->FindComponent<TControl>(QStringLiteral("lReference") + parts.Reference);
    const auto button = [&](const char *kind) {
        return owner->FindComponent<TControl>(QStringLiteral("btn") + gridName + QLatin1String(kind));
    };
    parts.Add = button("AddButton");
    parts.AddExisting = button("AddExistsButton");
    parts.Edit = button("EditButton");
    parts.Delete = button("DelButton");
    parts.ViewButton = button("ViewButton");
    return parts;
}

// Text that is no number, an empty reference included, fails the conversion and is rejected before
// any lookup. Both loops over the data sets handle the label's caption before this test, so a
// caption is exchanged even for a reference that is not known.
bool KnownReference(const QString &text)
{
    bool ok = false;
    const double id = text.toDouble(&ok);
    return ok && GetTableReferenceByID(id);
}

// Seen when it and its parent are (a control without a parent counts by
// itself).
bool Shown(const TControl *control)
{
    const TControl *parent = control->Parent();
    return control->Visible() && (!parent || parent->Visible());
}

// Set on a grid button that a trigger's reply disabled: only a reply
// enables it again, while a button disabled for the person's rights stays
// as it is.
constexpr const char *DisabledByReplyMark = "vornDisabledByReply";

void DisableByReply(TControl &button)
{
    // A button that is already disabled gets no mark. Without this early return, one disabled for
    // the person's rights would be marked here, and a later reply could enable it.
    if (!button.Enabled())
        return;
    button.SetEnabled(false);
    if (QWidget *widget = button.Widget())
        widget->setProperty(DisabledByReplyMark, true);
}

// A sub-grid's tool bar keeps its buttons in their places: one the reply
// turns off is disabled, not hidden, and one it turns on is enabled again,
// or, never shown before (the add-existing button), shown under the others.
void ApplyButtonReply(TControl &button, bool on)
{
    if (!on) {
        DisableByReply(button);
        return;
    }
    QWidget *widget = button.Widget();
    // Only a marked button is enabled. The mark is cleared at the same time, so if something else
    // disables the button later, the next reply does not undo that.
    if (widget && widget->property(DisabledByReplyMark).toBool()) {
        widget->setProperty(DisabledByReplyMark, QVariant());
        button.SetEnabled(true);
    }
    if (button.Visible())
        return;
    // Finds the lowest edge among the visible buttons of the bar, leaving out the button itself,
    // whose old position must not count.
    TControl *bar = button.Parent();
    int bottom = 0;
    if (bar)
        for (QObject *child : bar->ClientWidget()->children())
            if (auto *other = dynamic_cast<TcxButton *>(child); other && other != &button && other->Visible())
                bottom = std::max(bottom, other->Top() + other->Height());
    // Overlaps the button above by one pixel: if the lowest visible one has top 24 and height 25,
    // its edge is 49 and this button goes to 48. On a bar with no other visible button it goes to
    // 0.
    button.SetTop(bottom > 0 ? bottom - 1 : 0);
    button.SetVisible(true);
    // The bar grows just enough to hold the newly shown button and is not made smaller here.
    if (bar && bar->Height() < button.Top() + button.Height())
        bar->SetHeight(button.Top() + button.Height());
}

bool IsDynamicSubGrid(const TTracingDataSet &traced)
{
    return traced.DataSet && traced.DataSet->Name().startsWith(QLatin1String("DynamicMD"));
}

} // namespace

void TChangesTracer::PutControlStates(TPacker &packet)
{
    // Walks by index, not by iterator, because Pump may change FControls; the size is tested again
    // and the element is fetched only after the events have run.
    for (size_t i = 0; i < FControls.size(); ++i) {
        Pump();
        if (i >= FControls.size())
            break;
        TTracingControl *traced = FControls[i].get();
        if (!traced || !traced->Alive())
            continue;
        TControl *control = traced->Control;
        // Drops the control name's three-character prefix; the rest must be a field of the form's
        // table, or the control is skipped. The same rest with an "l" in front names its label,
        // and it starts each entry's name, as in "Price.Visible" for a field Price.
        const QString field = control->Name().mid(3);
        if (GetFieldIDByName(field, FTableID) == 0)
            continue;
        // A starting value, kept when neither test below can tell the state: it is 1 if the packet
        // already holds such an entry, whatever that entry's number is.
        int readOnly = packet.HasParameter(field + QStringLiteral(".ReadOnly")) ? 1 : 0;
        if (TComponent *owner = control->Owner())
            if (auto *label = owner->FindComponent<TControl>(QStringLiteral("l") + field))
                packet.AddString(field + QStringLiteral(".Caption"), label->Caption());
        const int visible = control->Visible() ? 1 : 0;
        try {
            // The widget's own ReadOnly property comes first and the editor's properties second.
            // ApplyTriggerResult tests in the same order, so the state is read from the place it
            // was written to.
            if (HasProperty(control->Widget(), "ReadOnly")) {
                readOnly = GetPropValue(control->Widget(), "ReadOnly").toBool() ? 1 : 0;
            } else if (auto *edit = dynamic_cast<TcxCustomEdit *>(control)) {
                readOnly = edit->Properties()->ReadOnly() ? 1 : 0;
                // For an editor with buttons, the first button's visibility decides: shown means
                // editable. The ReadOnly property cannot tell here, since ApplyTriggerResult sets
                // it from HideCursor on such editors and shows the reply's setting through the
                // button.
                if (auto *buttons = dynamic_cast<TcxButtonEditProperties *>(edit->Properties());
                    buttons && buttons->ButtonCount() > 0)
                    readOnly = buttons->Buttons(0)->Visible() ? 0 : 1;
            }
        } catch (const std::exception &) {
            // The state stays as far as it was read.
        }
        packet.AddInteger(field + QStringLiteral(".ReadOnly"), readOnly);
        packet.AddInteger(field + QStringLiteral(".Visible"), visible);
    }

    for (size_t i = 0; i < FDataSets.size(); ++i) {
        Pump();
        if (i >= FDataSets.size())
            break;
        const TTracingDataSet *traced = FDataSets[i].get();
        if (!traced || !IsDynamicSubGrid(*traced))
            continue;
        const TSubGrid grid = FindSubGrid(*traced->DataSet);
        // Sub-grid entries start with "chg_", the reference and a dot, as in "chg_57.Visible";
        // ApplyTriggerResult builds the same prefix to read the reply.
        const QString prefix = QStringLiteral("chg_") + grid.Reference + u'.';
        if (grid.Label)
            packet.AddString(prefix + QStringLiteral("Caption"), grid.Label->Caption());
        if (!KnownReference(grid.Reference))
            continue;
        // The named view may sit in a grid control other than the one found by name, so both are
        // asked. One that is missing does not count against visibility: with neither present the
        // sub-grid is reported as visible.
        TcxGrid *viewGrid = grid.View && grid.View->Level() ? grid.View->Level()->Control() : nullptr;
        const bool visible = (!grid.Grid || Shown(grid.Grid)) && (!viewGrid || Shown(viewGrid));
        packet.AddInteger(prefix + QStringLiteral("Visible"), visible ? 1 : 0);
        // View mode is recognised by the edit button's hint or by the presence of a separate view
        // button, not by any flag on the grid. Without a grid, 0 is reported.
        const bool viewMode = grid.Grid && ((grid.Edit && grid.Edit->Hint() == ViewHint) || grid.ViewButton);
        packet.AddInteger(prefix + QStringLiteral("ReadOnly"), viewMode ? 1 : 0);
        // Each column is reported by its field name, as in "chg_57.Price.Visible".
        if (TcxGridDBTableView *view = grid.Columns())
            for (int c = 0; c < view->ColumnCount(); ++c)
                packet.AddInteger(prefix + view->Columns(c)->FieldName() + QStringLiteral(".Visible"),
                                  view->Columns(c)->Visible() ? 1 : 0);
    }
}

void TChangesTracer::ApplyTriggerResult(TPacker &reply, bool readOnlyChanged, bool formReadOnly)
{
    // When the tracer's owner is the component named MinderName, the window to be retitled is one
    // level further up.
    TComponent *form = Owner();
    if (form && form->Name() == MinderName)
        form = form->Owner();
    // The window's title travels under the name of the table's primary key field, as if it were
    // the caption of that field.
    if (const TTableInfo *table = GetTableInfo(FTableID)) {
        const QString caption = table->Primary_Key_Field + QStringLiteral(".Caption");
        if (auto *window = dynamic_cast<TControl *>(form); window && Has(reply, caption))
            window->SetCaption(reply.GetString(caption));
    }

    for (size_t i = 0; i < FControls.size(); ++i) {
        TTracingControl *traced = FControls[i].get();
        if (!traced)
            break;
        if (!traced->Alive())
            continue;
        TControl *control = traced->Control;
        const QString field = control->Name().mid(3);
        const auto entry = [&field](const char *setting) { return field + u'.' + QLatin1String(setting); };
        // Skips controls the reply says nothing about before any events are run or labels are
        // looked up. A change of the form's own read-only state concerns all controls, so then
        // none is skipped here.
        if (!readOnlyChanged && !Has(reply, entry("ReadOnly")) && !Has(reply, entry("Visible"))
            && !Has(reply, entry("Color")) && !Has(reply, entry("Hint")) && !Has(reply, entry("Filter"))
            && !Has(reply, entry("Caption")))
            continue;
        Pump();
        if (!traced->Alive())
            continue;
        TComponent *owner = control->Owner();
        auto *label = owner ? owner->FindComponent<TControl>(QStringLiteral("l") + field) : nullptr;
        TControl *labelParent = label ? label->Parent() : nullptr;

        if (auto *lookup = dynamic_cast<TLookupComboBoxEx *>(control);
            lookup && Has(reply, entry("Filter"))) {
            // A Filter entry refills the lookup's list with the rows that meet the condition. It
            // needs a list that belongs to this lookup, hence the replacement below when there is
            // none or when its name contains "mddir".
            TdxMemData *list = lookup->Properties()->ListDataSet();
            bool withInputTable = lookup->Tag() == 4;
            // A shared reference book is never refilled by one form's condition.
            if (!list || list->Name().contains(QLatin1String("mddir"), Qt::CaseInsensitive)) {
                // The new list and its source get the lookup's owner as theirs, and the source is
                // attached before loading, so the lookup already points at the list being filled.
                list = new TdxMemData(lookup->Owner());
                auto *source = new TDataSource(lookup->Owner());
                source->SetDataSet(list);
                lookup->Properties()->SetListSource(source);
                withInputTable = false;
            }
            if (FBinder && FBinder->LoadLookupByCondition)
                FBinder->LoadLookupByCondition(FTableID, field, reply.GetString(entry("Filter")),
                                               withInputTable, *list);
        }
        // The hint, like the colour below, goes onto the label's parent and not onto the edit
        // control, so a field without a label shows neither.
        if (labelParent && Has(reply, entry("Hint")))
            labelParent->SetHint(reply.GetString(entry("Hint")));
        if (label && Has(reply, entry("Caption"))) {
            // The height is taken before the new caption, because wrapping may add lines. If the
            // label grows from 13 to 26, its parent becomes 18 higher (13 plus 5) and the panels
            // are shifted by the same 18. A shorter caption does not shrink the row.
            const int before = label->Height();
            label->SetCaption(reply.GetString(entry("Caption")));
            if (auto *wrapped = dynamic_cast<TLabel *>(label))
                TFormCreator::WrapLabel(wrapped);
            if (const int growth = label->Height() - before; growth > 0 && labelParent) {
                labelParent->SetHeight(labelParent->Height() + growth + 5);
                ShiftDynamicPanels(label, growth + 5, FTableID);
            }
        }
        if (labelParent && Has(reply, entry("Color")))
            labelParent->SetColor(ColorFromTColor(TColor(reply.GetInteger(entry("Color")))));
        if (Has(reply, entry("Visible"))) {
            try {
                // Only 1 shows: a reply's other numbers hide the control as
                // they hide its row.
                const bool visible = reply.GetInteger(entry("Visible")) == 1;
                control->SetVisible(visible);
                const TControl *parent = control->Parent();
                // The row is moved only if the label, and the parent if there is one, are not yet
                // in the wanted state. A reply that repeats the current state would otherwise
                // shift the panels a second time.
                if ((!parent || parent->Visible() != visible) && label && label->Visible() != visible) {
                    // The row's height is the distance to move: a row 30 high shifts the panels by
                    // 30 when it appears and by -30 when it goes.
                    const int height = labelParent ? labelParent->Height() : 0;
                    ShiftDynamicPanels(label, visible ? height : -height, FTableID);
                    label->SetVisible(visible);
                    // Only a parent named as a dynamic panel is switched with its row; any other
                    // parent may hold more than this field and is left alone.
                    if (labelParent && labelParent->Name().startsWith(QLatin1String("DynamicPanel")))
                        labelParent->SetVisible(visible);
                    if (visible && control->Width() > 600)
                        control->SetWidth(600);
                }
            } catch (const std::exception &) {
                // The read-only step still runs.
            }
        }
        if (readOnlyChanged || Has(reply, entry("ReadOnly"))) {
            // The form's read-only state wins: an entry of 0 cannot open a field on a read-only
            // form. If that state has just been lifted and the reply has no entry for the field,
            // the result is false and the field becomes editable.
            const bool readOnly = formReadOnly || ReadsOne(reply, entry("ReadOnly"));
            try {
                if (HasProperty(control->Widget(), "ReadOnly")) {
                    SetPropValue(control->Widget(), "ReadOnly", readOnly);
                } else if (auto *edit = dynamic_cast<TcxCustomEdit *>(control)) {
                    edit->Properties()->SetReadOnly(readOnly);
                    edit->SetColor(readOnly ? clReadOnlyEdit : clEditableEdit);
                    if (auto *buttons = dynamic_cast<TcxButtonEditProperties *>(edit->Properties());
                        buttons && buttons->ButtonCount() > 0) {
                        // This button's visibility is what PutControlStates reads back as the
                        // read-only state of such an editor.
                        buttons->Buttons(0)->SetVisible(!readOnly);
                        // A link that holds a record stays read-only; an empty
                        // one is typed into.
                        buttons->SetReadOnly(buttons->HideCursor());
                    }
                }
            } catch (const std::exception &) {
                // The next control is still handled.
            }
        }
    }

    for (size_t i = 0; i < FDataSets.size(); ++i) {
        Pump();
        if (i >= FDataSets.size())
            break;
        const TTracingDataSet *traced = FDataSets[i].get();
        if (!traced || !IsDynamicSubGrid(*traced))
            continue;
        const TSubGrid grid = FindSubGrid(*traced->DataSet);
        const QString prefix = QStringLiteral("chg_") + grid.Reference + u'.';
        if (grid.Label && Has(reply, prefix + QStringLiteral("Caption")))
            grid.Label->SetCaption(reply.GetString(prefix + QStringLiteral("Caption")));
        if (!KnownReference(grid.Reference))
            continue;
        if (grid.Grid && Has(reply, prefix + QStringLiteral("Visible"))) {
            const bool visible = ReadsOne(reply, prefix + QStringLiteral("Visible"));
            // Acts only on a real change, so that repeated replies do not shift the panels again.
            // The panel's height is the distance: 200 when shown, -200 when hidden for a panel 200
            // high.
            if (grid.Grid->Visible() != visible) {
                TControl *panel = grid.Grid->Parent();
                const int height = panel ? panel->Height() : 0;
                ShiftDynamicPanels(grid.Grid, visible ? height : -height, FTableID);
                grid.Grid->SetVisible(visible);
                if (panel)
                    panel->SetVisible(visible);
            }
        }
        bool viewMode = false;
        // On a read-only form this runs without any entry in the reply, so the sub-grids follow
        // the form; otherwise the grid's own entry decides.
        if (formReadOnly || Has(reply, prefix + QStringLiteral("ReadOnly"))) {
            viewMode = formReadOnly || ReadsOne(reply, prefix + QStringLiteral("ReadOnly"));
            // A grid with a view button of its own is left as it is.
            if (grid.ViewButton)
                continue;
            if (auto *edit = dynamic_cast<TcxButton *>(grid.Edit)) {
                // A plain white picture goes on first and stays if the image list or the wanted
                // picture is missing, so the button does not keep the picture of the previous
                // mode.
                QImage white(16, 16, QImage::Format_RGB32);
                white.fill(Qt::white);
                edit->SetGlyph(QPixmap::fromImage(white));
                // Besides informing the person, the hint records the mode for the next
                // PutControlStates and for the test further down, when a later reply has no
                // ReadOnly entry.
                edit->SetHint(viewMode ? ViewHint : EditHint);
                const auto *images =
                    FDataModule ? FDataModule->FindComponent<TImageList>(QStringLiteral("ButtonImages"))
                                : nullptr;
                QImage picture;
                if (images && GetImageListBitmap(*images, viewMode ? 9 : 3, picture))
                    edit->SetGlyph(GlyphFromBitmap(picture));
            }
            // The buttons that change rows do not apply in view mode: they
            // stay where they stand, disabled, so that a click meant for
            // one never lands on the one that moved into its place.
            if (viewMode)
                for (TControl *button : {grid.Add, grid.AddExisting, grid.Delete})
                    if (button)
                        DisableByReply(*button);
        }
        // With no ReadOnly setting in this reply, the mode left by an earlier one still counts and
        // is read back from the hint or the view button.
        if (!viewMode && grid.Edit)
            viewMode = grid.Edit->Hint() == ViewHint || grid.ViewButton;
        // In view mode a 1 counts as off, so a reply cannot switch on a row-changing button of a
        // grid that is only for viewing. Without an entry the button is left untouched.
        const auto applyIf = [&](TControl *button, const char *entryName) {
            const QString name = prefix + QLatin1String(entryName) + QStringLiteral(".Visible");
            if (button && Has(reply, name))
                ApplyButtonReply(*button, ReadsOne(reply, name) && !viewMode);
        };
        applyIf(grid.Add, "btnAdd");
        applyIf(grid.AddExisting, "btnAddE");
        applyIf(grid.Delete, "btnDel");
        // In view mode the edit button is the one that opens a row for viewing, so a btnEdit entry
        // must not disable it.
        if (!viewMode)
            applyIf(grid.Edit, "btnEdit");
        if (TcxGridDBTableView *view = grid.Columns())
            for (int c = 0; c < view->ColumnCount(); ++c) {
                TcxGridDBColumn *column = view->Columns(c);
                const QString name = prefix + column->FieldName() + QStringLiteral(".Visible");
                // Columns the reply does not name keep their visibility; for a named one, any
                // number but 1 hides it.
                if (Has(reply, name))
                    column->SetVisible(ReadsOne(reply, name));
            }
    }
}

} // namespace vorn
