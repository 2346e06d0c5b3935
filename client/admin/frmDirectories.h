// The list of the database's reference books ("Справочники"), grouped by
// kind: opens a book's list window, makes a user's book and deletes one.
// The system's books are never deleted from here.
#pragma once

#include "MemData.h"
#include "TableForm.h"

#include <QTreeWidget>

#include <cstdint>

namespace vorn {

class TDataSource;
class TLabel;
class TPanel;
class TSpeedButton;

class TfrmDirectories : public TTableForm {
    Q_OBJECT
public:
    // The books come from the central data module unless a test gives its own.
    explicit TfrmDirectories(TComponent *owner = nullptr, TComponent *dataModule = nullptr);
    ~TfrmDirectories() override;

    // Brings forward the list already open and closes this one; otherwise
    // registers this one with the bar of open forms.
    void Execute() override;

    // The kind of a user's own book; every other kind is the system's.
    static constexpr double UserBookType = 4;

    TPanel *pnlTools;
    TSpeedButton *btnNew;
    TSpeedButton *btnDelete;
    TSpeedButton *btnClose;
    // One group row per kind, the books of that kind below it by name.
    QTreeWidget *grdDirectories;
    // The number of books listed.
    TLabel *lblCount;
    // The module's "mddirDIRECTORIES" and "mddirDIRECTORIES_TYPES"; not owned.
    TdxMemData *mdDirectories = nullptr;
    TdxMemData *mdDirectoriesTypes = nullptr;

    void grdDirectoriesDBTableView1DblClick(TComponent *sender);
    void grdDirectoriesDBTableView1KeyDown(TComponent *sender, std::uint16_t &key, TShiftState shift);
    void btnNewClick(TComponent *sender);
    void btnDeleteClick(TComponent *sender);
    void btnCloseClick(TComponent *sender);
    void FormClose(TComponent *sender, TCloseAction &action);

private:
    // Lists the books again, keeping the current one focused.
    void Rebuild();
    // Focuses the row of the list's current book.
    void FollowCurrent();
    void CurrentItemChanged(QTreeWidgetItem *item);
    QString KindName(double kind) const;

    TComponent *FModule;
    TDataSource *dsDirectories;
    TDataSource *dsDirectoriesTypes;
    // Raised while the tree is filled or focused from the data set, so that
    // the tree's own signals do not move the data set back.
    bool FSyncing = false;
};

} // namespace vorn
