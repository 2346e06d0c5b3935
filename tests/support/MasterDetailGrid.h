// A grid of three contracts over their risks, for the tests of detail levels:
// the contracts on the top level, the risks of a contract on
// a level below, joined by CONTRACT_ID. Contract 1 has two risks (11 and 12),
// contract 2 one (21), contract 3 none.
#pragma once

#include "Form.h"
#include "Grid.h"
#include "MemData.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QString>

#include <array>
#include <memory>

namespace vorn::test {

// Public, as tables of cases reach the data sets and the views.
template <class TView = TcxGridDBTableView> class TMasterDetailGridTest : public ::testing::Test {
public:
    struct TLayout {
        // The names of risks 11, 21 and 12.
        std::array<const char *, 3> Risks;
        int Height = 300;
        // The detail level opens inside its master's rows rather than below them.
        bool ShownInMasterRows = false;
    };

    void Build(const TLayout &layout)
    {
        Contracts.CreateField("CONTRACT_ID", ftFloat);
        Contracts.CreateField("NUMBER", ftString, 10);
        Contracts.Open();
        Contracts.AppendRecord({1, "A-1"});
        Contracts.AppendRecord({2, "A-2"});
        Contracts.AppendRecord({3, "A-3"});
        Contracts.First();
        ContractSource.SetDataSet(&Contracts);
        Risks.CreateField("RISK_ID", ftFloat);
        Risks.CreateField("CONTRACT_ID", ftFloat);
        Risks.CreateField("RISK", ftString, 20);
        Risks.Open();
        Risks.AppendRecord({11, 1, QString::fromUtf8(layout.Risks[0])});
        Risks.AppendRecord({21, 2, QString::fromUtf8(layout.Risks[1])});
        Risks.AppendRecord({12, 1, QString::fromUtf8(layout.Risks[2])});
        RiskSource.SetDataSet(&Risks);

        Grid = new TcxGrid(Form.get());
        Grid->SetParent(Form.get());
        Grid->SetBounds(0, 0, 400, layout.Height);
        TcxGridLevel *top = Grid->Levels()->Add();
        Master = Grid->template CreateView<TView>();
        top->SetGridView(Master);
        Master->DataController().SetDataSource(&ContractSource);
        Number = Master->CreateColumn();
        Number->SetFieldName("NUMBER");
        Detail = Grid->template CreateView<TView>();
        TcxGridLevel *below = top->Add();
        below->SetGridView(Detail);
        if (layout.ShownInMasterRows)
            below->SetShownInMasterRows(true);
        Detail->DataController().SetDataSource(&RiskSource);
        Risk = Detail->CreateColumn();
        Risk->SetFieldName("RISK");
        Detail->DataController().SetMasterKeyFieldNames("CONTRACT_ID");
        Detail->DataController().SetDetailKeyFieldNames("CONTRACT_ID");
        Form->Show();
    }

    // Qt's own checks of the model of that view, failing the test at once.
    void TestModelOf(TView *view)
    {
        Tester = std::make_unique<QAbstractItemModelTester>(
            view->Table()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    std::unique_ptr<TForm> Form = std::make_unique<TForm>();
    mutable TdxMemData Contracts;
    TdxMemData Risks;
    TDataSource ContractSource, RiskSource;
    TcxGrid *Grid = nullptr;
    TView *Master = nullptr;
    TView *Detail = nullptr;
    TcxGridDBColumn *Number = nullptr;
    TcxGridDBColumn *Risk = nullptr;
    std::unique_ptr<QAbstractItemModelTester> Tester;
};

} // namespace vorn::test
