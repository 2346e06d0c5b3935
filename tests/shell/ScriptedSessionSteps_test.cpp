// The scripted person's steps on a form of the main window's work panel,
// under the program's own UI port: a real question box answered, a real
// popup menu picked from, a field left by Tab, a tab clicked and a menu
// item clicked by its id where two share a caption; on a designed form
// that no engine hooks and on a modal form: fields found by a label's
// caption, buttons by their captions, a real input dialog answered, forms
// brought forward from the bar of open forms, and a value a drop-down does
// not offer refused.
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
#include "ModalForm.h"
#include "QtUiPort.h"
#include "ScriptedSession.h"
#include "StandInForms.h"
#include "StdControls.h"
#include "SystemSettings.h"
#include "WindowHelpers.h"
#include "WindowsPanelManager.h"
#include "dmMain.h"
#include "frmMain.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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

    // Plays the steps and waits until the last one has pictured the form
    // (or until the file named last is there).
    void Play(QJsonArray steps, const QString &last = "done.png")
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
        if (Designed)
            BuildDesignedForm();
        if (Hovered)
            BuildHoverForm();
        for (const QString &caption : BarForms)
            AddBarForm(caption);
        Main->Show();
        AddTwinMenuItems();
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(Home.filePath(last)); }, 30000))
            << Events.join(' ').toStdString() << " " << Stopped().toStdString();
    }
    QString Stopped() const
    {
        QFile file(Home.filePath(TScriptedSession::StoppedFile));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // A form as a designer lays it out, which no engine hooks: a number
    // beside its label, a drop-down, a button that applies them, one that
    // asks in a modal form and one that asks for a password.
    void BuildDesignedForm()
    {
        auto *form = new TForm;
        form->SetName("frmPLAIN");
        form->SetCaption(QString::fromUtf8("Настройки связи"));
        form->SetParent(Main->pnlFrms);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 360, 600, 200);
        auto *label = new TLabel(form);
        label->SetName("lblTimeout");
        label->SetParent(form);
        label->SetCaption(QString::fromUtf8("Тайм-аут, с:"));
        label->SetBounds(10, 12, 100, 20);
        auto *timeout = new TcxSpinEdit(form);
        timeout->SetName("edtTimeout");
        timeout->SetParent(form);
        timeout->SetBounds(120, 10, 80, 24);
        auto *other = new TcxTextEdit(form);
        other->SetName("edtOther");
        other->SetParent(form);
        other->SetBounds(120, 40, 80, 24);
        Kind = new TcxComboBox(form);
        Kind->SetName("cbxKind");
        Kind->SetParent(form);
        Kind->Properties()->SetItems({QString::fromUtf8("Договор"), QString::fromUtf8("Клиент")});
        Kind->SetBounds(220, 10, 120, 24);
        const auto button = [form](const char *name, const char *caption, int left) {
            auto *made = new TcxButton(form);
            made->SetName(QLatin1String(name));
            made->SetCaption(QString::fromUtf8(caption));
            made->SetParent(form);
            made->SetBounds(left, 80, 100, 24);
            return made;
        };
        button("btnApply", "Применить", 10)->OnClick = [this, timeout](TComponent *) {
            Events << "apply:" + timeout->Text() + ":" + Kind->Text();
        };
        button("btnModal", "Спросить", 120)->OnClick = [this, form](TComponent *) {
            auto *modal = new TModalForm(form);
            modal->SetName("frmASK");
            modal->SetCaption(QString::fromUtf8("Подтверждение"));
            modal->resize(300, 120);
            auto *reason = new TcxTextEdit(modal);
            reason->SetName("edtReason");
            reason->SetParent(modal);
            reason->SetBounds(10, 10, 200, 24);
            auto *ok = new TButton(modal);
            ok->SetName("btnOk");
            ok->SetCaption("OK");
            ok->SetParent(modal);
            ok->SetBounds(10, 50, 80, 24);
            ok->OnClick = [modal](TComponent *) { modal->SetModalResult(IDOK); };
            const int result = modal->ShowModal();
            Events << "modal:" + QString::number(result) + ":" + reason->Text();
            modal->deleteLater();
        };
        button("btnPassword", "Пароль", 230)->OnClick = [this](TComponent *) {
            QString typed;
            const bool given =
                UiPort().InputQuery(QString::fromUtf8("Смена пароля"), QString::fromUtf8("Текущий пароль"),
                                    typed, TInputEcho::Masked);
            Events << "input:" + (given ? typed : QStringLiteral("cancelled"));
        };
        button("btnPreview", "Просмотр", 340)->OnClick = [this](TComponent *) {
            TPrintJob job;
            job.Title = QString::fromUtf8("Полис");
            job.PageCount = 1;
            job.PageSize = [](int) { return QSizeF(210, 297); };
            job.PaintPage = [](QPainter &painter, int, const QRectF &target) {
                painter.drawText(target, Qt::AlignCenter, QString::fromUtf8("Полис"));
            };
            job.SavePdf = [this](const QString &fileName) { Events << "pdf:" + fileName; };
            UiPort().PreviewPages(job);
            Events << "preview-closed";
        };
        button("btnSaveAs", "Сохранить как", 450)->OnClick = [this](TComponent *) {
            const QString file = UiPort().GetSaveFileName(QString::fromUtf8("Сохранить"), "a.txt", "*.txt");
            Events << "save:" + (file.isEmpty() ? QStringLiteral("cancelled") : file);
        };
        form->Show();
    }

    // A list whose panel of buttons shows only while the pointer is over the
    // list or the panel, as the administration forms' timers show theirs.
    void BuildHoverForm()
    {
        auto *form = new TForm;
        form->SetName("frmHOVER");
        form->SetParent(Main->pnlFrms);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 360, 600, 200);
        auto *list = new TPanel(form);
        list->SetName("pnlList");
        list->SetParent(form);
        list->SetBounds(300, 10, 200, 100);
        auto *tools = new TPanel(form);
        tools->SetName("pnlTools");
        tools->SetParent(form);
        tools->SetBounds(300, 115, 200, 30);
        tools->SetVisible(false);
        auto *add = new TcxButton(form);
        add->SetName("btnAdd");
        add->SetCaption(QString::fromUtf8("Добавить"));
        add->SetParent(tools);
        add->SetBounds(2, 2, 90, 24);
        add->OnClick = [this](TComponent *) { Events << "added"; };
        auto *timer = new QTimer(form);
        QObject::connect(timer, &QTimer::timeout, form, [this, list, tools] {
            const bool over = list->rect().contains(list->mapFromGlobal(QCursor::pos()))
                              || tools->rect().contains(tools->mapFromGlobal(QCursor::pos()));
            if (over != tools->Visible()) {
                tools->SetVisible(over);
                Events << (over ? "shown" : "hidden");
            }
        });
        timer->start(100);
        form->Show();
    }

    // A form opened in the work panel as the engine opens one: with its tab
    // in the bar of open forms, in front of those opened before it.
    void AddBarForm(const QString &caption)
    {
        auto *form = new TForm;
        form->SetName("frmBAR" + QString::number(Main->pnlFrms->findChildren<TForm *>().size()));
        form->SetCaption(caption);
        form->SetParent(Main->pnlFrms);
        form->SetBorderStyle(bsNone);
        form->SetBounds(0, 360, 600, 200);
        auto *here = new TcxButton(form);
        here->SetName("btnHere");
        here->SetParent(form);
        here->SetBounds(10, 10, 100, 24);
        here->OnClick = [this, caption](TComponent *) { Events << "here:" + caption; };
        form->Show();
        WindowsPanelManager->AddNewForm(form, true, {}, true, 0, {}, false, false);
    }

    // A form as the engine leaves it: a name edit and another on the first
    // of two pages, a street on the second, a button that asks, one that
    // shows a popup menu.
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
        auto *street = new TcxTextEdit(form);
        street->SetName("edtSTREET");
        street->SetParent(Second);
        street->SetBounds(10, 10, 200, 24);
        if (SecretOther)
            qobject_cast<QLineEdit *>(form->FindComponent<TcxTextEdit>("edtOTHER")->Widget())
                ->setEchoMode(QLineEdit::Password);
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
    bool Designed = false;
    bool Hovered = false;
    bool SecretOther = false;
    QStringList BarForms;
    TcxComboBox *Kind = nullptr;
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

