/*
 * Asks for the parameters of one report template and turns what was entered into values for the
 * report. LoadTemplate has to come first, because the title, the settings section and the
 * parameter list are read from the rows it puts into TemplateModule. BuildParameterControls then
 * merges remembered and given values, has the rows planned and creates their controls, and
 * CurrentValues reads those controls back. Plan ties the two together: controls are found again by
 * their planned name and by their position within the row. When no parameter needs a row, or the
 * caller gave values, the run button is clicked from code.
 */
#include "frmGetReportParameters.h"

#include "ClientStoreQubrix.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "DataSource.h"
#include "EventBarrier.h"
#include "Field.h"
#include "GridStyles.h"
#include "IniFile.h"
#include "Log.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "Minder.h"
#include "Packer.h"
#include "ParameterLookups.h"
#include "StdControls.h"
#include "TemplateSql.h"
#include "TextUtils.h"
#include "UiPort.h"
#include "WindowHelpers.h"
#include "dmMain.h"
#include "dmQB.h"

#include <QFile>
#include <QHBoxLayout>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

#include <stdexcept>

namespace vorn {
namespace {

// The form's colours as the designer gave them (Windows BGR numbers).
const QColor FormColor(0xF0, 0xEF, 0xEC);    // 15527920
// In such a number red is the lowest byte: 13818590 is 0xD2DADE, which gives red 0xDE, green 0xDA
// and blue 0xD2.
const QColor ToolbarColor(0xDE, 0xDA, 0xD2); // 13818590

constexpr int ToolbarHeight = 27;
// Also the top of the body panel, which lies directly below the head.
constexpr int HeadHeight = 36;
// The least height of the body; a plan with more rows makes it taller.
constexpr int DesignedBodyHeight = 90;
// Height of Panel1, whose buttons start at 33 and are 25 high, so they end at 58, inside the 64.
constexpr int ButtonsHeight = 64;
// Drop-downs of books and queries open at least this wide.
constexpr int MinimumLookupWidth = 300;

// The name is what FindComponent goes by later: the arranging code looks up each row's panel that
// way.
TPanel *MakePanel(TComponent *owner, TControl *parent, const QString &name)
{
    auto *panel = MakeControl<TPanel>(owner, parent, name);
    panel->setFrameShape(QFrame::NoFrame);
    return panel;
}

// Works on a copy, so the font passed in stays as it was.
QFont Bold(QFont font)
{
    font.setBold(true);
    return font;
}

} // namespace

// Prepares an empty form; the template itself is read later by LoadTemplate. A null dataModule
// falls back to dmMain, and the result may be a component other than TdmMain, which is why later
// code casts it before using its styles.
TfrmGetReportParameters::TfrmGetReportParameters(TComponent *owner, int archiveMode, double templateId,
                                                 TComponent *dataModule)
    : TForm(owner), ReportTemplateID(templateId), ArchiveMode(archiveMode),
      FDataModule(dataModule ? dataModule : dmMain)
{
    SetName(QStringLiteral("frmGetReportParameters"));
    SetCaption(QStringLiteral("Запрос параметров отчета"));
    QFont font(QStringLiteral("Microsoft Sans Serif"));
    // Set before the controls are made, because the bold captions are derived from the form's font
    // at that moment.
    font.setPixelSize(11);
    setFont(font);
    resize(982, 608);
    SetColor(FormColor);
    OnClose = [this](TComponent *sender, TCloseAction &action) { FormClose(sender, action); };
    // The form owns the module. It has to exist before FLookups, which is built on a reference to
    // it.
    TemplateModule = new TdmQB(this);
    FLookups = std::make_unique<TParameterLookups>(*TemplateModule, FDataModule);
    CreateDesignedControls();

    // The minder only serves the search windows of the table picks. Table 0
    // binds it to this form without building anything; the binding step is
    // taken alone, since the record rights that opening a table checks
    // first have no table to be about.
    SearchMinder = std::make_unique<TMinder>(this);
    TOpenTableArgs open;
    open.DataModule = FDataModule;
    // Only a TdmMain has the style sheet; with another module the field keeps its default.
    if (auto *module = dynamic_cast<TdmMain *>(FDataModule))
        open.StyleSheet = module->MainGridStyleScheet;
    SearchMinder->CreateTableForm(open, QByteArray());
}

// Takes things apart in a fixed order: the drop-down of found records, the minder, then the link
// between each lookup and its list. The members and child controls go only after this body.
TfrmGetReportParameters::~TfrmGetReportParameters()
{
    // The drop-down of found records has no owner: it must not call back
    // into the form while it goes.
    if (TForm *dropDown = FFoundValues) {
        dropDown->OnDeactivate = {};
        if (auto *grid = dropDown->FindComponent<TControl>(QStringLiteral("grdFindedValues")))
            grid->OnExit = {};
        delete dropDown;
    }
    // Released by hand, ahead of the other members, while the edits its search windows serve still
    // exist.
    SearchMinder.reset();
    // The lookups' lists go before the controls that show them.
    for (TcxLookupComboBox *lookup : findChildren<TcxLookupComboBox *>())
        lookup->Properties()->SetListSource(nullptr);
}

// Creates the parts that do not depend on the template. The tool bar and the scroll box are placed
// by a layout; the head, body and buttons inside the scroll box are placed by the arranging
// function below, since their sizes follow the plan and the description.
void TfrmGetReportParameters::CreateDesignedControls()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlToolbar = MakePanel(this, this, QStringLiteral("pnlToolbar"));
    pnlToolbar->setFixedHeight(ToolbarHeight);
    pnlToolbar->SetColor(ToolbarColor);
    layout->addWidget(pnlToolbar);
    auto *toolbarLayout = new QHBoxLayout(pnlToolbar);
    toolbarLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch takes up the free width and so pushes the close button to the right edge.
    toolbarLayout->addStretch();
    pnlClose = MakePanel(this, pnlToolbar, QStringLiteral("pnlClose"));
    pnlClose->setFixedWidth(38);
    pnlClose->SetColor(ToolbarColor);
    toolbarLayout->addWidget(pnlClose);
    btnClose = MakeControl<TSpeedButton>(this, pnlClose, QStringLiteral("btnClose"));
    btnClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    btnClose->setAutoRaise(true);
    btnClose->SetHint(QStringLiteral("Закрыть"));
    btnClose->SetBounds(7, 2, 24, 23);
    btnClose->OnClick = [this](TComponent *sender) { btnCloseClick(sender); };

