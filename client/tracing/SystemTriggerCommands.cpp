/*
 * Turns the command text of a system trigger into actions on the client. The text is split into
 * names with parameters, and the commands run one after another in text order, each choosing its
 * branch by name: reloading a grid, opening a record window, printing a report, opening a web
 * link, or showing and hiding buttons and controls. Wrong parameters end a command with a message
 * to the person, not an exception. Printing goes through one process-wide report hook, which has
 * to be installed before a print command can succeed.
 */
#include "SystemTriggerCommands.h"

#include "DBDescription.h"
#include "DataSource.h"
#include "FormCreatorXML.h"
#include "Grid.h"
#include "Log.h"
#include "MemData.h"
#include "StringUtils.h"
#include "TracedRecordForm.h"
#include "TreeList.h"
#include "UiPort.h"
#include "dmMain.h"

#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <stdexcept>

namespace vorn {
namespace {

const QString LogSource = QStringLiteral("ExecuteSystemTriggerCommand");

// The hook lives inside the function, so it is constructed on first use and can be set even during
// static initialization of another unit.
TGenerateReportHook &ReportHook()
{
    static TGenerateReportHook hook;
    return hook;
}

// Lines as a list of strings takes them: a break at the very end adds none.
QStringList Lines(const QString &text)
{
    // "\r\n" stands first so that a Windows line end counts as one break. An empty text gives an
    // empty list, so "NAME()" has no parameters.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = text.split(breaks);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Blanks and control characters off both ends.
QString TrimBlanks(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) <= u' ')
        ++first;
    while (last > first && text.at(last - 1) <= u' ')
        --last;
    return text.mid(first, last - first);
}

// A number as the person writes one, or as a program does.
bool ReadNumber(const QString &text, double &value)
{
    // The locale's reading goes first. Where the decimal sign is a comma, "1.5" fails here and is
    // read by the second, locale-independent attempt. The value counts only when the result is
    // true.
    bool ok = false;
    value = QLocale().toDouble(text, &ok);
    if (!ok)
        value = text.toDouble(&ok);
    return ok;
}

void Tell(const QString &text)
{
    UiPort().ShowMessage(text);
}

// The sender's form with its hook data, or a message and null. A form with
// "btnOk" (a selection window) is left alone; one with "btnSearch" searches
// again.
THookData *RefreshTarget(TComponent *sender, TComponent *&form)
{
    if (!sender) {
        Tell(QStringLiteral("Не найден отправитель команды."));
        return nullptr;
    }
    form = sender->Owner();
    if (!form) {
        Tell(QStringLiteral("Не найдена форма отправителя команды."));
        return nullptr;
    }
    auto *hook = form->FindComponent<THookData>(HookDataName);
    if (!hook) {
        Tell(QStringLiteral("На форме не найден hdtHookedFormData."));
        return nullptr;
    }
    // Null tells the caller to stop, whether a message was shown, the window was left alone or the
    // search has already done the refresh. This test precedes the search button, so a selection
    // window that has both is not searched again.
    if (form->FindComponent(QStringLiteral("btnOk")))
        return nullptr;
    if (auto *search = form->FindComponent<TControl>(QStringLiteral("btnSearch"))) {
        search->Click();
        return nullptr;
    }
    return hook;
}

// Reloads the rows of the table into the grid's data set, the grid detached
// meanwhile, so that its columns and layout stay.
void ReloadGrid(TComponent *form, const QString &gridName, const QString &tableName, TTracedRecordForm *minder)
{
    TComponent *grid = form->FindComponent(gridName);
    // The specific grid name is tried first; "grdMain" is the fallback for forms without it.
    if (!grid)
        grid = form->FindComponent(QStringLiteral("grdMain"));
    TDataSource *source = nullptr;
    if (auto *tree = dynamic_cast<TcxDBTreeList *>(grid))
        source = tree->DataSource();
    else if (auto *view = dynamic_cast<TcxGrid *>(grid); view && view->ViewCount() > 0)
        source = view->Views(0)->DataController().DataSource();
    else
        grid = nullptr;
    // Null here covers three cases: no such component, one that is neither a tree nor a grid, and
    // a grid without views. For a grid, only the first view's source is reloaded.
    if (!grid) {
        Tell(QStringLiteral("На форме не найдены ни таблица, ни дерево записей."));
        return;
    }
    TdxMemData *dataSet = source ? source->DataSet() : nullptr;
    if (!dataSet || !minder)
        return;
    // The data set was fetched above because the source no longer gives it once detached. Both
    // ways out below must attach it again, or the grid would stay empty after a failed load; the
    // exception then goes on to the caller.
    source->SetDataSet(nullptr);
    try {
        minder->GetTableDataSet(tableName, 0, dataSet, false, false, nullptr);
    } catch (...) {
        source->SetDataSet(dataSet);
        throw;
    }
    source->SetDataSet(dataSet);
}

// Serves both window commands: a count of 2 takes table name and record key, a count of 3 adds the
// context text. Everything is checked before a new minder is made, so a refused command leaves
// nothing behind.
void OpenWindow(const QString &command, const QStringList &parameters, int count, TTracedRecordForm *minder)
{
    if (parameters.size() != count) {
        Tell(count == 2
                 ? QStringLiteral("Команда системного триггера 'OPENWINDOW' должна содержать два входных "
                                  "параметра.")
                 : QStringLiteral("Команда системного триггера 'OPENWINDOWCONTEXT' должна содержать три "
                                  "входных параметра."));
        return;
    }
    const QString &tableName = parameters[0];
    const double tableId = GetTableIDByName(tableName);
    if (tableId == 0) {
        Tell(QStringLiteral("Не найдена таблица '") + tableName
             + QStringLiteral("', указанная в первом параметре OPENWINDOW."));
        return;
    }
    double key = 0;
    if (!ReadNumber(parameters[1], key)) {
        Tell(QStringLiteral("Второй параметр ") + command + QStringLiteral(" должен быть числом."));
        return;
    }
    TMinderHandle opened = NewMinder();
    // The third parameter wins as context; with two parameters the calling minder's context is
    // carried over, or an empty one when there is no caller.
    opened->SetContextText(count == 3 ? parameters[2] : minder ? minder->ContextText() : QString());
    TControl *container = minder && minder->Family().Form ? minder->Family().Form->Parent() : nullptr;
    TComponent *module = dmMain;
    TcxGridTableViewStyleSheet *styleSheet = dmMain ? dmMain->MainGridStyleScheet : nullptr;
    TFormColors *colors = dmMain ? dmMain->FormColors() : nullptr;
    // Without the main data module, all three settings come from the calling minder's look, so
    // module, style sheet and colors stay from one source.
    if (!module && minder) {
        module = minder->Look().DataModule;
        styleSheet = minder->Look().StyleSheet;
        colors = minder->Look().FormColors;
    }
    TOpenTableArgs open;
    open.SelectorOption = true;
    open.TableID = tableId;
    open.RecordKey = key;
    open.Container = container;
    open.DataModule = module;
    open.StyleSheet = styleSheet;
    open.FormColors = colors;
    open.KeepSavedRecord = true;
    opened->OpenTable(open);
    // The handle is moved away here, so nothing may use it afterwards.
    HandOverToForm(std::move(opened));
}

void PrintForm(const QStringList &parameters)
{
    if (parameters.size() != 2) {
        Tell(QStringLiteral(
            "Команда системного триггера 'PRINTFORM' должна содержать два входных параметра."));
        return;
    }
    double templateId = 0;
    if (!ReadNumber(parameters[0], templateId)) {
        Tell(QStringLiteral("Первый параметр PRINTFORM должен быть числом."));
        return;
    }
    // The second parameter travels as the caller's values; keys, values and table are left empty.
    // False means only that no hook is installed. An exception from the report itself passes
    // through to the command loop, which reports it.
    if (!GenerateReport(nullptr, 0, QString(), parameters[1], 0, templateId)) {
        WriteLog(LogSource, QStringLiteral("PRINTFORM: no report run is installed"), llError);
        Tell(QStringLiteral("Печать отчёта по команде системного триггера недоступна: отчёт ")
             + FormatFloatGeneral(templateId) + QStringLiteral(" не сформирован."));
    }
}

void OpenLink(const QStringList &parameters)
{
    if (parameters.isEmpty()) {
        Tell(QStringLiteral("Команда системного триггера 'OPENLINK' должна содержать 1 входной параметр."));
        return;
    }
    // Only the checked address reaches the shell, and the unchanged parameter is used just for the
    // log and the message. Parameters after the first are ignored.
    const QString address = SystemTriggerLinkAddress(parameters[0]);
    if (address.isEmpty()) {
        WriteLog(LogSource, QStringLiteral("OPENLINK refused: ") + parameters[0], llWarning);
        Tell(QStringLiteral("Ссылка '") + parameters[0]
             + QStringLiteral("' не открыта: открываются только адреса http и https."));
        return;
    }
    UiPort().ShellOpen(address);
}

} // namespace

