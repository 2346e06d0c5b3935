// The elements of record-form layouts written in XML. Each element of a
// layout ("tabpanel", "tab", "panel", "label", "space", "br", "control",
// "grid", "button") becomes one object of this family when the layout is
// loaded: it makes (or asks the layout's creator for) one control. Arranging
// the tree places the children of every container left to right in rows,
// grows the containers to fit them and stacks the builder's own field rows
// below the laid-out content. The arrangement works on boxes: the controls of
// a form, or in tests plain rectangles.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace pugi {
class xml_node;
} // namespace pugi

namespace vorn {

class TComponent;
class TControl;
class TLabel;
class TcxPageControl;
class TcxTabSheet;
class TFormXMLElement;
class TFormXMLContainer;

// What the arrangement reads and changes of a control.
class TLayoutBox {
public:
    virtual ~TLayoutBox() = default;
    virtual QString Name() const = 0;
    virtual int Left() const = 0;
    virtual int Top() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // For a page: whether its tab shows.
    virtual bool Visible() const = 0;
    virtual void SetBounds(int left, int top, int width, int height) = 0;
    void SetTop(int top) { SetBounds(Left(), top, Width(), Height()); }
    void SetWidth(int width) { SetBounds(Left(), Top(), width, Height()); }
    void SetHeight(int height) { SetBounds(Left(), Top(), Width(), height); }
    // The next-row top of a container (see TFormXMLContainer).
    virtual void SetTag(std::int64_t tag) = 0;
    // The width of the box's parent; 0 without one.
    virtual int ParentWidth() const = 0;
    // The box fills its parent (the page control of a form's body).
    virtual bool ClientAligned() const = 0;
    // Gives the parent's parent that height: the row around a nested form
    // grows with the form's page control.
    virtual void SetGrandParentHeight(int height) = 0;
    // For a scroll box: the width it leaves its content beside its vertical
    // scroll bar, whether the bar shows or not; 0 for any other box.
    virtual int ScrollRoom() const { return 0; }
    // For a page control: how much taller it is than its pages (its tabs
    // and frame); 0 for any other box.
    virtual int PagesFrameHeight() const { return 0; }
    // The child boxes in control order.
    virtual void ForEachChild(const std::function<void(TLayoutBox &child)> &visit) = 0;
};

// A rectangle with children standing for a control: what the arrangement is
// tested on without widgets.
class TPlainBox : public TLayoutBox {
public:
    explicit TPlainBox(QString name = {}, int left = 0, int top = 0, int width = 0, int height = 0);

    QString BoxName;
    int X = 0;
    int Y = 0;
    int W = 0;
    int H = 0;
    bool Shown = true;
    std::int64_t Tag = 0;
    bool FillsParent = false;
    TPlainBox *ParentBox = nullptr;    // not owned
    std::vector<TPlainBox *> Children; // not owned
    // Makes the box a child of this one.
    TPlainBox *Adopt(TPlainBox *child);

    QString Name() const override { return BoxName; }
    int Left() const override { return X; }
    int Top() const override { return Y; }
    int Width() const override { return W; }
    int Height() const override { return H; }
    bool Visible() const override { return Shown; }
    void SetBounds(int left, int top, int width, int height) override;
    void SetTag(std::int64_t tag) override { Tag = tag; }
    int ParentWidth() const override { return ParentBox ? ParentBox->W : 0; }
    bool ClientAligned() const override { return FillsParent; }
    void SetGrandParentHeight(int height) override;
    void ForEachChild(const std::function<void(TLayoutBox &child)> &visit) override;
};

// The box of a control. Once the control is freed the box reads as a hidden
// box of no size and ignores changes.
std::unique_ptr<TLayoutBox> ControlBox(TControl *control);
// The control of a box made by ControlBox; null for other boxes and for a
// freed control.
TControl *BoxControl(const TLayoutBox *box);

// What an element asks the layout's creator for: the control of a field, of
// a sub-table grid or of a trigger's button made in the parent, or for a
// label the caption of a field. What each element passes is in its Load.
using TFormXMLElementFactory = std::function<TComponent *(TControl *parent, TFormXMLElement &element,
                                                          const QString &text1, const QString &text2)>;

// Reads the "width" of a layout element: absent or empty is "100%"; a text
// with "%" after its first character is a percentage (the text less its last
// character, a decimal number); any other text must be whole pixels. Raises
// std::runtime_error for a text that is neither.
void ParseXMLWidth(const QString &text, int &fixedWidth, double &percentWidth);

class TFormXMLElement {
public:
    virtual ~TFormXMLElement() = default;

