// The central data module: the in-memory tables the stores fill (message
// texts, the description, reference books, menu, roles and rights), the grid
// and editor styles and the form colours every form uses, and three
// operations over the rows of a table.
#pragma once

#include "Component.h"
#include "GridStyles.h"

#include <QString>

#include <memory>

namespace vorn {

class TDataSource;
class TImageList;
class TdxMemData;

class TdmMain : public TComponent {
public:
    // Makes the module's components and becomes the program's dmMain when
    // there is none; installs the rebuild of the description that the
    // reference-book store runs after loading the books.
    explicit TdmMain(TComponent *owner = nullptr);
    ~TdmMain() override;

    // Tables, also found by name (FindComponent). The reference-book store
    // adds "mddir" + table name for every book it loads.
    TdxMemData *mdMESSAGES;
    TdxMemData *mdLANGUAGES;
    TdxMemData *mddirTABLES;
    TdxMemData *mddirTABLES_FIELDS;
    TdxMemData *mddirTABLES_REFERENCES;
    TdxMemData *mdRECORD_PREVIEW_FIELDS;
    TdxMemData *mdHISTORY_TABLES;
    TdxMemData *mddirTABLES_FIELDS_GROUPS;
    TdxMemData *mddirDIRECTORIES;
    TdxMemData *mddirMAIN_MENU_ITEMS;
    TdxMemData *mddirFORMS_TABLES;
    TdxMemData *mdUserRoles;
    TdxMemData *mdUserRolesActions;
    TdxMemData *mdUserRolesMenuAccess;
    TdxMemData *mddirSYSTEM_DELIMITER;
    TdxMemData *mdExecuteTypes;
    TDataSource *dsTABLES_FIELDS_GROUPS;
    TImageList *ButtonImages;

    TcxStyleRepository *sr;
    TcxStyle *GridHeaderStyle;
    TcxStyle *GridGroupPanelStyle;
    TcxStyle *GridFooterStyle;
    TcxStyle *GridSelectionStyle;
    TcxStyle *GridInactiveStyle;
    TcxStyle *GridContentStyle;
    TcxStyle *GridBandStyle;
    TcxGridTableViewStyleSheet *MainGridStyleScheet;
    TcxGridBandedTableViewStyleSheet *MainGridBandedStyleScheet;
    TcxEditStyleController *sc;
    // Handed by pointer to every data-form engine and list window.
    TFormColors *FormColors() const { return FFormColors.get(); }

    // The three operations keep the table's current row and its controls
    // undisturbed. A row matches when keyFieldName is empty or the key
    // field's text equals keyValue exactly.
    // Sets the field of every matching row to the value as text; a value
    // the field cannot take leaves it empty.
    static void SetFieldWhere(TdxMemData &table, const QString &fieldName, const QString &value,
                              const QString &keyFieldName, const QString &keyValue);
    // Deletes the rows whose field's text equals the value, or, inverted,
    // those whose text differs.
    static void DeleteRowsWhere(TdxMemData &table, const QString &fieldName, const QString &value,
                                bool inverted);
    // Over the matching rows: kind 0 sum, 1 minimum, 2 maximum, 3 count;
    // 0 when no row matches or for any other kind.
    static double AggregateField(TdxMemData &table, const QString &valueFieldName,
                                 const QString &keyFieldName, const QString &keyValue, int kind);

    // A posted row of the reference-book list reloads that book.
    void mddirDIRECTORIESAfterPost(TdxMemData &dataSet);

private:
    std::unique_ptr<TFormColors> FFormColors;
};

// The program's central data module; null before the start-up makes it.
extern TdmMain *dmMain;

// A reference book (or other data set) of the main module by name; null
// without the module or the book.
TdxMemData *MainBook(const char *name);

// Rebuilds the client-side description from the owner's description tables
// and reference-book list ("mddirTABLES" ... "mddirDIRECTORIES").
void LoadDBDescriptionFrom(TComponent &owner);

} // namespace vorn
