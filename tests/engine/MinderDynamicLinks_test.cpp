// Dynamic links over Ice against the test server: a new contract shows the
// record its OBJECT_ID link points at in a form of the linked table, built
// by a child minder inside "pnlDynamicLinkOBJECT_ID", and the rest of the
// form makes room for it.
#include "Minder.h"
#include "RecordFormTest.h"

#include "ChangesTracer.h"
#include "CxEditors.h"
#include "DBDescription.h"
#include "FormCreatorXML.h"
#include "Journal.h"
#include "LoadedModuleTest.h"
#include "MemData.h"
#include "Packer.h"
#include "StdControls.h"
#include "TestOutput.h"
#include "WindowsPanelManager.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>

#include <map>

namespace vorn::test {
namespace {

constexpr double Contracts = 30;
constexpr double Clients = 10;
constexpr double ObjectTableField = 307;
constexpr double ObjectField = 308;

class DynamicLink : public TRecordFormTest {
protected:
    void SetUp() override
    {
        TRecordFormTest::SetUp();
        // User 7 may create contracts and view clients.
        LogOnAs(7);
    }

    // A new contract, opened as the shell opens one.
    void OpenNewContract()
    {
        HandOverToForm(OpenMinder(Contracts, 0));
        for (QObject *child : Work->children())
            if (auto *form = qobject_cast<TForm *>(child))
                Form = form;
        ASSERT_NE(Form, nullptr);
        Outer = dynamic_cast<TMinder *>(FindMinder(Form));
        ASSERT_NE(Outer, nullptr);
        Link = Form->FindComponent<TControl>(QStringLiteral("pnlDynamicLinkOBJECT_ID"));
        ASSERT_NE(Link, nullptr);
        FServer.ClearJournal();
    }

    void Rebuild(double tableId, double key)
    {
        Outer->ForTests().RebuildDynamicLinks(false, false, ObjectTableField, tableId, ObjectField, key);
    }
    TMinder *Inner() const { return Link->FindComponent<TMinder>(MinderName); }
    TControl *Control(const char *name) const { return Form->FindComponent<TControl>(QLatin1String(name)); }
    const std::vector<THookData::TDynamicLinkState> &States() const
    {
        return Form->FindComponent<THookData>(HookDataName)->DynamicLinkStates;
    }
    QString InnerName() const
    {
        auto *name = Link->FindComponent<TControl>(QStringLiteral("edtNAME"));
        return name ? name->Text() : QStringLiteral("(none)");
    }

    TForm *Form = nullptr;
    TMinder *Outer = nullptr;
    TControl *Link = nullptr;
};

// The form's tracer builds the link as the form opens: a new contract's
// link has no table yet, and its key a temporary id.
TEST_F(DynamicLink, TheLinkIsFollowedAsTheFormOpensAndTheSameTableAndKeyDoNothing)
{
    WithoutContractLayout();
    OpenNewContract();
    ASSERT_EQ(States().size(), 1u);
    EXPECT_EQ(States()[0].KeyFieldID, ObjectField);
    EXPECT_EQ(States()[0].TableID, 0);
    EXPECT_LT(States()[0].Key, 0) << "a temporary id";
    EXPECT_EQ(Inner(), nullptr);

    Rebuild(Clients, 1);
    TMinder *inner = Inner();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->ForTests().Record().TableID, Clients);
    EXPECT_EQ(inner->Parent(), Outer);
    EXPECT_TRUE(inner->ForTests().Record().DynamicLinksBuilt);
    EXPECT_TRUE(inner->ForTests().Record().WorkOnlyWithDataSet);
    EXPECT_EQ(inner->ForTests().Record().DynamicDataSet, Outer->ForTests().Record().DynamicDataSet)
        << "one record data set for the family";
    EXPECT_EQ(&inner->Environment(), &Outer->Environment());
    EXPECT_EQ(InnerName(), "Иванов Иван");
    ASSERT_EQ(Requests("GetTableData").size(), 1);
    EXPECT_EQ(States()[0].TableID, Clients);
    EXPECT_EQ(States()[0].Key, 1);