// A password box's text reaches the picture's texts as the dots the box
// shows, never as the secret typed.
TEST_F(ScriptedSessionSteps, APasswordBoxIsWrittenAsItsDots)
{
    SecretOther = true;
    Play(QJsonArray{
        QJsonObject{{"form", "frmSTEPS"}, {"set", "edtOTHER"}, {"text", QString::fromUtf8("секрет-2")}}});
    QFile texts(Home.filePath("done.txt"));
    ASSERT_TRUE(texts.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(texts.readAll());
    EXPECT_FALSE(written.contains(QString::fromUtf8("секрет"))) << written.toStdString();
    EXPECT_TRUE(written.contains(QStringLiteral("edtOTHER\t") + QString(8, QChar(0x2022))))
        << written.toStdString();
}

TEST_F(ScriptedSessionSteps, AnItemTheMenuDoesNotOfferClosesIt)
{
    Play(QJsonArray{
        QJsonObject{{"form", "frmSTEPS"}, {"click", "btnMenu"}},
        QJsonObject{{"pick", QString::fromUtf8("Удалить")}},
    });
    EXPECT_EQ(Events, QStringList{"closed"});
}

TEST_F(ScriptedSessionSteps, DesignedAndModalFormsAndInputDialogsAreWorkedAsAPersonDoes)
{
    Designed = true;
    Play(QJsonArray{
        // The form by its caption, the number by its label's.
        QJsonObject{{"form", QString::fromUtf8("Настройки связи")},
                    {"set", QString::fromUtf8("Тайм-аут, с")},
                    {"text", "90"}},
        QJsonObject{{"form", "FRMPLAIN"}, {"set", "CBXKIND"}, {"value", QString::fromUtf8("Клиент")}},
        QJsonObject{{"form", "frmPLAIN"}, {"click", QString::fromUtf8("Применить")}},
        QJsonObject{{"form", "frmPLAIN"}, {"click", "btnModal"}},
        QJsonObject{{"form", QString::fromUtf8("Подтверждение")},
                    {"set", "edtReason"},
                    {"text", QString::fromUtf8("Проверка")}},
        QJsonObject{{"form", "frmASK"}, {"click", "btnOk"}},
        QJsonObject{{"form", "frmPLAIN"}, {"click", "btnPassword"}},
        QJsonObject{{"input", QString::fromUtf8("секрет-1")}},
        QJsonObject{{"form", "frmPLAIN"}, {"click", "btnPassword"}},
        QJsonObject{{"input", "x"}, {"answer", "Cancel"}},
        QJsonObject{{"form", "frmPLAIN"}, {"set", "cbxKind"}, {"value", 0}},
    });
    // Each step waited for the window the one before it brought up.
    EXPECT_EQ(Events, (QStringList{QString::fromUtf8("apply:90:Клиент"),
                                   QString::fromUtf8("modal:%1:Проверка").arg(IDOK),
                                   QString::fromUtf8("input:секрет-1"), "input:cancelled"}));
    EXPECT_EQ(Kind->ItemIndex(), 0) << "a drop-down's item by its number";
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();
}

// The preview's own button saves the pages under the path typed into the
// file dialog it asks through; a file dialog may be cancelled as well.
TEST_F(ScriptedSessionSteps, APreviewSavesItsPagesUnderThePathTypedIntoTheFileDialog)
{
    Designed = true;
    const QString pdf = Home.filePath("policy.pdf");
    Play(QJsonArray{
        QJsonObject{{"form", "frmPLAIN"}, {"click", "btnPreview"}},
        QJsonObject{{"preview", QString::fromUtf8("Сохранить в PDF")}},
        QJsonObject{{"file", pdf}},
        QJsonObject{{"preview", "actClose"}},
        QJsonObject{{"form", "frmPLAIN"}, {"click", QString::fromUtf8("Сохранить как")}},
        QJsonObject{{"file", Home.filePath("b.txt")}, {"answer", "Cancel"}},
    });
    EXPECT_EQ(Events, (QStringList{"pdf:" + pdf, "preview-closed", "save:cancelled"}));
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();
}

// Ctrl+PgDn and Ctrl+PgUp go through a form's pages, round at the ends, as
// a desktop program's tabs go; they once did nothing.
TEST_F(ScriptedSessionSteps, CtrlPgDnAndCtrlPgUpTurnTheFormsPages)
{
    Play(QJsonArray{
        QJsonObject{{"form", "frmSTEPS"}, {"set", "edtNAME"}, {"text", QString::fromUtf8("Иванов")}},
        QJsonObject{{"form", "frmSTEPS"}, {"key", "Ctrl+PageDown"}},
        QJsonObject{{"form", "frmSTEPS"}, {"key", "Ctrl+PageDown"}},
        QJsonObject{{"form", "frmSTEPS"}, {"key", "Ctrl+PageUp"}},
    });
    EXPECT_EQ(Pages->ActivePage(), Second);
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();
}

// A preview without the button asked for ends the script, saying so.
TEST_F(ScriptedSessionSteps, APreviewButtonNotThereEndsTheScript)
{
    Designed = true;
    // The preview stays open once the script has ended: the person closes it.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [this] {
        if (QWidget *modal = QApplication::activeModalWidget(); modal && !Stopped().isEmpty())
            modal->close();
    });
    closer.start(50);
    Play(
        QJsonArray{
            QJsonObject{{"form", "frmPLAIN"}, {"click", "btnPreview"}},
            QJsonObject{{"preview", QString::fromUtf8("Отправить")}},
        },
        TScriptedSession::StoppedFile);
    EXPECT_TRUE(Stopped().contains(QString::fromUtf8("the preview has no button Отправить")))
        << Stopped().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Events.contains("preview-closed"); }, 30000));
}

