#include "LookupComboBox.h"

#include "CxEditors.h"
#include "Form.h"
#include "Printers.h"
#include "TestOutput.h"

#include <QAbstractItemModelTester>
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QTreeView>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

using namespace vorn;

namespace {

class LookupComboBox : public ::testing::Test {
protected:
    void SetUp() override
    {
        FList.CreateField("CURRENCY_ID", ftInteger);
        FList.CreateField("CODE", ftString, 10);
        FList.CreateField("NAME", ftString, 40);
        FList.Open();
        FList.AppendRecord({1, "KZT", "Тенге"});
        FList.AppendRecord({2, "USD", QVariant()});
        FSource.SetDataSet(&FList);
    }

    template <class T> T *Make(const QString &listFields)
    {
        auto *combo = new T(&FForm);
        combo->SetParent(&FForm);
        combo->Properties()->SetListSource(&FSource);
        combo->Properties()->SetKeyFieldNames("CURRENCY_ID");
        combo->Properties()->SetListFieldNames(listFields);
        return combo;
    }

    TForm FForm;
    TdxMemData FList;
    TDataSource FSource;
};

TEST_F(LookupComboBox, ShowsAllListFieldsOfTheListsRowsAsTheyAreNow)
{
    auto *combo = Make<TLookupComboBoxEx>("CODE;NAME");
    combo->SetEditValue(1);
    EXPECT_EQ(combo->Text(), "KZT Тенге");
    EXPECT_EQ(combo->Properties()->GetRecordIndexByKey1(1), 0);

    // Rows added later are found at once, and the list data set's current
    // record stays where the person left it.
    FList.AppendRecord({3, "EUR", "Евро"});
    FList.AppendRecord({4, QVariant(), "Рубль"});
    FList.First();
    EXPECT_EQ(combo->Properties()->GetRecordIndexByKey1(3), 2);
    combo->SetEditValue(3);
    EXPECT_EQ(combo->Text(), "EUR Евро");
    EXPECT_EQ(FList.RecNo(), 1);

    struct TCase {
        QVariant Key;
        QString Text;
    };
    const TCase cases[] = {
        {4, "Рубль"},      // a null field is left out, blank and all
        {2.0, "USD"},      // a whole number finds an integer key
        {"3", "EUR Евро"}, // a key given as text
        {99, ""},          // no such record
        {QVariant(), ""},
    };
    for (const TCase &c : cases) {
        combo->SetEditValue(c.Key);
        EXPECT_EQ(combo->Text(), c.Text) << c.Key.toString().toStdString();
    }
    EXPECT_EQ(FList.RecNo(), 1);
}

// A grid asks for the same keys again at every paint: the texts kept for
// them are each key's own, also for more keys than are kept at once, and
// follow a changed book; a null key of any type has no text.
TEST_F(LookupComboBox, TextsOfKeysAskedAgainAreEachKeysOwnAndFollowTheBook)
{
    auto *combo = Make<TLookupComboBoxEx>("CODE");
    TcxLookupComboBoxProperties &lookup = *combo->Properties();
    for (int id = 3; id <= 1000; ++id)
        FList.AppendRecord({id, QStringLiteral("C%1").arg(id), QVariant()});
    for (int pass = 0; pass < 3; ++pass)
        for (int id = 3; id <= 1000; id += pass + 1) {
            const QVariant key = pass == 1 ? QVariant(double(id)) : QVariant(id);
            ASSERT_EQ(lookup.LookupText(key), QStringLiteral("C%1").arg(id)) << pass;
        }
    EXPECT_EQ(lookup.LookupText(1), "KZT");

    FList.Locate("CURRENCY_ID", 1);
    FList.Edit();
    FList.SetFieldValue(u"CODE", QStringLiteral("KZ"));
    FList.Post();
    EXPECT_EQ(lookup.LookupText(1), "KZ");
    EXPECT_EQ(lookup.LookupText(500.0), "C500");

    for (const QVariant &none :
         {QVariant(), QVariant(QMetaType::fromType<double>()), QVariant(QMetaType::fromType<int>()),
          QVariant(QMetaType::fromType<QString>())})
        EXPECT_EQ(lookup.LookupText(none), "") << none.metaType().name();
}

TEST_F(LookupComboBox, ListFieldsTheDataSetLacksAreLeftOut)
{
    auto *combo = Make<TLookupComboBoxEx>("CODE;NOT_THERE;NAME");
    combo->SetEditValue(1);
    EXPECT_EQ(combo->Text(), "KZT Тенге");
    FList.AppendRecord({3, "EUR", "Евро"});
    combo->SetEditValue(3);
    EXPECT_EQ(combo->Text(), "EUR Евро");
}

TEST_F(LookupComboBox, ThePlainLookupShowsTheFirstListField)
{
    auto *combo = Make<TcxLookupComboBox>("CODE;NAME");
    combo->SetEditValue(1);
    EXPECT_EQ(combo->Text(), "KZT");
    FList.AppendRecord({3, "EUR", "Евро"});
    combo->SetEditValue(3);
    EXPECT_EQ(combo->Text(), "EUR");
    combo->SetEditValue(99);
    EXPECT_EQ(combo->Text(), "");
}

TEST_F(LookupComboBox, ChoosingFromTheListSetsTheKeyAndTellsTheForm)
{
    auto *combo = Make<TLookupComboBoxEx>("CODE;NAME");
    QList<QVariant> changes;
    combo->Properties()->OnEditValueChanged = [&](TComponent *sender) {
        changes << static_cast<TcxLookupComboBox *>(sender)->EditValue();
    };
    FList.AppendRecord({3, "EUR", "Евро"});
    combo->showPopup(); // the drop-down loads the list as it is now
    combo->hidePopup();
    ASSERT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->itemText(2), "EUR Евро");
    emit combo->activated(2);
    EXPECT_EQ(combo->EditValue(), 3);
    EXPECT_EQ(combo->Text(), "EUR Евро");
    combo->SetEditValue(3); // no change, no event
    EXPECT_EQ(changes, (QList<QVariant>{3}));

