#include "FormXMLElement.h"

#include "CxControls.h"
#include "CxEditors.h"
#include "Grid.h"
#include "StdControls.h"
#include "StringUtils.h"
#include "TextUtils.h"
#include "WindowHelpers.h"
#include "dmMain.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QLocale>
#include <QPointer>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QWidget>

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace vorn {

namespace {

// The pages of laid-out forms when the data module gives no colours.
const QColor PageColor(235, 232, 226);

QString GetXMLAttribute(const pugi::xml_node &node, const char *name)
{
    return QString::fromUtf8(node.attribute(name).value());
}

[[noreturn]] void Fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

class TControlBox : public TLayoutBox {
public:
    explicit TControlBox(TControl *control) : FControl(control), FWidget(control->Widget()) {}

    TControl *Control() const { return FWidget ? FControl : nullptr; }

    QString Name() const override { return FWidget ? FControl->Name() : QString(); }
    int Left() const override { return FWidget ? FControl->Left() : 0; }
    int Top() const override { return FWidget ? FControl->Top() : 0; }
    int Width() const override { return FWidget ? FControl->Width() : 0; }
    int Height() const override { return FWidget ? FControl->Height() : 0; }
    bool Visible() const override
    {
        if (!FWidget)
            return false;
        // A page the page control does not show is still a visible page.
        if (auto *sheet = dynamic_cast<TcxTabSheet *>(FControl))
            return sheet->TabVisible();
        return FControl->Visible();
    }
    void SetBounds(int left, int top, int width, int height) override
    {
        if (!FWidget)
            return;
        const QSize before = FWidget->size();
        FControl->SetBounds(left, top, width, height);
        // Qt keeps the resize of a widget that was never shown for when it
        // shows; what is docked or anchored in it, and the pages of a page
        // control, follow now.
        if (!FWidget->isVisible() && FWidget->size() != before) {
            QResizeEvent resized(FWidget->size(), before);
            QCoreApplication::sendEvent(FWidget, &resized);
        }
    }
    void SetTag(std::int64_t tag) override
    {
        if (FWidget)
            FControl->SetTag(tag);
    }
    int ParentWidth() const override
    {
        TControl *parent = FWidget ? FControl->Parent() : nullptr;
        return parent ? parent->Width() : 0;
    }
    bool ClientAligned() const override { return FWidget && GetAlign(FControl) == alClient; }
    int PagesFrameHeight() const override
    {
        const auto *pages = qobject_cast<const TcxPageControl *>(FWidget.data());
        return pages ? pages->FrameHeight() : 0;
    }
    int ScrollRoom() const override
    {
        const auto *area = qobject_cast<const QAbstractScrollArea *>(FWidget.data());
        if (!area)
            return 0;
        const int bar =
            area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area->verticalScrollBar());
        return std::max(1, area->width() - 2 * area->frameWidth() - bar);
    }
    void SetGrandParentHeight(int height) override
    {
        TControl *parent = FWidget ? FControl->Parent() : nullptr;
        TControl *grandParent = parent ? parent->Parent() : nullptr;
        // A page, or a control that fills its parent, takes its height from
        // its parent, whatever it is given.
        if (grandParent && !dynamic_cast<TcxTabSheet *>(grandParent) && GetAlign(grandParent) != alClient)
            ControlBox(grandParent)->SetHeight(height);
    }
    void ForEachChild(const std::function<void(TLayoutBox &child)> &visit) override
    {
        if (!FWidget)
            return;
        for (QObject *object : FControl->ClientWidget()->children()) {
            auto *widget = qobject_cast<QWidget *>(object);
            auto *control = dynamic_cast<TControl *>(widget);
            if (control && control->Widget() == widget) {
                TControlBox child(control);
                visit(child);
            }
        }
    }

private:
    TControl *FControl; // not owned
    QPointer<QWidget> FWidget;
};

// The control an element's factory made, which must be a control.
TControl *AsControl(TComponent *component)
{
    return dynamic_cast<TControl *>(component);
}

} // namespace

TPlainBox::TPlainBox(QString name, int left, int top, int width, int height)
    : BoxName(std::move(name)), X(left), Y(top), W(width), H(height)
{
}

TPlainBox *TPlainBox::Adopt(TPlainBox *child)
{
    child->ParentBox = this;
    Children.push_back(child);
    return child;
}

