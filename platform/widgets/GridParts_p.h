// What the parts of a grid share: the step of a grouping level, the text of
// an empty grid, which cells are edited in place and how, how master and
// detail keys match, regrouping, and the view's columns as a model's
// columns. Private to the grid (Grid.cpp and its parts' headers).
#pragma once

#include "DataSetModel.h"
#include "EventBarrier.h"
#include "Grid.h"
#include "LookupComboBox.h"

#include <algorithm>
#include <vector>

namespace vorn {

// The step by which each grouping level stands in from the left.
constexpr int GroupRowIndent = 16;

// The text an empty grid shows, one for the program (SetGridNoDataText).
inline QString &NoDataText()
{
    static QString text;
    return text;
}

// A column whose cells are chosen from a lookup's list.
inline TcxLookupComboBoxProperties *EditableLookup(const TcxGridDBColumn &column, const TField *field)
{
    auto *lookup = qobject_cast<TcxLookupComboBoxProperties *>(column.Properties());
    return lookup && !lookup->ReadOnly() && field && !field->ReadOnly() ? lookup : nullptr;
}

// A check box column that a click or the space bar toggles: the view
// allows editing and neither the column nor its field is read-only.
inline bool ToggledCheckBox(const TcxGridDBTableView &view, int column, const TField *field)
{
    if (column >= view.ColumnCount() || !view.OptionsData.Editing || !field || field->ReadOnly())
        return false;
    const auto *check = qobject_cast<TcxCheckBoxProperties *>(view.Columns(column)->Properties());
    return check && !check->ReadOnly();
}

// A column typed into in place: the view allows it, and neither the column
// (a plain text column, or one of the text and memo editors) nor its field is
// read-only.
inline bool TypedInPlace(const TcxGridDBTableView &view, int column, const TField *field)
{
    if (column >= view.ColumnCount() || !view.OptionsData.Editing || !view.OptionsData.TextEditing || !field
        || field->ReadOnly())
        return false;
    TcxCustomEditProperties *properties = view.Columns(column)->Properties();
    if (!properties)
        return true;
    return qobject_cast<TcxTextEditProperties *>(properties) && !properties->ReadOnly();
}

inline QString ViewName(const TcxGridDBTableView &view)
{
    return view.Name().isEmpty() ? QStringLiteral("TcxGridDBTableView") : view.Name();
}

// Posts the row a cell editor just wrote, for a lookup that asks for it.
inline void PostEditedRow(TcxGridDBTableView &view)
{
    TdxMemData *dataSet = view.DataController().DataSet();
    if (!dataSet)
        return;
    RunBarrier(ViewName(view), [dataSet] {
        if (dataSet->State() == dsEdit || dataSet->State() == dsInsert)
            dataSet->Post();
    });
}

// Empties a lookup cell on its clear key; false when the key is not that
// column's clear key or the cell may not be emptied.
inline bool ClearLookupCell(TcxGridDBTableView &view, const QModelIndex &index, int key)
{
    TdxMemData *dataSet = view.DataController().DataSet();
    if (!dataSet || !index.isValid() || index.column() >= view.ColumnCount() || !view.OptionsData.Editing)
        return false;
    TField *field = view.Columns(index.column())->Field(dataSet);
    TcxLookupComboBoxProperties *lookup = EditableLookup(*view.Columns(index.column()), field);
    const QVariant row = index.data(TDataSetModel::DataRowRole);
    if (!lookup || key == 0 || lookup->ClearKey() != key || field->Required() || !row.isValid())
        return false;
    if (dataSet->RowIsNull(row.toInt(), *field))
        return true;
    if (SetDataSetValue(*dataSet, row.toInt(), *field, QVariant(), ViewName(view)) && lookup->ImmediatePost())
        PostEditedRow(view);
    return true;
}

inline bool IsRightAligned(const TcxGridDBColumn &column, const TField *field)
{
    return qobject_cast<TcxCurrencyEditProperties *>(column.Properties())
           || (field && field->IsNumeric() && !column.Properties());
}

// Key values of master and detail rows: as numbers when both are numbers,
// else as texts; an empty master key matches no row.
inline bool KeysMatch(const QVariant &master, const QVariant &detail)
{
    if (master.isNull() || detail.isNull())
        return false;
    bool masterIsNumber = false;
    bool detailIsNumber = false;
    const double masterNumber = master.toDouble(&masterIsNumber);
    const double detailNumber = detail.toDouble(&detailIsNumber);
    if (masterIsNumber && detailIsNumber)
        return masterNumber == detailNumber;
    return master.toString() == detail.toString();
}

// ---- grouping by columns ----

// The view's grouped columns in their nesting order.
inline std::vector<TcxGridDBColumn *> GroupedColumns(const TcxGridDBTableView &view)
{
    std::vector<TcxGridDBColumn *> grouped;
    for (int i = 0; i < view.ColumnCount(); ++i)
        if (view.Columns(i)->GroupIndex() >= 0)
            grouped.push_back(view.Columns(i));
    std::stable_sort(grouped.begin(), grouped.end(),
                     [](const auto *a, const auto *b) { return a->GroupIndex() < b->GroupIndex(); });
    return grouped;
}

// Puts a column at a place of the nesting (past the end: innermost), or
// takes it out with a negative place; the others keep their order, numbered
// from 0 again. An ungrouped column comes back into the header.
inline void Regroup(TcxGridDBTableView &view, TcxGridDBColumn *column, int place)
{
    std::vector<TcxGridDBColumn *> grouped = GroupedColumns(view);
    std::erase(grouped, column);
    if (place >= 0)
        grouped.insert(grouped.begin() + std::min<std::ptrdiff_t>(place, std::ptrdiff_t(grouped.size())), column);
    view.BeginUpdate();
    column->SetGroupIndex(-1);
    if (place < 0)
        column->SetVisible(true);
    for (size_t i = 0; i < grouped.size(); ++i)
        grouped[i]->SetGroupIndex(int(i));
    view.EndUpdate();
}

// The view's columns as the model's columns: captions, the text each
// column's properties give, check boxes, alignment; only lookup columns are
// edited in place.
class TGridColumns final : public TModelColumns {
public:
    explicit TGridColumns(TcxGridDBTableView *view) : FView(view) {}

