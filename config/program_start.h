#pragma once
// What each program sets up first thing in main.

namespace alinor {

// Opens each closed one of descriptors 0, 1 and 2 on /dev/null (on "/" for
// no reading or writing at all when /dev/null cannot be opened), so that no
// file opened later can get one of them and receive what is written to
// standard output or error. Call it before any file is opened. False when a
// descriptor stays closed: the program must not go on then.
bool OpenClosedStandardStreams();

// Has every block of a MiB or more taken from the system and given back
// when freed, so that the buffers of a long line, used one phase after the
// other, never stay taken together.
void ReturnLargeBlocksWhenFreed();

} // namespace alinor
