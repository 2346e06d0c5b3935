// A stand-in for the data form engine: every minder the shell makes records
// what it was asked to open, with the context and manual parameters it held.
#pragma once

#include "DataFormEngine.h"

#include <QList>
#include <QPair>

#include <memory>
#include <vector>

namespace vorn::test {

// One record serves both operations. RecordKey, Embedded and KeepSavedRecord are filled only by
// OpenTable and Buttons only by ShowDirectory; the others keep their defaults. The pointers are
// noted for comparison and not owned, so they may outlive what they point to.
struct TMinderCall {
    QString Operation; // "OpenTable" or "ShowDirectory"
    QString TableName;
    // For ShowDirectory this holds the ShowHeader option.
    bool SelectorOption = false;
    double TableID = 0;
    double RecordKey = 0;
    TControl *Container = nullptr;
    TComponent *DataModule = nullptr;
    TcxGridTableViewStyleSheet *StyleSheet = nullptr;
    TFormColors *FormColors = nullptr;
    TSelectorButtonKinds Buttons;
    bool Embedded = false;
    bool KeepSavedRecord = false;
    QString Context;
    QList<QPair<QString, QVariant>> ManualParameters;
};

// Holds the context and parameters set on it until an open call copies them into the journal. The
// journal belongs to the caller and has to outlive the minder.
class TRecordingMinder : public TComponent, public TDataFormEngine {
public:
    explicit TRecordingMinder(std::vector<TMinderCall> &journal) : FJournal(journal) {}

    TComponent &AsComponent() override { return *this; }

    QString ContextText() const override { return FContext; }
    void SetContextText(const QString &text) override { FContext = text; }
    void AddManualParameter(const QString &name, int typeCode, const QVariant &value) override
    {
        // The type code is joined to the name, so "ID" with code 5 is stored as "ID:5". Repeated
        // names are kept, in the order they were added.
        FParameters.append({name + QLatin1Char(':') + QString::number(typeCode), value});
    }
    void OpenTable(const TOpenTableArgs &args) override
    {
        TMinderCall call =
            Base(QStringLiteral("OpenTable"), args.TableName, args.SelectorOption, args.TableID,
                 args.Container, args.DataModule, args.StyleSheet, args.FormColors);
        call.RecordKey = args.RecordKey;
        call.Embedded = args.Embedded;
        call.KeepSavedRecord = args.KeepSavedRecord;
        FJournal.push_back(call);
    }
    void ShowDirectory(const TShowDirectoryArgs &args) override
    {
        TMinderCall call = Base(QStringLiteral("ShowDirectory"), args.TableName,
                                args.Options.testFlag(TDirectoryOption::ShowHeader), args.TableID,
                                args.Container, args.DataModule, args.StyleSheet, args.FormColors);
        call.Buttons = args.Buttons;
        FJournal.push_back(call);
    }

private:
    // The context and the parameters are copied as they are at this moment, so a later change to
    // the minder does not alter a recorded call.
    TMinderCall Base(const QString &operation, const QString &tableName, bool selectorOption, double tableId,
                     TControl *container, TComponent *dataModule, TcxGridTableViewStyleSheet *styleSheet,
                     TFormColors *formColors) const
    {
        TMinderCall call;
        call.Operation = operation;
        call.TableName = tableName;
        call.SelectorOption = selectorOption;
        call.TableID = tableId;
        call.Container = container;
        call.DataModule = dataModule;
        call.StyleSheet = styleSheet;
        call.FormColors = formColors;
        call.Context = FContext;
        call.ManualParameters = FParameters;
        return call;
    }

    std::vector<TMinderCall> &FJournal;
    QString FContext;
    QList<QPair<QString, QVariant>> FParameters;
};

// Installs the stand-in as the engine for a scope. The stand-in opens no
// form, so the shell frees each minder after its call; the journal outlives
// them.
class TRecordingEngine {
public:
    // The factory is called later, once for each minder, and works on this object through the
    // captured pointer. That is why the object cannot be copied.
    TRecordingEngine()
        : FPrevious(SetMinderFactory([this]() -> std::unique_ptr<TDataFormEngine> {
              ++FMade;
              return std::make_unique<TRecordingMinder>(Calls);
          }))
    {
    }
    // Puts back the factory that was set before, so nested scopes have to end in reverse order.
    ~TRecordingEngine() { SetMinderFactory(std::move(FPrevious)); }
    TRecordingEngine(const TRecordingEngine &) = delete;
    TRecordingEngine &operator=(const TRecordingEngine &) = delete;

    // Counts the minders made, including those that were never asked to open anything and so left
    // no call.
    int MinderCount() const { return FMade; }
    std::vector<TMinderCall> Calls;

private:
    int FMade = 0;
    TMinderFactory FPrevious;
};

} // namespace vorn::test
