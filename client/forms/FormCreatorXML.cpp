/*
 * Fetches the XML layout stored for a table, builds its controls and keeps them arranged as widths
 * change. LoadLayout gets the text and hands it to BuildLayout, which loads the element tree with
 * CreateFieldControl as its callback. That callback fills labels itself and passes fields, grids
 * and buttons on to OnFieldControl, which therefore has to be set before loading. Later a new
 * width, or a change of visibility, leads to Arrange, which passes through the creators linked as
 * parent and children.
 */
#include "FormCreatorXML.h"

#include "ClientStoreDynoforms.h"
#include "DBDescription.h"
#include "Form.h"
#include "FormXMLElement.h"
#include "Log.h"
#include "Packer.h"
#include "StdControls.h"
#include "StringUtils.h"

#include <QPointer>
#include <QScopeGuard>

#include <pugixml.hpp>

#include <algorithm>
#include <stdexcept>

namespace vorn {

TFormCreatorXML::TFormCreatorXML(TComponent *owner, double tableId) : TComponent(owner), FTableID(tableId) {}

TFormCreatorXML::~TFormCreatorXML()
{
    SetParentCreator(nullptr);
    // The link is cleared directly, because SetParentCreator on the child would erase from the
    // list this loop is walking.
    for (TFormCreatorXML *child : FChildCreators)
        child->FParentCreator = nullptr;
}

TControl *TFormCreatorXML::RootControl() const
{
    return FRoot ? BoxControl(FRoot->GetControl()) : nullptr;
}

void TFormCreatorXML::LoadLayout(TControl *parent)
{
    const double tablesId = GetTableIDByName(QStringLiteral("TABLES"));
    if (!GetTableInfo(tablesId) || !GetFieldInfoByName(QStringLiteral("XML"), tablesId))
        return;
    TClientStoreDynoforms *store = TClientStoreDynoforms::Instance();
    if (!store)
        return;
    QByteArray packet;
    TPacker packer(&packet);
    packer.AutoUpdate = false;
    packer.AddDouble(QStringLiteral("Table_ID"), tablesId);
    // The layout belongs to a row of "TABLES", so that table's id goes in as the table and this
    // creator's table id as the key of the row.
    packer.AddDouble(QStringLiteral("Key_Value"), FTableID);
    packer.AddDouble(QStringLiteral("Allow_String"), 1);
    packer.AddString(QStringLiteral("Blob_Field_Name"), QStringLiteral("XML"));
    // One packer serves both ways: it carries the request out, and the reply is read from it
    // below.
    if (!store->GetBlob(packer))
        return;
    QString text;
    try {
        text = packer.GetString(QStringLiteral("BLOB"));
    } catch (const std::exception &error) {
        // A reply that cannot be read is a failed fetch.
        WriteLog(QStringLiteral("TFormCreatorXML::LoadLayout"), QString::fromUtf8(error.what()), llError);
        return;
    }
    BuildLayout(parent, text);
    // Hooked even when the text was empty or could not be built; OwnerResize does nothing as long
    // as there is no root.
    HookOwnerResize();
}

void TFormCreatorXML::HookOwnerResize()
{
    auto *owner = dynamic_cast<TControl *>(Owner());
    // A second load must not chain the handler again. An owner that is no control has become null
    // by the first cast, fails both inner casts too, and leaves here.
    if (FResizeHooked || !(dynamic_cast<TForm *>(owner) || dynamic_cast<TPanel *>(owner)))
        return;
    FResizeHooked = true;
    // Chained: whoever listened to the owner's resize before still hears it.
    // The owner may outlive this creator (a nested form's panel is emptied
    // and filled again), so the handler holds it weakly.
    TNotifyEvent previous = owner->OnResize;
    owner->OnResize = [previous, self = QPointer<TFormCreatorXML>(this)](TComponent *sender) {
        if (previous)
            previous(sender);
        if (self)
            self->OwnerResize();
    };
}

void TFormCreatorXML::BuildLayout(TControl *parent, const QString &text)
{
    // Kept before anything is parsed, so LayoutText also returns a text that fails below.
    FLayoutText = text;
    if (text.isEmpty())
        return;
    try {
        // pugixml knows no document types: no DTD and no external entity is
        // ever read, whatever the text declares.
        pugi::xml_document document;
        // The text is re-encoded and the parser is told the encoding outright, so it does not go
        // by an encoding named in the XML declaration.
        const QByteArray utf8 = text.toUtf8();
        const pugi::xml_parse_result parsed = document.load_buffer(utf8.constData(), size_t(utf8.size()),
                                                                   pugi::parse_default, pugi::encoding_utf8);
        if (!parsed)
            throw std::runtime_error(std::string(parsed.description()) + " at offset "
                                     + std::to_string(parsed.offset));
        const pugi::xml_node rootNode = document.document_element();
        const QString rootName = QString::fromUtf8(rootNode.name());
        if (rootName != u"tabpanel")
            throw std::runtime_error(("Wrong root node - " + rootName).toStdString());
        std::unique_ptr<TFormXMLElement> root = CreateXMLElement(rootNode);
        // The cast is unchecked and rests on the root name tested above. The root is stored before
        // it loads, so after a failure in Load the part already built stays and HasLayout answers
        // true.
        FRoot.reset(static_cast<TFormXMLTabPanel *>(root.release()));
        FRoot->Load(
            Owner(), parent, rootNode,
            [this](TControl *control, TFormXMLElement &element, const QString &text1, const QString &text2) {
                return CreateFieldControl(control, element, text1, text2);
            });
        TLayoutBox *box = FRoot->GetControl();
        // Noted before arranging, so that a resize reporting this same width does not arrange the
        // layout again.
        FLastWidth = box ? box->ParentWidth() : 0;
        FRoot->Arrange();
        ++FArrangeCount;
        SetName(QStringLiteral("FormCreatorXML") + FormatFloatGeneral(FTableID));
    } catch (const std::exception &error) {
        const QString message = QString::fromUtf8(error.what());
        QString source = QStringLiteral("Ошибка обработки XML - ") + FormatFloatGeneral(FTableID);
        if (!message.isEmpty())
            source += u' ' + message;
        WriteLog(source, text, llInfo);
    }
}

// Goes children first, then this layout, then the parent, leaving out the creator the call came
// from. If B and C are nested in A and B changes, B arranges itself and calls A, A arranges C but
// not B, then itself, then goes on upwards. A creator without a root ends the walk at that point.
void TFormCreatorXML::Arrange(TFormCreatorXML *caller)
{
    if (!FRoot || FArranging)
        return;
    FArranging = true;
    // Clears the flag on every way out, exceptions included; left set, it would block all later
    // arranging.
    const auto done = qScopeGuard([this] { FArranging = false; });
    // By index: a child that leaves meanwhile is not followed.
    for (size_t i = 0; i < FChildCreators.size(); ++i)
        if (FChildCreators[i] != caller)
            FChildCreators[i]->Arrange(this);
    FRoot->Arrange();
    ++FArrangeCount;
    if (FParentCreator && FParentCreator != caller)
        FParentCreator->Arrange(this);
}

void TFormCreatorXML::OwnerResize()
{
    TLayoutBox *box = FRoot ? FRoot->GetControl() : nullptr;
    // Changes of height alone are ignored: going from 800 x 600 to 800 x 700 arranges nothing.
    if (!box || box->ParentWidth() == FLastWidth)
        return;
    FLastWidth = box->ParentWidth();
    // Passing itself as the caller leaves nobody out, since a creator is neither its own child nor
    // its own parent.
    Arrange(this);
}

void TFormCreatorXML::SetControlsVisible(const QStringList &names, bool visible)
{
    if (TComponent *owner = Owner())
        for (const QString &name : names)
            if (auto *control = owner->FindComponent<TControl>(name))
                control->SetVisible(visible);
    // Runs once after all names are handled, not once per control.
    Arrange();
}

void TFormCreatorXML::SetParentCreator(TFormCreatorXML *parent)
{
    // Keeps both ends of the link in step. Setting the same parent again moves this creator to the
    // end of the list and does not enter it twice.
    if (FParentCreator)
        std::erase(FParentCreator->FChildCreators, this);
    FParentCreator = parent;
    if (parent)
        parent->FChildCreators.push_back(this);
}

// The factory tells the requests apart by the arguments that are filled: a field comes with only
// its name, a grid with only a positive reference id, a button with a trigger name.
TComponent *TFormCreatorXML::CreateFieldControl(TControl *parent, TFormXMLElement &element,
                                                const QString &text1, const QString &text2)
{
    if (auto *label = dynamic_cast<TFormXMLLabel *>(&element)) {
        // A name that is not a field of this table leaves the label's caption and name as they
        // were.
        if (const TFldInfo *field = GetFieldInfoByName(text2, FTableID)) {
            label->Label()->SetCaption(field->Field_Caption);
            label->Label()->SetName(QStringLiteral("l") + field->Field_Name);
        }
        return label->Label();
    }
    if (dynamic_cast<TFormXMLField *>(&element)) {
        // Recorded whether or not the factory makes a control, so the builder skips the field in
        // either case.
        FPlacedFields.append(text2);
        return OnFieldControl ? OnFieldControl(*this, parent, QString(), 0, text2) : nullptr;
    }
    if (auto *grid = dynamic_cast<TFormXMLGrid *>(&element)) {
        // The first of the table's sub-table references to that field of that table.
        const double foreignTableId = GetTableIDByName(text1);
        const TFldInfo *foreignField = GetFieldInfoByName(text2, foreignTableId);
        if (const TTableInfo *table = GetTableInfo(FTableID); table && foreignField)
            for (const TTableReference &reference : table->References)
                if (reference.Foreign_Table_ID == foreignTableId
                    && reference.Foreign_Field_ID == foreignField->Table_Field_ID) {
                    // Stored in the element as well, not only passed to the factory; without a
                    // positive id the factory is not asked for a grid.
                    grid->ReferenceID = reference.Table_Reference_ID;
                    break;
                }
        if (grid->ReferenceID <= 0 || !OnFieldControl)
            return nullptr;
        return OnFieldControl(*this, parent, QString(), grid->ReferenceID, QString());
    }
    if (dynamic_cast<TFormXMLButton *>(&element))
        return OnFieldControl ? OnFieldControl(*this, parent, text2, 0, text1) : nullptr;
    return nullptr;
}

} // namespace vorn
