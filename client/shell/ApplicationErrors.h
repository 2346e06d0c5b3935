// The application's box for an error that ends an operation of the program
// as a whole (a start-up that fails). Handlers of the person's actions are
// guarded by the platform's event barrier (EventBarrier.h) instead.
#pragma once

#include <QString>

namespace vorn {

// Logs the message and shows it with the error icon under the application's
// title.
void ShowApplicationError(const QString &message);

} // namespace vorn