    // A new list data set makes the old list stale.
    TdxMemData other;
    other.CreateField("CURRENCY_ID", ftInteger);
    other.CreateField("CODE", ftString, 10);
    other.Open();
    other.AppendRecord({3, "GBP"});
    FSource.SetDataSet(&other);
    combo->SetEditValue(QVariant());
    combo->SetEditValue(3);
    EXPECT_EQ(combo->Text(), "GBP");
}

// An auto-sized list is as wide as its widest line, however narrow the edit;
// a sizeable one has a corner to drag. The list reports itself dropped down
// only while it is open.
// What the person sees of a read-only lookup is grey, as the date editor
// beside it is: the edit part too, not only the frame around it.
TEST_F(LookupComboBox, AReadOnlyLookupShowsTheReadOnlyColour)
{
    auto *combo = Make<TcxLookupComboBox>("NAME");
    combo->setGeometry(10, 10, 120, 21);
    combo->SetEditValue(1);
    FForm.resize(200, 60);
    FForm.show();
    for (const bool readOnly : {true, false, true}) {
        SCOPED_TRACE(readOnly);
        combo->Properties()->SetReadOnly(readOnly);
        const QImage shown = combo->grab().toImage();
        const QColor expected = readOnly ? clReadOnlyEdit : clEditableEdit;
        // A point of the edit part right of its text.
        const QRect edit = combo->lineEdit()->geometry();
        EXPECT_EQ(QColor(shown.pixel(edit.right() - 3, edit.center().y())).name(), expected.name());
    }
}

