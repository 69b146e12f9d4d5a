#pragma once
// Keeps descriptors 0 to 2 taken, so that no file opened later can get one
// of them and receive what is written to standard output or error.

namespace alinor {

// Opens each closed one of descriptors 0, 1 and 2 on /dev/null (on "/" for
// no reading or writing at all when /dev/null cannot be opened). Call it
// first thing in main, before any file is opened. False when a descriptor
// stays closed: the program must not go on then.
bool OpenClosedStandardStreams();

} // namespace alinor