void TPlainBox::SetBounds(int left, int top, int width, int height)
{
    X = left;
    Y = top;
    W = width;
    H = height;
}

void TPlainBox::SetGrandParentHeight(int height)
{
    if (ParentBox && ParentBox->ParentBox)
        ParentBox->ParentBox->H = height;
}

void TPlainBox::ForEachChild(const std::function<void(TLayoutBox &child)> &visit)
{
    for (TPlainBox *child : Children)
        visit(*child);
}

std::unique_ptr<TLayoutBox> ControlBox(TControl *control)
{
    return control ? std::make_unique<TControlBox>(control) : nullptr;
}

TControl *BoxControl(const TLayoutBox *box)
{
    const auto *controlBox = dynamic_cast<const TControlBox *>(box);
    return controlBox ? controlBox->Control() : nullptr;
}

void ParseXMLWidth(const QString &text, int &fixedWidth, double &percentWidth)
{
    const QString width = text.isEmpty() ? QStringLiteral("100%") : text;
    if (width.indexOf(u'%') <= 0) {
        bool ok = false;
        fixedWidth = width.toInt(&ok);
        if (!ok)
            Fail(QStringLiteral("'%1' is not a valid integer value").arg(width));
        return;
    }
    // The decimal separator of the person's notation may be either.
    QString number = width.chopped(1).trimmed();
    number.replace(u',', u'.');
    bool ok = false;
    percentWidth = QLocale::c().toDouble(number, &ok);
    if (!ok)
        Fail(QStringLiteral("'%1' is not a valid floating point value").arg(width.chopped(1)));
}

// ---- the element ----

int TFormXMLElement::GetTop() const
{
    return FBox ? FBox->Top() : 0;
}

bool TFormXMLElement::IsVisible() const
{
    return FBox && FBox->Visible();
}

int TFormXMLElement::GetLeft() const
{
    return FBox ? FBox->Left() : 0;
}

int TFormXMLElement::GetWidth(int parentWidth) const
{
    // A layout comes from the server and may ask for any percentage; no
    // widget grows past Qt's largest size.
    if (PercentWidth > 0)
        return int(std::clamp(std::trunc(parentWidth * PercentWidth * 0.01), double(-QWIDGETSIZE_MAX),
                              double(QWIDGETSIZE_MAX)));
    return FixedWidth;
}

// ---- containers ----

void TFormXMLContainer::Load(TComponent *owner, TControl *parent, const pugi::xml_node &node,
                             const TFormXMLElementFactory &factory)
{
    TControl *control = CreateControl(owner, parent, node);
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        std::unique_ptr<TFormXMLElement> element = CreateXMLElement(child);
        if (!element)
            continue;
        element->SetContainer(this);
        element->Load(owner, control, child, factory);
        AddChild(std::move(element));
    }
}

void TFormXMLContainer::AddChild(std::unique_ptr<TFormXMLElement> element)
{
    element->SetContainer(this);
    FChildren.push_back(std::move(element));
}

int TFormXMLContainer::GetContentHeight() const
{
    int bottom = 0;
    for (const auto &child : FChildren)
        if (child->IsVisible())
            bottom = std::max(bottom, child->GetTop() + child->GetHeight());
    return bottom + GetBorderHeight();
}

void TFormXMLContainer::SetPosition(int left, int top, int parentWidth, bool force)
{
    int y = GetPaddingTop();
    const int x0 = GetPaddingLeft();
    int x = x0;
    const int width = RoomWidth(GetWidth(parentWidth));
    int row = 0;
    if (!force && GetHeight() == GetContentHeight())
        return;
    BeforeArrange();
    for (const auto &child : FChildren) {
        if (child->IsRowBreak()) {
            y += row;
            row = 0;
            x = x0;
        } else if (child->IsVisible()) {
            // Rows are not wrapped: a row wider than the container runs past
            // its right edge, as the layout's author wrote it.
            child->SetPosition(x, y, width, force);
            x += child->GetWidth(width);
            row = std::max(row, child->GetHeight());
        }
    }
    const int height = y + row;
    if (TLayoutBox *box = GetControl())
        box->SetTag(height);
    SetBounds(left, top, height, width);
}