// Nothing drops down from a read-only lookup or date, and neither shows the
// button that would offer it: beside a read-only amount they look as
// read-only as it does. Editable again, they show it again.
TEST_F(LookupComboBox, AReadOnlyLookupOrDateShowsNoDropDownButton)
{
    auto *combo = Make<TcxLookupComboBox>("NAME");
    auto *date = new TcxDateEdit(&FForm);
    date->SetParent(&FForm);
    combo->setGeometry(10, 10, 160, 21);
    date->setGeometry(10, 35, 100, 21);
    combo->SetEditValue(1);
    date->SetDate(46371);
    FForm.resize(200, 70);
    FForm.show();
    // The dark pixels right of the lookup's text, where its arrow is drawn.
    const auto arrowPixels = [combo] {
        const QImage shown = combo->grab().toImage();
        const QRect edit = combo->lineEdit()->geometry();
        int dark = 0;
        for (int y = 3; y < shown.height() - 3; ++y)
            for (int x = edit.right() + 2; x < shown.width() - 3; ++x)
                dark += qGray(shown.pixel(x, y)) < 100;
        return dark;
    };
    const auto dateButtons = [date] {
        const QList<QAction *> actions = date->actions();
        return std::count_if(actions.begin(), actions.end(), [](const QAction *a) { return a->isVisible(); });
    };
    for (const bool readOnly : {true, false, true}) {
        SCOPED_TRACE(readOnly);
        combo->Properties()->SetReadOnly(readOnly);
        date->Properties()->SetReadOnly(readOnly);
        QApplication::processEvents();
        if (readOnly) {
            EXPECT_EQ(arrowPixels(), 0);
            EXPECT_EQ(dateButtons(), 0);
        } else {
            EXPECT_GT(arrowPixels(), 0);
            EXPECT_EQ(dateButtons(), 1);
        }
    }
}

// An editable lookup looks as editable as the edits beside it, on a form of
// its own colour too: the form's colour reaching the lookup is no reason to
// paint its edit part in the grey of a button.
TEST_F(LookupComboBox, AnEditableLookupOnAColouredFormShowsTheEditableColour)
{
    auto *combo = Make<TcxLookupComboBox>("NAME");
    auto *edit = new TcxTextEdit(&FForm);
    edit->SetParent(&FForm);
    combo->setGeometry(10, 10, 120, 21);
    edit->setGeometry(10, 35, 120, 21);
    combo->SetEditValue(1);
    FForm.resize(200, 70);
    FForm.show();
    for (const QColor &form : {QColor(0xEC, 0xE9, 0xD8), QColor(0xF5, 0xF5, 0xF5)}) {
        SCOPED_TRACE(form.name().toStdString());
        FForm.SetColor(form);
        QApplication::processEvents();
        const QImage shown = combo->grab().toImage();
        const QRect part = combo->lineEdit()->geometry();
        const QColor editable = QColor(edit->grab().toImage().pixel(edit->width() - 8, edit->height() / 2));
        EXPECT_EQ(QColor(shown.pixel(part.right() - 3, part.center().y())).name(), editable.name());
        EXPECT_EQ(editable.name(), clEditableEdit.name());
    }
}

TEST_F(LookupComboBox, TheDropDownFitsItsLinesAndCanBeResized)
{
    FList.AppendRecord({3, "XDR", "Специальные права заимствования Международного валютного фонда"});
    struct TCase {
        bool AutoSize;
        bool Sizeable;
    };
    for (const TCase c : {TCase{false, false}, TCase{true, true}}) {
        SCOPED_TRACE(c.AutoSize);
        auto *combo = Make<TLookupComboBoxEx>("CODE;NAME");
        combo->setGeometry(10, 10, 80, 21);
        combo->Properties()->SetDropDownAutoSize(c.AutoSize);
        combo->Properties()->SetDropDownSizeable(c.Sizeable);
        FForm.resize(400, 100);
        FForm.show();
        EXPECT_FALSE(combo->DroppedDown());
        combo->showPopup();
        ASSERT_TRUE(combo->DroppedDown());
        QWidget *popup = combo->view()->window();
        const int widest = combo->view()->sizeHintForColumn(0);
        EXPECT_EQ(popup->width() >= widest, c.AutoSize) << popup->width() << " " << widest;
        EXPECT_EQ(popup->findChild<QSizeGrip *>() != nullptr, c.Sizeable);
        combo->hidePopup();
        EXPECT_FALSE(combo->DroppedDown());
        delete combo;
    }
}