    auto *name = Link->FindComponent<TControl>(QStringLiteral("edtNAME"));
    name->SetText(QStringLiteral("правка"));
    Rebuild(Clients, 1);
    EXPECT_EQ(Inner(), inner) << "not rebuilt";
    EXPECT_EQ(name->Text(), "правка") << "the inner form keeps its edits";
    EXPECT_EQ(Requests("GetTableData").size(), 1);
    EXPECT_EQ(States().size(), 1u);
}

// The link's row takes the inner form's height, and the rows below it, the
// content's next-row mark and the body move with it; table 0 takes it all
// back.
TEST_F(DynamicLink, TableZeroFreesTheInnerFormAndMovesTheRowsBelowUp)
{
    WithoutContractLayout();
    OpenNewContract();
    TControl *row = Link->Parent();
    ASSERT_EQ(row->Name(), "DynamicPanel7");
    TControl *below = Control("DynamicPanel8");
    TControl *further = Control("DynamicPanel14");
    TControl *sheet = row->Parent();
    TControl *body = Control("pnlBody");
    const int rowHeight = row->Height();
    const int belowTop = below->Top();
    const int furtherTop = further->Top();
    const qint64 nextRow = sheet->Tag();
    const int bodyHeight = body->Height();
    const int firstRowTop = Control("DynamicPanel1")->Top();
    EXPECT_EQ(rowHeight, 0);
    // The form and the work area it fills keep their heights: what grows
    // stays inside the form.
    QWidget *area = Form->parentWidget();
    ASSERT_NE(area, nullptr);
    const int areaHeight = area->height();
    const int formHeight = Form->height();

    Rebuild(Clients, 1);
    ASSERT_NE(Inner(), nullptr);
    const int grown = row->Height();
    EXPECT_GT(grown, 0);
    EXPECT_EQ(area->height(), areaHeight);
    EXPECT_EQ(Form->height(), formHeight);
    EXPECT_TRUE(row->Visible());
    EXPECT_EQ(below->Top(), belowTop + grown);
    EXPECT_EQ(further->Top(), furtherTop + grown);
    EXPECT_EQ(sheet->Tag(), nextRow + grown);
    EXPECT_EQ(Control("DynamicPanel1")->Top(), firstRowTop) << "another page's rows stay";

    QPointer<QWidget> innerForm = Link->FindComponent<TControl>(QStringLiteral("edtNAME"))->Widget();
    Rebuild(0, 1);
    EXPECT_EQ(Inner(), nullptr);
    EXPECT_TRUE(innerForm.isNull()) << "the inner form is freed";
    EXPECT_EQ(Link->ComponentCount(), 0);
    EXPECT_EQ(row->Height(), 0);
    EXPECT_EQ(below->Top(), belowTop);
    EXPECT_EQ(further->Top(), furtherTop);
    EXPECT_EQ(sheet->Tag(), nextRow);
    EXPECT_EQ(body->Height(), bodyHeight);
    EXPECT_TRUE(Outer->Children().empty());
    EXPECT_TRUE(Requests("GetTableData").size() == 1) << "table 0 asks nothing";
}

// Rows the old inner form's minder added to the shared record data set go
// with it; the rows of others stay.
TEST_F(DynamicLink, TheOldMindersRowsLeaveTheRecordDataSet)
{
    WithoutContractLayout();
    OpenNewContract();
    Rebuild(Clients, 1);
    TMinder *old = Inner();
    ASSERT_NE(old, nullptr);
    TdxMemData *records = Outer->ForTests().Record().DynamicDataSet;
    ASSERT_NE(records, nullptr);
    const auto add = [&](double tableId, double key, double minder) {
        records->Append();
        records->FieldByName(u"ddTableID").SetAsFloat(tableId);
        records->FieldByName(u"ddTableIDPrimaryKeyValue").SetAsFloat(key);
        records->FieldByName(u"AddedByMinder").SetAsFloat(minder);
        records->Post();
    };
    add(Clients, 1, old->ForTests().Record().Identity);
    add(40, -5, Outer->ForTests().Record().Identity);
    add(Clients, -7, old->ForTests().Record().Identity);
    const double oldIdentity = old->ForTests().Record().Identity;

    Rebuild(Clients, 2);
    ASSERT_NE(Inner(), nullptr);
    EXPECT_NE(Inner()->ForTests().Record().Identity, oldIdentity);
    EXPECT_EQ(InnerName(), "Петров Пётр");
    ASSERT_EQ(records->RowCount(), 1);
    EXPECT_EQ(records->RowNumber(0, records->FieldByName(u"AddedByMinder")), Outer->ForTests().Record().Identity);
    EXPECT_EQ(Outer->Children().size(), 1u) << "the old minder left the family";
}

// A new object saved with its contract: the reply names the key the server
// gave it under the link's key field, and the form, the link's state, the
// family's record data set and the object's own minder take that key, so
// that the next save changes the stored object instead of adding another.
TEST_F(DynamicLink, AfterTheSaveTheFormHoldsTheKeyTheServerGaveItsNewObject)
{
    constexpr double Risks = 40;
    LogOnAs(15); // contracts with their risks
    WithoutContractLayout();
    OpenNewContract();
    const double temporary = States()[0].Key;
    ASSERT_LT(temporary, 0);
    Rebuild(Risks, temporary);
    TMinder *inner = Inner();
    ASSERT_NE(inner, nullptr) << Messages().join('\n').toStdString();
    auto *name = Link->FindComponent<TControl>(QStringLiteral("edtRISK_NAME"));
    ASSERT_NE(name, nullptr);
    name->SetText(QStringLiteral("Пожар"));
    ASSERT_TRUE(inner->Save()) << Messages().join('\n').toStdString();
    TdxMemData *records = Outer->ForTests().Record().DynamicDataSet;
    ASSERT_NE(records, nullptr);
    ASSERT_EQ(records->RowCount(), 1);

    // The request as sent and the server's reply.
    QByteArray request;
    TPacker sent(&request);
    sent.AddDouble(QStringLiteral("CONTRACT_ID"), 0);
    sent.AddDouble(QStringLiteral("OBJECT_TABLE_ID"), Risks);
    sent.AddDouble(QStringLiteral("OBJECT_ID"), temporary);
    QByteArray replyText;
    TPacker reply(&replyText);
    reply.AddDouble(QStringLiteral("ID"), 500007);
    reply.AddDouble(QStringLiteral("OBJECT_ID"), 500006);
    const auto given = Outer->ForTests().GivenLinkKeys(*GetTableInfo(Contracts), request, reply);
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0].FieldName, "OBJECT_ID");
    EXPECT_EQ(given[0].LinkedTableID, Risks);
    EXPECT_EQ(given[0].Temporary, temporary);
    EXPECT_EQ(given[0].Key, 500006);
    // A reply that names no new key, or a stored object's key, gives nothing.
    QByteArray plainText;
    TPacker plain(&plainText);
    plain.AddDouble(QStringLiteral("ID"), 500007);
    EXPECT_TRUE(Outer->ForTests().GivenLinkKeys(*GetTableInfo(Contracts), request, plain).empty());

    Outer->ForTests().TakeGivenLinkKeys(given);
    auto *key = dynamic_cast<TcxCustomEdit *>(Control("curOBJECT_ID"));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->EditValue().toDouble(), 500006);
    EXPECT_EQ(States()[0].Key, 500006);
    EXPECT_EQ(Inner(), inner) << "the object's form stays";
    EXPECT_EQ(inner->ForTests().Record().RecordKey, 500006);
    EXPECT_EQ(inner->ForTests().Helpers().Tracer->RecordID(), 500006);
    ASSERT_EQ(records->RowCount(), 1);
    records->First();
    EXPECT_EQ(records->FieldByName(u"ddTableIDPrimaryKeyValue").AsFloat(), 500006);
    QByteArray kept = records->FieldByName(u"ddData").AsBytes();
    EXPECT_EQ(TPacker(&kept).GetDouble(QStringLiteral("CONTRACT_RISK_ID")), 500006);

    // Saved again, the object's form changes its row: no second new object.
    ASSERT_TRUE(inner->Save());
    ASSERT_EQ(records->RowCount(), 1);
    records->First();
    EXPECT_EQ(records->FieldByName(u"ddTableIDPrimaryKeyValue").AsFloat(), 500006);
}