    // Everything below the tool bar scrolls when the rows do not fit.
    auto *scroll = MakeControl<TScrollBox>(this, this, QStringLiteral("sbContent"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->SetColor(FormColor);
    layout->addWidget(scroll, 1);

    pnlHead = MakePanel(this, scroll, QStringLiteral("pnlHead"));
    lCaption = MakeControl<TLabel>(this, pnlHead, QStringLiteral("lCaption"));
    lCaption->SetCaption(QStringLiteral("Запрос параметров для отчета"));
    lCaption->setFont(Bold(font()));
    lCaption->move(8, 11);
    lCaption->adjustSize();

    pnlBody = MakePanel(this, scroll, QStringLiteral("pnlBody"));
    pnlBody->SetColor(FormColor);
    lblReportTitle = MakeControl<TLabel>(this, pnlBody, QStringLiteral("lblReportTitle"));
    lblReportTitle->setFont(Bold(font()));
    lblReportTitle->SetBounds(8, 8, 849, 25);
    lblReportTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    pnlButtons = MakePanel(this, scroll, QStringLiteral("pnlButtons"));
    lDescription = MakeControl<TLabel>(this, pnlButtons, QStringLiteral("lDescription"));
    // Wrapping makes the text's height depend on its width, which the arranging code asks for
    // below.
    lDescription->setWordWrap(true);
    lDescription->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Panel1 = MakePanel(this, pnlButtons, QStringLiteral("Panel1"));
    sHeaderLined = MakeControl<TShape>(this, Panel1, QStringLiteral("sHeaderLined"));
    sHeaderLined->SetPenColor(QColor(0xA0, 0xA0, 0xA0));
    sHeaderLined->SetBrushColor(QColor(0xA0, 0xA0, 0xA0));
    btnRunReport = MakeControl<TButton>(this, Panel1, QStringLiteral("btnRunReport"));
    btnRunReport->SetCaption(QStringLiteral("Сформировать"));
    btnRunReport->SetBounds(8, 33, 113, 25);
    btnRunReport->setDefault(true);
    btnRunReport->OnClick = [this](TComponent *sender) { OnRunReportEvent(sender); };
    btnGetSQLWithParametersValues =
        MakeControl<TButton>(this, Panel1, QStringLiteral("btnGetSQLWithParametersValues"));
    btnGetSQLWithParametersValues->SetCaption(QStringLiteral("Сформировать"));
    btnGetSQLWithParametersValues->SetBounds(127, 33, 200, 25);
    btnGetSQLWithParametersValues->SetVisible(false);

    // Stacks head, body and buttons. With a body of 200 and a description 30 high, the body starts
    // at 36, the buttons panel at 36 + 200 = 236, and that panel is 30 + 3 + 64 = 97 high. The
    // function is kept in OnResize, so it reads Plan afresh at each call.
    const auto arrange = [this, scroll] {
        // Never narrower than the plan: with 700 pixels visible and a planned width of 850 the
        // panels are 850 wide and the box scrolls sideways.
        const int width = std::max(scroll->viewport()->width(), Plan.BodyWidth);
        const int bodyHeight = std::max(DesignedBodyHeight, Plan.BodyHeight);
        pnlHead->SetBounds(0, 0, width, HeadHeight);
        pnlBody->SetBounds(0, HeadHeight, width, bodyHeight);
        // Stretches the row panels to the common width; a row whose panel has not been made yet is
        // passed over.
        for (const TParameterRowPlan &row : Plan.Rows)
            if (auto *panel = FindComponent<TPanel>(row.PanelName))
                panel->SetWidth(width);
        // An empty description takes no height, so Panel1 then starts 3 pixels from the top of its
        // parent.
        const int descriptionHeight =
            lDescription->text().isEmpty() ? 0 : lDescription->heightForWidth(width - 20);
        lDescription->SetBounds(10, 0, width - 20, descriptionHeight);
        Panel1->SetBounds(0, descriptionHeight + 3, width, ButtonsHeight);
        sHeaderLined->SetBounds(8, 23, width - 16, 1);
        pnlButtons->SetBounds(0, HeadHeight + bodyHeight, width, descriptionHeight + 3 + ButtonsHeight);
        // Comes last, because the range depends on the bounds set above.
        scroll->UpdateScrollRange();
    };
    OnResize = [arrange](TComponent *) { arrange(); };
    // No row is planned yet, so this first pass places the fixed parts only.
    arrange();
}

// Names the template's section in the settings file: id 42 gives "Report42". The id is read from
// the loaded template row, so calling this before LoadTemplate would not find it.
QString TfrmGetReportParameters::SectionName() const
{
    return QStringLiteral("Report") + TemplateModule->TemplateRow()->FieldByName(u"TemplateID").AsString();
}

// Raises when either step fails, so a caller that gets control back has a whole template.
void TfrmGetReportParameters::LoadTemplate(const QString &fileName)
{
    // The second step runs only if the first succeeded, as it builds on the rows the first one
    // read.
    const bool loaded = TemplateModule->LoadTemplate(fileName, ReportTemplateID)
                        && TemplateModule->LoadTemplateSQLsAndParameters();
    // The template is read whole into the module: its file in the private
    // folder is of no more use, loaded or not, and goes at once.
    QFile::remove(fileName);
    // Fifteen digits keep a long id readable: with Qt's default of six, 1234567 would come out as
    // 1.23457e+06.
    if (!loaded)
        throw std::runtime_error(QStringLiteral("Шаблон отчета %1 не загружен.")
                                     .arg(QString::number(ReportTemplateID, 'g', 15))
                                     .toStdString());
}

// Puts the caller's values over the remembered ones in FSaved, so it has to run after that copy is
// made.
void TfrmGetReportParameters::StoreGivenParameterValues(const QString &xml)
{
    // The qualifier is needed: inside the class the member of the same name hides the free
    // function.
    vorn::StoreGivenParameterValues(xml, FSaved);
}

// Takes the values as its own copy and moves them on, so a temporary list is not copied again.
void TfrmGetReportParameters::PackParameterValues(TPacker &packer, ParameterValues values)
{
    vorn::PackParameterValues(packer, std::move(values));
}

// The template's id is part of the key, which keeps the forms of different templates apart.
void TfrmGetReportParameters::GetFormKey(QString &key, double &recordId) const
{
    key = QStringLiteral("TfrmGetReportParameters");
    recordId = ReportTemplateID;
}

// Turns the loaded parameters into rows of controls. The order matters: saved values, then given
// ones, then the plan made from both, then the controls made from the plan. Empty givenValues
// means the person fills in the form; otherwise it is built and run at once.
void TfrmGetReportParameters::BuildParameterControls(const QStringList *recordKeys,
                                                     const QString &callerTableName,
                                                     const QString &givenValues)
{
    ParametersTable = TemplateModule->TemplateParameters();
    // Copied, so the caller's list need not outlive this call; a null pointer stays null and is
    // told apart from an empty list.
    RecordKeys = recordKeys ? std::make_unique<QStringList>(*recordKeys) : nullptr;
    CallerTableName = callerTableName;
    PickEdits.clear();
    lblReportTitle->SetCaption(TemplateModule->TemplateRow()->FieldByName(u"TemplateName").AsString());
    lDescription->SetCaption(TemplateModule->TemplateDescription);

    const std::vector<TTemplateParameter> parameters = ReadTemplateParameters(*ParametersTable);
    // Parameters skipped for this caller need no input. If that holds for all of them, or there
    // are none, nothing is asked.
    const bool anyRow = std::any_of(parameters.begin(), parameters.end(), [&](const TTemplateParameter &p) {
        return !SkipsParameter(p, CallerTableName);
    });
    if (!anyRow) {
        // Runs the report straight away, before any settings are read or rows planned.
        btnRunReport->Click();
        return;
    }

    // The template's remembered values, as a copy: caller-given values
    // change the copy only, so the settings file and what other windows
    // hold unsaved in it stay as they are.
    const QString section = SectionName();
    const TMemIniFile &ini = GetSettingsIniFile();
    // Starts empty, so that values from an earlier build do not linger.
    FSaved = TSavedValues();
    for (const QString &key : ini.ReadSection(section))
        FSaved.Set(key, ini.ReadString(section, key, QString()));
    // Looked at only after the settings are copied, because FSaved was emptied above and anything
    // stored earlier would be lost.
    UsesGivenValues = !givenValues.isEmpty();
    if (UsesGivenValues)
        StoreGivenParameterValues(givenValues);

    // Marks the stretch in which values are put into the controls by code and not by a person.
    BuildingControls = true;
    TParameterSources sources;
    if (RecordKeys)
        sources.RecordKeys = *RecordKeys;
    sources.CallerTableName = CallerTableName;
    sources.Saved = FSaved;
    // Taken once, so that all rows count from the same moment even around midnight.
    sources.Today = NowDays();
    // Connected before the planning, which may already need a list to find a starting value.
    FLookups->Connect(sources);
    TParameterFormMetrics metrics;
    // A local copy, because the measuring function below keeps a reference to it; that function
    // must not be called after this method ends.
    const QFont formFont = font();
    metrics.TextWidth = [&formFont](const QString &text) { return TextWidthInPixels(&formFont, text); };
    metrics.LabelHeight = QFontMetrics(formFont).height();
    // Room for a whole date or time beside the edit's button and frame.
    metrics.DateWidth =
        std::max(metrics.DateWidth, TextWidthInPixels(&formFont, QStringLiteral("00.00.00000")) + 28);
    // The measured width can only enlarge the preset one. A sample 52 pixels wide asks for 62, so
    // a preset of 70 would stand and one of 60 would grow.
    metrics.TimeWidth =
        std::max(metrics.TimeWidth, TextWidthInPixels(&formFont, QStringLiteral("00:00:000")) + 10);
    metrics.BodyWidth = width();
    metrics.BodyHeight = DesignedBodyHeight;
    metrics.ButtonsHeight = ButtonsHeight;
    Plan = PlanParameterRows(parameters, sources, metrics);
    // Each row is passed by reference to the element in Plan.Rows, since FillLookup finds its
    // place by address. Plan must therefore be complete before this loop and stay unchanged during
    // it.
    for (const TParameterRowPlan &row : Plan.Rows)
        BuildRow(row);
    BuildingControls = false;
    // Called by hand, because a new plan changes the needed space without the window itself being
    // resized.
    if (OnResize)
        OnResize(this);
    // Clicked only now, when every control exists and holds its value, so that the values can be
    // read back from the form.
    if (UsesGivenValues)
        btnRunReport->Click();
}

// Asks for a keyboard layout when the control is entered. For any other request OnEnter is left
// alone.
void TfrmGetReportParameters::AttachLayoutEnter(TControl &control, TLayoutRequest layout)
{
    if (layout == TLayoutRequest::Russian)
        control.OnEnter = [this](TComponent *sender) { RussianLayoutEnter(sender); };
    else if (layout == TLayoutRequest::English)
        control.OnEnter = [this](TComponent *sender) { EnglishLayoutEnter(sender); };
}

// Creates one row: its panel, its label, then the planned controls in order. Each case sets what
// is special to its kind and leaves the result in control, after which bounds, style and the
// change handler are set in one place.
void TfrmGetReportParameters::BuildRow(const TParameterRowPlan &row)
{
    const TTemplateParameter &p = row.Parameter;
    auto *panel = MakePanel(this, pnlBody, row.PanelName);
    panel->SetColor(FormColor);
    panel->SetBounds(row.PanelGeometry.x(), row.PanelGeometry.y(), row.PanelGeometry.width(),
                     row.PanelGeometry.height());
    auto *label = MakeControl<TLabel>(this, panel, QString());
    label->SetCaption(p.Caption);
    label->move(row.LabelGeometry.topLeft());
    label->adjustSize();

    // Null unless the module is a TdmMain; the dynamic cast proves the type before the static one
    // relies on it.
    auto *style = dynamic_cast<TdmMain *>(FDataModule) ? static_cast<TdmMain *>(FDataModule)->sc : nullptr;
    for (const TPlannedControl &planned : row.Controls) {
        TControl *control = nullptr;
        switch (planned.Kind) {
        case TParameterControlKind::SpinEdit: {
            auto *edit = MakeControl<TcxSpinEdit>(this, panel, planned.Name);
            edit->Properties()->SetDisplayFormat(row.DisplayFormat);
            // Without a starting value the edit stays empty; converting an invalid value would
            // show 0 as if it had been chosen.
            if (planned.Start.isValid())
                edit->SetEditValue(planned.Start.toInt());
            control = edit;
            break;
        }
        case TParameterControlKind::CurrencyEdit: {
            auto *edit = MakeControl<TcxCurrencyEdit>(this, panel, planned.Name);
            edit->Properties()->SetDisplayFormat(row.DisplayFormat);
            edit->Properties()->SetDecimalPlaces(16);
            if (planned.Start.isValid())
                edit->SetEditValue(planned.Start.toDouble());
            control = edit;
            break;
        }
        case TParameterControlKind::DateEdit: {
            auto *edit = MakeControl<TcxDateEdit>(this, panel, planned.Name);
            // A missing start turns into 0 here, unlike in the number edits above.
            edit->SetDate(planned.Start.toDouble());
            control = edit;
            break;
        }
        case TParameterControlKind::TimeEdit: {
            auto *edit = MakeControl<TcxTimeEdit>(this, panel, planned.Name);
            edit->SetShowSeconds(false);
            edit->SetTime(planned.Start.toDouble());
            control = edit;
            break;
        }
        case TParameterControlKind::Label: {
            // The word between the two ends of a period. It has no name, yet takes up a position
            // in the row's controls, which CurrentValues has to step over.
            auto *to = MakeControl<TLabel>(this, panel, QString());
            to->SetCaption(QStringLiteral("по"));
            control = to;
            break;
        }
        case TParameterControlKind::TextEdit: {
            auto *edit = MakeControl<TcxTextEdit>(this, panel, planned.Name);
            if (row.UpperCase)
                edit->Properties()->SetCharCase(ecUpperCase);
            edit->SetEditValue(planned.Start.toString());
            AttachLayoutEnter(*edit, row.Layout);
            control = edit;
            break;
        }
        case TParameterControlKind::CheckBox: {
            auto *box = MakeControl<TcxCheckBox>(this, panel, planned.Name);
            box->SetChecked(planned.Start.toBool());
            control = box;
            break;
        }
        case TParameterControlKind::ReferenceLookup:
        case TParameterControlKind::QueryLookup: {
            // Both kinds are handled as the common base from here on; they differ only in the
            // class created.
            TcxLookupComboBox *lookup = planned.Kind == TParameterControlKind::ReferenceLookup
                                            ? MakeControl<TLookupComboBoxEx>(this, panel, planned.Name)
                                            : MakeControl<TcxLookupComboBox>(this, panel, planned.Name);
            // The list goes in before the starting key, which is shown as text by way of that
            // list.
            FillLookup(lookup, row);
            if (planned.Start.isValid())
                lookup->SetEditValue(planned.Start.toDouble());
            AttachLayoutEnter(*lookup, row.Layout);
            // Noted as name=query id, so a lookup named "City" fed by query 17 becomes "City=17".
            // The list of notes is created with the first such lookup.
            if (row.DependentLookup) {
                if (!DependentLookups)
                    DependentLookups = std::make_unique<QStringList>();
                DependentLookups->append(planned.Name + u'=' + QString::number(p.SqlID, 'g', 15));
            }
            control = lookup;
            break;
        }
        case TParameterControlKind::PickEdit: {
            auto *edit = MakeControl<TcxButtonEdit>(this, panel, planned.Name);
            // The edit shows text only, so the picked record's key is kept in this entry, found
            // again by the control's name. A missing start gives key 0, which CurrentValues takes
            // as nothing picked.
            PickEdits.push_back({planned.Name, p.Directory, p.SqlDisplayFields, planned.Start.toDouble()});
            edit->Properties()->OnButtonClick = [this](TComponent *sender, int index) {
                PickEditButtonClick(sender, index);
            };
            if (row.UpperCase)
                edit->Properties()->SetCharCase(ecUpperCase);
            // Shows the record's text, or the bare key when no text is known: key 1205 without a
            // text appears as "1205".
            if (planned.Start.isValid())
                edit->SetEditValue(planned.Text.isEmpty() ? QString::number(planned.Start.toDouble(), 'g', 15)
                                                          : planned.Text);
            // A key put in is kept until another is picked.
            edit->Properties()->SetReadOnly(planned.ReadOnly);
            edit->OnKeyDown = [this](TComponent *sender, std::uint16_t &key, TShiftState shift) {
                TablePickKeyDown(sender, key, shift);
            };
            AttachLayoutEnter(*edit, row.Layout);
            control = edit;
            break;
        }
        }
        control->SetBounds(planned.Geometry.x(), planned.Geometry.y(), planned.Geometry.width(),
                           planned.Geometry.height());
        // Reached after the starting value is in place, so filling the form does not itself cause
        // a re-query through this handler. The plain label is no editor and gets neither style nor
        // handler.
        if (auto *edit = dynamic_cast<TcxCustomEdit *>(control)) {
            edit->StyleController = style;
            // A failed re-query is shown here: the change itself stands.
            edit->Properties()->OnEditValueChanged = [this](TComponent *sender) {
                RunBarrier(DispatchPoint(*sender, "OnEditValueChanged"),
                           [&] { RefreshDependentLookups(sender); });
            };
        }
    }
}

// Connects a lookup to its rows. The list may already be there from the planning; if not, it is
// fetched here. The data source made for it is owned by the form, and the destructor detaches it
// again.
void TfrmGetReportParameters::FillLookup(TcxLookupComboBox *lookup, const TParameterRowPlan &row)
{
    const TTemplateParameter &p = row.Parameter;
    TLookupList *list = FLookups->List(p.Name);
    if (!list) {
        // A list no starting value needed is fetched now, with the values of
        // the rows before it.
        ParameterValues before;
        // Collects the planned values of the rows above only: for the third row, those of the
        // first and second. The end is found by comparing addresses, so a copy of the row would
        // never match and all rows would be passed.
        for (const TParameterRowPlan &each : Plan.Rows) {
            if (&each == &row)
                break;
            before.push_back(each.Value);
        }
        list = &FLookups->Refresh(p, before);
    }
    auto *source = new TDataSource(this);
    source->SetDataSet(list->Rows);
    TcxLookupComboBoxProperties *properties = lookup->Properties();
    properties->SetListSource(source);
    properties->SetKeyFieldNames(list->KeyField);
    properties->SetListFieldNames(list->ListFields);
    properties->SetDropDownAutoSize(true);
    properties->SetDropDownSizeable(true);
    properties->SetDropDownWidth(MinimumLookupWidth);
    // A long book drops down as tall as the screen allows (the drop-down
    // keeps within the screen), not eight lines of four hundred.
    if (list->Rows)
        properties->SetDropDownRows(std::max(properties->DropDownRows(), list->Rows->RecordCount()));
    // Del empties the choice, which then runs as 0.
    properties->SetClearKey(Qt::Key_Delete);
    // Sorting is asked for only for type 8; a type 12 list comes from the template's own query.
    if (p.Type == 8)
        properties->SetSortedByFirstColumn(true);
    // With a single shown field, the parameter's caption becomes the column heading. "Name;"
    // counts as one field, because empty parts are dropped; "Name;Code" is two, and both keep
    // their own labels.
    const QStringList shown = list->ListFields.split(u';', Qt::SkipEmptyParts);
    if (p.Type == 12 && shown.size() == 1 && list->Rows)
        if (TField *field = list->Rows->FindField(shown.first()))
            field->SetDisplayLabel(p.Caption.trimmed());
}

void TfrmGetReportParameters::btnCloseClick(TComponent *)
{
    Close();
}

// Opens the search for the edit's table. The entry made in BuildRow supplies the table name and
// the place where the key is kept.
void TfrmGetReportParameters::PickEditButtonClick(TComponent *sender, int)
{
    auto *edit = dynamic_cast<TcxButtonEdit *>(sender);
    if (!edit)
        return;
    const auto entry = std::find_if(PickEdits.begin(), PickEdits.end(), [&](const TButtonEditValue &each) {
        return each.ControlName == edit->Name();
    });
    // An edit without an entry has no table to search, so the click is ignored.
    if (entry == PickEdits.end())
        return;
    TSelectRecordArgs args;
    // Points into PickEdits itself, so the entry must stay in place while the search can still use
    // it.
    args.Key = &entry->RecordKey;
    args.LinkEdit = edit;
    args.OwnerForm = this;
    args.Container = Parent();
    args.Buttons = {};
    args.TableID = GetTableIDByName(entry->TableName);
    SearchMinder->SelectBySearch(args);
}

// Gives one value per planned row, in the plan's order, read from the controls as they stand now.
ParameterValues TfrmGetReportParameters::CurrentValues() const
{
    ParameterValues values;
    for (const TParameterRowPlan &row : Plan.Rows) {
        // Starts from the planned value, so a row keeps it when its control is not found or its
        // type has no case below.
        ParameterValue value = row.Value;
        // Finds a control by its position in the row. A position past the end gives null, which
        // the casts below pass on as null.
        const auto control = [&](std::size_t i) -> TComponent * {
            return i < row.Controls.size() ? FindComponent(row.Controls[i].Name) : nullptr;
        };
        // A missing date edit counts as 0, and so does a missing time edit in the next function.
        const auto date = [&](std::size_t i) {
            auto *edit = dynamic_cast<TcxDateEdit *>(control(i));
            return edit ? double(edit->Date()) : 0.0;
        };
        const auto time = [&](std::size_t i) {
            auto *edit = dynamic_cast<TcxTimeEdit *>(control(i));
            return edit ? double(edit->Time()) : 0.0;
        };
        // The positions used in each case must match the order in which the planner lists the
        // row's controls.
        switch (row.Parameter.Type) {
        case 0:
        case 1:
        case 6:
            if (auto *edit = dynamic_cast<TcxCustomEdit *>(control(0)))
                value.Value = edit->EditValue();
            break;
        case 2:
            value.Value = date(0);
            break;
        case 3:
            // Dates are whole days and times fractions of a day, so day 45000 at 18:00 becomes
            // 45000.75.
            value.Value = date(0) + time(1);
            break;
        // Position 1 is the label between the dates, so the second date is at 2.
        case 4:
            value.Value = date(0);
            value.SecondValue = date(2);
            break;
        // Two pairs of date and time with the label at position 2: the start is at 0 and 1, the
        // end at 3 and 4.
        case 5:
            value.Value = date(0) + time(1);
            value.SecondValue = date(3) + time(4);
            break;
        case 7:
            if (auto *box = dynamic_cast<TcxCheckBox *>(control(0)))
                value.Value = box->Checked() ? 1 : 0;
            break;
        case 8:
        case 12:
            if (auto *lookup = dynamic_cast<TcxLookupComboBox *>(control(0))) {
                // A null may still carry a type; it is replaced by an invalid value, so an empty
                // choice has one form only.
                value.Value = lookup->EditValue().isNull() ? QVariant() : lookup->EditValue();
                // The shown text goes along with the key as the second value.
                value.SecondValue = lookup->Text();
            }
            break;
        case 13:
            if (auto *edit = dynamic_cast<TcxButtonEdit *>(control(0))) {
                // Key 0 means nothing was picked, and the planned value then stays. The text is
                // passed on in either case.
                for (const TButtonEditValue &pick : PickEdits)
                    if (pick.ControlName == edit->Name() && pick.RecordKey != 0)
                        value.Value = pick.RecordKey;
                value.SecondValue = edit->Text();
            }
            break;
        default:
            break;
        }
        values.push_back(std::move(value));
    }
    return values;
}

} // namespace vorn
