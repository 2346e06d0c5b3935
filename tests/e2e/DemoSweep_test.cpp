// The sweep of the demo office: each of its users goes through every item
// of every menu of the program as it shows them, opens each list's first
// record and closes it, opens a new record where the list offers one and
// closes it unsaved, opens the record again, closes its list and saves the
// record unchanged and changed, and closes every form (the scripted
// session's sweep, ScriptedSweep.h). It fails on the program ending, a box
// in English or showing a bare number, a command offered and then refused,
// a new record not offered where the user's roles allow it, a tab left
// behind, a form that does not close and a form nobody changed that asks
// about changes as it closes, and a refusal of what a field cannot keep
// (pasted into one editor of each kind and a cell of each list that takes
// typing, in every form) that is not told or loses the value before. In an
// editable record with sub-grids it changes a sub-row and closes it, which
// must ask; once a user's, a sub-row is left changed at the end, and the
// signal that ends the program must keep the value typed in a duplicate.
// The users' menus are shared out among several runs of the program, each a
// test of its own.
#include "DemoProgram.h"
#include "DemoRights.h"
#include "RoleRights.h"
#include "RowCondition.h"
#include "TestOutput.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vorn::test {
namespace {

// Whether a record is saved after the list it came from is closed: the
// order in which a form once outlived its list and ended the program.
constexpr bool SaveAfterTheListClosed = true;
// A part's sweep takes well under this, also on a loaded machine.
constexpr int SweepTimeout = 270000;

struct TSweepPart {
    const char *User;
    const char *Password;
    int Part;
    int Parts;
    // The part whose sweep changes a sub-row and leaves it for the signal.
    bool KeepsSubRow = false;
};

// A box a person could not read here: no Russian in it, or English words.
bool InEnglish(const QString &text)
{
    static const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
    static const QRegularExpression english(
        QStringLiteral("\\b(the|is|are|was|not|cannot|can't|could|error|failed|invalid|exception|unknown|"
                       "unable|denied|missing|expected|must|should|no such|out of)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return (!text.contains(cyrillic) && text.contains(latin)) || text.contains(english);
}

// A box that shows a number where words or a value belong: nothing but a
// number, or a long number quoted as what it is about.
bool ShowsBareNumber(const QString &text)
{
    static const QRegularExpression alone(QStringLiteral("^[\"'«]?[-+]?\\d+([.,]\\d+)?[\"'»]?$"));
    static const QRegularExpression quoted(QStringLiteral("[\"'«][-+]?\\d{4,}([.,]\\d+)?[\"'»]"));
    return alone.match(text.trimmed()).hasMatch() || text.contains(quoted);
}

class DemoSweep : public DemoWorldTest, public ::testing::WithParamInterface<TSweepPart> {
protected:
    QString Report(const QString &name) const
    {
        QFile file(QDir(FPictures).filePath(name + QStringLiteral(".sweep.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The sweep's pictures and report, where a person looks at them.
    void KeepSweep(const QString &name) const
    {
        QDir kept(QDir(TestOutputFolder()).filePath(QStringLiteral("sweep-") + name));
        kept.removeRecursively();
        QDir().mkpath(kept.path());
        for (const QString &file : QDir(FPictures).entryList({name + QStringLiteral("*")}, QDir::Files))
            QFile::copy(QDir(FPictures).filePath(file), kept.filePath(file));
    }
    // Plays the sweep step as the part's user until its report is done, keeps
    // its pictures and report, and answers the report's lines; a sweep that
    // did not end fails the test.
    QStringList Sweep(const QString &name, QJsonObject step)
    {
        const TSweepPart part = GetParam();
        step["sweep"] = name;
        step["part"] = part.Part;
        step["parts"] = part.Parts;
        PlayUntil(
            part.User, part.Password, QJsonArray{step},
            [&] { return Report(name).endsWith(QStringLiteral("done\n")) || !Stopped().isEmpty(); },
            "the sweep's end", SweepTimeout);
        KeepSweep(name);
        const QString report = Report(name);
        const QStringList lines = report.split(u'\n', Qt::SkipEmptyParts);
        EXPECT_TRUE(report.endsWith(QStringLiteral("done\n")))
            << "the sweep did not end; its last lines:\n"
            << lines.mid(std::max<qsizetype>(0, lines.size() - 15)).join(u'\n').toStdString() << "\nlog:\n"
            << Log().right(6000).toStdString();
        return lines;
    }
    // The values the sweep typed into a sub-row and left open ("kept"
    // lines) that no duplicate the end of the program wrote holds.
    QStringList SubRowValuesLost(const QStringList &report) const
    {
        QString duplicates;
        const QDir folder(FHome.filePath(QStringLiteral("home/Dup")));
        for (const QString &file : folder.entryList({QStringLiteral("*.txt")}, QDir::Files)) {
            QFile each(folder.filePath(file));
            if (each.open(QIODevice::ReadOnly))
                duplicates += QString::fromUtf8(each.readAll());
        }
        QStringList lost;
        for (const QString &line : report) {
            const QStringList cells = line.split(u'\t');
            if (cells[0] == QLatin1String("kept") && !duplicates.contains(cells.value(3)))
                lost << cells.mid(2).join(u' ');
        }
        return lost;
    }
    // The rows the lists showed ("rows" lines) that a condition of the
    // user's view rights excludes, each as its table and key: the world's
    // row of each key put to the conditions of her view rights on its table
    // (none when a right gives the view without a condition).
    static QStringList RowsHerConditionsExclude(const QStringList &report, const char *user)
    {
        const std::unique_ptr<TdxMemData> rights = RoleActionsOf(user);
        const auto users = DemoWorldTable("tables/USERS.tsv");
        TConditionPlaceholders placeholders;
        for (int row = 0; row < users->RecordCount(); ++row)
            if (users->RowText(row, users->FieldByName(u"DISTINGUISHED_NAME")) == QLatin1String(user))
                placeholders = {users->RowValue(row, users->FieldByName(u"USER_ID")).toDouble(),
                                users->RowValue(row, users->FieldByName(u"BRANCH_ID")).toDouble()};
        const auto tables = DemoWorldTable("description/mddirTABLES.tsv");
        QStringList excluded;
        for (const QString &line : report) {
            const QStringList cells = line.split(u'\t');
            if (cells[0] != QLatin1String("rows") || cells.value(3).isEmpty())
                continue;
            const double table = cells.value(2).toDouble();
            std::vector<TRowCondition> conditions;
            bool everyRow = false;
            for (int row = 0; row < rights->RecordCount(); ++row) {
                if (rights->RowValue(row, rights->FieldByName(u"TABLE_ID")).toDouble() != table
                    || rights->RowValue(row, rights->FieldByName(u"Action_Type_ID")).toDouble() != 1)
                    continue;
                const QString text = rights->RowText(row, rights->FieldByName(u"CONDITIONS_SQL")).trimmed();
                everyRow = everyRow || text.isEmpty();
                if (!text.isEmpty())
                    conditions.emplace_back(text, placeholders);
            }
            if (everyRow || conditions.empty())
                continue;
            const QString name =
                tables->Lookup(QStringLiteral("Table_ID"), table, QStringLiteral("Table_Name")).toString();
            const QString keyField =
                tables->Lookup(QStringLiteral("Table_ID"), table, QStringLiteral("Primary_Key_Field"))
                    .toString();
            const auto rows = DemoWorldTable(("tables/" + name + ".tsv").toUtf8().constData());
            const TField &key = rows->FieldByName(keyField);
            for (const QString &shown : cells.value(3).split(u',')) {
                const int row = rows->FindRowByKey(key, shown.toDouble());
                const auto valueOf = [&](const QString &field) -> std::optional<QVariant> {
                    const TField *column = rows->FindField(field);
                    return column ? std::optional(rows->RowValue(row, *column)) : std::nullopt;
                };
                if (row < 0
                    || std::none_of(conditions.begin(), conditions.end(),
                                    [&](const TRowCondition &each) { return each.Holds(valueOf); }))
                    excluded << name + u' ' + shown;
            }
        }
        return excluded;
    }
};

TEST_P(DemoSweep, EveryMenuItemOpensItsRecordsAndClosesCleanly)
{
    const TSweepPart part = GetParam();
    const QString name = QStringLiteral("%1-%2").arg(QLatin1String(part.User)).arg(part.Part);
    const QStringList lines = Sweep(name, QJsonObject{{"listclosed", SaveAfterTheListClosed}});
    if (HasFailure())
        return;

    const std::unique_ptr<TdxMemData> rights = RoleActionsOf(part.User);
    std::map<QString, QString> paths; // item number -> its path
    int menu = 0;
    int swept = 0;
    int typed = 0;
    for (const QString &line : lines) {
        const QStringList cells = line.split(u'\t');
        const QString &kind = cells[0];
        const QString item = cells.value(1);
        if (kind == QLatin1String("menu")) {
            paths[item] = cells.value(3);
            menu += item.toInt() % part.Parts == part.Part;
        } else if (kind == QLatin1String("item")) {
            ++swept;
        } else if (kind == QLatin1String("typed")) {
            ++typed;
        } else if (kind == QLatin1String("fault")) {
            ADD_FAILURE() << paths[item].toStdString() << ": " << cells.value(2).toStdString() << ": "
                          << cells.value(3).toStdString();
        } else if (kind == QLatin1String("box")) {
            const QString caption = cells.value(4);
            const QString text = cells.value(5);
            EXPECT_FALSE(InEnglish(text) || InEnglish(caption))
                << paths[item].toStdString() << ": a box in English at " << cells.value(2).toStdString()
                << ": " << caption.toStdString() << " / " << text.toStdString() << " ("
                << cells.value(3).toStdString() << ")";
            EXPECT_FALSE(ShowsBareNumber(text) || ShowsBareNumber(caption))
                << paths[item].toStdString() << ": a box showing a bare number at "
                << cells.value(2).toStdString() << ": " << text.toStdString() << " ("
                << cells.value(3).toStdString() << ")";
        } else if (kind == QLatin1String("new") && cells.value(3) == QLatin1String("disabled")) {
            const double table = cells.value(2).toDouble();
            EXPECT_FALSE(GetActionRights(atInsert, *rights, nullptr, table, nullptr))
                << paths[item].toStdString() << ": no new record is offered, though her roles allow it";
        }
    }
    EXPECT_GT(menu, 0);
    EXPECT_EQ(swept, menu) << "every item of the part is swept";
    EXPECT_GT(typed, 0) << "the sweep put nothing a field cannot keep into any form";
    // The sub-row left typed into at the sweep's end is kept by the signal
    // that ends the program; one part of each user's meets one.
    const QStringList kept = lines.filter(QRegularExpression(QStringLiteral("^kept\t")));
    EXPECT_EQ(kept.size(), part.KeepsSubRow ? 1 : 0) << kept.join(u'\n').toStdString();
    const QStringList lost = SubRowValuesLost(lines);
    EXPECT_TRUE(lost.isEmpty()) << "kept in no duplicate: " << lost.join(u'\n').toStdString();
    const QStringList excluded = RowsHerConditionsExclude(lines, part.User);
    EXPECT_TRUE(excluded.isEmpty()) << "rows her rights' conditions exclude: "
                                    << excluded.mid(0, 20).join(u' ').toStdString();
    EXPECT_FALSE(lines.filter(QRegularExpression(QStringLiteral("^rows\t"))).isEmpty());
    // A user's menu is shared out among the parts: no part is left with
    // nothing to do as the menu grows.
    EXPECT_GE(menu, 3);
}

INSTANTIATE_TEST_SUITE_P(Users, DemoSweep,
                         ::testing::Values(TSweepPart{"admin", "admin-1", 0, 3, true},
                                           TSweepPart{"admin", "admin-1", 1, 3},
                                           TSweepPart{"admin", "admin-1", 2, 3},
                                           TSweepPart{"operator", "operator-1", 0, 2},
                                           TSweepPart{"operator", "operator-1", 1, 2, true}),
                         [](const auto &info) {
                             return std::string(info.param.User) + "_part" + std::to_string(info.param.Part);
                         });

// The administrator's editors pass: the user card, a system trigger, the
// table designer, the audit settings and the menu designer, each changed as
// a person changes it, with the main window closed over it ("Да" to "Вы
// уверены…?"). The end must ask about each one's change, and "Отмена" keep
// the program; the editor's own close must ask too.
class DemoEditorsSweep : public DemoSweep {};

TEST_P(DemoEditorsSweep, TheMainWindowsEndAsksAboutEveryChangedEditor)
{
    const QStringList lines = Sweep(QStringLiteral("admin-editors"), QJsonObject{{"editors", true}});
    if (HasFailure())
        return;
    QStringList editors;
    QStringList asked;
    for (const QString &line : lines) {
        const QStringList cells = line.split(u'\t');
        if (cells[0] == QLatin1String("editor"))
            editors << cells.value(2);
        else if (cells[0] == QLatin1String("asked"))
            asked << cells.value(2);
        else if (cells[0] == QLatin1String("fault"))
            ADD_FAILURE() << cells.value(2).toStdString() << ": " << cells.value(3).toStdString();
    }
    EXPECT_EQ(editors, (QStringList{"user card", "system trigger", "table designer", "audit settings",
                                    "menu designer"}));
    EXPECT_EQ(asked, editors) << "the end asks about each changed editor once";
}

INSTANTIATE_TEST_SUITE_P(Administrator, DemoEditorsSweep,
                         ::testing::Values(TSweepPart{"admin", "admin-1", 0, 1}),
                         [](const auto &info) { return std::string(info.param.User); });

// The operator's tables pass: every table of the description handed over to
// her program as a second instance hands over "/TABLEID:", one after the
// other. It fails where a list or a record opens that her roles do not let
// her see, where a list offers a command her roles deny, and where a record
// she may not change opens for changing.
class DemoTablesSweep : public DemoSweep {};

TEST_P(DemoTablesSweep, EveryTableHandedOverGetsNoMoreThanHerRoles)
{
    const TSweepPart part = GetParam();
    const QString name = QStringLiteral("%1-tables-%2").arg(QLatin1String(part.User)).arg(part.Part);
    const QStringList lines = Sweep(name, QJsonObject{{"tables", true}});
    if (HasFailure())
        return;

    const std::unique_ptr<TdxMemData> rights = RoleActionsOf(part.User);
    const auto allows = [&](int action, double table) {
        return GetActionRights(action, *rights, nullptr, table, nullptr);
    };
    std::map<QString, QString> captions; // table id -> caption
    int tables = 0;
    int lists = 0;
    for (const QString &line : lines) {
        const QStringList cells = line.split(u'\t');
        const QString &kind = cells[0];
        const double table = cells.value(2).toDouble();
        const std::string caption =
            (captions[cells.value(2)] + QStringLiteral(" (") + cells.value(2) + u')').toStdString();
        if (kind == QLatin1String("table")) {
            captions[cells.value(2)] = cells.value(3);
            ++tables;
        } else if (kind == QLatin1String("fault")) {
            ADD_FAILURE() << cells.value(2).toStdString() << ": " << cells.value(3).toStdString();
        } else if (kind == QLatin1String("list") && cells.value(3) == QLatin1String("opened")) {
            ++lists;
            EXPECT_TRUE(allows(atView, table) || allows(atUpdate, table))
                << caption << ": its list opens, though her roles do not let her see it";
        } else if (kind == QLatin1String("record")) {
            EXPECT_TRUE(allows(atView, table) || allows(atUpdate, table))
                << caption << ": a record opens, though her roles do not let her see it";
            if (cells.value(3) == QLatin1String("editable")) {
                EXPECT_TRUE(allows(atUpdate, table)) << caption << ": a record opens for changing, "
                                                     << "though her roles do not let her change it";
            }
        } else if (kind == QLatin1String("command") && cells.value(4) == QLatin1String("offered")) {
            const QString button = cells.value(3);
            const int action = button == QLatin1String("btnNew")   ? atInsert
                               : button == QLatin1String("btnDel") ? atDelete
                                                                   : atMerge;
            EXPECT_TRUE(allows(action, table))
                << caption << ": " << button.toStdString() << " is offered, though her roles deny it";
        }
    }
    EXPECT_GT(tables, 10) << "every table of the description is handed over";
    const QStringList excluded = RowsHerConditionsExclude(lines, part.User);
    EXPECT_TRUE(excluded.isEmpty()) << "rows her rights' conditions exclude: "
                                    << excluded.mid(0, 20).join(u' ').toStdString();
    // She sees some of them: the pass is no pass of refusals alone.
    EXPECT_GT(lists, 0);
}

INSTANTIATE_TEST_SUITE_P(Operator, DemoTablesSweep,
                         ::testing::Values(TSweepPart{"operator", "operator-1", 0, 2},
                                           TSweepPart{"operator", "operator-1", 1, 2}),
                         [](const auto &info) {
                             return std::string(info.param.User) + "_part" + std::to_string(info.param.Part);
                         });

// The operator's hand-overs and the books: every table her roles refuse
// handed over as a second instance hands over "/TABLEID:" (each box
// answered OK), then a claim, a contract and two clients by key ("/ID:"),
// the client of her branch changed and saved, and the books reloaded twice
// from "Файл" opened by the mouse. The reload rebuilt the menu that was handling its click and
// the program ended. It fails where the program ends or a refused table
// opens or says nothing, a record does not open, the save does not reach
// the server, or a reload is not done.
class DemoBooksSweep : public DemoSweep {};

TEST_P(DemoBooksSweep, RefusedTablesRecordsByKeyASaveAndTheBooksReloadedLeaveTheProgramRunning)
{
    const TSweepPart part = GetParam();
    const QString name = QStringLiteral("%1-books").arg(QLatin1String(part.User));
    const QStringList lines =
        Sweep(name, QJsonObject{{"records", QJsonArray{QJsonArray{120, 1}, QJsonArray{30, 2},
                                                       QJsonArray{10, 2}, QJsonArray{10, 1}}}});
    if (HasFailure())
        return;

    const std::unique_ptr<TdxMemData> rights = RoleActionsOf(part.User);
    int refused = 0;
    QStringList handed;
    QStringList reloads;
    for (const QString &line : lines) {
        const QStringList cells = line.split(u'\t');
        const QString &kind = cells[0];
        if (kind == QLatin1String("fault")) {
            ADD_FAILURE() << cells.value(2).toStdString() << ": " << cells.value(3).toStdString();
        } else if (kind == QLatin1String("refused")) {
            ++refused;
            const double table = cells.value(2).toDouble();
            EXPECT_FALSE(GetActionRights(atView, *rights, nullptr, table, nullptr)
                         || GetActionRights(atUpdate, *rights, nullptr, table, nullptr))
                << "table " << table << " is handed over as refused, though her roles let her see it";
            EXPECT_EQ(cells.value(3), QStringLiteral("box")) << "table " << table;
        } else if (kind == QLatin1String("handed")) {
            handed << cells.mid(2).join(u' ');
        } else if (kind == QLatin1String("reload")) {
            reloads << cells.value(2);
        }
    }
    EXPECT_GT(refused, 10) << "the tables her roles refuse are handed over";
    ASSERT_EQ(handed.size(), 4) << handed.join(u',').toStdString();
    // Event 1 is refused ("Отказано"), which her right's row condition
    // leaves out: it opens nothing. The others open.
    EXPECT_EQ(handed.first().toStdString(), "120 1 nothing");
    for (const QString &record : handed.mid(1))
        EXPECT_FALSE(record.endsWith(QStringLiteral("nothing"))) << record.toStdString();
    // A client of her own branch, which she may change.
    EXPECT_EQ(handed.last().toStdString(), "10 1 editable");
    EXPECT_FALSE(SavesOf(FServer->Journal(), 10).isEmpty()) << "the client is saved";
    // Each reload the sweep made went through the menu and rebuilt it; on a
    // loaded machine the second may find the bar's menu still closing.
    ASSERT_FALSE(reloads.isEmpty()) << "the books are reloaded";
    for (const QString &reload : reloads)
        EXPECT_EQ(reload.toStdString(), "done");
}

INSTANTIATE_TEST_SUITE_P(Operator, DemoBooksSweep,
                         ::testing::Values(TSweepPart{"operator", "operator-1", 0, 1}),
                         [](const auto &info) { return std::string(info.param.User); });

} // namespace
} // namespace vorn::test