TEST_F(ScriptedSessionSteps, TheBarOfOpenFormsBringsAFormForward)
{
    // More tabs than the bar shows at once: the last ones are reached by
    // its arrows.
    for (int i = 1; i <= 10; ++i)
        BarForms << QString::fromUtf8("Форма %1").arg(i);
    Play(QJsonArray{
        QJsonObject{{"bar", QString::fromUtf8("Форма 2")}},
        QJsonObject{{"form", QString::fromUtf8("Форма 2")}, {"click", "btnHere"}},
        QJsonObject{{"bar", QString::fromUtf8("Форма 9")}},
        QJsonObject{{"form", QString::fromUtf8("Форма 9")}, {"click", "btnHere"}},
        QJsonObject{{"bar", QString::fromUtf8("Форма 1")}},
        QJsonObject{{"form", QString::fromUtf8("Форма 1")}, {"click", "btnHere"}},
    });
    EXPECT_EQ(Events, (QStringList{QString::fromUtf8("here:Форма 2"), QString::fromUtf8("here:Форма 9"),
                                   QString::fromUtf8("here:Форма 1")}));
    // One form of the bar shows at a time.
    int shown = 0;
    for (TForm *form : Main->pnlFrms->findChildren<TForm *>())
        shown += form->Name().startsWith("frmBAR") && form->isVisible();
    EXPECT_EQ(shown, 1);
}