int TFormXMLContainer::StackDynamicPanels(TLayoutBox &box, int top)
{
    box.ForEachChild([&top](TLayoutBox &child) {
        if (child.Name().startsWith(QLatin1String("DynamicPanel")) && child.Visible()) {
            child.SetTop(top);
            top += child.Height();
        }
    });
    return top;
}

void TFormXMLContainer::Arrange()
{
    TLayoutBox *box = GetControl();
    SetPosition(GetLeft(), GetTop(), box ? box->ParentWidth() : 0, true);
}

// ---- tabpanel ----

int TFormXMLTabPanel::GetHeight() const
{
    return FBox ? FBox->Height() : 0;
}

TControl *TFormXMLTabPanel::CreateControl(TComponent *owner, TControl *parent, const pugi::xml_node &node)
{
    if (!FPageControl) {
        auto *pages = new TcxPageControl(owner);
        FPageControl = pages;
        // Made without a parent, a widget takes the size of a window; a
        // nested page control keeps the height it starts with unless its
        // pages need more, so it starts as small as a new one on a form.
        pages->resize(289, 193);
        pages->setTabPosition(QTabWidget::North);
        pages->SetParent(parent ? parent : dynamic_cast<TControl *>(owner));
        FBox = ControlBox(pages);
        pages->SetHideTabs(GetXMLAttribute(node, "hidetabs") == u"1");
        // A form's body: the page control fills the form under the name the
        // engine finds it by.
        pages->SetName(parent ? GetXMLAttribute(node, "name") : QStringLiteral("pnlPageControl"));
        if (!parent)
            SetAlign(pages, alClient);
    }
    if (TControl *into = FPageControl->Parent())
        FPageControl->SetWidth(GetWidth(into->Width()));
    return FPageControl;
}

void TFormXMLTabPanel::SetBounds(int left, int top, int contentHeight, int width)
{
    if (!FBox)
        return;
    // A page control of a form's body fills the form whatever it is given.
    // Any other is as high as its tallest page's content with 10 to spare,
    // and its tabs and frame on top; the row around a nested form takes that.
    if (FBox->ClientAligned()) {
        FBox->SetBounds(left, top, width, contentHeight + 10);
        return;
    }
    FBox->SetBounds(left, top, width, contentHeight + 10 + FBox->PagesFrameHeight());
    FBox->SetGrandParentHeight(FBox->Height());
}

// ---- tab ----

int TFormXMLTabSheet::GetHeight() const
{
    // A page that does not scroll needs the room of what it holds: its own
    // height follows its page control's, which would shrink by the tabs'
    // height at each arrangement.
    if (!FSheetBox && FContentBottom >= 0)
        return FContentBottom;
    const TLayoutBox *sheet = FSheetBox ? FSheetBox.get() : FBox.get();
    return sheet ? sheet->Height() : 0;
}

bool TFormXMLTabSheet::IsVisible() const
{
    const TLayoutBox *sheet = FSheetBox ? FSheetBox.get() : FBox.get();
    return sheet && sheet->Visible();
}

TControl *TFormXMLTabSheet::CreateControl(TComponent *owner, TControl *parent, const pugi::xml_node &node)
{
    auto *pages = dynamic_cast<TcxPageControl *>(parent);
    if (!pages)
        Fail(QStringLiteral("A tab belongs inside a tabpanel"));
    if (FTabSheet)
        return BoxControl(FBox.get());
    auto *sheet = new TcxTabSheet(owner);
    FTabSheet = sheet;
    sheet->SetPageControl(pages);
    // A widget made without a parent has the size of a window; the page
    // takes the size of its page control's pages now, as its height is what
    // the page control is given after arranging.
    QResizeEvent resized(pages->size(), pages->size());
    QCoreApplication::sendEvent(pages, &resized);
    FBox = ControlBox(sheet);
    const TFormColors *colors = dmMain ? dmMain->FormColors() : nullptr;
    sheet->SetColor(colors ? colors->Color(8) : PageColor);
    sheet->SetCaption(GetXMLAttribute(node, "caption"));
    sheet->SetName(GetXMLAttribute(node, "name"));
    if (GetAlign(pages) != alClient)
        return sheet;
    // The pages of a form's body scroll; the first one's scroll box is where
    // the record editor builder puts the fields the layout leaves out.
    FSheetBox = ControlBox(sheet);
    auto *scrollBox = new TScrollBox(owner);
    scrollBox->SetParent(sheet);
    scrollBox->setFrameShape(QFrame::NoFrame);
    scrollBox->verticalScrollBar()->setSingleStep(25);
    SetAlign(scrollBox, alClient);
    FBox = ControlBox(scrollBox);
    if (pages->indexOf(sheet) == 0)
        scrollBox->SetName(QStringLiteral("pnlBody"));
    else if (!sheet->Name().isEmpty())
        scrollBox->SetName(QStringLiteral("sb") + sheet->Name());
    return scrollBox;
}

