// Record forms laid out by the XML stored with their table (root
// "tabpanel"). The builder of record editors makes one per form, lets it lay
// out what the table's layout holds and builds the rest itself.
//
// Reading layouts is not here yet: LoadLayout loads nothing, so every table
// counts as one without a layout and the builder places every field.
#pragma once

#include "Component.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace vorn {

class TControl;
class TFormCreatorXML;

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
    // Owned by the form, named "FormCreatorXML" + the table id.
    TFormCreatorXML(TComponent *form, double tableId);

    double TableID() const { return FTableID; }

    TLayoutFieldControlEvent OnFieldControl;
    const QStringList *ReadOnlyFields = nullptr; // not owned
    bool ReadOnly = false;
    // Counts the rows and grids of the build; the builder goes on from it.
    int TabNumber = 1;

    // Lays the table's layout out in the target. Loads nothing yet.
    void LoadLayout(TControl *target);
    // The layout built something.
    bool HasLayout() const { return FRoot != nullptr; }
    // The control of the layout's root element, null without a layout.
    TControl *RootControl() const { return FRoot; }
    // Names of the fields the layout placed; the builder skips them.
    const QStringList &PlacedFields() const { return FPlacedFields; }
    // Places the layout's panels again after their contents changed.
    void Arrange();

private:
    double FTableID;
    TControl *FRoot = nullptr; // owned by the form
    QStringList FPlacedFields;
};

} // namespace vorn
