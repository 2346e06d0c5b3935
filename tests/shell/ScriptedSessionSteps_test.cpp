// The scripted person's steps on a form of the main window's work panel,
// under the program's own UI port: a real question box answered, a real
// popup menu picked from, a field left by Tab, a tab clicked and a menu
// item clicked by its id where two share a caption.
#include "BarManager.h"
#include "CxControls.h"
#include "CxEditors.h"
#include "DataFormEngine.h"
#include "FixtureMainMenu.h"
#include "FixtureTable.h"
#include "Form.h"
#include "LangResourceContainer.h"
#include "MemData.h"
#include "Menus.h"
#include "QtUiPort.h"
#include "ScriptedSession.h"
#include "StandInForms.h"
#include "SystemSettings.h"
#include "WindowHelpers.h"
#include "dmMain.h"
#include "frmMain.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

class ScriptedSessionSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        LoadBuiltInLangResources(0);
        Settings = std::make_unique<TSystemSettings>(Home.filePath("settings.ini"), QString(ClientKeyPath));
        SetSystemSettings(Settings.get());
        RegisterStandInForms();
        LoadFixtureDescriptionAndMenu(Dm);
    }
    void TearDown() override
    {
        Main.reset();
        Session.reset();
        SetSystemSettings(nullptr);
    }

    // Plays the steps and waits until the last one has pictured the form.
    void Play(QJsonArray steps)
    {
        steps.append(QJsonObject{{"form", "frmSTEPS"}, {"picture", "done"}});
        const QString path = Home.filePath("session.json");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"pictures", Home.path()}, {"clicks", steps}}).toJson());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        std::optional<TScriptedSession::TScript> script = TScriptedSession::ReadScript(path);
        ASSERT_TRUE(script);
        Session = std::make_unique<TScriptedSession>(std::move(*script));
        Main = std::make_unique<TfrmMain>(QStringList{"vorn"}, &Dm);
        Main->setWindowState(Qt::WindowNoState);
        Main->resize(1000, 560);
        BuildForm();
        Main->Show();
        AddTwinMenuItems();
        ASSERT_TRUE(QTest::qWaitFor([this] { return QFile::exists(Home.filePath("done.png")); }, 30000))
            << Events.join(' ').toStdString();
    }

    // A form as the engine leaves it: a name edit and another on the first
    // of two pages, a button that asks, one that shows a popup menu.
    void BuildForm()
    {
        auto *form = new TForm;
        form->SetName("frmSTEPS");
        form->SetParent(Main->pnlFrms);
        form->SetBorderStyle(bsNone);
        AlignClient(form);
        (new THookData(form))->SetName(HookDataName);
        Pages = new TcxPageControl(form);
        Pages->SetName("pcMain");
        Pages->SetParent(form);
        Pages->SetBounds(0, 0, 600, 300);
        auto *first = new TcxTabSheet(form);
        first->SetName("tsFirst");
        first->SetCaption(QString::fromUtf8("Общие"));
        first->SetPageControl(Pages);
        Second = new TcxTabSheet(form);
        Second->SetName("tsSecond");
        Second->SetCaption(QString::fromUtf8("Адрес"));
        Second->SetPageControl(Pages);
        for (int i = 0; i < 2; ++i) {
            auto *edit = new TcxTextEdit(form);
            edit->SetName(i == 0 ? QStringLiteral("edtNAME") : QStringLiteral("edtOTHER"));
            edit->SetParent(first);
            edit->SetBounds(10, 10 + 30 * i, 200, 24);
        }
        auto *name = form->FindComponent<TcxTextEdit>("edtNAME");
        name->OnEnter = [this](TComponent *) { Events << "enter"; };
        name->OnExit = [this, name](TComponent *) { Events << "exit:" + name->Text(); };

        auto *ask = new TcxButton(form);
        ask->SetName("btnAsk");
        ask->SetParent(form);
        ask->SetBounds(10, 320, 80, 24);
        ask->OnClick = [this](TComponent *) {
            const int answer = UiPort().MessageBox(QString::fromUtf8("Удалить запись?"), QString(),
                                                   MB_YESNO | MB_ICONQUESTION);
            Events << "answer:" + QString::number(answer);
        };
        auto *menu = new TPopupMenu(form);
        const std::pair<QString, QString> lines[] = {{"miCopy", QString::fromUtf8("Копировать")},
                                                     {"miPaste", QString::fromUtf8("Вставить")}};
        for (const auto &[item, caption] : lines) {
            auto *line = new TMenuItem(form);
            line->SetName(item);
            line->SetCaption(caption);
            line->OnClick = [this, item](TComponent *) { Events << "picked:" + item; };
            menu->Items().Add(line);
        }
        auto *popup = new TcxButton(form);
        popup->SetName("btnMenu");
        popup->SetParent(form);
        popup->SetBounds(100, 320, 80, 24);
        popup->OnClick = [this, menu](TComponent *) {
            menu->Popup(QCursor::pos());
            Events << "closed";
        };
        form->Show();
    }

    // Two main-menu items of one caption, beside those the main window
    // builds when it first shows.
    void AddTwinMenuItems()
    {
        for (const QString id : {"77", "78"}) {
            auto *item = new TdxBarButton(Main->bm);
            item->SetName("mimc" + id);
            item->SetCaption(QString::fromUtf8("Отчёт"));
            item->OnClick = [this, id](TComponent *) { Events << "item:" + id; };
        }
    }

    QTemporaryDir Home;
    std::unique_ptr<TSystemSettings> Settings;
    TQtUiPort Port;
    TUiPortScope PortScope{Port};
    TdmMain Dm;
    std::unique_ptr<TScriptedSession> Session;
    std::unique_ptr<TfrmMain> Main;
    TcxPageControl *Pages = nullptr;
    TcxTabSheet *Second = nullptr;
    QStringList Events;
};