    virtual void SetContainer(TFormXMLContainer *container) { FContainer = container; }
    TFormXMLContainer *Container() const { return FContainer; }
    // Makes the element's control in the parent; owner owns every component
    // made. Raises when the element cannot be made (the build ends there).
    virtual void Load(TComponent *owner, TControl *parent, const pugi::xml_node &node,
                      const TFormXMLElementFactory &factory) = 0;
    // The box of the element's control; null when it has none.
    virtual TLayoutBox *GetControl() const { return FBox.get(); }
    virtual int GetHeight() const = 0;
    virtual int GetTop() const;
    virtual bool IsVisible() const;
    virtual int GetLeft() const;
    // The percentage of the parent's width (truncated) when there is one
    // above 0, else the fixed width.
    int GetWidth(int parentWidth) const;
    virtual void SetPosition(int left, int top, int parentWidth, bool force) = 0;
    virtual bool IsRowBreak() const { return false; }

    // Gives the element a box instead of one made by Load.
    void SetBox(std::unique_ptr<TLayoutBox> box) { FBox = std::move(box); }

    int FixedWidth = 0;
    double PercentWidth = 0;

protected:
    std::unique_ptr<TLayoutBox> FBox;

private:
    TFormXMLContainer *FContainer = nullptr; // not owned
};

// An element with children ("tabpanel", "tab", "panel"). After every
// arrangement the Tag of its control holds the bottom of the laid-out
// content: the record editor builder puts the rows it adds there.
class TFormXMLContainer : public TFormXMLElement {
public:
    void Load(TComponent *owner, TControl *parent, const pugi::xml_node &node,
              const TFormXMLElementFactory &factory) override;
    // Places the children in rows inside the width given by the parent's
    // width; force false leaves a container whose height already fits.
    void SetPosition(int left, int top, int parentWidth, bool force) override;

