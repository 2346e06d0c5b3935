// The reference book of settlements as a tree ("Населенные пункты"): new
// nodes beside or below the focused one, names changed in place, leaves
// deleted. Every posted row goes to the server at once.
#pragma once

#include "MemData.h"
#include "TableForm.h"

namespace vorn {

class TDataSource;
class TPanel;
class TSpeedButton;
class TcxDBTreeList;
class TdxBarButton;
class TdxBarSubItem;

class TfrmSettlements : public TTableForm {
    Q_OBJECT
public:
    // The book comes from the central data module unless a test gives its own.
    explicit TfrmSettlements(TComponent *owner = nullptr, TComponent *dataModule = nullptr);
    ~TfrmSettlements() override;

    // Brings forward the tree already open and closes this one; otherwise
    // registers this one with the bar of open forms.
    void Execute() override;

    TPanel *pnlTools;
    TSpeedButton *btnAdd;
    TdxBarSubItem *pmAdd;
    TdxBarButton *miNew;
    TdxBarButton *miNewChild;
    TSpeedButton *btnDel;
    TSpeedButton *btnClose;
    TcxDBTreeList *dbt;
    // The module's "mddirSETTLEMENTS"; not owned.
    TdxMemData *mdSettlements = nullptr;

    // The Directory_ID of the book, 0 when the description has none.
    double DirectoryID() const { return FDirectoryID; }

    void miNewClick(TComponent *sender);
    void miNewChildClick(TComponent *sender);
    void btnDelClick(TComponent *sender);
    void btnCloseClick(TComponent *sender);
    void FormClose(TComponent *sender, TCloseAction &action);
    // Saves the row being posted; a refusal cancels the post.
    void SettlementsBeforePost(TdxMemData &dataSet);

private:
    // The handler that the book had before this form took it over.
    void GiveBackHandler();
    void EditFocusedName();
    bool HasChildren(double id) const;
    // Saves a new node named "Новый" under the parent (none: at the top)
    // and adds it to the book under the server's id; false when refused.
    bool AddNode(const QVariant &parent);

    TDataSource *dsSettlements;
    TDataSetNotifyEvent FKeptBeforePost;
    bool FHandlerTaken = false;
    // Raised while a node the server has already taken joins the book.
    bool FSavingNew = false;
    double FDirectoryID = 0;
};

} // namespace vorn
