// Record forms laid out by the XML stored with their table (the column "XML"
// of the table's row in "TABLES", root "tabpanel"). The builder of record
// editors makes one creator per form body: it fetches and builds the
// table's layout, and the builder adds what the layout leaves out. A
// creator re-arranges its layout when its owner's width changes, and with
// it the layouts of the forms nested in it and of the form around it.
#pragma once

#include "Component.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace vorn {

class TControl;
class TFormCreatorXML;
class TFormXMLElement;
class TFormXMLTabPanel;

// What a layout element asks the builder for: a trigger button (trigger name,
// with the element's caption in the field-name position), a field's control
// (field name) or a sub-table grid (reference id). Answers the control made
// (for a grid its view), or null.
using TLayoutFieldControlEvent =
    std::function<TComponent *(TFormCreatorXML &layout, TControl *parent, const QString &triggerName,
                               double referenceId, const QString &fieldName)>;

class TFormCreatorXML : public QObject, public TComponent {
    Q_OBJECT
public:
    // Owned by the form whose body is built, or by the panel that holds a
    // nested form. Named "FormCreatorXML" + the table id once a layout was
    // built whole.
    TFormCreatorXML(TComponent *owner, double tableId);
    // Leaves its parent creator and lets its child creators go, so that
    // neither ever reaches a creator that is gone.
    ~TFormCreatorXML() override;

    double TableID() const { return FTableID; }

    // The builder's field factory; set before loading.
    TLayoutFieldControlEvent OnFieldControl;
    const QStringList *ReadOnlyFields = nullptr; // not owned
    bool ReadOnly = false;
    // Counts the rows and grids of the build; the builder starts it at 1 and
    // goes on from it.
    int TabNumber = 0;

    // Fetches the table's layout and builds it in the parent (null: the body
    // of the owner form). Without a description of "TABLES"."XML" or when
    // the fetch fails nothing happens; otherwise the owner's resize also
    // re-arranges the layout from then on.
    void LoadLayout(TControl *parent);
    // Builds a layout text. What fails is written to the log; what was built
    // before the failure stays.
    void BuildLayout(TControl *parent, const QString &text);

    TFormXMLTabPanel *GetRootElement() const { return FRoot.get(); }
    bool HasLayout() const { return FRoot != nullptr; }
    // The root's page control, null without a layout.
    TControl *RootControl() const;
    // Names of the fields the layout placed; the builder skips them.
    const QStringList &PlacedFields() const { return FPlacedFields; }
    const QString &LayoutText() const { return FLayoutText; }
    // The width of the root's parent when the layout was last arranged for a
    // new width.
    int LastWidth() const { return FLastWidth; }
    // How many times the root was arranged.
    int ArrangeCount() const { return FArrangeCount; }

    // Arranges the family: the nested forms' layouts, this one, and the
    // enclosing form's, each once (the caller's is left out). A family that
    // is being arranged is not arranged again from inside.
    void Arrange(TFormCreatorXML *caller = nullptr);
    // The owner changed size: arranges the family when the width of the
    // root's parent changed.
    void OwnerResize();
    // Shows or hides the owner's controls of these names (names that find no
    // control are skipped), then arranges the family.
    void SetControlsVisible(const QStringList &names, bool visible);
    // Links this creator under the creator of the form it is nested in
    // (null: none), leaving the one it was under.
    void SetParentCreator(TFormCreatorXML *parent);
    TFormCreatorXML *ParentCreator() const { return FParentCreator; }
    const std::vector<TFormCreatorXML *> &ChildCreators() const { return FChildCreators; }

    // What the elements ask for their controls: a label (text 2 a field
    // name) takes the field's caption and the name "l" + field name; a
    // control (text 2 the field name), a grid (text 1 the sub-table's name,
    // text 2 its field) and a button (text 1 the caption, text 2 the
    // trigger) get what the field factory makes.
    TComponent *CreateFieldControl(TControl *parent, TFormXMLElement &element, const QString &text1,
                                   const QString &text2);

private:
    void HookOwnerResize();

    double FTableID;
    std::unique_ptr<TFormXMLTabPanel> FRoot;
    TFormCreatorXML *FParentCreator = nullptr;     // not owned
    std::vector<TFormCreatorXML *> FChildCreators; // not owned
    QString FLayoutText;
    int FLastWidth = 0;
    QStringList FPlacedFields;
    bool FResizeHooked = false;
    bool FArranging = false;
    int FArrangeCount = 0;
};

} // namespace vorn
