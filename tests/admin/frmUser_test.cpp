// The user card opened as the configured record form of USERS against the
// test server: the save packet, the order of the save's checks, the password
// call and its current password, what reaches the log, and closing.
#include "frmUser.h"

#include "CertificateOperator.h"
#include "ChangesTracer.h"
#include "ClientStoreConnectionManager.h"
#include "ControlClasses.h"
#include "CxEditors.h"
#include "FixtureTable.h"
#include "Grid.h"
#include "Journal.h"
#include "JournalRows.h"
#include "Log.h"
#include "LookupComboBox.h"
#include "Packer.h"
#include "RecordFormTest.h"
#include "StdControls.h"
#include "TestOutput.h"
#include "Typing.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QTableView>
#include <QTest>

#include <algorithm>
#include <functional>

namespace vorn::test {
namespace {

constexpr double Users = 136;
const QString CloseQuestion = QStringLiteral("Сохранить изменения пользователя?");
const QString DeleteQuestion = QStringLiteral("Удалить запись?");

class UserCard : public TRecordFormTest {
protected:
    void SetUp() override
    {
        TRecordFormTest::SetUp();
        static const bool registered = [] {
            RegisterComponentClass<TfrmUser>();
            return true;
        }();
        (void)registered;
        TdxMemData *messages = FMessageTables.FindComponent<TdxMemData>("mdMESSAGES");
        messages->AppendRecord({-101, CloseQuestion});
        messages->AppendRecord({-109, DeleteQuestion});
        LogOnAs(81);
        Module.InsertComponent(
            ReadFixtureTable(FixturesDir() + QLatin1String("/menu/mddirROLES.tsv")).release());
        // The description's book of delimiters holds its key alone; the card
        // shows the names.
        delete Module.FindComponent<TdxMemData>("mddirSYSTEM_DELIMITER");
        auto delimiters = std::make_unique<TdxMemData>();
        delimiters->SetName(QStringLiteral("mddirSYSTEM_DELIMITER"));
        delimiters->CreateField(QStringLiteral("System_Delimiter_ID"), ftFloat, 0);
        delimiters->CreateField(QStringLiteral("System_Delimiter"), ftWideString, 100);
        delimiters->Open();
        delimiters->AppendRecord({1, QStringLiteral("Головной офис")});
        Module.InsertComponent(delimiters.release());
    }
    void TearDown() override
    {
        if (FManagerStore) {
            FManagerStore.reset();
            TClientStoreConnectionManager::SetInstance(nullptr);
        }
        TRecordFormTest::TearDown();
    }

    // The connection store logged on as operator3 (the user 103 of USERS),
    // or as another user.
    void LogOnManager(const QString &user = QStringLiteral("operator3"),
                      const QString &secret = QStringLiteral("pass-3"))
    {
        if (FManagerStore) {
            FManagerStore.reset();
            TClientStoreConnectionManager::SetInstance(nullptr);
        }
        TClientStoreConnectionManager::SetVersionChecked(true);
        FManagerStore =
            TClientStoreConnectionManager::Create(&FCrypto, &FCertificates, [](bool) { return false; });
        FManagerStore->Program.Version = QStringLiteral("1.0.0.0");
        FManagerStore->AskLogonDataProc = [user, secret](TClientStoreConnectionManager &, QString &name,
                                                         QString &password, double &language, QString &,
                                                         bool) {
            name = user;
            password = secret;
            language = 1;
            return true;
        };
        FManagerStore->attach(FManager.get());
        FManagerStore->activate();
        ASSERT_TRUE(FManagerStore->Logon(false));
        FServer.ClearJournal();
    }

    // The card of a user (a new one for 0); the journal and port start empty.
    TfrmUser *OpenUser(double key)
    {
        Open(Users, key);
        TfrmUser *card = nullptr;
        for (TForm *form : Forms())
            if (auto *found = qobject_cast<TfrmUser *>(form); found && found->UserID() == key)
                card = found;
        if (!card) {
            QStringList seen;
            for (TForm *form : Forms())
                seen << QString::fromLatin1(form->metaObject()->className()) + u' ' + form->Name();
            ADD_FAILURE() << "no card; forms: " << seen.join(", ").toStdString()
                          << "; messages: " << Messages().join('\n').toStdString()
                          << "; requests: " << Operations().join(' ').toStdString();
        }
        FServer.ClearJournal();
        FPort.ClearCalls();
        return card;
    }