    int Count(const TdxMemData *) const override { return FView->ColumnCount(); }
    TField *Field(const TdxMemData &dataSet, int column) const override
    {
        return column < FView->ColumnCount() ? FView->Columns(column)->Field(&dataSet) : nullptr;
    }
    QVariant Header(const TdxMemData *, int column, int role) const override
    {
        if (role != Qt::DisplayRole || column >= FView->ColumnCount())
            return {};
        return FView->Columns(column)->Caption();
    }
    QVariant Data(const TdxMemData &dataSet, int row, int index, int role) const override
    {
        const TcxGridDBColumn *column = FView->Columns(index);
        switch (role) {
        case Qt::DisplayRole: {
            if (qobject_cast<TcxCheckBoxProperties *>(column->Properties()))
                return QString();
            const TField *field = Field(dataSet, index);
            if (!field)
                return QString();
            // The plain text needs no value: reading one for nothing cost
            // as much again as the text, in every cell a search or a paint
            // looks at.
            if (!column->Properties() && !column->OnGetDisplayText)
                return dataSet.RowDisplayText(row, *field);
            const QVariant value = dataSet.RowValue(row, *field);
            QString text = column->Properties() ? column->DisplayText(value, field, row)
                                                : dataSet.RowDisplayText(row, *field);
            if (column->OnGetDisplayText)
                column->OnGetDisplayText(*column, value, text);
            return text;
        }
        case Qt::CheckStateRole: {
            const bool check = qobject_cast<TcxCheckBoxProperties *>(column->Properties());
            const TField *field = check ? Field(dataSet, index) : nullptr;
            if (!field)
                return {};
            return dataSet.RowValue(row, *field).toBool() ? Qt::Checked : Qt::Unchecked;
        }
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(
                Qt::AlignVCenter
                | (IsRightAligned(*column, Field(dataSet, index)) ? Qt::AlignRight : Qt::AlignLeft));
        default:
            return {};
        }
    }
    Qt::ItemFlags Flags(const TdxMemData &dataSet, int column, Qt::ItemFlags flags) const override
    {
        flags &= ~Qt::ItemIsEditable;
        if (EditableLookup(*FView->Columns(column), Field(dataSet, column))
            || TypedInPlace(*FView, column, Field(dataSet, column)))
            flags |= Qt::ItemIsEditable;
        if (ToggledCheckBox(*FView, column, Field(dataSet, column)))
            flags |= Qt::ItemIsUserCheckable;
        return flags | Qt::ItemNeverHasChildren;
    }

private:
    TcxGridDBTableView *FView;
};

} // namespace vorn