// ---- the report hook ----

TGenerateReportHook SetGenerateReportHook(TGenerateReportHook hook)
{
    // Returns the previous hook, so a caller can install its own for a while and put the old one
    // back. An empty hook switches reports off.
    return std::exchange(ReportHook(), std::move(hook));
}

bool GenerateReport(const QStringList *keys, int archiveMode, const QString &values,
                    const QString &callerValues, double tableId, double templateId)
{
    // A copy: the report may install another hook while it runs.
    const TGenerateReportHook hook = ReportHook();
    if (!hook)
        return false;
    hook(keys, archiveMode, values, callerValues, tableId, templateId);
    return true;
}

// ---- parsing ----

QList<TSystemTriggerCommand> SplitSystemTriggerCommands(const QString &text)
{
    QList<TSystemTriggerCommand> commands;
    // A semicolon ends a command just as a line break does, so no parameter can contain either. A
    // single semicolon at the very end adds no command.
    for (QString line : Lines(QString(text).replace(u';', u'\n'))) {
        TSystemTriggerCommand command;
        if (const qsizetype open = line.indexOf(u'('); open >= 0) {
            // The last character of the line is taken as the closing parenthesis. "OPENWINDOW(T,
            // 5)" has 16 characters with "(" at 10, so 4 characters from 11 give "T, 5", then "T"
            // and "5". The lower bound of 0 matters for a line ending in "(": a length of -1 would
            // mean the whole rest to mid().
            const QString inner = line.mid(open + 1, std::max<qsizetype>(0, line.size() - open - 2));
            for (const QString &parameter : Lines(QString(inner).replace(u',', u'\n')))
                command.Parameters << TrimBlanks(parameter);
            line.truncate(open);
        }
        // Makes names in the text case-insensitive; the dispatcher compares exactly, so a direct
        // caller must pass capitals.
        command.Name = line.toUpper();
        commands << command;
    }
    return commands;
}

