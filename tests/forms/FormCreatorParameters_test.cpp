// The dialogs of trigger parameters built from their packets: which row and
// editor each kind of parameter gets, and the frame around them.
#include "FormCreator.h"

#include "FormsTest.h"

#include "CxControls.h"
#include "CxEditors.h"
#include "LookupComboBox.h"
#include "ModalForm.h"
#include "Packer.h"
#include "StdControls.h"

#include <functional>
#include <memory>

using namespace vorn;
using namespace vorn::test;

namespace {

constexpr double Clients = 10; // link kind 2, a type-14 trigger (9040)
constexpr double Regions = 20; // link kind 1
constexpr double Risks = 40;   // link kind 0

// Each test fills a packet by callback, has a form creator build the dialog from it, and looks
// controls up by name in the result.
class ParametersForm : public TFormsTest {
protected:
    // The caption is packed first and then whatever fill adds; the creator runs only after that,
    // so everything a test wants in the dialog must be packed inside fill. The caller owns the
    // returned form, and a null from the creator comes through as a null pointer for the test to
    // assert on.
    std::unique_ptr<TControl> Build(const std::function<void(TPacker &)> &fill)
    {
        QByteArray text;
        TPacker packet(&text);
        packet.AddString("FormCaption", "Параметры");
        fill(packet);
        TFormCreator creator(Options());
        return std::unique_ptr<TControl>(creator.CreateParametersForm(packet, 1));
    }
    // Packs the name and caption under the prefix of n, such as "Parameter3.Name", then lets value
    // pack the rest into the same packet. The value itself goes under the parameter's own name,
    // not under the prefix. Extras such as a size or a link must spell out the prefix themselves,
    // so a callback that writes "Parameter1.Size" fits only n = 1.
    static void Add(TPacker &packet, int n, const QString &name, const std::function<void(TPacker &)> &value)
    {
        const QString prefix = QStringLiteral("Parameter") + QString::number(n);
        packet.AddString(prefix + ".Name", name);
        packet.AddString(prefix + ".Caption", QStringLiteral("Подпись ") + name);
        value(packet);
    }
    // The names of the editors on the first tab, in row order.
    static QStringList Editors(TControl *form)
    {
        QStringList names;
        // A missing panel is skipped rather than ending the search, so a row standing after a gap
        // in the numbers would still be listed. Rows from 20 on are not looked at. Labels and
        // controls without a name are left out.
        for (int n = 1; n < 20; ++n)
            if (auto *row =
                    form->FindComponent<TControl>(QStringLiteral("DynamicPanel") + QString::number(n)))
                for (QObject *child : row->Widget()->children())
                    if (auto *edit = dynamic_cast<TControl *>(child);
                        edit && !dynamic_cast<TLabel *>(edit) && !edit->Name().isEmpty())
                        names << edit->Name();
        return names;
    }
};

// Each case builds its own dialog with a single parameter, number 1, and compares the whole list
// of editors in its row, so an extra editor fails the case as much as a missing one.
TEST_F(ParametersForm, EachKindOfParameterGetsItsEditor)
{
    // These helpers return callbacks that run later, inside Build, so they capture their arguments
    // by value; the names they keep are pointers to string literals, which outlive the call.
    const auto text = [](const char *name, int size, const char *value = "") {
        return [=](TPacker &p) {
            p.AddInteger(QStringLiteral("Parameter1.Size"), size);
            p.AddString(QLatin1String(name), QString::fromUtf8(value));
        };
    };
    // An empty string packs an empty field that still carries the integer type, so the case
    // without a value differs from one with a packed 0.
    const auto integer = [](const char *name, const char *value) {
        return [=](TPacker &p) {
            if (*value)
                p.AddInteger(QLatin1String(name), QByteArray(value).toInt());
            else
                p.AddEmpty(QLatin1String(name), ptInteger);
        };
    };
    // The date cases all pack the same moment, noon of 1 March 2024, so only the parameter's name
    // can account for STAMP_TIME getting two editors while START and timeX get one.
    const auto date = [](const char *name) {
        return [=](TPacker &p) { p.AddDateTime(QLatin1String(name), EncodeDateTime(2024, 3, 1, 12)); };
    };
    // With asDouble false the value is packed as a string while the link to the table stays, which
    // shows that the link alone does not bring an editor.
    const auto link = [](const char *name, double table, bool sql, bool asDouble = true) {
        return [=](TPacker &p) {
            if (asDouble)
                p.AddDouble(QLatin1String(name), 0);
            else
                p.AddString(QLatin1String(name), QString());
            p.AddDouble(QStringLiteral("Parameter1.LinkToTableID"), table);
            if (sql)
                p.AddString(QStringLiteral("Parameter1.SQL"), "select 1 id, 'a' value from dual");
        };
    };
    // An empty Editors list means that the parameter must get no editor at all. The two text cases
    // differ only in size and pin the limit: 254 still gives a one-line editor, 255 a memo.
    const struct {
        const char *Case;
        const char *Name;
        std::function<void(TPacker &)> Value;
        QStringList Editors;
        QString Shown; // the text the first editor shows; null: not checked
    } cases[] = {
        {"text of 254", "NOTE", text("NOTE", 254, "день"), {"edtNOTE"}, "день"},
        {"text of 255", "NOTE", text("NOTE", 255, "день"), {"memNOTE"}, "день"},
        {"yes/no in small letters", "flag_bool", integer("flag_bool", "1"), {"chkflag_bool"}, {}},
        {"integer without a value", "COUNT", integer("COUNT", ""), {"spnCOUNT"}, "0"},
        {"integer", "COUNT", integer("COUNT", "7"), {"spnCOUNT"}, "7"},
        {"date and time", "STAMP_TIME", date("STAMP_TIME"), {"dtiSTAMP_TIME", "datSTAMP_TIME"}, {}},
        {"date", "START", date("START"), {"datSTART"}, {}},
        {"date named from time on", "timeX", date("timeX"), {"dattimeX"}, {}},
        {"blob", "SCAN", [](TPacker &p) { p.AddEmpty("SCAN", ptBlob); }, {"bedSCAN"}, {}},
        {"link by SQL", "CLIENT_ID", link("CLIENT_ID", Clients, true), {"dleCLIENT_ID"}, {}},
        {"link of kind 2", "CLIENT_ID", link("CLIENT_ID", Clients, false), {"bdtCLIENT_ID"}, {}},
        {"link of kind 1", "REGION_ID", link("REGION_ID", Regions, false), {"dleREGION_ID"}, {}},
        {"link of kind 0", "RISK_ID", link("RISK_ID", Risks, false), {}, {}},
        {"link that is no number", "CLIENT_ID", link("CLIENT_ID", Clients, false, false), {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Case);
        auto form = Build([&](TPacker &p) { Add(p, 1, QLatin1String(c.Name), c.Value); });
        ASSERT_NE(form, nullptr);
        QStringList editors = Editors(form.get());
        // A link to Clients can also bring trigger buttons, which Editors would list as named
        // controls; they are dropped here because a test of their own covers them.
        editors.removeIf([](const QString &name) { return name.startsWith(QLatin1String("btnUserButton")); });
        EXPECT_EQ(editors, c.Editors);
        // Null and empty differ here: a case left at {} is skipped, while an expected empty text
        // would still be compared.
        if (!c.Shown.isNull() && !c.Editors.isEmpty()) {
            EXPECT_EQ(form->FindComponent<TControl>(c.Editors[0])->Text(), c.Shown);
        }
        // Only the yes/no case has this box. Its packet carries 1, so an unchecked box shows that
        // the packed value was not applied.
        if (auto *check = form->FindComponent<TcxCheckBox>(QStringLiteral("chkflag_bool"))) {
            EXPECT_FALSE(check->Checked()) << "a yes/no box takes no default";
        }
    }
}

TEST_F(ParametersForm, TheFrameHoldsTheBarAndOneTabCaptionedAsTheDialog)
{
    // Nothing but the caption is packed, so what is found below belongs to the frame and not to
    // any parameter.
    auto empty = Build([](TPacker &) {});
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(dynamic_cast<TModalForm *>(empty.get()), nullptr);
    // The creator hands the dialog over hidden; showing it is left to the caller.
    EXPECT_FALSE(empty->Visible());
    EXPECT_EQ(empty->Text(), QStringLiteral("Параметры"));
    auto *save = empty->FindComponent<TcxButton>(QStringLiteral("btnSave"));
    auto *close = empty->FindComponent<TcxButton>(QStringLiteral("btnClose"));
    ASSERT_TRUE(save && close);
    EXPECT_EQ(save->ModalResult(), int(mrOk));
    EXPECT_EQ(close->ModalResult(), int(mrCancel));
    auto *pages = empty->FindComponent<TcxPageControl>(QStringLiteral("pnlPageControl"));
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->PageCount(), 1);
    EXPECT_EQ(pages->Pages(0)->Name(), QStringLiteral("pnlBody"));
    EXPECT_EQ(pages->Pages(0)->Caption(), QStringLiteral("Параметры"));
    EXPECT_EQ(empty->FindComponent(QStringLiteral("DynamicPanel1")), nullptr);
    EXPECT_NE(empty->FindComponent(QStringLiteral("sbBody")), nullptr);

    // Parameter 2 missing ends the rows: parameter 3 is not shown.
    auto gap = Build([](TPacker &p) {
        Add(p, 1, "FIRST", [](TPacker &q) { q.AddString("FIRST", QString()); });
        Add(p, 3, "THIRD", [](TPacker &q) { q.AddString("THIRD", QString()); });
    });
    // Editors looks past missing panels, so a row built for THIRD under its own number would
    // appear in this list and fail the comparison.
    EXPECT_EQ(Editors(gap.get()), QStringList{"edtFIRST"});
    EXPECT_EQ(gap->FindComponent<TControl>(QStringLiteral("lFIRST"))->Caption(),
              QStringLiteral("Подпись FIRST"));

    // A password is typed unseen.
    auto password = Build([](TPacker &p) {
        Add(p, 1, "USER_PWD", [](TPacker &q) {
            q.AddString("USER_PWD", QString());
            // The format goes under the parameter's prefix, unlike the value above it, which goes
            // under the parameter's name.
            q.AddString("Parameter1.Format", "P");
        });
    });
    auto *edit = password->FindComponent<TcxTextEdit>(QStringLiteral("edtUSER_PWD"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
}

TEST_F(ParametersForm, ALinkGetsTheUserButtonsOfItsTablesType14Triggers)
{
    auto form = Build([](TPacker &p) {
        // No SQL is packed, so the link takes the same way as the "link of kind 2" case, and the
        // button's name carries the trigger's number, 9040.
        Add(p, 1, "CLIENT_ID", [](TPacker &q) {
            q.AddDouble("CLIENT_ID", 0);
            q.AddDouble("Parameter1.LinkToTableID", Clients);
        });
    });
    ASSERT_NE(form, nullptr);
    EXPECT_NE(form->FindComponent(QStringLiteral("btnUserButton9040_0")), nullptr);
}

} // namespace