    QStringList Operations() const { return JournalOperations(FServer.Journal()); }
    int Beeps() const { return FPort.Calls(TUiCallKind::Beep).size(); }
    static void Flush()
    {
        QApplication::sendPostedEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    int Cards() const
    {
        int cards = 0;
        for (TForm *form : Forms())
            cards += qobject_cast<TfrmUser *>(form) ? 1 : 0;
        return cards;
    }

    TCertificateOperator FCertificates;
    std::shared_ptr<TClientStoreConnectionManager> FManagerStore;
};

// What one parameter of a packet is: "none", "empty" (an empty string) or
// the value as text.
QString Describe(TPacker &packet, const QString &name)
{
    const std::optional<TPackerParameter> parameter = packet.FindParameter(name);
    if (!parameter)
        return QStringLiteral("none");
    if (parameter->Type == ptString && parameter->Value.isEmpty())
        return QStringLiteral("empty");
    return parameter->Value;
}

struct TPacketCase {
    const char *Name;
    double Key;
    std::function<void(TfrmUser &)> Change;
    std::vector<std::pair<const char *, QString>> Expected;
};

class UserPacket : public UserCard, public ::testing::WithParamInterface<TPacketCase> {};

TEST_P(UserPacket, CarriesTheCardsValues)
{
    const TPacketCase &c = GetParam();
    if (c.Key == 0)
        FSession.BranchID = 0;
    TfrmUser *card = OpenUser(c.Key);
    ASSERT_TRUE(card) << Messages().join('\n').toStdString();
    if (c.Change)
        c.Change(*card);
    QByteArray text;
    TPacker packet(&text);
    card->PutUserToPacket(packet);
    EXPECT_EQ(Describe(packet, "Set_In_Table_ID"), "136");
    for (const auto &[name, value] : c.Expected)
        EXPECT_EQ(Describe(packet, QLatin1String(name)), value) << name;
    EXPECT_FALSE(packet.HasParameter(QStringLiteral("Password")));
}

INSTANTIATE_TEST_SUITE_P(
    Table, UserPacket,
    ::testing::Values(TPacketCase{"Stored",
                                  103,
                                  {},
                                  {{"User_ID", "103"},
                                   {"Distinguished_Name", "operator3"},
                                   {"User_Name", "Оператор 3"},
                                   {"Branch_ID", "1"},
                                   {"Branch", "Центральный"},
                                   {"SYSTEM_DELIMITER_ID", "1"},
                                   {"SYSTEM_DELIMITER", "Головной офис"},
                                   {"Connecting_Type_ID", "3"},
                                   {"Connecting_Type", "Пароль"},
                                   {"Secrecy_Stamp_ID", "2"},
                                   {"Secrecy_Stamp", "Для служебного пользования"},
                                   {"Active_Bool", "1"},
                                   {"ACTIVATE_AT", QString::number(45323)},
                                   {"DEACTIVATE_AT", QString::number(46387)}}},
                      TPacketCase{"Empties",
                                  102,
                                  [](TfrmUser &card) {
                                      card.dleBRANCH_ID->SetEditValue(QVariant());
                                      card.dleSECRECY_STAMP_ID->SetEditValue(0);
                                      card.chkACTIVE_BOOL->SetChecked(false);
                                  },
                                  {{"Branch_ID", "empty"},
                                   {"Branch", "empty"},
                                   {"SYSTEM_DELIMITER_ID", "empty"},
                                   {"SYSTEM_DELIMITER", "empty"},
                                   {"Client_ID", "empty"},
                                   {"Client", "empty"},
                                   {"Secrecy_Stamp_ID", "empty"},
                                   {"Secrecy_Stamp", "empty"},
                                   {"Active_Bool", "0"},
                                   {"ACTIVATE_AT", "none"},
                                   {"DEACTIVATE_AT", "none"}}},
                      TPacketCase{"BranchBelowOne",
                                  102,
                                  [](TfrmUser &card) { card.dleBRANCH_ID->SetEditValue(-3); },
                                  {{"Branch_ID", "empty"}, {"Branch", "empty"}}},
                      TPacketCase{"DatesCleared",
                                  103,
                                  [](TfrmUser &card) {
                                      card.datACTIVATE_AT->Clear();
                                      card.datDEACTIVATE_AT->SetDate(0); // the zero date
                                  },
                                  {{"ACTIVATE_AT", "none"}, {"DEACTIVATE_AT", "none"}}},
                      TPacketCase{"NewUserDefaults",
                                  0,
                                  [](TfrmUser &card) {
                                      card.edtDISTINGUISHED_NAME->SetText(QStringLiteral(" new.user "));
                                      card.edtUSER_NAME->SetText(QStringLiteral("Новикова Анна"));
                                  },
                                  {{"User_ID", "0"},
                                   {"User_Name", "Новикова Анна"},
                                   {"Distinguished_Name", " new.user "},
                                   {"Branch_ID", "1"},
                                   {"Connecting_Type_ID", "4"},
                                   {"Connecting_Type", "Сертификат"},
                                   {"Active_Bool", "1"}}}),
    [](const auto &info) { return std::string(info.param.Name); });

// Each case makes its own check and every later one fail: the first named wins.
struct TCheckCase {
    TUserCheck Expected;
    double Key;
    std::function<void(TfrmUser &)> Break;
    // The caption of the box the message points at.
    const char *Field;
};

class UserChecks : public UserCard, public ::testing::WithParamInterface<TCheckCase> {};

TEST_P(UserChecks, StopAtTheFirstFailureWithABeepAndNoRequest)
{
    const TCheckCase &c = GetParam();
    TfrmUser *card = OpenUser(c.Key);
    ASSERT_TRUE(card) << Messages().join('\n').toStdString();
    card->dleSECRECY_STAMP_ID->SetEditValue(QVariant());
    c.Break(*card);
    EXPECT_EQ(card->FirstFailedCheck(), c.Expected);
    card->btnMySave->Click();
    EXPECT_EQ(Beeps(), 1);
    // The person is told why, in words that name the box to fill in.
    const QList<TUiCall> boxes = FPort.Calls(TUiCallKind::MessageBox);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].Text.contains(QStringLiteral("«%1»").arg(QString::fromUtf8(c.Field))))
        << boxes[0].Text.toStdString();
    EXPECT_EQ(boxes[0].Caption, QStringLiteral("Пользователь не сохранен"));
    EXPECT_EQ(boxes[0].Flags, MB_OK | MB_ICONWARNING);
    EXPECT_TRUE(Operations().isEmpty()) << Operations().join(' ').toStdString();
    EXPECT_EQ(Cards(), 1);
    if (c.Expected == TUserCheck::ConfirmationDiffers) {
        EXPECT_TRUE(card->edtConfirmPassword->Text().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UserChecks,
    ::testing::Values(TCheckCase{TUserCheck::Name, 0,
                                 [](TfrmUser &card) {
                                     card.edtDISTINGUISHED_NAME->SetText(QStringLiteral("   "));
                                     card.dleBRANCH_ID->SetEditValue(QVariant());
                                 },
                                 "Имя пользователя"},
                      TCheckCase{TUserCheck::Branch, 0,
                                 [](TfrmUser &card) {
                                     card.edtDISTINGUISHED_NAME->SetText(QStringLiteral("n"));
                                     card.dleBRANCH_ID->SetEditValue(0);
                                 },
                                 "Филиал"},
                      TCheckCase{TUserCheck::NewWithoutPassword, 0,
                                 [](TfrmUser &card) {
                                     card.edtDISTINGUISHED_NAME->SetText(QStringLiteral("n"));
                                     card.edtConfirmPassword->SetText(QStringLiteral("x"));
                                 },
                                 "Пароль"},
                      TCheckCase{TUserCheck::ConfirmationDiffers, 102,
                                 [](TfrmUser &card) {
                                     card.edtPASSWORD->SetText(QStringLiteral("secret-a"));
                                     card.edtConfirmPassword->SetText(QStringLiteral("secret-b"));
                                 },
                                 "Подтверждение"},
                      TCheckCase{TUserCheck::SecrecyStamp, 102, [](TfrmUser &) {}, "Гриф секретности"}),
    [](const auto &info) { return "Check" + std::to_string(int(info.param.Expected)); });

TEST_F(UserCard, AHiddenSecrecyStampIsNotChecked)
{
    TfrmUser *card = OpenUser(102);
    ASSERT_TRUE(card);
    card->dleSECRECY_STAMP_ID->SetEditValue(QVariant());
    card->dleSECRECY_STAMP_ID->SetVisible(false);
    EXPECT_EQ(card->FirstFailedCheck(), TUserCheck::None);
}

// Saved with empty password boxes: the row and lists go, no password call.
TEST_F(UserCard, ASaveWithoutAPasswordMakesNoPasswordCall)
{
    LogOnManager();
    TfrmUser *card = OpenUser(102);
    ASSERT_TRUE(card);
    card->edtDISTINGUISHED_NAME->SetText(QStringLiteral("operator2"));
    FPort.AnswerMessageBox(IDYES);
    card->mdUserRoles->First();
    card->btnDelRole->Click();
    ASSERT_TRUE(card->AddRole(99));
    EXPECT_FALSE(card->AddRole(99)) << "a role the user has";
    EXPECT_EQ(Beeps(), 1);
    card->btnMySave->Click();
    Flush();
    EXPECT_EQ(Operations(), QStringList{"SetTableRecords"});
    const QJsonObject save = Requests("SetTableRecords").value(0);
    EXPECT_EQ(JournalNumber(save, "User_ID"), 102);
    EXPECT_TRUE(JournalParameter(save, "Password").isNull());
    EXPECT_EQ(JournalNumber(save, "Table0.TableID"), 100);
    EXPECT_EQ(Cards(), 0) << "a saved card closes";
    EXPECT_TRUE(FPort.Calls(TUiCallKind::InputQuery).isEmpty());
}

// The client box shows the client by name, as link edits show records;
// the save sends that name as "Client" with the key, and the card opened
// again shows it again.
TEST_F(UserCard, TheClientIsShownAndSavedByItsName)
{
    LogOnManager();
    const auto clientBox = [](TfrmUser &card) {
        return dynamic_cast<TcxButtonEdit *>(card.FindComponent("bdtCLIENT_ID"));
    };
    TfrmUser *card = OpenUser(103);
    ASSERT_TRUE(card);
    ASSERT_TRUE(clientBox(*card));
    const QString name = clientBox(*card)->Text();
    EXPECT_TRUE(name.contains(QStringLiteral("Иванов Иван"))) << name.toStdString();
    card->btnMySave->Click();
    Flush();
    ASSERT_EQ(Operations(), QStringList{"SetTableRecords"}) << "the name alone is no change";
    const QJsonObject save = Requests("SetTableRecords").value(0);
    EXPECT_EQ(JournalNumber(save, "Client_ID"), 1);
    EXPECT_EQ(JournalParameter(save, "Client").toString(), name) << "the name, never the key";
    EXPECT_EQ(Cards(), 0);

    card = OpenUser(103);
    ASSERT_TRUE(card);
    EXPECT_EQ(clientBox(*card)->Text(), name);
    // A user without a client shows none and asks for nothing.
    card = OpenUser(102);
    ASSERT_TRUE(card);
    EXPECT_TRUE(clientBox(*card)->Text().isEmpty());
}

// The chooser of roles drops down as the button goes down: a list of the
// roles to pick from, as the program's grids look.
TEST_F(UserCard, TheRoleChooserDropsDownOnPressAsAReadOnlyListOfRows)
{
    TfrmUser *card = OpenUser(103);
    ASSERT_TRUE(card);
    card->show();
    auto *add = dynamic_cast<TButton *>(card->FindComponent("btnAddRole"));
    ASSERT_TRUE(add);
    const auto chooser = [] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("frmRoleChooser") && widget->isVisible())
                return widget;
        return static_cast<QWidget *>(nullptr);
    };
    QTest::mousePress(add, Qt::LeftButton);
    QWidget *shown = chooser();
    ASSERT_TRUE(shown) << "open while the button is down";
    auto *grid = shown->findChild<TcxGrid *>();
    ASSERT_TRUE(grid);
    TcxGridDBTableView *view = grid->Views(0);
    ASSERT_TRUE(view);
    EXPECT_FALSE(view->OptionsData.Editing);
    EXPECT_FALSE(view->OptionsData.Inserting);
    EXPECT_FALSE(view->OptionsData.Deleting);
    EXPECT_FALSE(view->OptionsSelection.CellSelect) << "whole rows";
    EXPECT_FALSE(view->OptionsCustomize.ColumnFiltering);
    EXPECT_EQ(view->Styles.StyleSheet, Module.MainGridStyleScheet);
    QTest::mouseRelease(add, Qt::LeftButton);
    static_cast<QWidget *>(shown)->close();

