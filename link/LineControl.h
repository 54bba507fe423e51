#pragma once

// What the serial layer asks of an open line beyond what Qt's serial port
// offers, by its descriptor. One file per platform implements it.

#include <QtGlobal>

namespace vantrel {

// Whether the line is still there: not hung up (an adapter unplugged, the far
// end of a pseudo-terminal closed), its settings still readable.
[[nodiscard]] bool lineStillThere(qintptr handle);

// XON/XOFF for what the line receives only: the host may pace the unit when
// its input fills, but received 0x11 and 0x13 stay in the data and never halt
// the host's own output. Qt's setters rewrite these flags, so none may be
// called on the open port afterwards. false, with errno set, when refused.
[[nodiscard]] bool useReceiveOnlySoftwareFlowControl(qintptr handle);

} // namespace vantrel
