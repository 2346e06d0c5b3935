// The dialogs in which a system trigger asks the person for its parameters:
// built from a parameter-form packet with the same rows as a record editor.
#include "FormCreator.h"

#include "CxControls.h"
#include "CxEditors.h"
#include "EventsKeeper.h"
#include "FormGeometry.h"
#include "LangResourceContainer.h"
#include "Log.h"
#include "MemData.h"
#include "ModalForm.h"
#include "Packer.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "UiPort.h"
#include "WindowHelpers.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>

#include <climits>
#include <cmath>

namespace vorn {
namespace {

// Wide enough for a caption column and an editor of the least width.
constexpr int ParametersFormWidth = 520;

// Logs the address next to the null check, so that the entry made after construction and the one
// made after a finished build can be matched to the same form.
void LogFormState(const TControl *form)
{
    WriteLog(QStringLiteral("TFormCreator"),
             QStringLiteral(" frmDynamicEditor ") + QString::number(reinterpret_cast<quintptr>(form)) + u' '
                 + (form ? QStringLiteral("not empty") : QStringLiteral("is null")),
             llDebug);
}

// The packet key of one entry of a numbered parameter: number 2 with the suffix ".Name" gives
// "Parameter2.Name".
QString ParameterEntry(int number, const char *suffix)
{
    return QStringLiteral("Parameter") + QString::number(number) + QLatin1String(suffix);
}

// Measures the whole virtual desktop, which can span several screens. Without a screen the answer
// is the largest int, a limit no real height reaches.
int DesktopHeight()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->virtualGeometry().height() : INT_MAX;
}

} // namespace

TControl *TFormCreator::CreateParametersForm(TPacker &packet, int buttonsStyle)
{
    // CreateParametersBody compares the groups' table ids with this value, so it is reset before
    // the body is built.
    FTableID = 0;
    FTabNumber = 1;
    TModalForm *form = nullptr;
    try {
        form = new TModalForm;
        LogFormState(form);
        form->SetColor(FormColor(1));
        form->lower();
        form->SetCaption(packet.GetString(QStringLiteral("FormCaption")));
        form->resize(ParametersFormWidth, form->height());
        // The heights of the bar and of the body both go into the form's height, so both are built
        // before it is set.
        const int barsHeight = CreateButtonsPanel(form, buttonsStyle)->Height();
        TControl *body = CreateParametersBody(form, packet);
        form->SetHeight(CappedFormHeight(barsHeight, body ? body->Height() : 0, DesktopHeight()));
        // Centres on the area of the primary screen left free by task bars. The size must be final
        // by now: in an area of 1920 x 1040 at the origin, a form of 520 x 400 has its centre at
        // (259, 199) and moves to (959 - 259, 519 - 199) = (700, 320).
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            form->move(screen->availableGeometry().center() - form->rect().center());
        form->SetVisible(false);
    } catch (const std::exception &error) {
        WriteLog(QStringLiteral("TFormCreator::CreateParametersForm"), QString::fromUtf8(error.what()),
                 llError);
        UiPort().Beep();
        // The form has no owner, so a failed build frees it here. If its constructor threw, the
        // pointer is still null and the delete does nothing.
        delete form;
        return nullptr;
    }
    LogFormState(form);
    return form;
}