    auto *roles = dynamic_cast<TcxGrid *>(card->FindComponent("grdRoles"));
    ASSERT_TRUE(roles);
    EXPECT_EQ(roles->Views(0)->Columns(0)->SortOrder(), soAscending);
}

// The roles a person gives with the chooser, as she works it: the button
// pressed and let go, a role picked with Enter or a double click, Escape
// leaving with none, a role the user has beeping. The role taken is a row of
// the card's list and goes with the card's save, for the operator's card
// and a new user's alike.
// How the role is taken: keys alone where the chooser put the focus (the
// last role, then Enter), a click on it and Enter, or a double click.
enum class TPick { Keys, ClickAndEnter, DoubleClick };

struct TRoleCase {
    const char *Name;
    double Key;
    TPick Pick;
};

class RoleChooser : public UserCard, public ::testing::WithParamInterface<TRoleCase> {
protected:
    static QWidget *Chooser()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->objectName() == QLatin1String("frmRoleChooser") && widget->isVisible())
                return widget;
        return nullptr;
    }
    // The chooser's list, dropped down by the button as a mouse presses and
    // lets go of it; null when none stays down.
    static QTableView *DropDown(TfrmUser &card)
    {
        auto *add = dynamic_cast<TButton *>(card.FindComponent("btnAddRole"));
        if (!add)
            return nullptr;
        QTest::mousePress(add, Qt::LeftButton);
        QWidget *chooser = Chooser();
        QTest::mouseRelease(add, Qt::LeftButton);
        return chooser && Chooser() == chooser ? chooser->findChild<QTableView *>() : nullptr;
    }
    // Where the chooser shows the role.
    static QPoint RowOf(QTableView &list, const QString &role)
    {
        QAbstractItemModel *rows = list.model();
        for (int row = 0; row < rows->rowCount(); ++row)
            for (int column = 0; column < rows->columnCount(); ++column)
                if (rows->index(row, column).data().toString() == role)
                    return list.visualRect(rows->index(row, column)).center();
        ADD_FAILURE() << "the chooser offers no " << role.toStdString();
        return {};
    }
    // Takes the role, which the chooser shows last.
    static void Take(QTableView &list, const QString &role, TPick pick)
    {
        const QPoint at = RowOf(list, role);
        EXPECT_EQ(list.indexAt(at).row(), list.model()->rowCount() - 1);
        switch (pick) {
        case TPick::Keys:
            ASSERT_TRUE(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_End, Qt::ControlModifier);
            ASSERT_TRUE(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            break;
        case TPick::ClickAndEnter:
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
            QTest::keyClick(&list, Qt::Key_Return);
            break;
        case TPick::DoubleClick:
            QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
            break;
        }
        Flush();
    }
    static QList<double> Roles(const TdxMemData &rows)
    {
        QList<double> roles;
        const TField &role = rows.FieldByName(u"Role_ID");
        for (int row = 0; row < rows.RecordCount(); ++row)
            roles << rows.RowFloat(row, role);
        std::sort(roles.begin(), roles.end());
        return roles;
    }
};

