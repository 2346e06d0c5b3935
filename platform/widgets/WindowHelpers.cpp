#include "WindowHelpers.h"

#include "ControlClasses.h"
#include "CxEditors.h"
#include "StdControls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QImageReader>
#include <QMetaProperty>
#include <QPainter>
#include <QRegion>
#include <QThread>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace vorn {

void ArrangeNumberedControls(TControl *container, const QString &pattern, int columnWidth)
{
    if (!container)
        return;
    const qsizetype percent = pattern.indexOf('%');
    const QString prefix = percent < 0 ? pattern : pattern.left(percent);
    const QString suffix = percent < 0 ? QString() : pattern.mid(percent + 1, 7);

    auto *form = dynamic_cast<TControl *>(container->Owner());
    if (!form || !form->Visible())
        return;
    container->SetVisible(false);

    QList<TControl *> visible;
    int widest = 0;
    int tallest = 0;
    for (int i = 1;; ++i) {
        TComponent *found = form->FindComponent(prefix + QString::number(i) + suffix);
        if (!found)
            break;
        auto *control = dynamic_cast<TControl *>(found);
        if (!control || !control->Visible())
            continue;
        visible.append(control);
        widest = std::max(widest, control->Width());
        tallest = std::max(tallest, control->Height());
    }
    if (visible.isEmpty())
        return;

    const int width = container->Width();
    int columns = 1;
    int cellWidth = 0;
    if (columnWidth > 0) {
        columns = width / columnWidth;
        if (columns >= 1)
            cellWidth =
                std::min(columnWidth + (width % columnWidth) / columns, columnWidth + columnWidth / 2);
        else
            cellWidth = columnWidth;
    } else {
        // Controls all 0 wide would divide by zero: they share one column.
        columns = widest > 0 ? width / widest : 1;
        cellWidth = widest;
    }
    columns = std::max(columns, 1);
    const int count = int(visible.size());
    const int rows = count / columns + (count % columns ? 1 : 0);

    for (int k = 1; k <= count; ++k) {
        TControl *control = visible[k - 1];
        const int column = (k + rows - 1) / rows;
        const int row = (k - 1) % rows + 1;
        if (columnWidth > 0)
            control->SetWidth(cellWidth);
        control->SetLeft((column - 1) * cellWidth);
        control->SetTop((row - 1) * tallest + (tallest - control->Height()) / 2);
    }
    container->SetHeight(rows * tallest + 5);
    container->SetVisible(true);
}

void SetChildEditorsReadOnly(bool readOnly, TComponent *owner, TControl *parent)
{
    if (!owner)
        return;
    // A copy: a control's handler may add or free components.
    const std::vector<TComponent *> components = owner->Components();
    for (TComponent *component : components) {
        auto *control = dynamic_cast<TControl *>(component);
        if (!control || (parent && control->Parent() != parent))
            continue;
        QObject *object = control->Object();
        try {
            if (HasProperty(object, "Properties")) {
                auto *properties = qobject_cast<TcxCustomEditProperties *>(
                    object->property("Properties").value<QObject *>());
                if (!properties)
                    continue;
                properties->SetReadOnly(readOnly);
            }
            const int index = object->metaObject()->indexOfProperty("ReadOnly");
            if (index >= 0 && object->metaObject()->property(index).metaType() == QMetaType::fromType<bool>())
                object->setProperty("ReadOnly", readOnly);
        } catch (const std::exception &) {
            // One control that refuses does not stop the others.
        }
    }
}

namespace {

// Keeps a widget as large as its parent's client area.
class TAlignClientFilter : public QObject {
public:
    explicit TAlignClientFilter(QWidget *child) : QObject(child), FChild(child) {}
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == FChild->parentWidget())
            FChild->setGeometry(FChild->parentWidget()->rect());
        return false;
    }

private:
    QWidget *FChild;
};

} // namespace

void AlignClient(TControl *control)
{
    QWidget *widget = control->Widget();
    // Not findChildren: the filter has no meta-object of its own.
    for (QObject *child : widget->children())
        if (auto *old = dynamic_cast<TAlignClientFilter *>(child)) {
            delete old;
            break;
        }
    QWidget *parent = widget->parentWidget();
    if (!parent)
        return;
    parent->installEventFilter(new TAlignClientFilter(widget));
    widget->setGeometry(parent->rect());
}