// Opened under an edit in a form's own font, the list shows its lines whole,
// as many as it has up to the drop-down's row count; the rest scroll. The
// corner to drag the list larger by takes none of the lines' room.
TEST_F(LookupComboBox, TheDropDownIsAsTallAsItsLinesInTheFormsFont)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(11);
    FForm.setFont(font);
    FForm.resize(400, 300);
    FForm.show();
    for (const auto &[records, sizeable] : {std::pair{2, false}, {12, false}, {3, true}, {12, true}}) {
        SCOPED_TRACE(records);
        SCOPED_TRACE(sizeable);
        FList.Close();
        FList.Open();
        for (int i = 1; i <= records; ++i)
            FList.AppendRecord({i, QStringLiteral("K%1").arg(i), QString::fromUtf8("Филиал № %1").arg(i)});
        auto *combo = Make<TLookupComboBoxEx>("CODE;NAME");
        combo->Properties()->SetDropDownSizeable(sizeable);
        combo->setGeometry(10, 10, 220, 21);
        combo->show();
        combo->showPopup();
        ASSERT_TRUE(combo->DroppedDown());
        QAbstractItemView *view = combo->view();
        EXPECT_EQ(view->font(), combo->font());
        const int shown = std::min(records, combo->Properties()->DropDownRows());
        EXPECT_EQ(shown, records <= 3 ? records : 8);
        const int line = view->sizeHintForRow(0);
        EXPECT_GE(line, QFontMetrics(font).height());
        EXPECT_GE(view->viewport()->height(), shown * line) << view->viewport()->height() << " " << line;
        for (int row = 0; row < shown; ++row)
            EXPECT_TRUE(view->viewport()->rect().contains(view->visualRect(view->model()->index(row, 0))))
                << row;
        QWidget *popup = view->window();
        EXPECT_GE(popup->geometry().top(), combo->mapToGlobal(QPoint(0, combo->height())).y() - 1);
        if (records == 12 && !sizeable) {
            // The form with its list open, as a person sees it.
            QImage picture = FForm.grab().toImage();
            QPainter painter(&picture);
            painter.drawPixmap(FForm.mapFromGlobal(popup->geometry().topLeft()), popup->grab());
            painter.end();
            EXPECT_TRUE(picture.save(test::TestOutputFolder() + "/lookup-dropdown.png"));
        }
        combo->hidePopup();
        delete combo;
    }
}

// A long book allowed as many lines as it has drops down as tall as the
// screen leaves room for, within the screen, and shows whole lines only:
// none is cut at the list's foot.
TEST_F(LookupComboBox, ALongListFillsTheScreenWithWholeLines)
{
    FList.Close();
    FList.Open();
    for (int i = 1; i <= 400; ++i)
        FList.AppendRecord({i, QStringLiteral("K%1").arg(i), QStringLiteral("Клиент № %1").arg(i)});
    FForm.resize(400, 100);
    FForm.show();
    for (const bool sizeable : {false, true}) {
        SCOPED_TRACE(sizeable);
        auto *combo = Make<TLookupComboBoxEx>("CODE;NAME");
        combo->Properties()->SetDropDownSizeable(sizeable);
        combo->Properties()->SetDropDownRows(400);
        combo->setGeometry(10, 10, 220, 21);
        combo->show();
        combo->showPopup();
        ASSERT_TRUE(combo->DroppedDown());
        QAbstractItemView *view = combo->view();
        const QRect area = combo->screen()->availableGeometry();
        const QRect popup = view->window()->geometry();
        EXPECT_TRUE(area.contains(popup)) << popup.top() << " " << popup.bottom() << " in " << area.bottom();
        const int line = view->sizeHintForRow(0);
        int whole = 0, cut = 0;
        for (int row = 0; row < 400; ++row) {
            const QRect place = view->visualRect(view->model()->index(row, 0));
            if (view->viewport()->rect().contains(place))
                ++whole;
            else if (view->viewport()->rect().intersects(place))
                ++cut;
        }
        // Below the edit or above it, on the side with more room.
        EXPECT_GE(whole, (area.height() / 2 - 21) / line - 2)
            << "lines on a screen " << area.height() << " high";
        EXPECT_EQ(cut, 0);
        combo->hidePopup();
        delete combo;
    }
}

} // namespace