TEST_P(RoleChooser, ARoleTakenIsAddedAndSaved)
{
    const TRoleCase &c = GetParam();
    LogOnManager();
    TfrmUser *card = OpenUser(c.Key);
    ASSERT_TRUE(card);
    card->show();
    const QList<double> before = Roles(*card->mdUserRoles);
    ASSERT_FALSE(before.contains(99));
    const QString administrator = QStringLiteral("Администратор");

    QTableView *list = DropDown(*card);
    ASSERT_TRUE(list) << "the chooser stays down when the button is let go";
    Take(*list, administrator, c.Pick);
    EXPECT_FALSE(Chooser()) << "a role taken closes the chooser";
    EXPECT_EQ(Roles(*card->mdUserRoles), QList<double>(before) << 99);
    EXPECT_TRUE(card->IsChanged()) << "a role given is a change to ask about";

    // Escape leaves with none.
    list = DropDown(*card);
    ASSERT_TRUE(list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowOf(*list, QStringLiteral("Аналитик")));
    QTest::keyClick(list, Qt::Key_Escape);
    Flush();
    EXPECT_FALSE(Chooser()) << "Escape closes the chooser";
    EXPECT_EQ(card->mdUserRoles->RecordCount(), before.size() + 1);

    // A role the user has beeps, and the chooser stays for another pick.
    list = DropDown(*card);
    ASSERT_TRUE(list);
    Take(*list, administrator, c.Pick);
    EXPECT_EQ(Beeps(), 1);
    // ... and is told, by the role's name: a beep alone may not be heard.
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].Text.contains(QStringLiteral("«Администратор»"))) << Boxes()[0].Text.toStdString();
    EXPECT_EQ(Boxes()[0].Flags, MB_OK | MB_ICONINFORMATION);
    EXPECT_TRUE(Chooser());
    EXPECT_EQ(card->mdUserRoles->RecordCount(), before.size() + 1);
    QTest::keyClick(list, Qt::Key_Escape);
    Flush();

    if (c.Key == 0) {
        card->edtDISTINGUISHED_NAME->SetText(QStringLiteral("novikova"));
        card->edtPASSWORD->SetText(QStringLiteral("first-1"));
        card->edtConfirmPassword->SetText(QStringLiteral("first-1"));
        card->dleSECRECY_STAMP_ID->SetVisible(false);
    }
    card->btnMySave->Click();
    Flush();
    const QList<QJsonObject> saves = Requests("SetTableRecords");
    ASSERT_EQ(saves.size(), 1) << Operations().join(' ').toStdString();
    EXPECT_EQ(JournalNumber(saves[0], "Table0.TableID"), 100);
    // The list's new row, for the card's user (0 for a new one: the server
    // links it to the user it saves).
    TdxMemData sent;
    ASSERT_TRUE(JournalTableRows(saves[0], 0, sent));
    ASSERT_EQ(sent.RecordCount(), 1);
    EXPECT_EQ(sent.RowFloat(0, sent.FieldByName(u"Role_ID")), 99);
    EXPECT_EQ(sent.RowFloat(0, sent.FieldByName(u"User_ID")), c.Key);
    EXPECT_EQ(Cards(), 0) << "the save went through";
}