TEST_F(ScriptedSessionSteps, DoWhatAPersonDoesInOrder)
{
    Play(QJsonArray{
        QJsonObject{{"form", "frmSTEPS"}, {"set", "edtNAME"}, {"text", QString::fromUtf8("Иванов")}},
        QJsonObject{{"form", "frmSTEPS"}, {"leave", "edtNAME"}},
        QJsonObject{{"form", "frmSTEPS"}, {"click", "btnAsk"}},
        QJsonObject{{"answer", "No"}},
        QJsonObject{{"form", "frmSTEPS"}, {"click", "btnAsk"}},
        QJsonObject{{"answer", QString::fromUtf8("Да")}},
        QJsonObject{{"form", "frmSTEPS"}, {"click", "btnMenu"}},
        QJsonObject{{"pick", QString::fromUtf8("Вставить")}},
        QJsonObject{{"form", "frmSTEPS"}, {"click", "btnMenu"}},
        QJsonObject{{"pick", "MICOPY"}},
        QJsonObject{{"form", "frmSTEPS"}, {"tab", QString::fromUtf8("Адрес")}},
        QJsonObject{{"item", 78}},
    });
    // The field was entered by the click into it and left by Tab with what
    // was typed; the answers are those of the buttons pressed; the next
    // step waited until the box or the menu had closed.
    EXPECT_EQ(Events, (QStringList{"enter", QString::fromUtf8("exit:Иванов"),
                                   "answer:" + QString::number(IDNO), "answer:" + QString::number(IDYES),
                                   "picked:miPaste", "closed", "picked:miCopy", "closed", "item:78"}));
    EXPECT_EQ(Pages->ActivePage(), Second);
}

TEST_F(ScriptedSessionSteps, AnItemTheMenuDoesNotOfferClosesIt)
{
    Play(QJsonArray{
        QJsonObject{{"form", "frmSTEPS"}, {"click", "btnMenu"}},
        QJsonObject{{"pick", QString::fromUtf8("Удалить")}},
    });
    EXPECT_EQ(Events, QStringList{"closed"});
}

} // namespace
} // namespace vorn::test
