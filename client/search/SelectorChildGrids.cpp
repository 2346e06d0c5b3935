// The child grids of the selector's windows: below the list, a collapsible
// area with one read-only grid per sub-table reference that the
// description shows in the parent form. The minder opens, closes and fills
// them; they are found by name.
#include "Selector.h"

#include "DBDescription.h"
#include "DataSource.h"
#include "Grid.h"
#include "GridStyles.h"
#include "LangResourceContainer.h"
#include "MemData.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "WindowHelpers.h"

#include <QImage>
#include <QStyle>

namespace vorn {
namespace {

// Shared by the area and its switch strip: a closed area is exactly as tall as the strip, so the
// strip is all that shows and can still be clicked.
constexpr int ClosedHeight = 8;
constexpr int GridPanelHeight = 168;
constexpr int LabelLineHeight = 21;
// The label starts at 10 and is at most 120 wide, so it ends at 130, five pixels before the grid
// at 135.
constexpr int LabelWidth = 120;

} // namespace

// Builds the closed state first, then lets CreateChildGridPanels fill the scroll box. Each
// component is constructed with the form, while SetParent decides where it sits in the window.
// Without a parent nothing is created.
void TSelector::CreateChildGrids(TControl *parent, TForm &form, TSelectorHandlers *handlers, double tableId)
{
    if (!parent)
        return;
    const QColor color = FColors ? FColors->Color(1) : QColor();
    // The handler is read when clicked: the minder may fill its table later.
    const auto hideUnhide = [this, handlers](TComponent *sender) {
        // The selector and the handler table are captured as plain pointers, so both must still
        // exist when a click arrives. If no table was passed, FHandlers is looked up at the click,
        // not at creation.
        TSelectorHandlers *table = handlers ? handlers : FHandlers;
        if (table && table->OnHideChildGrids)
            table->OnHideChildGrids(sender);
    };

    auto *area = new TPanel(&form);
    area->SetName(QStringLiteral("pnlChildGrids"));
    area->SetParent(parent);
    area->SetWidth(parent->Width());
    SetAlign(area, alBottom);
    area->SetCaption(QString());
    if (color.isValid())
        area->SetColor(color);
    area->SetHeight(ClosedHeight);

    auto *splitter = new TSplitter(&form);
    splitter->SetName(QStringLiteral("splChildGrids"));
    splitter->SetParent(parent);
    SetAlign(splitter, alBottom);
    splitter->SetColor(ColorFromTColor(15527920));
    splitter->SetHeight(4);
    splitter->Widget()->setCursor(Qt::SplitVCursor);
    splitter->SetVisible(false);

    auto *switchPanel = new TPanel(&form);
    switchPanel->SetName(QStringLiteral("pnlHideUnhide"));
    switchPanel->SetParent(area);
    SetAlign(switchPanel, alTop);
    switchPanel->SetHeight(ClosedHeight);
    switchPanel->SetCaption(QString());
    if (color.isValid())
        switchPanel->SetColor(color);
    switchPanel->Widget()->setCursor(Qt::PointingHandCursor);
    switchPanel->OnClick = hideUnhide;

    auto *box = new TScrollBox(&form);
    box->SetName(QStringLiteral("sbChildGrids"));
    box->SetParent(area);
    box->setFrameShape(QFrame::NoFrame);
    box->SetHeight(0);
    // Below the switch, not over it.
    SetAlign(box, alClient);

    auto *arrow = new TImage(&form);
    arrow->SetName(QStringLiteral("iHideUnhide"));
    // Centres the 9 pixel arrow: in an area 800 wide it starts at 395. Its height of 7 fits within
    // the strip's 8.
    arrow->SetParent(switchPanel);
    // Placed once: it does not follow later resizing.
    arrow->SetBounds(area->Width() / 2 - 5, 0, 9, 7);
    arrow->setAlignment(Qt::AlignCenter);
    arrow->Widget()->setCursor(Qt::PointingHandCursor);
    QImage bitmap;
    if (FButtonImages && GetImageListBitmap(*FButtonImages, 11, bitmap))
        arrow->SetPicture(GlyphFromBitmap(bitmap));
    arrow->SetTag(0);
    arrow->OnClick = hideUnhide;

    int number = 1;
    // The number goes in by reference and grows by one per panel. If it is still 1 afterwards, no
    // reference was shown and the whole area is hidden; two panels leave it at 3.
    CreateChildGridPanels(box, form, number, tableId);
    if (number == 1)
        area->SetVisible(false);
}

void TSelector::CreateChildGridPanels(TScrollBox *box, TForm &form, int &number, double tableId)
{
    if (!box || !FReferences || !FReferences->Active())
        return;
    const QColor color = FColors ? FColors->Color(1) : QColor();
    TdxMemData &references = *FReferences;
    // The walk moves the cursor of the shared FReferences. The guard below undoes this on scope
    // exit, first the row and then the controls, so that bound controls do not follow the walk.
    const TBookmark back = references.GetBookmark();
    references.DisableControls();
    struct TRestore {
        TdxMemData &Rows;
        TBookmark Back;
        ~TRestore()
        {
            if (Rows.BookmarkValid(Back))
                Rows.GotoBookmark(Back);
            Rows.EnableControls();
        }
    } restore{references, back};

    const int scrollBarWidth = box->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The walk ends at the first missing order number.
    for (int order = 1;; ++order) {
        // With order numbers 1, 2 and 4 the lookup of 3 fails, and reference 4 gets no panel.
        if (!references.Locate(QStringLiteral("Master_Table_ID;Reference_Order_Number"),
                               QVariantList{tableId, double(order)}))
            break;
        const double type = references.FieldByName(u"Reference_Type_ID").AsFloat();
        const TField &shown = references.FieldByName(u"Show_In_Parent_Form_Bool");
        // A skipped reference uses up its order number but no panel number, so panel names stay
        // consecutive.
        if ((type != 1 && type != 4) || shown.IsNull() || shown.AsInteger() == 0)
            continue;
        const double foreignId = references.FieldByName(u"Foreign_Table_ID").AsFloat();
        // This text ends the names of the label, grid, view, data set and source, whereas the
        // panel is named by the running number. Lookups by name depend on both forms.
        const QString id = FormatFloatGeneral(references.FieldByName(u"Table_Reference_ID").AsFloat());
        const TTableInfo *foreign = GetTableInfo(foreignId);
        const QString caption = foreign ? foreign->Table_Caption : QString();

        auto *panel = new TPanel(&form);
        panel->SetName(QStringLiteral("DynamicPanel") + QString::number(number));
        panel->SetParent(box);
        panel->SetWidth(box->viewport()->width());
        SetAlign(panel, alTop);
        panel->SetHeight(GridPanelHeight);
        panel->SetCaption(GetLangTextFmt(QStringLiteral("panel_for_grid"), 0, {caption}));
        if (color.isValid())
            panel->SetColor(color);

        auto *label = new TLabel(&form);
        label->SetName(QStringLiteral("lReference") + id);
        label->SetParent(panel);
        label->SetCaption(caption);
        // FitReferenceLabel takes the label's width as that of the unwrapped text, so the label
        // must get its natural size before wrapping is switched on.
        label->adjustSize();
        label->SetBounds(10, 2, label->Width(), label->Height());
        FitReferenceLabel(label);
        label->SetHeight(std::max(label->Height(), LabelLineHeight));

        auto *grid = new TcxGrid(&form);
        grid->SetName(QStringLiteral("DynamicGRD") + id);
        grid->SetParent(panel);
        // Leaves room for a scroll bar whether or not one shows: a panel 600 wide with a bar of 17
        // gives a grid of 438. The anchors then keep these margins when the panel is resized.
        grid->SetBounds(135, 5, panel->Width() - 135 - scrollBarWidth - 10, panel->Height() - 10);
        SetAnchors(grid, akLeft | akTop | akRight | akBottom);
        auto *view = grid->CreateView<TcxGridDBBandedTableView>();
        view->SetName(QStringLiteral("DynamicGRDV") + id);
        view->Bands.Add()->SetCaption(caption);
        view->OptionsView.ColumnAutoWidth = true;
        view->OptionsData.Deleting = false;
        view->OptionsData.Inserting = false;
        view->OptionsData.Editing = false;
        view->OptionsSelection.CellSelect = false;
        view->OptionsSelection.HideSelection = false;
        view->OptionsSelection.HideFocusRectOnExit = false;
        view->OptionsView.GroupByBox = true;
        view->OptionsCustomize.ColumnFiltering = false;
        grid->Levels()->Add()->SetGridView(view);
        // The data set is wired to the view through the source but not opened or given fields
        // here.
        auto *rows = new TdxMemData(&form);
        rows->SetName(QStringLiteral("DynamicBMD") + id);
        auto *source = new TDataSource(&form);
        source->SetName(QStringLiteral("DynamicDS") + id);
        source->SetDataSet(rows);
        view->DataController().SetDataSource(source);
        ++number;
    }
}

// Estimates the lines from the text width: 250 pixels give 250 / 120 + 1 = 3 lines, or 63 pixels
// of height. A width of exactly 120 already counts as two lines.
void TSelector::FitReferenceLabel(TLabel *label)
{
    if (!label)
        return;
    const int width = label->Width();
    label->setWordWrap(true);
    label->SetHeight((width / LabelWidth + 1) * LabelLineHeight);
    label->SetWidth(LabelWidth);
    label->setMaximumWidth(LabelWidth);
}

} // namespace vorn