int TFormXMLTabSheet::RoomWidth(int width) const
{
    // A scrolling page's rows fit beside its vertical scroll bar, shown or
    // not: no horizontal bar comes for the bar's width, and nothing moves
    // as the bar comes and goes.
    const int room = FSheetBox && FBox ? FBox->ScrollRoom() : 0;
    return room > 0 ? std::min(width, room) : width;
}

void TFormXMLTabSheet::SetBounds(int, int, int contentHeight, int)
{
    // The page's own bounds are its page control's. Qt places what a scroll
    // box holds unscrolled and keeps the person's scroll position itself.
    const int bottom = FBox ? StackDynamicPanels(*FBox, contentHeight) : contentHeight;
    FContentBottom = bottom;
    auto *panel = dynamic_cast<TFormXMLTabPanel *>(Container());
    TLayoutBox *pages = panel ? panel->GetControl() : nullptr;
    if (!pages)
        return;
    if (pages->Height() < bottom)
        pages->SetHeight(bottom + 10);
    if (!pages->ClientAligned())
        pages->SetGrandParentHeight(pages->Height());
}

// ---- panel ----

int TFormXMLPanel::GetHeight() const
{
    return FBox ? FBox->Height() : 0;
}

TControl *TFormXMLPanel::CreateControl(TComponent *owner, TControl *parent, const pugi::xml_node &node)
{
    auto *box = dynamic_cast<TcxGroupBox *>(BoxControl(FBox.get()));
    if (!box) {
        box = new TcxGroupBox(owner);
        box->SetWidth(parent->Width() - 20);
        box->SetBorder(false);
        box->SetParent(parent);
        FBox = ControlBox(box);
    }
    FBorder = GetXMLAttribute(node, "border") == u"1";
    box->SetBorder(FBorder);
    box->SetCaption(GetXMLAttribute(node, "caption"));
    box->SetWidth(GetWidth(parent->Width()));
    box->SetName(GetXMLAttribute(node, "name"));
    return box;
}

void TFormXMLPanel::SetBounds(int left, int top, int contentHeight, int width)
{
    if (FBox)
        FBox->SetBounds(left, top, width, contentHeight);
}

// ---- label ----

void TFormXMLLabel::Load(TComponent *owner, TControl *parent, const pugi::xml_node &node,
                         const TFormXMLElementFactory &factory)
{
    FLabel = new TLabel(owner);
    FLabel->SetParent(parent);
    FBox = ControlBox(FLabel);
    FLabel->SetCaption(GetXMLAttribute(node, "caption"));
    FLabel->SetName(GetXMLAttribute(node, "name"));
    FLabel->SetHeight(21);
    FFieldName = GetXMLAttribute(node, "fieldname");
    if (!FFieldName.isEmpty() && factory)
        factory(parent, *this, QString(), FFieldName);
    FLabel->SetWidth(GetWidth(parent->Width()) - 10);
}

int TFormXMLLabel::GetHeight() const
{
    return FBox ? FBox->Height() : 0;
}

void TFormXMLLabel::SetPosition(int left, int top, int parentWidth, bool)
{
    if (FBox)
        FBox->SetBounds(left + 10, top + 2, GetWidth(parentWidth), FBox->Height());
}

// ---- control ----

void TFormXMLField::Load(TComponent *, TControl *parent, const pugi::xml_node &node,
                         const TFormXMLElementFactory &factory)
{
    FFieldName = GetXMLAttribute(node, "fieldname");
    if (!FFieldName.isEmpty() && factory)
        FEditor = AsControl(factory(parent, *this, QString(), FFieldName));
    if (!FEditor)
        Fail(QStringLiteral("No control for the field \"%1\"").arg(FFieldName));
    FBox = ControlBox(FEditor);
    FEditor->SetWidth(GetWidth(parent->Width()) - 10);
}

