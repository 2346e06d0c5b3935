// How a scripted session picks a link edit's record: as the list window
// does, the key into the form's link and the record's text into the edit.
#pragma once

#include <QVariant>

namespace vorn {

class TControl;

// False, with nothing asked of the server, when the editor is no link edit
// of a record form or its field links to no table (the session then treats
// it as a plain editor).
bool ChooseLinkValue(TControl &editor, const QVariant &value);

} // namespace vorn