// A link placed by a layout sits in a panel of the layout, not in a row of
// the built form: it gets its inner form, and nothing else on the form moves.
TEST_F(DynamicLink, ALinkPlacedByALayoutMovesNothingElse)
{
    OpenNewContract();
    ASSERT_NE(Form->FindComponent<TFormCreatorXML>(QStringLiteral("FormCreatorXML30")), nullptr);
    TControl *row = Link->Parent();
    EXPECT_FALSE(row->Name().startsWith(QLatin1String("DynamicPanel")));
    std::map<QString, QRect> before;
    const auto inRow = [row](TControl *control) {
        for (TControl *up = control; up; up = up->Parent())
            if (up == row)
                return true;
        return false;
    };
    for (TComponent *component : Form->Components())
        if (auto *control = dynamic_cast<TControl *>(component); control && !control->Name().isEmpty())
            if (!inRow(control) && control->Parent() != row->Parent())
                before[control->Name()] = control->Widget()->geometry();
    const qint64 tag = row->Parent()->Tag();

    Rebuild(Clients, 1);
    ASSERT_NE(Inner(), nullptr);
    EXPECT_EQ(InnerName(), "Иванов Иван");
    EXPECT_EQ(row->Parent()->Tag(), tag);
    for (const auto &[name, geometry] : before)
        EXPECT_EQ(Form->FindComponent<TControl>(name)->Widget()->geometry(), geometry) << name.toStdString();
}