INSTANTIATE_TEST_SUITE_P(Cards, RoleChooser,
                         ::testing::Values(TRoleCase{"OperatorByKeys", 103, TPick::Keys},
                                           TRoleCase{"OperatorByClickAndEnter", 103, TPick::ClickAndEnter},
                                           TRoleCase{"NewUserByDoubleClick", 0, TPick::DoubleClick}),
                         [](const auto &info) { return std::string(info.param.Name); });

// The chooser opens whole on the screen's work area, under its button where
// there is room and over it at the screen's foot, where a card near the
// bottom of a small screen puts the button.
TEST_F(RoleChooser, OpensWholeOnTheScreen)
{
    TfrmUser *card = OpenUser(103);
    ASSERT_TRUE(card);
    card->show();
    auto *add = dynamic_cast<TButton *>(card->FindComponent("btnAddRole"));
    ASSERT_TRUE(add);
    const QRect area = add->screen()->availableGeometry();
    for (const int buttonBottom : {area.top() + 200, area.bottom() - 2}) {
        // The program's window moved so that the button's foot stands there.
        QWidget *window = card->window();
        window->move(window->x(), window->y() + buttonBottom - add->mapToGlobal(QPoint(0, add->height())).y());
        QApplication::processEvents();
        SCOPED_TRACE(buttonBottom);
        QTableView *list = DropDown(*card);
        ASSERT_TRUE(list);
        QWidget *chooser = Chooser();
        ASSERT_TRUE(chooser);
        EXPECT_TRUE(area.contains(chooser->frameGeometry()))
            << chooser->x() << ',' << chooser->y() << ' ' << chooser->width() << 'x' << chooser->height();
        const QRect button(add->mapToGlobal(QPoint(0, 0)), add->size());
        EXPECT_FALSE(chooser->frameGeometry().intersects(button)) << "beside its button, not over it";
        EXPECT_GE(chooser->height(), 70);
        QTest::keyClick(list, Qt::Key_Escape);
        Flush();
    }
}

// Another user's password goes without the current one; one's own asks for
// it in a masked box and sends it; a cancelled box sends nothing more.
TEST_F(UserCard, OnlyOnesOwnPasswordChangeSendsTheCurrentOne)
{
    LogOnManager();
    TfrmUser *card = OpenUser(102);
    ASSERT_TRUE(card);
    card->edtPASSWORD->SetText(QStringLiteral("other-new"));
    card->edtConfirmPassword->SetText(QStringLiteral("other-new"));
    card->btnMySave->Click();
    Flush();
    EXPECT_EQ(Operations(), (QStringList{"SetTableRecords", "SetUserPassword"}));
    EXPECT_TRUE(JournalParameter(Requests("SetUserPassword").value(0), "Old_Password").isNull());
    EXPECT_TRUE(FPort.Calls(TUiCallKind::InputQuery).isEmpty());
    EXPECT_EQ(Cards(), 0);

    card = OpenUser(103);
    ASSERT_TRUE(card);
    card->edtPASSWORD->SetText(QStringLiteral("new-3"));
    card->edtConfirmPassword->SetText(QStringLiteral("new-3"));
    FPort.AnswerInput(std::nullopt);
    card->btnMySave->Click();
    Flush();
    EXPECT_EQ(Operations(), QStringList{"SetTableRecords"}) << "cancelled: the row is saved, no password";
    EXPECT_EQ(Cards(), 1);

    FServer.ClearJournal();
    FPort.ClearCalls();
    FPort.AnswerInput(QStringLiteral("pass-3"));
    card->btnMySave->Click();
    Flush();
    EXPECT_EQ(Operations(), (QStringList{"SetTableRecords", "SetUserPassword"}));
    // Sent (the server took the change, which it refuses with a wrong one),
    // and masked in the journal.
    EXPECT_EQ(JournalParameter(Requests("SetUserPassword").value(0), "Old_Password").toString(), "***");
    const QList<TUiCall> asked = FPort.Calls(TUiCallKind::InputQuery);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].Flags, 1) << "masked";
    EXPECT_TRUE(asked[0].Answer.isEmpty());
    EXPECT_EQ(Cards(), 0);
}

