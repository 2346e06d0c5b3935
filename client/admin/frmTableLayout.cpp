// The table designer's data sets and controls and their places; what they do is frmTable.cpp's.
#include "frmTable.h"

#include "CxEditors.h"
#include "DataSource.h"
#include "Grid.h"
#include "LookupComboBox.h"
#include "MemData.h"
#include "StdControls.h"
#include "WindowHelpers.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace vorn {

namespace {

// A column's heading reads whole in whatever face the desktop gives: a
// column narrower than its heading needs grows to it.
void WidenToHeadings(TcxGridDBTableView *view)
{
    // The header view itself measures each heading, so the hint follows the current font and
    // style. The larger of the two widths wins: a column of 47 whose heading needs 60 becomes 60,
    // and one of 150 stays at 150. A column whose width is 0 is passed over and keeps it.
    QHeaderView *header = view->Table()->horizontalHeader();
    for (int i = 0; i < view->ColumnCount(); ++i)
        if (TcxGridDBColumn *column = view->Columns(i); column->Width() > 0)
            column->SetWidth(std::max(column->Width(), header->sectionSizeHint(column->Index())));
}

// The designer's lists are edited in place; rows come and go by its own buttons.
TcxGridDBBandedTableView *MakeGrid(TfrmTable *form, TControl *parent, TcxGrid *&grid, const QString &gridName,
                                   const QString &viewName, TDataSource *source, const QString &band)
{
    // The caller's grid pointer is filled through the reference, so it can be put into a layout or
    // splitter as soon as this returns. Editing is left on; with inserting and deleting off, the
    // grid itself neither appends nor removes rows.
    auto *view = MakeBandedGrid(form, parent, grid, gridName, viewName, source, band);
    view->OptionsData.Inserting = false;
    view->OptionsData.Deleting = false;
    return view;
}

// The read-only flag lives in the column's text-edit properties, so the column is given that class
// here. Use it for columns that show text or a number, not for one that needs a check box or a
// lookup.
void ReadOnlyColumn(TcxGridDBColumn *column)
{
    column->SetPropertiesClass<TcxTextEditProperties>()->SetReadOnly(true);
}

// A lookup column over the designer's fields.
void FieldLookupColumn(TcxGridDBColumn *column, TDataSource *fields)
{
    // The cell keeps the Table_Field_ID and shows the field's caption and name. The list is read
    // from the source given, so a field added there can be picked here too.
    SetLookupList(column->SetPropertiesClass<TcxLookupComboBoxProperties>(), fields,
                  QStringLiteral("Table_Field_ID"), QStringLiteral("Field_Caption;Field_Name"));
}

} // namespace