// Each parameter is spread over several packet entries: "Parameter" + number + suffix describes
// it, and the entry under the parameter's own name holds the value. The type of that value entry
// picks the editor.
TControl *TFormCreator::CreateParametersBody(TControl *form, TPacker &packet)
{
    TScrollBox *scrollBox = MakeBodyScrollBox(form);
    TcxPageControl *pageControl = MakeBodyPages(form, scrollBox);
    pageControl->setTabPosition(QTabWidget::North);
    pageControl->OnChange = ResetScrollBoxPosition;

    auto *sheet = new TcxTabSheet(form);
    sheet->SetName(QStringLiteral("pnlBody"));
    sheet->SetCaption(GetLangText(QStringLiteral("commons")));
    sheet->SetPageControl(pageControl);
    sheet->SetColor(FormColor(1));
    // The tag carries the top of the sheet's next row, so it must be set before the first row is
    // added.
    sheet->SetTag(FirstRowTop);
    // The builder's table id is 0: only groups filed under no table.
    if (TdxMemData *groups = FOptions.FieldGroups) {
        const TField &tableField = groups->FieldByName(u"TABLE_ID");
        const TField &idField = groups->FieldByName(u"TABLES_FIELDS_GROUP_ID");
        const TField &nameField = groups->FieldByName(u"GROUP_NAME");
        for (int row = 0; row < groups->RowCount(); ++row)
            if (groups->RowFloat(row, tableField) == FTableID) {
                // These tabs get no rows here: every parameter row below has the first sheet as
                // its parent.
                auto *extra = new TcxTabSheet(form);
                extra->SetName(QStringLiteral("extraSheet")
                               + FormatFloatGeneral(groups->RowFloat(row, idField)));
                extra->SetCaption(GetLangText(groups->RowText(row, nameField)));
                extra->SetPageControl(pageControl);
                extra->SetColor(FormColor(1));
                extra->SetTag(FirstRowTop);
            }
    }

    MakeHintStyle(form);

    // The numbering must have no gaps: with entries for 1, 2 and 4 the loop ends at 3 and the
    // fourth is not read.
    for (int n = 1; packet.HasParameter(ParameterEntry(n, ".Name")); ++n) {
        const QString name = packet.GetString(ParameterEntry(n, ".Name"));
        TFieldEditorOptions row;
        row.Parent = sheet;
        row.Owner = form;
        row.TabNumber = n;
        row.FieldName = name;
        row.Caption = packet.GetString(ParameterEntry(n, ".Caption"));
        row.Size = packet.HasParameter(ParameterEntry(n, ".Size"))
                       ? packet.GetInteger(ParameterEntry(n, ".Size"))
                       : 0;
        const QString precision = ParameterEntry(n, ".Precision");
        // An entry that is present but empty counts as 0, the same as a missing one.
        row.Precision = packet.HasParameter(precision) && !packet.IsParameterEmpty(precision)
                            ? packet.GetInteger(precision)
                            : 0;
        const bool empty = packet.IsParameterEmpty(name);
        switch (packet.GetParameterType(name)) {
        case ptString:
            // A size of 254 still gives type 1, and 255 gives type 2. A missing size was read as 0
            // and so gives type 1.
            row.DataTypeID = row.Size > 254 ? 2 : 1;
            row.DefaultValue = packet.GetString(name);
            break;
        case ptInteger:
            // Flags and numbers both arrive as integers; only the ending of the name, in any
            // letter case, tells them apart.
            if (name.endsWith(QLatin1String("_BOOL"), Qt::CaseInsensitive)) {
                row.DataTypeID = 7;
            } else {
                row.DataTypeID = 5;
                // A parameter is sent as a whole number whatever is shown:
                // without a value its editor shows the 0 it would send.
                row.DefaultValue = empty ? 0 : packet.GetInteger(name);
            }
            break;
        case ptDouble:
            row.DataTypeID = 6;
            if (!empty)
                row.DefaultValue = packet.GetDouble(name);
            break;
        case ptDateTime:
            // The search starts at the second character, so "StartTime" gives type 4, while
            // "TimeFrom", with the word only at its very start, gives type 3.
            row.DataTypeID = name.indexOf(QLatin1String("time"), 1, Qt::CaseInsensitive) >= 1 ? 4 : 3;
            if (!empty)
                row.DefaultValue = packet.GetDateTime(name);
            break;
        case ptBlob:
            row.DataTypeID = 8;
            break;
        default:
            // No value entry: no editor of a known kind.
            continue;
        }
        if (packet.HasParameter(ParameterEntry(n, ".LinkToTableID"))) {
            // Only a number can hold a record's key.
            if (row.DataTypeID != 6)
                continue;
            row.TableID = packet.GetDouble(ParameterEntry(n, ".LinkToTableID"));
            // The value read above is dropped, so a link row is made without a default. The row
            // has no field id either, which makes it link to the table id itself; an ".SQL" entry
            // forces the drop-down list.
            row.DefaultValue = QVariant();
            CreateReferencePanel(row, packet.HasParameter(ParameterEntry(n, ".SQL")), false);
        } else {
            row.Format = packet.GetString(ParameterEntry(n, ".Format"));
            CreateFieldEditor(row);
        }
        // Stays one past the last parameter that got this far; parameters skipped above leave it
        // unchanged.
        FTabNumber = n + 1;
    }

    // Needs the final row tops, so it follows the loop. The caller takes the form's height from
    // the result.
    FitHeightToControls(pageControl);
    sheet->SetCaption(form->Text());
    return pageControl;
}

} // namespace vorn
