/*
 * Builds the client's shared data module: named in-memory tables, button pictures, grid styles and
 * form colours. The constructor makes the components under fixed names, because other code finds
 * tables by name, and the first module made publishes itself in dmMain and registers the callbacks
 * that rebuild the description and format grid columns. Its destructor withdraws them. When a row
 * of the reference-book list is posted, the module asks the directory store to load that book
 * again. The static row operations work on whatever table they are given and need no module.
 */
#include "dmMain.h"

#include "ClientStoreDirectories.h"
#include "DBDescription.h"
#include "DataSource.h"
#include "DesktopLook.h"
#include "GridHelpers.h"
#include "MemData.h"
#include "OwnerTables.h"
#include "ShowIds.h"
#include "WindowHelpers.h"

#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStringList>

#include <optional>

namespace vorn {

TdmMain *dmMain = nullptr;

namespace {

// The owner keeps the table, and the name is what FindComponent, and through it MainBook, searches
// for. Renaming a table here therefore breaks lookups that the compiler cannot check.
TdxMemData *Table(TComponent *owner, const char *name)
{
    auto *table = new TdxMemData(owner);
    table->SetName(QLatin1String(name));
    return table;
}

// The colours are optional because 0 is a real colour, black: the selection style passes 0 and
// gets black text, while the header style passes none and keeps the text colour a new TcxStyle
// has. An explicit text colour wins over a font colour; the footer style gives only the latter,
// 11845573, and so takes it for its text.
TcxStyle *Style(TComponent *owner, const char *name, TColor color, std::optional<TColor> textColor,
                std::optional<TColor> fontColor = {}, bool bold = false)
{
    auto *style = new TcxStyle(owner);
    style->SetName(QLatin1String(name));
    style->Color = ColorFromTColor(color);
    if (textColor)
        style->TextColor = ColorFromTColor(*textColor);
    // Where only the font has a colour, the text takes it.
    if (fontColor && !textColor)
        style->TextColor = ColorFromTColor(*fontColor);
    style->Font = QFont(QStringLiteral("Microsoft Sans Serif"), 8);
    style->Font.setBold(bold);
    return style;
}

// Tests the current record, so the caller has to move the cursor from row to row. An empty key
// field name matches every row; otherwise the texts must be equal, with case and spaces counting.
bool RowMatches(TdxMemData &table, const QString &keyFieldName, const QString &keyValue)
{
    return keyFieldName.isEmpty() || table.FieldByName(keyFieldName).AsString() == keyValue;
}

// Tests a row by its number without moving the cursor, as AggregateField needs. The rule for a
// match has to stay the same as in the overload above.
bool RowMatches(const TdxMemData &table, int row, const QString &keyFieldName, const QString &keyValue)
{
    return keyFieldName.isEmpty() || table.RowText(row, table.FieldByName(keyFieldName)) == keyValue;
}

// Fifteen plain 16 x 16 pictures, so that toolbars find an image at every
// index they use.
// The tool-bar and grid buttons' pictures by their meaning, from the icon
// theme by freedesktop names (the first the theme has); a picture the theme
// lacks shows its number in a box, so that no button goes blank.
void FillButtonImages(TImageList &images)
{
    // The position in this list is the image index that buttons use, so a new picture belongs at
    // the end; one put in the middle would shift the meaning of those after it.
    static const QStringList names[] = {
        {"document-save"},                                    // 0 save
        {"window-close"},                                     // 1 close
        {"list-add", "document-new"},                         // 2 add
        {"document-edit", "accessories-text-editor"},         // 3 edit
        {"edit-delete", "list-remove"},                       // 4 delete
        {"edit-find", "system-search"},                       // 5 search
        {"edit-copy"},                                        // 6 copy
        {"go-jump", "go-next"},                               // 7 open link
        {"x-office-spreadsheet", "application-vnd.ms-excel"}, // 8 export to Excel
        {"document-print-preview", "zoom-in"},                // 9 view
        {"document-print"},                                   // 10 print
        {"go-down"},                                          // 11 show and hide the child grids
        {"insert-link", "edit-paste"},                        // 12 choose existing
        {"edit-paste", "insert-object"},                      // 13 merge
        {"view-refresh"},                                     // 14 refresh
    };
    int number = 0;
    for (const QStringList &picture : names) {
        QPixmap shown = ThemePicture(picture, 16);
        if (shown.isNull()) {
            shown = QPixmap(16, 16);
            shown.fill(Qt::transparent);
            // The painter lives in this block alone, so painting has ended before the pixmap is
            // added to the list.
            QPainter painter(&shown);
            painter.setPen(QColor(80, 73, 58));
            painter.drawRect(2, 2, 11, 11);
            // One digit is all that is drawn in the small box: a missing picture 3 shows 3, and a
            // missing picture 12 shows 2.
            painter.drawText(QRect(2, 2, 12, 12), Qt::AlignCenter, QString::number(number % 10));
        }
        images.Add(shown);
        ++number;
    }
}

} // namespace

// Works on the tables of the owner it is given, not on dmMain. The five tables are told apart only
// by the order of the arguments. mddirSYSTEM_TRIGGERS is not among the tables TdmMain makes
// itself, so the reference books have to be loaded into the owner first.
void LoadDBDescriptionFrom(TComponent &owner)
{
    LoadDBDescription(RequiredTable(owner, QStringLiteral("mddirTABLES")),
                      RequiredTable(owner, QStringLiteral("mddirTABLES_FIELDS")),
                      RequiredTable(owner, QStringLiteral("mddirTABLES_REFERENCES")),
                      RequiredTable(owner, QStringLiteral("mddirSYSTEM_TRIGGERS")),
                      RequiredTable(owner, QStringLiteral("mddirDIRECTORIES")));
}

// The order of steps matters: tables come before the data source that points at one, styles before
// the sheets that refer to them, and publishing in dmMain comes last, when the members are set, so
// that whoever reads the global finds a complete module.
TdmMain::TdmMain(TComponent *owner) : TComponent(owner)
{
    SetName(QStringLiteral("dmMain"));
    mdMESSAGES = Table(this, "mdMESSAGES");
    mdLANGUAGES = Table(this, "mdLANGUAGES");
    mddirTABLES = Table(this, "mddirTABLES");
    mddirTABLES_FIELDS = Table(this, "mddirTABLES_FIELDS");
    mddirTABLES_REFERENCES = Table(this, "mddirTABLES_REFERENCES");
    mdRECORD_PREVIEW_FIELDS = Table(this, "mdRECORD_PREVIEW_FIELDS");
    mdHISTORY_TABLES = Table(this, "mdHISTORY_TABLES");
    mddirTABLES_FIELDS_GROUPS = Table(this, "mddirTABLES_FIELDS_GROUPS");
    mddirDIRECTORIES = Table(this, "mddirDIRECTORIES");
    mddirMAIN_MENU_ITEMS = Table(this, "mddirMAIN_MENU_ITEMS");
    mddirFORMS_TABLES = Table(this, "mddirFORMS_TABLES");
    mdUserRoles = Table(this, "mdUserRoles");
    mdUserRolesActions = Table(this, "mdUserRolesActions");
    mdUserRolesMenuAccess = Table(this, "mdUserRolesMenuAccess");
    mddirSYSTEM_DELIMITER = Table(this, "mddirSYSTEM_DELIMITER");
    mdExecuteTypes = Table(this, "mdExecuteTypes");
    mddirTABLES->Open();

    // This small reference list is filled here and not by a store. The values of each appended
    // record go to the fields in the order in which these are created, and the integer ids become
    // doubles to suit the float field.
    mdExecuteTypes->CreateField(QStringLiteral("Execute_Type_ID"), ftFloat);
    mdExecuteTypes->CreateField(QStringLiteral("Execute_Type"), ftString, 50);
    mdExecuteTypes->Open();
    for (const auto &[id, name] :
         {std::pair{1, "без параметров"}, {2, "ключ"}, {3, "ключ с параметрами"}, {4, "параметры"}})
        mdExecuteTypes->AppendRecord({double(id), QString::fromUtf8(name)});
    // Appending moves the cursor to the last row, so it is put back for readers that start at the
    // current one.
    mdExecuteTypes->First();

    dsTABLES_FIELDS_GROUPS = new TDataSource(this);
    dsTABLES_FIELDS_GROUPS->SetName(QStringLiteral("dsTABLES_FIELDS_GROUPS"));
    dsTABLES_FIELDS_GROUPS->SetDataSet(mddirTABLES_FIELDS_GROUPS);

    ButtonImages = new TImageList(this, 16, 16);
    ButtonImages->SetName(QStringLiteral("ButtonImages"));
    FillButtonImages(*ButtonImages);

    // The repository owns the styles and the sheets made below, so they live as long as it does.
    sr = new TcxStyleRepository(this);
    sr->SetName(QStringLiteral("sr"));
    GridHeaderStyle = Style(sr, "GridHeaderStyle", 15857141, {});
    GridGroupPanelStyle = Style(sr, "GridGroupPanelStyle", 13818590, 6386814);
    GridFooterStyle = Style(sr, "GridFooterStyle", 13818590, {}, 11845573);
    GridSelectionStyle = Style(sr, "GridSelectionStyle", 5493503, 0);
    GridInactiveStyle = Style(sr, "GridInactiveStyle", 13300479, {});
    GridContentStyle = Style(sr, "GridContentStyle", 0xFFFFFF, 0);
    GridBandStyle = Style(sr, "GridBandStyle", 13818590, 3819856, {}, true);

    // Both sheets hold pointers to the same style objects, so a change to one style reaches plain
    // and banded grids alike.
    MainGridStyleScheet = new TcxGridTableViewStyleSheet(sr);
    MainGridStyleScheet->SetName(QStringLiteral("MainGridStyleScheet"));
    MainGridStyleScheet->Caption = QString::fromUtf8("Стандартный грид");
    MainGridStyleScheet->Styles.Content = GridContentStyle;
    MainGridStyleScheet->Styles.Inactive = GridInactiveStyle;
    MainGridStyleScheet->Styles.Selection = GridSelectionStyle;
    MainGridStyleScheet->Styles.Footer = GridFooterStyle;
    MainGridStyleScheet->Styles.Group = GridGroupPanelStyle;
    MainGridStyleScheet->Styles.GroupByBox = GridGroupPanelStyle;
    MainGridStyleScheet->Styles.Header = GridHeaderStyle;

    MainGridBandedStyleScheet = new TcxGridBandedTableViewStyleSheet(sr);
    MainGridBandedStyleScheet->SetName(QStringLiteral("MainGridBandedStyleScheet"));
    MainGridBandedStyleScheet->Styles.Content = GridContentStyle;
    MainGridBandedStyleScheet->Styles.Inactive = GridInactiveStyle;
    MainGridBandedStyleScheet->Styles.Selection = GridSelectionStyle;
    MainGridBandedStyleScheet->Styles.Footer = GridFooterStyle;
    MainGridBandedStyleScheet->Styles.GroupByBox = GridGroupPanelStyle;
    MainGridBandedStyleScheet->Styles.Header = GridHeaderStyle;
    MainGridBandedStyleScheet->Styles.BandHeader = GridBandStyle;

    sc = new TcxEditStyleController(this);
    sc->SetName(QStringLiteral("sc"));
    // The colour is read from the palette once, so a later change of the desktop theme does not
    // reach it.
    sc->BorderColor = QPalette().color(QPalette::Dark); // the button shadow
    sc->Font = QFont(QStringLiteral("Microsoft Sans Serif"), 8);

    // The nine colours are given by position alone, so their order must follow the structure's.
    // The object stays at one address until the module goes, which matters because FormColors
    // hands out the bare pointer.
    FFormColors = std::make_unique<TFormColors>(
        TFormColors{{14936554, 14936554, 3819856, 3819856, 13818590, 3819856, 13818590, 14870763, 13818590}});

    mddirDIRECTORIES->AfterPost = [this](TdxMemData &dataSet) { mddirDIRECTORIESAfterPost(dataSet); };
    TClientStoreDirectories::SetDescriptionLoadProc(&LoadDBDescriptionFrom);
    // The first module wins. A further one has its own tables and styles but leaves the global
    // pointer and the column formats as they are.
    if (!dmMain) {
        dmMain = this;
        // Grids built from tables hide ids and format numbers as the
        // description says.
        SetColumnFormatProvider({[](double tableId) {
                                     // An id without a description yields an empty table name
                                     // instead of a null dereference.
                                     const TTableInfo *table = GetTableInfo(tableId);
                                     return table ? table->Table_Name : QString();
                                 },
                                 &IsShowIdsEnabled, &GetFieldFormatByName});
    }
}

TdmMain::~TdmMain()
{
    // Only the published module withdraws the callbacks; destroying a second one must not take
    // them from the first.
    if (dmMain == this) {
        dmMain = nullptr;
        TClientStoreDirectories::SetDescriptionLoadProc({});
        SetColumnFormatProvider({});
    }
}

void TdmMain::SetFieldWhere(TdxMemData &table, const QString &fieldName, const QString &value,
                            const QString &keyFieldName, const QString &keyValue)
{
    // This local object has to live to the end of the function: it puts the table's place back
    // when it goes out of scope, also when an exception leaves the loop.
    const TKeptPlace kept(table);
    table.First();
    for (; !table.Eof(); table.Next()) {
        if (!RowMatches(table, keyFieldName, keyValue))
            continue;
        // The row was matched before it is changed, so the key field itself can be the one that is
        // set.
        table.Edit();
        TField &field = table.FieldByName(fieldName);
        // Clearing comes first because SetAsString may throw: the field then stays empty instead
        // of keeping its old value, and the row is still posted.
        field.Clear();
        try {
            field.SetAsString(value);
        } catch (const EDatabaseError &) {
            // A value the field cannot take leaves it empty.
        }
        table.Post();
    }
}

void TdmMain::DeleteRowsWhere(TdxMemData &table, const QString &fieldName, const QString &value,
                              bool inverted)
{
    const TKeptPlace kept(table);
    table.First();
    while (!table.Eof()) {
        // With the value 5 and rows 5, 7, 5, a plain call leaves 7 and an inverted one leaves both
        // fives. The cursor is advanced only past a row that stays, since a deleted row's place is
        // taken by the next one and a further step would skip it.
        const bool equal = table.FieldByName(fieldName).AsString() == value;
        if (equal != inverted)
            table.Delete();
        else
            table.Next();
    }
}

// For matching values 5, 3 and 8 the kinds 0 to 3 give 16, 3, 8 and 3. The value field is looked
// up for the count too, so its name has to be given even there.
double TdmMain::AggregateField(TdxMemData &table, const QString &valueFieldName, const QString &keyFieldName,
                               const QString &keyValue, int kind)
{
    double result = 0;
    // Minimum and maximum start from the first matching row, not from the
    // table's first row, which may belong to another key.
    bool first = true;
    const TField &valueField = table.FieldByName(valueFieldName);
    // Rows are read where they stand: the table's current record stays.
    for (int row = 0; row < table.RecordCount(); ++row) {
        if (!RowMatches(table, row, keyFieldName, keyValue))
            continue;
        const double value = table.RowFloat(row, valueField);
        switch (kind) {
        case 0:
            result += value;
            break;
        case 1:
            // Without the first flag the starting 0 would win: the minimum of 4 and 7 would come
            // out as 0, and so would the maximum of -4 and -7.
            if (first || value < result)
                result = value;
            break;
        case 2:
            if (first || value > result)
                result = value;
            break;
        case 3:
            result += 1;
            break;
        default:
            break;
        }
        // Rows of another key never get here, because the loop has already gone on to the next
        // row.
        first = false;
    }
    return result;
}

// Runs as the table's AfterPost handler, so the row just posted is still current and its id can be
// read from it. Without a store the post has no further effect.
void TdmMain::mddirDIRECTORIESAfterPost(TdxMemData &dataSet)
{
    const double directoryId = dataSet.FieldByName(u"Directory_ID").AsFloat();
    if (TClientStoreDirectories *store = TClientStoreDirectories::Instance())
        store->GetDirectories(*this, directoryId);
}

// The name is looked up at each call, so books added to the module after its construction are
// found as well.
TdxMemData *MainBook(const char *name)
{
    return dmMain ? dmMain->FindComponent<TdxMemData>(QLatin1String(name)) : nullptr;
}

} // namespace vorn
