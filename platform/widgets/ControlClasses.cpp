/*
 * Keeps one process-wide list that maps class names to Qt meta-objects and factory functions, so
 * that controls and forms can be found, created and type-checked by name. The standard controls
 * fill the first places; classes registered at run time follow them, and that boundary is how the
 * two name lists are told apart. Lookup and registration both ignore letter case.
 */
#include "ControlClasses.h"

#include "Control.h"
#include "Form.h"
#include "StdControls.h"

#include <QApplication>
#include <QCursor>
#include <QMetaObject>

#include <deque>

namespace vorn {
namespace {

template <class T> TComponentClass Entry()
{
    // Only what follows the last colon is kept: "vorn::TLabel" has it at index 5, so the name
    // starts at 6. Without a colon, lastIndexOf gives -1 and the whole name stays.
    const QString name = QString::fromLatin1(T::staticMetaObject.className());
    return {name.mid(name.lastIndexOf(':') + 1), &T::staticMetaObject,
            [](TComponent *owner) -> TComponent * { return new T(owner); }};
}

// A deque: entries handed out by address stay where they are.
std::deque<TComponentClass> &Registry()
{
    static std::deque<TComponentClass> classes = {
        Entry<TLabel>(),        Entry<TEdit>(),           Entry<TMemo>(),          Entry<TButton>(),
        Entry<TCheckBox>(),     Entry<TRadioButton>(),    Entry<TListBox>(),       Entry<TComboBox>(),
        Entry<TGroupBox>(),     Entry<TRadioGroup>(),     Entry<TPanel>(),         Entry<TBitBtn>(),
        Entry<TSpeedButton>(),  Entry<TMaskEdit>(),       Entry<TStringGrid>(),    Entry<TDrawGrid>(),
        Entry<TImage>(),        Entry<TShape>(),          Entry<TBevel>(),         Entry<TScrollBox>(),
        Entry<TCheckListBox>(), Entry<TSplitter>(),       Entry<TStaticText>(),    Entry<TControlBar>(),
        Entry<TRichEdit>(),     Entry<TDateTimePicker>(), Entry<TMonthCalendar>(), Entry<TTreeView>(),
        Entry<TListView>(),     Entry<THeaderControl>(),  Entry<TStatusBar>(),     Entry<TToolBar>(),
        Entry<TCoolBar>(),      Entry<TPageScroller>(),   Entry<TTimer>(),         Entry<TPaintBox>(),
    };
    return classes;
}

// Must equal the number of entries in the initial list (nine rows of four). With a smaller count,
// the last standard classes would drop out of StandardControlClassNames.
const size_t StandardClassCount = 36;

} // namespace

QStringList StandardControlClassNames()
{
    QStringList names;
    for (size_t i = 0; i < StandardClassCount; ++i)
        names.append(Registry()[i].Name);
    return names;
}

void RegisterComponentClass(const QString &name, const QMetaObject *metaObject,
                            std::function<TComponent *(TComponent *owner)> create)
{
    for (TComponentClass &entry : Registry())
        if (entry.Name.compare(name, Qt::CaseInsensitive) == 0) {
            // Registering the same class again does nothing and keeps the first factory; a
            // different class under a taken name throws.
            if (entry.MetaObject != metaObject)
                throw EComponentError("A class named " + name.toStdString() + " is already registered");
            return;
        }
    Registry().push_back({name, metaObject, std::move(create)});
}

QStringList RegisteredFormClassNames()
{
    QStringList names;
    for (size_t i = StandardClassCount; i < Registry().size(); ++i)
        if (const QMetaObject *meta = Registry()[i].MetaObject; meta && meta->inherits(&TForm::staticMetaObject))
            names.append(Registry()[i].Name);
    return names;
}

const TComponentClass *GetControlClassByName(const QString &name)
{
    // Registration refuses names that differ only in case, so the first match is the only one.
    for (const TComponentClass &entry : Registry())
        if (entry.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

TComponent *CreateControlByClass(const TComponentClass *componentClass, TComponent *owner)
{
    return componentClass ? componentClass->Create(owner) : nullptr;
}

bool InheritsFrom(const TComponent *component, const TComponentClass *componentClass)
{
    const QObject *object = component ? component->Object() : nullptr;
    return object && componentClass && object->metaObject()->inherits(componentClass->MetaObject);
}

TControl *FindControlAtPos()
{
    // widgetAt may give a control's inner widget, hence the climb to the control that holds it.
    return ControlOfWidget(QApplication::widgetAt(QCursor::pos()));
}

} // namespace vorn
