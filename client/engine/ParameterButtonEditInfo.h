// Parameters a system trigger asks of the person before it runs, and the files
// its reply hands back.
#pragma once

namespace vorn {

class TdxMemData;
class TPacker;

// Asks for the parameters of trigger `triggerId` (a row of `triggers`, its
// parameter rows in `parameters`) and writes the entered values into `input`.
// True: go on with the run (OK, or the trigger has no parameters); false: the
// trigger is unknown or the person cancelled.
bool InputTriggerParameters(TdxMemData &triggers, TdxMemData &parameters, TPacker &input,
                            double triggerId);

// Writes the result files of a trigger reply; false when one could not be
// written.
bool SaveTriggerResultFiles(TPacker &reply);

} // namespace vorn