TControl *FindParentControlByClassName(TControl *control, const QString &className)
{
    const TComponentClass *wanted = GetControlClassByName(className);
    if (!wanted)
        return nullptr;
    for (TControl *c = control ? control : FindControlAtPos(); c; c = c->Parent())
        if (InheritsFrom(c, wanted))
            return c;
    return nullptr;
}

void FlashControlFrame(TControl *control, const QColor &color, int borderWidth, bool activatePages,
                       int milliseconds)
{
    if (!control)
        return;
    QWidget *widget = control->Widget();
    if (activatePages) {
        for (TControl *up = control->Parent(); up; up = up->Parent())
            if (auto *page = dynamic_cast<TcxTabSheet *>(up))
                if (page->PageControl())
                    page->PageControl()->SetActivePage(page);
        control->SetFocus();
    }
    // A frameless window the size of the control plus the border, cut down
    // to the ring around the control. A tool-tip window, because it must
    // never take the activation (and the focus) from the form.
    QWidget frame(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    frame.setAttribute(Qt::WA_ShowWithoutActivating);
    QPalette palette = frame.palette();
    palette.setColor(QPalette::Window, color);
    frame.setPalette(palette);
    frame.setAutoFillBackground(true);
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    frame.setGeometry(origin.x() - borderWidth, origin.y() - borderWidth, widget->width() + 2 * borderWidth,
                      widget->height() + 2 * borderWidth);
    const QRegion outer(0, 0, frame.width(), frame.height());
    frame.setMask(outer.xored(QRegion(borderWidth, borderWidth, widget->width(), widget->height())));
    frame.show();
    QEventLoop wait;
    QTimer::singleShot(std::max(0, milliseconds), &wait, &QEventLoop::quit);
    wait.exec(QEventLoop::ExcludeUserInputEvents);
}

void PulseControlFrame(TControl *control)
{
    if (!control || !control->Widget()->parentWidget())
        return;
    QWidget *widget = control->Widget();
    try {
        TShape shape;
        shape.SetShape(stRoundRect);
        shape.SetPenColor(Qt::red);
        shape.SetBrushColor(Qt::red);
        shape.setParent(widget->parentWidget());
        // Under the control, so that only the part around it shows.
        shape.stackUnder(widget);
        shape.show();
        for (int j = 1; j <= 3; ++j) {
            shape.setGeometry(widget->x() - j, widget->y() - j, widget->width() + 2 * j,
                              widget->height() + 2 * j);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            QThread::msleep(35);
        }
    } catch (const std::exception &) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void LoadBitmapFromFile(const QString &fileName, QPixmap &bitmap)
{
    QImageReader reader(fileName);
    // Some files carry a misleading suffix: let the content decide.
    reader.setDecideFormatFromContent(true);
    const QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error("Cannot load the picture " + fileName.toStdString() + ": "
                                 + reader.errorString().toStdString());
    bitmap = QPixmap::fromImage(image);
}

TImageList::TImageList(TComponent *owner, int width, int height)
    : TComponent(owner), FWidth(width), FHeight(height)
{
}

int TImageList::Add(const QPixmap &image)
{
    FImages.append(image.size() == QSize(FWidth, FHeight)
                       ? image
                       : image.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return int(FImages.size()) - 1;
}

QPixmap TImageList::Image(int index) const
{
    return index >= 0 && index < FImages.size() ? FImages[index] : QPixmap();
}

bool TImageList::Draw(QImage &target, int x, int y, int index) const
{
    if (index < 0 || index >= FImages.size())
        return false;
    QPainter painter(&target);
    painter.drawPixmap(x, y, FImages[index]);
    return true;
}

bool GetImageListBitmap(const TImageList &images, int index, QImage &bitmap)
{
    bitmap = QImage(16, 16, QImage::Format_RGB888);
    bitmap.fill(QColor(255, 0, 255));
    return images.Draw(bitmap, 0, 0, index);
}

} // namespace vorn