// Builds the form from the inside out: data sets, the sources over them, then controls from the
// top strip down. The order matters, because columns and lookups take a source when they are made,
// and a child control takes a panel that must already exist. No click or edit handler is attached
// here.
void TfrmTable::PlaceControls()
{
    // These seven sets get no fields here; whoever loads them defines their columns. The grid
    // columns below refer to those by name, so a renamed column has to be changed in both places.
    mdFields = MakeMemData(this, QStringLiteral("mdFields"));
    mdTableGroups = MakeMemData(this, QStringLiteral("mdTableGroups"));
    mdTableIDFields = MakeMemData(this, QStringLiteral("mdTableIDFields"));
    mdDataTypeIDFields = MakeMemData(this, QStringLiteral("mdDataTypeIDFields"));
    mdTableReferences = MakeMemData(this, QStringLiteral("mdTableReferences"));
    mdChildTables = MakeMemData(this, QStringLiteral("mdChildTables"));
    mdRecordPreviewFields = MakeMemData(this, QStringLiteral("mdRecordPreviewFields"));
    // Each source wraps a set created just above. Moving one of these lines ahead of its set would
    // hand it a pointer not yet assigned.
    dsFields = MakeDataSource(this, QStringLiteral("dsFields"), mdFields);
    dsTableGroups = MakeDataSource(this, QStringLiteral("dsTableGroups"), mdTableGroups);
    dsTableIDFields = MakeDataSource(this, QStringLiteral("dsTableIDFields"), mdTableIDFields);
    dsDataTypeIDFields = MakeDataSource(this, QStringLiteral("dsDataTypeIDFields"), mdDataTypeIDFields);
    dsChildTables = MakeDataSource(this, QStringLiteral("dsChildTables"), mdChildTables);
    dsRecordPreviewFields =
        MakeDataSource(this, QStringLiteral("dsRecordPreviewFields"), mdRecordPreviewFields);

    // The form is one vertical stack without margins: the tool bar, the header strip, then a
    // splitter that gets all the height left.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlTools = MakeToolBar(this, this, QStringLiteral("pnlTools"), QMargins(2, 1, 2, 1));
    btnSave = MakeTool(this, pnlTools, QStringLiteral("btnSave"), QStringLiteral("Сохранить"));
    btnNewField = MakeTool(this, pnlTools, QStringLiteral("btnNewField"), QStringLiteral("Поле"),
                           QStringLiteral("Добавить новое поле"));
    btnNewRefernce = MakeTool(this, pnlTools, QStringLiteral("btnNewRefernce"), QStringLiteral("Ссылка"),
                              QStringLiteral("Добавить новую ссылку"));
    btnDelField = MakeTool(this, pnlTools, QStringLiteral("btnDelField"), QStringLiteral("Удалить"),
                           QStringLiteral("Удалить поле"));
    btnDelField->SetVisible(false);
    // The stretch has to come between the left-hand tools and btnClose, as it is what pushes the
    // closing button to the far end of the bar.
    AddToolsStretch(pnlTools);
    btnClose = MakeTool(this, pnlTools, QStringLiteral("btnClose"), QStringLiteral("Закрыть"));
    // This height and the header's 38 make up the 65 taken off the form's height where the
    // splitter gets its first sizes. Change the three together.
    pnlTools->setFixedHeight(27);
    layout->addWidget(pnlTools);

    // The table's own record, bound to the minder's record by the names.
    // A row layout places each field after its caption's own width, so no
    // caption runs under the next field whatever the font.
    pnlHeader = MakeControl<TPanel>(this, this, QStringLiteral("pnlHeader"));
    pnlHeader->setFixedHeight(38);
    auto *header = new QHBoxLayout(pnlHeader);
    header->setContentsMargins(6, 0, 6, 0);
    header->setSpacing(6);
    // A width of 0 leaves the control the size its own content asks for, which suits labels and
    // the check box. A positive width pins it. Controls appear from left to right in the order of
    // these calls.
    const auto place = [header](TControl *control, int width = 0) {
        if (width > 0)
            control->Widget()->setFixedWidth(width);
        header->addWidget(control->Widget());
    };
    place(MakeLabel(this, pnlHeader, QStringLiteral("lTableName"), QStringLiteral("Имя таблицы")));
    edtTABLE_NAME = MakeControl<TcxTextEdit>(this, pnlHeader, QStringLiteral("edtTABLE_NAME"));
    edtTABLE_NAME->Properties()->SetCharCase(1);
    edtTABLE_NAME->Properties()->SetMaxLength(29);
    // The name starts read-only; code that lets a person type one has to lift the flag first.
    edtTABLE_NAME->Properties()->SetReadOnly(true);
    edtTABLE_NAME->Widget()->setMinimumWidth(100);
    edtTABLE_NAME->Widget()->setMaximumWidth(200);
    // The stretches 2 and 3 match the maximum widths 200 and 300, so the name and the caption grow
    // in step and reach their limits at about the same width of the window.
    header->addWidget(edtTABLE_NAME->Widget(), 2);
    edtTABLE_CAPTION = MakeControl<TcxTextEdit>(this, pnlHeader, QStringLiteral("edtTABLE_CAPTION"));
    // The name and the caption give way when the window is narrow, so the
    // view mode and the union switch stay whole.
    edtTABLE_CAPTION->Widget()->setMinimumWidth(100);
    edtTABLE_CAPTION->Widget()->setMaximumWidth(300);
    header->addWidget(edtTABLE_CAPTION->Widget(), 3);
    header->addSpacing(6);
    place(MakeLabel(this, pnlHeader, QStringLiteral("lLinkObjectClass"), QStringLiteral("Способ просмотра")));
    // This list is filled from code, not loaded, and nothing but the lookup below uses it, so it
    // is not a member. Its fields must be created before Open, and rows can be appended only after
    // it.
    auto *mdLinkObjectClasses = MakeMemData(this, QStringLiteral("mdLinkObjectClasses"));
    mdLinkObjectClasses->CreateField(QStringLiteral("LINK_OBJECT_CLASS_ID"), ftFloat);
    mdLinkObjectClasses->CreateField(QStringLiteral("LINK_OBJECT_CLASS"), ftWideString, 60);
    mdLinkObjectClasses->Open();
    // Every presentation the record forms know, so that a table of any of
    // them shows its own and can be given any other.
    for (const auto &[code, name] : LinkObjectClasses())
        mdLinkObjectClasses->AppendRecord({code, name});
    dleLINK_OBJECT_CLASS_ID =
        MakeControl<TcxLookupComboBox>(this, pnlHeader, QStringLiteral("dleLINK_OBJECT_CLASS_ID"));
    // The table's record keeps the numeric code, while the person sees and picks the name.
    SetLookupList(dleLINK_OBJECT_CLASS_ID->Properties(),
                  MakeDataSource(this, QStringLiteral("dsLinkObjectClasses"), mdLinkObjectClasses),
                  QStringLiteral("LINK_OBJECT_CLASS_ID"), QStringLiteral("LINK_OBJECT_CLASS"));
    place(dleLINK_OBJECT_CLASS_ID, 170);
    header->addSpacing(6);
    chkUSER_CAN_UNION_BOOL =
        MakeControl<TcxCheckBox>(this, pnlHeader, QStringLiteral("chkUSER_CAN_UNION_BOOL"));
    chkUSER_CAN_UNION_BOOL->SetCaption(QStringLiteral("Разрешить объединение"));
    place(chkUSER_CAN_UNION_BOOL);
    // Takes the width left over, so the fields stay together at the left instead of spreading
    // across a wide window.
    header->addStretch();
    // Lives on the header panel but is neither shown nor added to the row layout, so it takes no
    // room. It still holds a value and can be read and set like the other editors.
    edtPRIMARY_KEY_FIELD = MakeControl<TcxTextEdit>(this, pnlHeader, QStringLiteral("edtPRIMARY_KEY_FIELD"));
    edtPRIMARY_KEY_FIELD->Properties()->SetCharCase(1);
    edtPRIMARY_KEY_FIELD->Properties()->SetMaxLength(29);
    edtPRIMARY_KEY_FIELD->Properties()->SetReadOnly(true);
    edtPRIMARY_KEY_FIELD->SetVisible(false);
    layout->addWidget(pnlHeader);

    // With collapsing off, dragging the handle can't shrink the field rows or the lower grids to
    // nothing; each stops at its minimum size.
    auto *splitter = new QSplitter(Qt::Vertical, this);
    splitter->setChildrenCollapsible(false);
    // Created without a parent because adding it to the splitter makes the splitter its parent.
    // The lower panel is made the same way.
    sb = MakeControl<TScrollBox>(this, nullptr, QStringLiteral("sb"));
    splitter->addWidget(sb);
    pnlFields = MakeControl<TPanel>(this, sb, QStringLiteral("pnlFields"));
    // Inside the scroll box places are absolute pixels, not a layout. The width 1147 is what the
    // heading positions below are measured against; a narrower window scrolls instead of squeezing
    // the columns.
    pnlFields->SetBounds(0, 0, 1147, 100);
    pnlFieldsHeader = MakeControl<TPanel>(this, pnlFields, QStringLiteral("pnlFieldsHeader"));
    pnlFieldsHeader->SetBounds(0, 0, 1147, 24);
    // Keep the entries in rising order of Left: the room for a heading is worked out from the
    // entry after it. The texts are UTF-8 and are converted as such below, while the names are
    // plain Latin.
    const struct {
        const char *Name, *Text;
        int Left;
    } columns[] = {{"lhField", "Поле", 20},
                   {"lhFieldName", "Имя поля", 228},
                   {"lhNullable", "Обязательность", 380},
                   {"lhUnique", "% уник.", 470},
                   {"lhVisible", "Видимо", 531},
                   {"lhDefault", "Значение по умолчанию", 576},
                   {"lhTableID", "Ключ для таблицы из поля...", 726},
                   {"lhDataTypeID", "Тип данных указан в...", 892},
                   {"lhFormat", "Формат", 1023}};
    // Each heading keeps its place over its column and reads whole within
    // the room up to the next one, in whatever font the desktop gives: on
    // two lines where one is too short, in a smaller size where a single
    // word is wider than the room. The header grows with the tallest.
    int headerHeight = pnlFieldsHeader->Height();
    for (size_t i = 0; i < std::size(columns); ++i) {
        const auto &column = columns[i];
        const QString text = QString::fromUtf8(column.Text);
        TLabel *caption = MakeLabel(this, pnlFieldsHeader, QLatin1String(column.Name), text);
        // The 4 keeps neighbouring headings apart. For "% уник." the room is 531 - 470 - 4 = 57
        // pixels. The last heading has no neighbour and runs to the panel's edge: 1147 - 1023 - 4
        // = 120.
        const int room =
            (i + 1 < std::size(columns) ? columns[i + 1].Left : pnlFieldsHeader->Width()) - column.Left - 4;
        caption->SetBounds(column.Left, 5, 0, 16);
        // Lets the label take the size of its whole text on one line; the width 0 set before is
        // only a placeholder. The comparison with the room needs this natural width.
        caption->adjustSize();
        // Three pixels stay free under the caption. One that starts at 5 and is 16 high gives 24,
        // the header's first height, so only a taller caption makes it grow.
        headerHeight = std::max(headerHeight, caption->y() + caption->height() + 3);
        if (caption->width() <= room)
            continue;
        QFont font = caption->font();
        // Lines break between words, so the widest single word decides whether wrapping is enough.
        // The font is a parameter because the loop below measures ever smaller ones.
        const auto widestWord = [&text](const QFont &f) {
            const QFontMetrics metrics(f);
            int widest = 0;
            for (const QString &word : text.split(u' ', Qt::SkipEmptyParts))
                widest = std::max(widest, metrics.horizontalAdvance(word));
            return widest;
        };
        // Goes down by half a point at a time, for example 9, 8.5, 8, and stops once the widest
        // word fits or the size is no longer above 6. A font sized in pixels reports a point size
        // of -1, so it is left as it is.
        while (widestWord(font) > room && font.pointSizeF() > 6)
            font.setPointSizeF(font.pointSizeF() - 0.5);
        caption->setFont(font);
        caption->setWordWrap(true);
        // The height is asked for only after the font and word wrap are set, since both change how
        // many lines the text takes in that room.
        caption->SetBounds(column.Left, 5, room, caption->heightForWidth(room));
        headerHeight = std::max(headerHeight, caption->y() + caption->height() + 3);
    }
    // Applied after the loop, when the tallest heading is known; the width stays the same.
    pnlFieldsHeader->SetBounds(0, 0, pnlFieldsHeader->Width(), headerHeight);
    // There is one such panel for the whole field list, not one per row. The two buttons of 11
    // pixels sit at 1 and 13, leaving a pixel between them. It starts hidden.
    pnlMoveOrderNumber = MakeControl<TPanel>(this, pnlFields, QStringLiteral("pnlMoveOrderNumber"));
    pnlMoveOrderNumber->SetBounds(0, 0, 13, 26);
    btnMoveTop = MakeControl<TSpeedButton>(this, pnlMoveOrderNumber, QStringLiteral("btnMoveTop"));
    btnMoveTop->SetBounds(1, 1, 11, 11);
    btnMoveBottom = MakeControl<TSpeedButton>(this, pnlMoveOrderNumber, QStringLiteral("btnMoveBottom"));
    btnMoveBottom->SetBounds(1, 13, 11, 11);
    for (TSpeedButton *button : {btnMoveTop, btnMoveBottom}) {
        QFont font = button->font();
        // Sized in pixels, so the arrow fits the 11-pixel button whatever the resolution of the
        // screen.
        font.setPixelSize(7);
        button->setFont(font);
    }
    btnMoveTop->SetCaption(QStringLiteral("▲"));
    btnMoveTop->SetHint(QStringLiteral("Выше"));
    btnMoveBottom->SetCaption(QStringLiteral("▼"));
    btnMoveBottom->SetHint(QStringLiteral("Ниже"));
    pnlMoveOrderNumber->SetVisible(false);

    pnlBottom = MakeControl<TPanel>(this, nullptr, QStringLiteral("pnlBottom"));
    auto *bottomLayout = new QHBoxLayout(pnlBottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    auto *lower = new QSplitter(Qt::Horizontal, pnlBottom);
    bottomLayout->addWidget(lower);
    // The grid is made on pnlBottom and moves into the inner splitter when it is added there,
    // after its columns are complete.
    DoingsView = MakeGrid(this, pnlBottom, grdChildTables, QStringLiteral("grdChildTables"),
                          QStringLiteral("DoingsView"), dsChildTables, QStringLiteral("Зависимые таблицы"));
    ReadOnlyColumn(AddColumn(DoingsView, QStringLiteral("Foreign_Table"), QStringLiteral("Таблица"), 150));
    ReadOnlyColumn(AddColumn(DoingsView, QStringLiteral("Foreign_Field"), QStringLiteral("Поле"), 150));
    // This column, the next one and the group are the ones a person can change in place; the
    // others in this grid are read-only.
    AddColumn(DoingsView, QStringLiteral("Show_In_Parent_Form_Bool"), QStringLiteral("В форме"), 47)
        ->SetPropertiesClass<TcxCheckBoxProperties>();
    FieldLookupColumn(
        AddColumn(DoingsView, QStringLiteral("Show_Before_Field_ID"), QStringLiteral("Перед полем"), 259),
        dsFields);
    TcxGridDBColumn *referenceOrder =
        AddColumn(DoingsView, QStringLiteral("Reference_Order_Number"), QStringLiteral("№"), 52);
    // The rows are sorted by this number, so a typed one would make the row jump. It is closed to
    // typing here, and the order has its own move buttons.
    ReadOnlyColumn(referenceOrder);
    referenceOrder->SetSortOrder(soAscending);
    AddLookupColumn(DoingsView, QStringLiteral("GROUP_ID"), QStringLiteral("Группа"), 0, dsTableGroups,
                    QStringLiteral("TABLES_FIELDS_GROUPS_ID"), QStringLiteral("GROUP_NAME"));
    // Has to follow the last AddColumn, since it widens just the columns that exist when it runs.
    WidenToHeadings(DoingsView);
    lower->addWidget(grdChildTables);

    vRecordPreviewFields =
        MakeGrid(this, pnlBottom, grdRecordPreviewFields, QStringLiteral("grdRecordPreviewFields"),
                 QStringLiteral("vRecordPreviewFields"), dsRecordPreviewFields,
                 QStringLiteral("Поля краткого отображения"));
    FieldLookupColumn(
        AddColumn(vRecordPreviewFields, QStringLiteral("Table_Field_ID"), QStringLiteral("Поле"), 145),
        dsFields);
    AddColumn(vRecordPreviewFields, QStringLiteral("Prefix"), QStringLiteral("Префикс"), 121);
    TcxGridDBColumn *previewOrder =
        AddColumn(vRecordPreviewFields, QStringLiteral("See_By_Order_Number"), QStringLiteral("№"), 40);
    ReadOnlyColumn(previewOrder);
    // The preview list is ordered like the dependent tables: sorted by a number that can't be
    // typed over in the grid.
    previewOrder->SetSortOrder(soAscending);
    WidenToHeadings(vRecordPreviewFields);
    lower->addWidget(grdRecordPreviewFields);
    // The preview grid can't become narrower than its starting width. The two starting widths, 794
    // and 353, add up to the 1147 of the field rows above.
    grdRecordPreviewFields->setMinimumWidth(353);
    // Only the left grid has a stretch factor, so it takes the extra width when the window grows.
    lower->setStretchFactor(0, 1);
    lower->setSizes({794, 353});

    // The tool panels stand over the grids' right edges while the mouse is there.
    pnlToolsReferences = MakeControl<TPanel>(this, grdChildTables, QStringLiteral("pnlToolsReferences"));
    // A child of the grid and in no layout, so it floats over the rows without taking space from
    // them. Its height is two buttons of 22 with margins and a gap of 2: 2 + 22 + 2 + 22 + 2 = 50.
    pnlToolsReferences->SetBounds(0, 0, 26, 50);
    btnMoveUpReference =
        MakeControl<TSpeedButton>(this, pnlToolsReferences, QStringLiteral("btnMoveUpReference"));
    btnMoveUpReference->SetCaption(QStringLiteral("▲"));
    btnMoveUpReference->SetBounds(2, 2, 22, 22);
    btnMoveDownReference =
        MakeControl<TSpeedButton>(this, pnlToolsReferences, QStringLiteral("btnMoveDownReference"));
    btnMoveDownReference->SetCaption(QStringLiteral("▼"));
    btnMoveDownReference->SetBounds(2, 26, 22, 22);
    pnlToolsReferences->SetVisible(false);
    pnlToolsRecordPreviewFields =
        MakeControl<TPanel>(this, grdRecordPreviewFields, QStringLiteral("pnlToolsRecordPreviewFields"));
    pnlToolsRecordPreviewFields->SetBounds(0, 0, 26, 98);
    // Stacks the buttons by their top offset, 24 pixels apart; the last one at 74 ends at 96,
    // which with a margin of 2 gives the panel's height of 98. Captions and hints go through UTF-8
    // because the arrows and Russian text are outside Latin-1.
    const auto previewTool = [this](const char *name, const char *caption, const char *hint, int top) {
        auto *button = MakeButton<TSpeedButton>(this, pnlToolsRecordPreviewFields, QLatin1String(name),
                                                QString::fromUtf8(caption), QString::fromUtf8(hint));
        button->SetBounds(2, top, 22, 22);
        return button;
    };
    btnAddRecordPreviewField = previewTool("btnAddRecordPreviewField", "+", "Добавить поле", 2);
    btnDelRecordPreviewField = previewTool("btnDelRecordPreviewField", "−", "Удалить поле", 26);
    btnMoveUpRecordPreviewField = previewTool("btnMoveUpRecordPreviewField", "▲", "Выше", 50);
    btnMoveDownRecordPreviewField = previewTool("btnMoveDownRecordPreviewField", "▼", "Ниже", 74);
    pnlToolsRecordPreviewFields->SetVisible(false);
    pnlBottom->setMinimumHeight(100);
    splitter->addWidget(pnlBottom);
    splitter->setStretchFactor(0, 1);
    // The lower part starts at 155 and the rows get the rest: a form 700 high gives them 700 - 65
    // - 155 = 480. This reads the form's height now, so the form must have its size before
    // PlaceControls is called.
    splitter->setSizes({height() - 65 - 155, 155});
    layout->addWidget(splitter, 1);
}

} // namespace vorn