// A picture of a contract showing its linked client on the page of the
// link, for a person to look at.
TEST_F(DynamicLink, AContractShowsItsLinkedClient)
{
    WithoutContractLayout();
    OpenNewContract();
    Rebuild(Clients, 1);
    ASSERT_NE(Inner(), nullptr);
    auto *pages = Form->FindComponent<TcxPageControl>(QStringLiteral("pnlPageControl"));
    ASSERT_NE(pages, nullptr);
    pages->setCurrentWidget(Link->Parent()->Parent()->Widget());
    EXPECT_TRUE(Link->FindComponent<TControl>(QStringLiteral("edtNAME"))->Widget()->isVisibleTo(Form));
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
    const QString file = QDir(TestOutputFolder()).filePath(QStringLiteral("contract-with-linked-client.png"));
    ASSERT_TRUE(Work->Widget()->grab().save(file));
    EXPECT_FALSE(QImage(file).isNull());
}

// Pending events run while the old inner form is hidden; a rebuild they ask
// for is refused, and the one running ends as asked.
TEST_F(DynamicLink, ARebuildAskedForWhileOneRunsIsRefused)
{
    WithoutContractLayout();
    OpenNewContract();
    Rebuild(Clients, 1);
    bool asked = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            asked = true;
            Rebuild(Clients, 3);
        },
        Qt::QueuedConnection);
    Rebuild(Clients, 2);
    ASSERT_TRUE(asked) << "the events ran inside the rebuild";
    ASSERT_NE(Inner(), nullptr);
    EXPECT_EQ(Inner()->ForTests().Record().RecordKey, 2);
    EXPECT_EQ(InnerName(), "Петров Пётр");
    EXPECT_EQ(States()[0].Key, 2);
    EXPECT_EQ(Outer->Children().size(), 1u);
    for (const QJsonObject &search : Requests("GetTableData"))
        EXPECT_NE(JournalParameter(search, "CLIENT_ID_Search_Value").toString(), "3");
    EXPECT_FALSE(Outer->ForTests().Operation().RebuildingDynamicLinks);

    Rebuild(Clients, 3);
    EXPECT_EQ(InnerName(), "Ивановская Анна") << "a later rebuild runs";
}

} // namespace
} // namespace vorn::test