// A refused password change leaves the saved card open and still changed.
TEST_F(UserCard, ARefusedPasswordKeepsTheCardOpen)
{
    LogOnManager();
    TfrmUser *card = OpenUser(103);
    ASSERT_TRUE(card);
    card->edtPASSWORD->SetText(QStringLiteral("new-3"));
    card->edtConfirmPassword->SetText(QStringLiteral("new-3"));
    FPort.AnswerInput(QStringLiteral("wrong"));
    card->btnMySave->Click();
    Flush();
    // The refusal is a security error, after which the store logs on again.
    EXPECT_EQ(Operations().mid(0, 2), (QStringList{"SetTableRecords", "SetUserPassword"}));
    EXPECT_EQ(Cards(), 1);
    EXPECT_TRUE(card->IsChanged());
}

// A new user's id comes from the save's reply and the password call uses it.
TEST_F(UserCard, ANewUserTakesTheIdOfTheReply)
{
    LogOnManager();
    TfrmUser *card = OpenUser(0);
    ASSERT_TRUE(card);
    // A name no other user holds: operator2's own is refused.
    card->edtDISTINGUISHED_NAME->SetText(QStringLiteral("operator4"));
    card->edtPASSWORD->SetText(QStringLiteral("first-1"));
    card->edtConfirmPassword->SetText(QStringLiteral("first-1"));
    card->dleSECRECY_STAMP_ID->SetVisible(false);
    card->btnMySave->Click();
    Flush();
    ASSERT_EQ(Operations(), (QStringList{"SetTableRecords", "SetUserPassword"}));
    const double id =
        JournalNumber(Requests("SetUserPassword").value(0), "User_ID");
    EXPECT_GT(id, 500000);
}

// A new user saved with a password is known to the server by it: the card
// closes as saved, and she logs on under the id the save gave her, in her
// branch.
TEST_F(UserCard, ANewUserSavedWithAPasswordLogsOnWithIt)
{
    LogOnManager();
    TfrmUser *card = OpenUser(0);
    ASSERT_TRUE(card);
    card->edtDISTINGUISHED_NAME->SetText(QStringLiteral("novikova"));
    card->edtUSER_NAME->SetText(QStringLiteral("Новикова Анна"));
    card->dleBRANCH_ID->SetEditValue(2);
    card->edtPASSWORD->SetText(QStringLiteral("first-1"));
    card->edtConfirmPassword->SetText(QStringLiteral("first-1"));
    card->dleSECRECY_STAMP_ID->SetVisible(false);
    ASSERT_TRUE(card->AddRole(99));
    card->btnMySave->Click();
    Flush();
    ASSERT_EQ(Operations(), (QStringList{"SetTableRecords", "SetUserPassword"}));
    EXPECT_TRUE(FPort.Calls(TUiCallKind::MessageBox).isEmpty())
        << FPort.Calls(TUiCallKind::MessageBox).value(0).Text.toStdString();
    EXPECT_EQ(Cards(), 0) << "the save went through";
    const double id =
        JournalNumber(Requests("SetUserPassword").value(0), "User_ID");

    LogOnManager(QStringLiteral("novikova"), QStringLiteral("first-1"));
    EXPECT_EQ(FManagerStore->ConnectionInfo()->UserID, id);
    EXPECT_EQ(FManagerStore->ConnectionInfo()->BranchID, 2);
}

// A name that no saved row holds under the id stays unknown to the server.
TEST_F(UserCard, APasswordForAnUnsavedUserIsRefused)
{
    LogOnManager();
    EXPECT_FALSE(FManagerStore->SetUserPassword(103, QStringLiteral("stranger"), QStringLiteral("x-1")));
    EXPECT_FALSE(FManagerStore->SetUserPassword(0, QStringLiteral("stranger"), QStringLiteral("x-1")));
}

// A logon name names one user. A card that gives a new user, or another
// existing one, the name operator3 holds (typed in other letters) is refused
// by the server's unique key with the reason, naming the box; the card stays
// with what was typed and no password is set. Nor does a password request
// that names operator3 under another user's id change hers: she logs on with
// her own password afterwards.
TEST_F(UserCard, ALoginAnotherUserHoldsIsRefusedAndChangesNoPassword)
{
    LogOnManager();
    for (const double key : {0.0, 102.0}) {
        SCOPED_TRACE(key);
        TfrmUser *card = OpenUser(key);
        ASSERT_TRUE(card);
        card->edtDISTINGUISHED_NAME->SetText(QStringLiteral("Operator3"));
        card->edtPASSWORD->SetText(QStringLiteral("taken-1"));
        card->edtConfirmPassword->SetText(QStringLiteral("taken-1"));
        card->dleSECRECY_STAMP_ID->SetVisible(false);
        card->btnMySave->Click();
        Flush();
        EXPECT_EQ(Operations(), QStringList{"SetTableRecords"}) << "no password call";
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_TRUE(Boxes()[0].Text.contains(QStringLiteral("«Имя пользователя»"))) << Boxes()[0].Text.toStdString();
        EXPECT_TRUE(Boxes()[0].Text.contains(QStringLiteral("«Operator3»"))) << Boxes()[0].Text.toStdString();
        EXPECT_EQ(Cards(), 1) << "the refused card stays";
        EXPECT_EQ(card->edtDISTINGUISHED_NAME->Text(), QStringLiteral("Operator3"));
        EXPECT_EQ(card->edtPASSWORD->Text(), QStringLiteral("taken-1"));
        EXPECT_EQ(card->UserID(), key);
        FPort.AnswerMessageBox(IDNO);
        card->btnMyClose->Click();
        Flush();
        ASSERT_EQ(Cards(), 0);
    }
    FServer.ClearJournal();
    EXPECT_FALSE(FManagerStore->SetUserPassword(102, QStringLiteral("operator3"), QStringLiteral("taken-1")));
    EXPECT_FALSE(FManagerStore->SetUserPassword(500999, QStringLiteral("operator3"), QStringLiteral("taken-1")));
    LogOnManager(QStringLiteral("operator3"), QStringLiteral("pass-3"));
    EXPECT_EQ(FManagerStore->ConnectionInfo()->UserID, 103);
}

