// The fixture parameters a trigger run hands back for the trigger its
// request names: result files, a menu's result.
#pragma once

namespace vorn {
class TPacker;
}

namespace vorn::test {

class TFixtureFolder;

// Adds to the reply the rows of "triggers/reply_parameters.tsv" of the
// request's "CallButtonTriggerID"; the caller holds the folder's lock.
void AddTriggerReplyParameters(TFixtureFolder &fixtures, TPacker &request, TPacker &reply);

} // namespace vorn::test