void ParseSystemTriggerCommands(const QString &text, TTracedRecordForm *minder, TComponent *sender)
{
    // The whole text is split before the first command runs. Only exceptions derived from
    // std::exception are held here; others end the loop and reach the caller.
    for (const TSystemTriggerCommand &command : SplitSystemTriggerCommands(text)) {
        try {
            ExecuteSystemTriggerCommand(command.Name, command.Parameters, minder, sender);
        } catch (const std::exception &error) {
            // The commands follow a save or a trigger that has done its work:
            // one that fails is told, and the others still run.
            const QString message = QString::fromUtf8(error.what());
            WriteLog(LogSource, command.Name + QStringLiteral(": ") + message, llError);
            Tell(QStringLiteral("Ошибка команды системного триггера '") + command.Name + QStringLiteral("': ")
                 + message);
        }
    }
}

void ExecuteSystemTriggerCommand(const QString &name, const QStringList &parameters, TTracedRecordForm *minder,
                                 TComponent *sender)
{
    if (name == QLatin1String("REFRESHLIST2")) {
        if (parameters.size() != 1) {
            Tell(QStringLiteral(
                "Команда системного триггера 'REFRESHLIST2' должна содержать 1 входной параметр"));
            return;
        }
        TComponent *form = nullptr;
        const THookData *hook = RefreshTarget(sender, form);
        if (!hook)
            return;
        TdxMemData *references = minder && minder->Look().DataModule
                                     ? minder->Look().DataModule->FindComponent<TdxMemData>(
                                         QStringLiteral("mddirTABLES_REFERENCES"))
                                     : nullptr;
        // The grid's name is built from the reference between the window's table and the named
        // one, not from the table itself. Without the references data set the id is 0.
        const double referenceId =
            references
                ? GetTableReferenceID(hook->WindowTableID(), GetTableIDByName(parameters[0]), *references)
                : 0;
        ReloadGrid(form, QStringLiteral("DynamicGRD") + FormatFloatGeneral(referenceId), parameters[0],
                   minder);
    } else if (name == QLatin1String("REFRESHLIST")) {
        TComponent *form = nullptr;
        const THookData *hook = RefreshTarget(sender, form);
        if (!hook)
            return;
        // The table comes from the window's hook data, so parameters of this command have no
        // effect.
        const QString tableName = GetTableNameByID(hook->WindowTableID());
        ReloadGrid(form, QStringLiteral("grd") + tableName, tableName, minder);
    } else if (name == QLatin1String("OPENWINDOW")) {
        OpenWindow(name, parameters, 2, minder);
    } else if (name == QLatin1String("PRINTFORM")) {
        PrintForm(parameters);
    } else if (name == QLatin1String("OPENLINK")) {
        OpenLink(parameters);
    } else if (name == QLatin1String("HIDETRIGGER") || name == QLatin1String("SHOWTRIGGER")) {
        if (!minder || !minder->Family().Owner())
            return;
        // One branch serves both names, and the prefix decides the direction. Each parameter is
        // one button id, so a single command can switch several.
        for (const QString &id : parameters)
            minder->SetUserButtonVisible(minder->Family().Owner(), id, name.startsWith(QLatin1String("SHOW")));
    } else if (name == QLatin1String("SHOWCOMPONENT") || name == QLatin1String("HIDECOMPONENT")) {
        if (!minder || !minder->Family().Owner())
            return;
        // The creator is looked up by the minder's table id, so only the markup of that table's
        // form is affected.
        auto *creator = minder->Family().Owner()->FindComponent<TFormCreatorXML>(
            QStringLiteral("FormCreatorXML") + FormatFloatGeneral(minder->TableID()));
        if (!creator) {
            Tell(QStringLiteral("Не найдена XML разметка для таблицы."));
            return;
        }
        creator->SetControlsVisible(parameters, name.startsWith(QLatin1String("SHOW")));
    } else if (name == QLatin1String("OPENWINDOWCONTEXT")) {
        OpenWindow(name, parameters, 3, minder);
    } else {
        Tell(QStringLiteral("Команда системного триггера '") + name
             + QStringLiteral("' не имеет обработки."));
    }
}

QString SystemTriggerLinkAddress(const QString &link)
{
    QString address = TrimBlanks(link);
    if (address.isEmpty())
        return {};
    // A scheme is letters before ":" that a port number does not follow
    // ("host:8080" has none).
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):(?!\\d)"));
    const QRegularExpressionMatch match = scheme.match(address);
    if (!match.hasMatch())
        address = QStringLiteral("http://") + address;
    else if (match.captured(1).compare(QLatin1String("http"), Qt::CaseInsensitive) != 0
             && match.captured(1).compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return {};
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return address;
}

} // namespace vorn
