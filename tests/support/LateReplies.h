// How a test makes a call time out without racing the load of the machine:
// a short call time-out, and a reply that the test server holds far longer.
// The server lets held replies go when its faults are cleared or it stops,
// so no test waits the delay out.
#pragma once

namespace vorn::test {

// The "ConnectTimeout" of a call that is to time out, in milliseconds: the
// store's activation, a call that is answered at once, must still fit in it
// on a loaded machine.
inline constexpr const char *ShortCallTimeout = "1000";
// How long the server holds a reply that is to come too late, or that a
// test lets go itself (by clearing the faults) once it has seen what it waits for.
inline constexpr int HeldReplyMs = 20000;

} // namespace vorn::test
