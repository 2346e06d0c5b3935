// The commands a system trigger hands back to the client ("SystemTriggerCommands"
// of a save or trigger reply): refresh a list, open a record, print a report,
// open a link, show or hide user buttons and controls. The text comes from the
// server and is treated as outside input: a command names controls, tables,
// windows and templates only, and a link is opened only as an http or https
// address through the guarded shell-open.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace vorn {

class TComponent;
class TTracedRecordForm;

// One command of a command text: its name (upper-cased, not trimmed) and its
// parameters (trimmed).
struct TSystemTriggerCommand {
    QString Name;
    QStringList Parameters;
    friend bool operator==(const TSystemTriggerCommand &, const TSystemTriggerCommand &) = default;
};

// Splits a command text: commands are separated by ";" and line breaks
// (one at the very end adds none); a command is a name, optionally followed
// by "(", parameters separated by "," and a closing character.
QList<TSystemTriggerCommand> SplitSystemTriggerCommands(const QString &text);

// Runs the commands of the text in order for the record form (may be null); the sender
// is the component on whose behalf they run (its owner is the form searched
// for grids and buttons). A command that fails tells the person and the
// next one still runs; nothing is raised to the caller.
void ParseSystemTriggerCommands(const QString &text, TTracedRecordForm *minder, TComponent *sender);
// Runs one command; its failures are told to the person.
void ExecuteSystemTriggerCommand(const QString &name, const QStringList &parameters, TTracedRecordForm *minder,
                                 TComponent *sender);

// The address OPENLINK opens for a link text: an http or https address,
// "http://" put before a text without a scheme; empty when the text names
// any other scheme or is no address.
QString SystemTriggerLinkAddress(const QString &link);

// Runs a report template for the engine (record keys or null, archive mode,
// the parameter values the parameter form keeps, the values the caller
// gives, table id, template id). The report run installs it; the engine
// only calls it.
using TGenerateReportHook =
    std::function<void(const QStringList *keys, int archiveMode, const QString &values,
                       const QString &callerValues, double tableId, double templateId)>;
// Installs the hook (an empty one uninstalls) and returns the previous one.
TGenerateReportHook SetGenerateReportHook(TGenerateReportHook hook);
// Runs the installed hook; false, and nothing run, when none is installed.
bool GenerateReport(const QStringList *keys, int archiveMode, const QString &values,
                    const QString &callerValues, double tableId, double templateId);

} // namespace vorn