TEST_F(UserCard, NoPasswordReachesTheLog)
{
    LogOnManager();
    InitLog(llWarning | llError | llDebug | llPacket | llThread | llDatabase | lfUtf8);
    TfrmUser *card = OpenUser(103);
    ASSERT_TRUE(card);
    card->edtPASSWORD->SetText(QStringLiteral("Fr3sh-secret-4"));
    card->edtConfirmPassword->SetText(QStringLiteral("Fr3sh-secret-4"));
    FPort.AnswerInput(QStringLiteral("pass-3"));
    card->btnMySave->Click();
    Flush();
    InitLog(0);
    ASSERT_EQ(Operations(), (QStringList{"SetTableRecords", "SetUserPassword"}));
    QFile log(GetLogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    ASSERT_TRUE(text.contains("TPacker::UpdatePacket"));
    for (const QString secret : {"Fr3sh-secret-4", "pass-3"}) {
        QByteArray utf16(reinterpret_cast<const char *>(secret.utf16()), secret.size() * 2);
        for (const QByteArray &form : {secret.toUtf8(), utf16.toBase64(), secret.toUtf8().toBase64()})
            EXPECT_FALSE(text.contains(form)) << secret.toStdString();
    }
    for (const TUiCall &call : FPort.Calls())
        EXPECT_FALSE(call.Text.contains("pass-3") || call.Value.contains("pass-3"));
}

TEST_F(UserCard, ClosingAsksAboutTheRowTheRolesAndTheAddresses)
{
    // Nothing changed: it closes without a word.
    TfrmUser *card = OpenUser(103);
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->edtPASSWORD->Text().isEmpty()) << "the stored password never shows";
    EXPECT_FALSE(card->IsChanged());
    card->btnMyClose->Click();
    Flush();
    EXPECT_EQ(Cards(), 0);
    EXPECT_TRUE(Boxes().isEmpty());

    // Only an address deleted: only the card's save sends it, so closing
    // asks; No drops it.
    card = OpenUser(103);
    ASSERT_TRUE(card);
    ASSERT_EQ(card->mdUserLegalAddresses->RecordCount(), 2);
    FPort.AnswerMessageBox(IDYES);
    card->btnDelLegalAddress->Click();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Flags, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(Boxes()[0].Text, DeleteQuestion);
    EXPECT_EQ(card->mdUserLegalAddresses->RecordCount(), 1);
    FPort.AnswerMessageBox(IDNO);
    card->btnMyClose->Click();
    Flush();
    EXPECT_EQ(Cards(), 0);
    ASSERT_EQ(Boxes().size(), 2);
    EXPECT_EQ(Boxes()[1].Text, CloseQuestion);
    EXPECT_TRUE(Operations().isEmpty());

    // A changed name asks; Cancel keeps the card, No drops the changes.
    card = OpenUser(103);
    ASSERT_TRUE(card);
    card->edtDISTINGUISHED_NAME->SetText(QStringLiteral("operator3x"));
    FPort.AnswerMessageBox(IDCANCEL);
    card->btnMyClose->Click();
    Flush();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_EQ(Boxes()[0].Flags, MB_YESNOCANCEL | MB_ICONQUESTION);
    EXPECT_EQ(Boxes()[0].Text, CloseQuestion);
    EXPECT_EQ(Cards(), 1);
    FPort.AnswerMessageBox(IDNO);
    card->btnMyClose->Click();
    Flush();
    EXPECT_EQ(Cards(), 0);
    EXPECT_TRUE(Operations().isEmpty());

    // A role deleted asks too; Yes saves and the save closes.
    card = OpenUser(103);
    ASSERT_TRUE(card);
    FPort.AnswerMessageBox(IDYES);
    card->btnDelRole->Click();
    FPort.AnswerMessageBox(IDYES);
    card->btnMyClose->Click();
    Flush();
    EXPECT_EQ(Boxes().size(), 2);
    EXPECT_EQ(Operations(), QStringList{"SetTableRecords"});
    EXPECT_EQ(Cards(), 0);
}