// What a drop-down does not offer cannot be chosen: the script ends there,
// naming the control and the value, and the drop-down keeps its item.
TEST_F(ScriptedSessionSteps, AValueTheDropDownDoesNotOfferEndsTheScript)
{
    Designed = true;
    Play(
        QJsonArray{
            QJsonObject{{"form", "frmPLAIN"}, {"set", "cbxKind"}, {"value", QString::fromUtf8("Клиент")}},
            QJsonObject{{"form", "frmPLAIN"}, {"set", "cbxKind"}, {"value", QString::fromUtf8("Полис")}},
            QJsonObject{{"form", "frmPLAIN"}, {"click", "btnApply"}},
        },
        TScriptedSession::StoppedFile);
    const QString reason = Stopped();
    EXPECT_TRUE(reason.contains("cbxKind")) << reason.toStdString();
    EXPECT_TRUE(reason.contains(QString::fromUtf8("\"Полис\""))) << reason.toStdString();
    EXPECT_EQ(Kind->Text(), QString::fromUtf8("Клиент"));
    // Nothing after it was done.
    QTest::qWait(3 * TScriptedSession::ClickStep);
    EXPECT_TRUE(Events.isEmpty()) << Events.join(' ').toStdString();
    EXPECT_FALSE(QFile::exists(Home.filePath("done.png")));
}

// A panel shown only while the pointer is over its list is reached as a
// person reaches it: the pointer moved over the list, then the button
// clicked once the panel shows.
TEST_F(ScriptedSessionSteps, ThePointerOverAListShowsItsPanelForTheNextStep)
{
    Hovered = true;
    QCursor::setPos(0, 0);
    Play(QJsonArray{
        QJsonObject{{"form", "frmHOVER"}, {"picture", "before"}},
        QJsonObject{{"form", "frmHOVER"}, {"hover", "pnlList"}},
        QJsonObject{{"form", "frmHOVER"}, {"click", QString::fromUtf8("Добавить")}},
    });
    EXPECT_TRUE(Stopped().isEmpty()) << Stopped().toStdString();
    EXPECT_EQ(Events, (QStringList{"shown", "added"}));
    // The pointer stays where the person left it: over the list's middle.
    TForm *form = nullptr;
    for (TForm *each : Main->pnlFrms->findChildren<TForm *>())
        if (each->Name() == "frmHOVER")
            form = each;
    ASSERT_NE(form, nullptr);
    auto *list = form->FindComponent<TPanel>("pnlList");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->mapFromGlobal(QCursor::pos()), list->rect().center());
}

} // namespace
} // namespace vorn::test
