// Dynamic links: a record form shows the record its link points at, in a
// form of the linked table built inside the link's panel by a child minder.
#include "Minder.h"

#include "ChangesTracer.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "FormCreator.h"
#include "FormCreatorXML.h"
#include "Log.h"
#include "MemData.h"
#include "Packer.h"
#include "SowerReaper.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "UiPort.h"
#include "WindowHelpers.h"

#include <QPointer>
#include <QWidget>

#include <atomic>

namespace vorn {

double TMinder::NewMinderIdentity()
{
    static std::atomic<long long> issued{0};
    return double(++issued);
}

std::vector<TMinder::TGivenLinkKey> TMinder::GivenLinkKeys(const TTableInfo &table, const QByteArray &request,
                                                           TPacker &reply)
{
    QByteArray copy = request;
    TPacker sent(&copy);
    const auto number = [](TPacker &packet, const QString &name) {
        return packet.HasParameter(name) && !packet.IsParameterEmpty(name) ? packet.GetDouble(name) : 0.0;
    };
    std::vector<TGivenLinkKey> given;
    for (const TFldInfo &field : table.Fields) {
        if (field.Table_ID_Field_ID <= 0)
            continue;
        const double temporary = number(sent, field.Field_Name);
        const double key = number(reply, field.Field_Name);
        const TFldInfo *tableField = GetFieldInfo(field.Table_ID_Field_ID);
        if (temporary >= 0 || key <= 0 || !tableField)
            continue;
        given.push_back(
            {field.Table_Field_ID, field.Field_Name, number(sent, tableField->Field_Name), temporary, key});
    }
    return given;
}

void TMinder::TakeGivenLinkKeys(const std::vector<TGivenLinkKey> &given)
{
    TComponent *form = Owner() ? Owner() : Form;
    auto *hook = form ? form->FindComponent<THookData>(HookDataName) : nullptr;
    for (const TGivenLinkKey &link : given) {
        WriteLog(QStringLiteral("Сохранение"),
                 QStringLiteral("%1: %2 -> %3")
                     .arg(link.FieldName)
                     .arg(link.Temporary, 0, 'f', 0)
                     .arg(link.Key, 0, 'f', 0),
                 llInfo);
        // The link is built already: the record shown is the one stored.
        if (hook)
            for (THookData::TDynamicLinkState &state : hook->DynamicLinkStates)
                if (state.KeyFieldID == link.FieldID && state.Key == link.Temporary)
                    state.Key = link.Key;
        if (TdxMemData *records = Record.DynamicDataSet;
            records
            && records->Locate(QStringLiteral("ddTableID;ddTableIDPrimaryKeyValue"),
                               QVariantList{link.LinkedTableID, link.Temporary})) {
            QByteArray data = records->FieldByName(u"ddData").AsBytes();
            TPacker packet(&data);
            if (const QString keyField = GetPrimaryKeyField(link.LinkedTableID); !keyField.isEmpty())
                packet.AddDouble(keyField, link.Key);
            records->Edit();
            records->FieldByName(u"ddTableIDPrimaryKeyValue").SetAsFloat(link.Key);
            records->FieldByName(u"ddData").SetValue(data);
            records->Post();
        }
        for (TMinderBase *entry : Children())
            if (auto *child = dynamic_cast<TMinder *>(entry); child
                                                              && child->Record.TableID == link.LinkedTableID
                                                              && child->Record.RecordKey == link.Temporary) {
                child->Record.RecordKey = link.Key;
                if (child->Helpers.Tracer)
                    child->Helpers.Tracer->SetRecordID(link.Key);
            }
        // The key's editor changes last, its change building nothing: the
        // link already shows the object the server now keeps under it.
        if (form && Helpers.SowerReaper)
            if (TComponent *control = form->FindComponent(QStringLiteral("cur") + link.FieldName)) {
                Operation.TakingGivenLinkKeys = true;
                Helpers.SowerReaper->SetControlValue(control, link.Key);
                Operation.TakingGivenLinkKeys = false;
            }
    }
}

void TMinder::RebuildDynamicLinks(bool, bool keyReadOnly, double, double tableId, double keyFieldId,
                                  double key)
{
    TComponent *form = Owner() ? Owner() : Form;
    const TFldInfo *field = GetFieldInfo(keyFieldId);
    if (!form || !field)
        return;
    auto *panel = form->FindComponent<TControl>(QStringLiteral("pnlDynamicLink") + field->Field_Name);
    if (!panel)
        return;
    auto *outer = form->FindComponent<TFormCreatorXML>(QStringLiteral("FormCreatorXML")
                                                       + FormatFloatGeneral(field->Table_ID));
    auto *hook = form->FindComponent<THookData>(HookDataName);
    auto *formControl = dynamic_cast<TControl *>(form);
    TControl *row = panel->Parent();
    if (!hook || !row || !formControl)
        return;
    if (Operation.TakingGivenLinkKeys)
        return;
    if (Operation.RebuildingDynamicLinks) {
        // The events let run below may ask again; the link is built once the
        // person next starts on its fields, the state list telling what to do.
        WriteLog(QStringLiteral("TMinder::RebuildDynamicLinks"),
                 QStringLiteral("refused while a rebuild runs: ") + field->Field_Name, llWarning);
        return;
    }

    THookData::TDynamicLinkState *state = nullptr;
    for (THookData::TDynamicLinkState &entry : hook->DynamicLinkStates)
        if (entry.KeyFieldID == keyFieldId) {
            state = &entry;
            break;
        }
    if (state && state->TableID == tableId && state->Key == key)
        return;
    if (!state)
        state = &hook->DynamicLinkStates.emplace_back();
    state->TableID = tableId;
    state->Key = key;
    state->KeyFieldID = keyFieldId;

    // The events let run below may close the form, and this minder with it,
    // or free the panel.
    QPointer<QWidget> minderAlive = formControl->Widget();
    QPointer<QWidget> alive = panel->Widget();
    Operation.RebuildingDynamicLinks = true;
    struct TRunning {
        TMinder *Minder;
        const QPointer<QWidget> &MinderAlive;
        ~TRunning()
        {
            if (MinderAlive)
                Minder->Operation.RebuildingDynamicLinks = false;
        }
    } running{this, minderAlive};
    row->SetVisible(false);
    if (auto *old = panel->FindComponent<TMinder>(MinderName);
        old && Record.DynamicDataSet && Record.DynamicDataSet->FindField(u"AddedByMinder"))
        DeleteRowsByFieldText(*Record.DynamicDataSet, QStringLiteral("AddedByMinder"), false,
                              FormatFloatGeneral(old->Record.Identity));
    panel->SetVisible(false);
    if (HasUiPort())
        UiPort().ProcessMessages();
    if (!alive || !minderAlive)
        return;
    // The last made goes first: the old minder, its form and what it made.
    while (panel->ComponentCount() > 0)
        delete panel->Component(panel->ComponentCount() - 1);
    panel->SetVisible(true);

    const int before = row->Height();
    if (tableId == 0) {
        row->SetHeight(0);
    } else {
        auto *child = new TMinder(this, SharedEnvironment());
        child->SetContextText(ContextText());
        child->Record.DynamicLinksBuilt = true;
        TOpenTableArgs args;
        args.SelectorOption = true;
        args.TableID = tableId;
        args.RecordKey = key;
        args.ReadOnlyMode = keyReadOnly ? 1 : 0;
        args.Container = panel;
        args.DataModule = Module.DataModule;
        args.ParentDataSet = Record.DynamicDataSet;
        args.StyleSheet = Module.StyleSheet;
        args.FormColors = Module.FormColors;
        args.ChildRecordMode = true;
        args.RecordDataSet = Record.DynamicDataSet;
        args.Embedded = true;
        args.KeepSavedRecord = true;
        try {
            child->OpenTable(args);
        } catch (...) {
            if (!child->Owner())
                delete child;
            throw;
        }
        if (!alive || !minderAlive)
            return;
        // No form took it over: the open failed, and nothing else frees it.
        if (!child->Owner())
            delete child;
        if (auto *inner = panel->FindComponent<TFormCreatorXML>(QStringLiteral("FormCreatorXML")
                                                                + FormatFloatGeneral(tableId));
            inner && outer)
            inner->SetParentCreator(outer);
    }
    row->SetVisible(true);

    const int delta = row->Height() - before;
    if (delta == 0 || !row->Name().startsWith(QLatin1String("DynamicPanel")))
        return;
    TControl *rows = row->Parent();
    if (rows)
        rows->SetTag(rows->Tag() + delta);
    for (int number = row->Name().mid(12).toInt() + 1;; ++number) {
        auto *next = form->FindComponent<TControl>(QStringLiteral("DynamicPanel") + QString::number(number));
        if (!next)
            break;
        if (next->Parent() == rows)
            next->SetTop(next->Top() + delta);
    }
    auto *inner =
        panel->FindComponent<TFormCreatorXML>(QStringLiteral("FormCreatorXML") + FormatFloatGeneral(tableId));
    auto *body = form->FindComponent<TControl>(QStringLiteral("pnlBody"));
    // What holds the body grows with it up to the scroll box that shows it,
    // or else up to the form. The scroll box keeps its size and scrolls the
    // further; the form fills the work area, which keeps the main window's
    // height. Grown with the rows, either would stand past the window's
    // edge for good, with what lies below out of reach.
    for (TControl *up = body; up && up != formControl && up->Parent() && !dynamic_cast<TScrollBox *>(up);
         up = up->Parent())
        up->SetHeight(up->Height() + delta);
    // Only the scroll box around this form's body: with no body there is
    // none to refit, and a control that merely lies under the mouse is left
    // alone.
    auto *scroll = form->FindComponent<TScrollBox>(QStringLiteral("sbBody"));
    if (!scroll && body) {
        scroll = dynamic_cast<TScrollBox *>(body);
        if (!scroll)
            scroll =
                dynamic_cast<TScrollBox *>(FindParentControlByClassName(body, QStringLiteral("TScrollBox")));
    }
    if (scroll) {
        scroll->Widget()->update();
        scroll->UpdateScrollRange();
    }
    if (inner)
        inner->Arrange(nullptr);
    FitHeightToControls(form->FindComponent<TcxPageControl>(QStringLiteral("pnlPageControl")));
}

} // namespace vorn