// The card's keys, as every record form's: Ctrl+F4 in its name closes it,
// unchanged at once, changed after the question ("Нет" drops the change);
// Ctrl+S saves what is typed, the name still in its editor, and the card
// opened again shows it.
TEST_F(UserCard, CtrlF4ClosesAndCtrlSSavesTheCard)
{
    TfrmUser *card = OpenUser(103);
    ASSERT_TRUE(card);
    card->edtDISTINGUISHED_NAME->SetFocus();
    QTest::keyClick(card->edtDISTINGUISHED_NAME, Qt::Key_F4, Qt::ControlModifier);
    Flush();
    EXPECT_EQ(Cards(), 0) << "unchanged, it closes at once";
    EXPECT_TRUE(Boxes().isEmpty());

    card = OpenUser(103);
    ASSERT_TRUE(card);
    card->edtDISTINGUISHED_NAME->SetFocus();
    QTest::keyClicks(card->edtDISTINGUISHED_NAME, QStringLiteral("x"));
    FPort.AnswerMessageBox(IDNO);
    QTest::keyClick(card->edtDISTINGUISHED_NAME, Qt::Key_F4, Qt::ControlModifier);
    Flush();
    ASSERT_EQ(Boxes().size(), 1) << "changed, it asks";
    EXPECT_EQ(Boxes()[0].Text, CloseQuestion);
    EXPECT_EQ(Cards(), 0);
    EXPECT_TRUE(Operations().isEmpty());

    card = OpenUser(103);
    ASSERT_TRUE(card);
    const QString name = card->edtUSER_NAME->Text() + QStringLiteral(" Ивановна");
    card->edtUSER_NAME->SetFocus();
    QTest::keyClick(card->edtUSER_NAME, Qt::Key_End);
    TypeText(card->edtUSER_NAME, QStringLiteral(" Ивановна"));
    QTest::keyClick(card->edtUSER_NAME, Qt::Key_S, Qt::ControlModifier);
    Flush();
    EXPECT_EQ(Operations(), QStringList{"SetTableRecords"}) << Messages().join('\n').toStdString();
    EXPECT_EQ(Cards(), 0) << "saved, it closes";
    card = OpenUser(103);
    ASSERT_TRUE(card);
    EXPECT_EQ(card->edtUSER_NAME->Text(), name);
}

// The main window's end asks a changed card as its "Закрыть" does, about
// its name and about an address the address form handed into it:
// "Отмена" stops the end, "Нет" lets it go on unsaved, "Да" saves first,
// the address with the row.
TEST_F(UserCard, TheProgramsEndAsksAboutAChangedCard)
{
    const struct {
        const char *Name;
        bool Address; // an address handed in rather than the name typed
        int Answer;
        bool Ends;
        bool Saved;
    } cases[] = {
        {"the name, Cancel", false, IDCANCEL, false, false},
        {"the name, No", false, IDNO, true, false},
        {"the name, Yes", false, IDYES, true, true},
        {"an address, Cancel", true, IDCANCEL, false, false},
        {"an address, Yes", true, IDYES, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        QPointer<TfrmUser> card = OpenUser(103);
        ASSERT_TRUE(card);
        if (c.Address) {
            card->mdUserLegalAddresses->Append();
            card->mdUserLegalAddresses->FieldByName(u"User_Legal_Address_ID").SetAsFloat(-5);
            card->mdUserLegalAddresses->FieldByName(u"User_Legal_Address").SetAsString("10.1.2.3");
            card->mdUserLegalAddresses->FieldByName(u"User_ID").SetAsFloat(103);
            card->mdUserLegalAddresses->Post();
        } else {
            card->edtUSER_NAME->SetText(QStringLiteral("Оператор Третий"));
        }
        FPort.AnswerMessageBox(c.Answer);
        EXPECT_EQ(Bar->CloseAllForms(), c.Ends);
        EXPECT_EQ(Messages(), QStringList{CloseQuestion});
        const QList<QJsonObject> saves = Requests("SetTableRecords");
        EXPECT_EQ(!saves.isEmpty(), c.Saved) << Operations().join(' ').toStdString();
        if (c.Saved && c.Address) {
            TdxMemData sent;
            ASSERT_TRUE(JournalTableRows(saves[0], 1, sent));
            ASSERT_EQ(sent.RecordCount(), 1);
            EXPECT_EQ(sent.RowText(0, sent.FieldByName(u"User_Legal_Address")), "10.1.2.3");
        }
        delete card.data();
    }
}

// The system ends the program while a card's logon name, full name and
// password are typed: the duplicate keeps the names, and the password
// reaches no file.
TEST_F(UserCard, ASignalKeepsTheTypedNamesAndNeverThePassword)
{
    TfrmUser *card = OpenUser(103);
    ASSERT_TRUE(card);
    card->edtDISTINGUISHED_NAME->SetText(QStringLiteral("operator3x"));
    card->edtUSER_NAME->SetText(QStringLiteral("Оператор Третий"));
    card->edtPASSWORD->SetText(QStringLiteral("Fr3sh-secret-9"));
    card->edtConfirmPassword->SetText(QStringLiteral("Fr3sh-secret-9"));
    const QStringList kept = KeepUnsavedWork();
    ASSERT_FALSE(kept.isEmpty());
    QString all;
    for (const QString &path : kept) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        all += QString::fromUtf8(file.readAll());
    }
    EXPECT_TRUE(all.contains(QStringLiteral("operator3x"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Оператор Третий"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("Fr3sh-secret-9"))) << all.toStdString();
}

TEST_F(UserCard, DeletingFromAnEmptyListBeeps)
{
    TfrmUser *card = OpenUser(102);
    ASSERT_TRUE(card);
    ASSERT_TRUE(card->mdUserLegalAddresses->IsEmpty());
    card->btnDelLegalAddress->Click();
    EXPECT_EQ(Beeps(), 1);
    EXPECT_TRUE(Boxes().isEmpty());
}

TEST_F(UserCard, OpeningAnOpenUserActivatesItsCard)
{
    ASSERT_TRUE(OpenUser(103));
    Open(Users, 103);
    Flush();
    EXPECT_EQ(Cards(), 1);
    Open(Users, 0);
    Flush();
    EXPECT_EQ(Cards(), 2);
}

TEST_F(UserCard, Picture)
{
    TfrmUser *card = OpenUser(103);
    ASSERT_TRUE(card);
    card->pnlRolesTools->SetVisible(true);
    card->pnlUsersLegalAddresssTools->SetVisible(true);
    EXPECT_TRUE(card->grab().save(TestOutputFolder() + "/UserCard.png"));
}

} // namespace
} // namespace vorn::test
