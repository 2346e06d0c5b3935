// The value chooser the program installs for scripted sessions, on a client's
// record form against the test server: a link edit gets its record's key and
// text; an edit whose field links to no table is left to be typed into, and
// nothing is asked of the server for it.
#include "CxEditors.h"
#include "Journal.h"
#include "Minder.h"
#include "RecordFormTest.h"
#include "SowerReaper.h"

namespace vorn::test {
namespace {

constexpr double Clients = 10;

class ChooseLinkedRecordTest : public TRecordFormTest {
protected:
    QStringList Operations() const { return JournalOperations(FServer.Journal()); }
};

TEST_F(ChooseLinkedRecordTest, PicksOnlyWhereTheFieldLinksToATable)
{
    LogOnAs(7);
    Open(Clients, 1);
    TForm *form = FormNamed(QStringLiteral("frmCLIENTS1"));
    ASSERT_TRUE(form) << Messages().join('\n').toStdString();
    auto *minder = dynamic_cast<TMinder *>(FindMinder(form));
    ASSERT_TRUE(minder);
    FServer.ClearJournal();

    // A button edit of a text field, and one named after no field at all.
    for (const char *name : {"bdtNAME", "bdtNO_SUCH_FIELD"}) {
        SCOPED_TRACE(name);
        auto *edit = new TcxButtonEdit(form);
        edit->SetName(QLatin1String(name));
        edit->SetText(QStringLiteral("как было"));
        EXPECT_FALSE(ChooseLinkedRecord(*edit, 2.0));
        EXPECT_EQ(edit->Text(), "как было");
        EXPECT_TRUE(Operations().isEmpty()) << Operations().join(' ').toStdString();
        EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
    }

    // The region of the client, a link chosen in the list window.
    auto *region = form->FindComponent<TcxButtonEdit>(QStringLiteral("bdtREGION_ID"));
    ASSERT_TRUE(region);
    EXPECT_TRUE(ChooseLinkedRecord(*region, 2.0));
    EXPECT_EQ(minder->GetButtonEditKey(region), 2);
    EXPECT_FALSE(region->Text().isEmpty());
    EXPECT_TRUE(Messages().isEmpty()) << Messages().join('\n').toStdString();
}

} // namespace
} // namespace vorn::test