namespace {

QStringList Lines(const QComboBox &combo)
{
    QStringList lines;
    for (int line = 0; line < combo.count(); ++line)
        lines << combo.itemText(line);
    return lines;
}

// Sorted by the first list field (empty ones first), a line still stands
// for its own record both ways; a row added later takes its place.
TEST_F(LookupComboBox, ASortedListChoosesTheRecordOfTheLine)
{
    FList.AppendRecord({3, "EUR", "Евро"});
    FList.AppendRecord({4, QVariant(), "Без кода"});
    auto *combo = Make<TLookupComboBoxEx>("CODE;NAME");
    QAbstractItemModelTester tester(combo->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(Lines(*combo), (QStringList{"KZT Тенге", "USD ", "EUR Евро", " Без кода"}));
    combo->Properties()->SetSortedByFirstColumn(true);
    EXPECT_EQ(Lines(*combo), (QStringList{" Без кода", "EUR Евро", "KZT Тенге", "USD "}));
    emit combo->activated(1);
    EXPECT_EQ(combo->EditValue(), 3);
    EXPECT_EQ(combo->currentIndex(), 1);
    combo->SetEditValue(2);
    EXPECT_EQ(combo->currentIndex(), 3);
    EXPECT_EQ(combo->Text(), "USD");

    FList.AppendRecord({5, "AMD", "Драм"});
    EXPECT_EQ(Lines(*combo), (QStringList{" Без кода", "AMD Драм", "EUR Евро", "KZT Тенге", "USD "}));
    emit combo->activated(1);
    EXPECT_EQ(combo->EditValue(), 5);
}

// The books read again: a list data set closed, given its fields again and
// refilled from its stream, the way the reference-book store reloads a
// book under the open forms. Each lookup keeps showing its own record (its
// new text where the book renamed it), never the list's first line.
TEST_F(LookupComboBox, ALookupKeepsItsRecordWhenItsBookIsReadAgain)
{
    FList.AppendRecord({3, "EUR", "Евро"});
    auto *plain = Make<TcxLookupComboBox>("NAME");
    auto *sorted = Make<TLookupComboBoxEx>("NAME");
    sorted->Properties()->SetSortedByFirstColumn(true);
    plain->SetEditValue(3);
    sorted->SetEditValue(1);
    ASSERT_EQ(plain->Text(), "Евро");
    ASSERT_EQ(sorted->Text(), "Тенге");

    struct TCase {
        const char *Name;
        std::function<void()> Reload;
        QString Plain;
        QString Sorted;
    };
    const auto reload = [this](const std::function<void(TdxMemData &)> &edit) {
        TdxMemData book;
        book.CreateField("CURRENCY_ID", ftInteger);
        book.CreateField("CODE", ftString, 10);
        book.CreateField("NAME", ftString, 40);
        book.Open();
        for (FList.First(); !FList.Eof(); FList.Next())
            book.AppendRecord({FList.FieldByName(u"CURRENCY_ID").Value(), FList.FieldByName(u"CODE").Value(),
                               FList.FieldByName(u"NAME").Value()});
        edit(book);
        const QByteArray bytes = book.SaveToBytes();
        FList.Close();
        FList.DeleteFields();
        FList.CreateFieldsFromStream(bytes);
        FList.LoadFromStream(bytes);
    };
    const TCase cases[] = {
        {"the same rows", [&] { reload([](TdxMemData &) {}); }, "Евро", "Тенге"},
        {"a record renamed",
         [&] {
             reload([](TdxMemData &book) {
                 book.Locate("CURRENCY_ID", 3);
                 book.Edit();
                 book.FieldByName(u"NAME").SetValue(QString::fromUtf8("Евро (EUR)"));
                 book.Post();
             });
         },
         "Евро (EUR)", "Тенге"},
        {"emptied and refilled in place",
         [&] {
             const QByteArray bytes = FList.SaveToBytes();
             FList.EmptyTable();
             FList.LoadFromStream(bytes);
         },
         "Евро (EUR)", "Тенге"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Name);
        c.Reload();
        EXPECT_EQ(plain->EditValue(), 3);
        EXPECT_EQ(plain->Text(), c.Plain);
        EXPECT_EQ(plain->lineEdit()->text(), c.Plain);
        EXPECT_EQ(sorted->EditValue(), 1);
        EXPECT_EQ(sorted->Text(), c.Sorted);
        EXPECT_EQ(sorted->lineEdit()->text(), c.Sorted);
    }
}

// With a header each list field is a column; the first keeps the width it
// was given whatever its content.
// A window holds dozens of lookups whose lists are seldom opened: setting
// one up makes no drop-down list, opening it does.
TEST_F(LookupComboBox, TheDropDownListIsMadeWhenFirstOpened)
{
    auto *combo = Make<TLookupComboBoxEx>("NAME;CODE");
    TcxLookupComboBoxProperties *properties = combo->Properties();
    properties->SetSortedByFirstColumn(true);
    properties->SetFixedFirstColumnWidth(150);
    properties->SetDropDownAutoSize(true);
    EXPECT_EQ(combo->findChild<QAbstractItemView *>(), nullptr);
    // Its read-only edit completes nothing: neither has a completer.
    EXPECT_EQ(combo->lineEdit()->completer(), nullptr);
    EXPECT_EQ(combo->completer(), nullptr);
    EXPECT_EQ(combo->findChild<QCompleter *>(), nullptr);

    combo->setGeometry(10, 10, 80, 21);
    FForm.resize(400, 100);
    FForm.show();
    combo->showPopup();
    ASSERT_TRUE(combo->DroppedDown());
    EXPECT_NE(combo->findChild<QAbstractItemView *>(), nullptr);
    EXPECT_EQ(combo->view()->model()->rowCount(), 2);
    combo->hidePopup();
}

TEST_F(LookupComboBox, AListWithAHeaderShowsItsFieldsInColumns)
{
    FList.AppendRecord({3, "XDR", "Специальные права заимствования"});
    auto *combo = Make<TLookupComboBoxEx>("NAME;CODE");
    QAbstractItemModelTester tester(combo->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    TcxLookupComboBoxProperties *properties = combo->Properties();
    properties->SetSortedByFirstColumn(true);
    properties->SetListHeader(true);
    properties->SetFixedFirstColumnWidth(150);
    properties->SetDropDownAutoSize(true);
    auto *tree = qobject_cast<QTreeView *>(combo->view());
    ASSERT_NE(tree, nullptr);
    EXPECT_FALSE(tree->isHeaderHidden());
    QAbstractItemModel *model = combo->model();
    ASSERT_EQ(model->columnCount(), 2);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "NAME");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "CODE");
    // Empty first, then by name.
    EXPECT_EQ(model->index(0, 1).data().toString(), "USD");
    EXPECT_EQ(model->index(1, 0).data().toString(), "Специальные права заимствования");
    EXPECT_EQ(model->index(2, 1).data().toString(), "KZT");

    combo->setGeometry(10, 10, 80, 21);
    FForm.resize(400, 100);
    FForm.show();
    combo->showPopup();
    ASSERT_TRUE(combo->DroppedDown());
    EXPECT_EQ(tree->header()->sectionSize(0), 150);
    EXPECT_EQ(tree->header()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_GE(combo->view()->window()->width(), 150 + tree->header()->sectionSize(1));
    combo->hidePopup();
    emit combo->activated(1);
    EXPECT_EQ(combo->EditValue(), 3);

    // Without a header the lines are one column again.
    properties->SetListHeader(false);
    EXPECT_EQ(model->columnCount(), 1);
    EXPECT_TRUE(tree->isHeaderHidden());
}

} // namespace