    // Makes the container's control once; the control its children go into.
    virtual TControl *CreateControl(TComponent *owner, TControl *parent, const pugi::xml_node &node) = 0;
    virtual void BeforeArrange() {}
    virtual void SetBounds(int left, int top, int contentHeight, int width) = 0;
    virtual int GetBorderHeight() const { return 0; }
    virtual int GetPaddingLeft() const { return 0; }
    virtual int GetPaddingTop() const { return 0; }
    // The width the children are laid out in, of the container's own width.
    virtual int RoomWidth(int width) const { return width; }
    // Puts the visible child rows named "DynamicPanel"... of the box one
    // below the other from top; the bottom of the last.
    int StackDynamicPanels(TLayoutBox &box, int top);
    int GetChildCount() const { return int(FChildren.size()); }
    TFormXMLElement *GetChild(int index) const { return FChildren.at(size_t(index)).get(); }
    void AddChild(std::unique_ptr<TFormXMLElement> element);
    // The lowest bottom of the visible children, and the border.
    int GetContentHeight() const;
    // Arranges everything inside the container at its place.
    void Arrange();

private:
    std::vector<std::unique_ptr<TFormXMLElement>> FChildren;
};

// "tabpanel": a page control.
class TFormXMLTabPanel : public TFormXMLContainer {
public:
    int GetHeight() const override;
    TControl *CreateControl(TComponent *owner, TControl *parent, const pugi::xml_node &node) override;
    void SetBounds(int left, int top, int contentHeight, int width) override;
    int GetBorderHeight() const override { return 10; }
    TcxPageControl *PageControl() const { return FPageControl; }

private:
    TcxPageControl *FPageControl = nullptr; // owned by the form
};

// "tab": a page of the enclosing page control, with a scroll box that
// holds its content when the page control is a form's body.
class TFormXMLTabSheet : public TFormXMLContainer {
public:
    // The page's own box; the element's control is the scroll box when there
    // is one.
    void SetSheetBox(std::unique_ptr<TLayoutBox> box) { FSheetBox = std::move(box); }
    int GetHeight() const override;
    bool IsVisible() const override;
    TControl *CreateControl(TComponent *owner, TControl *parent, const pugi::xml_node &node) override;
    void SetBounds(int left, int top, int contentHeight, int width) override;
    int RoomWidth(int width) const override;
    TcxTabSheet *TabSheet() const { return FTabSheet; }

private:
    TcxTabSheet *FTabSheet = nullptr; // owned by the form
    // The page's own box when the element's control is its scroll box.
    std::unique_ptr<TLayoutBox> FSheetBox;
    // The bottom of what the page holds, once arranged.
    int FContentBottom = -1;
};

// "panel": a group box.
class TFormXMLPanel : public TFormXMLContainer {
public:
    int GetHeight() const override;
    TControl *CreateControl(TComponent *owner, TControl *parent, const pugi::xml_node &node) override;
    void SetBounds(int left, int top, int contentHeight, int width) override;
    int GetBorderHeight() const override { return FBorder ? 20 : 0; }
    int GetPaddingLeft() const override { return FBorder ? 10 : 0; }
    int GetPaddingTop() const override { return FBorder ? 10 : 0; }
    void SetBorder(bool border) { FBorder = border; }

private:
    bool FBorder = false;
};

// "label": a caption, or the caption of a field.
class TFormXMLLabel : public TFormXMLElement {
public:
    void Load(TComponent *owner, TControl *parent, const pugi::xml_node &node,
              const TFormXMLElementFactory &factory) override;
    int GetHeight() const override;
    void SetPosition(int left, int top, int parentWidth, bool force) override;
    TLabel *Label() const { return FLabel; }
    const QString &FieldName() const { return FFieldName; }

private:
    TLabel *FLabel = nullptr; // owned by the form
    QString FFieldName;
};

// "space": an empty gap in the row.
class TFormXMLSpace : public TFormXMLElement {
public:
    void Load(TComponent *, TControl *, const pugi::xml_node &, const TFormXMLElementFactory &) override {}
    int GetHeight() const override { return 0; }
    int GetTop() const override { return 0; }
    bool IsVisible() const override { return true; }
    int GetLeft() const override { return 0; }
    void SetPosition(int, int, int, bool) override {}
};

// "br": ends the row.
class TFormXMLRowBrake : public TFormXMLSpace {
public:
    bool IsRowBreak() const override { return true; }
};

// "control": the editor of a field of the form's table.
class TFormXMLField : public TFormXMLElement {
public:
    void Load(TComponent *owner, TControl *parent, const pugi::xml_node &node,
              const TFormXMLElementFactory &factory) override;
    int GetHeight() const override;
    void SetPosition(int left, int top, int parentWidth, bool force) override;
    TControl *Editor() const { return FEditor; }
    const QString &FieldName() const { return FFieldName; }

private:
    TControl *FEditor = nullptr; // owned by the form
    QString FFieldName;
};

// "grid": the sub-table grid of a reference of the form's table, placed by
// the panel the sub-table grid builder made around it.
class TFormXMLGrid : public TFormXMLElement {
public:
    void Load(TComponent *owner, TControl *parent, const pugi::xml_node &node,
              const TFormXMLElementFactory &factory) override;
    int GetHeight() const override;
    void SetPosition(int left, int top, int parentWidth, bool force) override;
    // The box of the grid's panel (placed), or of the grid alone (not placed).
    void SetGridBox(std::unique_ptr<TLayoutBox> box, bool isPanel);
    TComponent *GridView() const { return FGridView; }

    // Table_Reference_ID of the sub-table; the layout's creator finds it.
    double ReferenceID = 0;

private:
    TComponent *FGridView = nullptr; // owned by the form
    bool FHasPanel = false;
};

// "button": the user button of a trigger of the form's table, 21 wide.
class TFormXMLButton : public TFormXMLElement {
public:
    void Load(TComponent *owner, TControl *parent, const pugi::xml_node &node,
              const TFormXMLElementFactory &factory) override;
    int GetHeight() const override;
    void SetPosition(int left, int top, int parentWidth, bool force) override;
    TControl *Button() const { return FButton; }
    const QString &TriggerName() const { return FTriggerName; }

private:
    TControl *FButton = nullptr; // owned by the form
    QString FTriggerName;
};

// The element of a node by its name (exact, lower case), with its width
// read; null for any other name. Raises for a width that is no width.
std::unique_ptr<TFormXMLElement> CreateXMLElement(const pugi::xml_node &node);

} // namespace vorn
