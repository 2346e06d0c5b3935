// The base of the designed list and card forms that are opened for a table
// by class name: five entry points through which the opener hands the new
// form its record key and parameter text. Each does nothing here.
#pragma once

#include "DBDescription.h"
#include "Form.h"

#include <memory>

namespace vorn {

class TTableForm : public TForm {
    Q_OBJECT
public:
    explicit TTableForm(TComponent *owner = nullptr);

    // The description current when the form was made; the form's lookups and
    // the pointers it keeps stay valid through a reload.
    const std::shared_ptr<const TDBDescription> &Description() const { return FDescription; }

    // Execute type 1.
    virtual void Execute();
    // Execute type 2.
    virtual void ExecuteWithKey(double key);
    // Execute type 3.
    virtual void ExecuteWithKeyAndParams(const QString &params, double key);
    // Execute type 4.
    virtual void ExecuteWithParams(const QString &params);
    // Part of the interface; nothing calls it.
    virtual void PassText(QString text);

private:
    const std::shared_ptr<const TDBDescription> FDescription;
};

// Calls the entry point of the execute type (1 to 4) configured for a
// table's form class; false for any other type, which calls none.
bool ExecuteTableForm(TTableForm &form, int executeType, double key, const QString &params);

} // namespace vorn