int TFormXMLField::GetHeight() const
{
    return FBox ? FBox->Height() + 2 : 0;
}

void TFormXMLField::SetPosition(int left, int top, int parentWidth, bool)
{
    if (FBox)
        FBox->SetBounds(left + 10, top + 1, GetWidth(parentWidth), FBox->Height());
}

// ---- grid ----

void TFormXMLGrid::Load(TComponent *, TControl *parent, const pugi::xml_node &node,
                        const TFormXMLElementFactory &factory)
{
    const QString field = UpperCaseAscii(GetXMLAttribute(node, "fieldname"));
    const QString table = UpperCaseAscii(GetXMLAttribute(node, "tablename"));
    if (!field.isEmpty() && factory)
        FGridView = factory(parent, *this, table, field);
    auto *view = dynamic_cast<TcxGridDBTableView *>(FGridView);
    TControl *grid = view ? view->Control() : nullptr;
    if (!grid)
        Fail(QStringLiteral("No grid for the sub-table \"%1\" by \"%2\"").arg(table, field));
    // The sub-table grid builder puts its grid on a panel of its own, which
    // is what the layout places.
    const bool onPanel =
        grid->Name() == QStringLiteral("DynamicGRD") + FormatFloatGeneral(ReferenceID) && grid->Parent();
    SetGridBox(ControlBox(onPanel ? grid->Parent() : grid), onPanel);
}

void TFormXMLGrid::SetGridBox(std::unique_ptr<TLayoutBox> box, bool isPanel)
{
    FBox = std::move(box);
    FHasPanel = isPanel;
}

int TFormXMLGrid::GetHeight() const
{
    return FHasPanel && FBox ? FBox->Height() : 0;
}

void TFormXMLGrid::SetPosition(int left, int top, int parentWidth, bool)
{
    if (FHasPanel && FBox)
        FBox->SetBounds(left, top, GetWidth(parentWidth) - 10, FBox->Height());
}

// ---- button ----

void TFormXMLButton::Load(TComponent *, TControl *parent, const pugi::xml_node &node,
                          const TFormXMLElementFactory &factory)
{
    FTriggerName = GetXMLAttribute(node, "trigger");
    if (!FTriggerName.isEmpty() && factory)
        FButton = AsControl(factory(parent, *this, GetXMLAttribute(node, "caption"), FTriggerName));
    // A trigger's button is always one standard row square.
    PercentWidth = 0;
    FixedWidth = 21;
    if (FButton) {
        FButton->SetHeight(21);
        FBox = ControlBox(FButton);
    }
}

int TFormXMLButton::GetHeight() const
{
    return FBox ? FBox->Height() : 0;
}

void TFormXMLButton::SetPosition(int left, int top, int parentWidth, bool)
{
    if (FBox)
        FBox->SetBounds(left, top, GetWidth(parentWidth), FBox->Height());
}

// ---- making elements ----

std::unique_ptr<TFormXMLElement> CreateXMLElement(const pugi::xml_node &node)
{
    const std::string_view name = node.name();
    std::unique_ptr<TFormXMLElement> element;
    if (name == "tabpanel")
        element = std::make_unique<TFormXMLTabPanel>();
    else if (name == "tab")
        element = std::make_unique<TFormXMLTabSheet>();
    else if (name == "panel")
        element = std::make_unique<TFormXMLPanel>();
    else if (name == "label")
        element = std::make_unique<TFormXMLLabel>();
    else if (name == "space")
        element = std::make_unique<TFormXMLSpace>();
    else if (name == "br")
        element = std::make_unique<TFormXMLRowBrake>();
    else if (name == "control")
        element = std::make_unique<TFormXMLField>();
    else if (name == "grid")
        element = std::make_unique<TFormXMLGrid>();
    else if (name == "button")
        element = std::make_unique<TFormXMLButton>();
    else
        return nullptr;
    ParseXMLWidth(GetXMLAttribute(node, "width"), element->FixedWidth, element->PercentWidth);
    return element;
}

} // namespace vorn
