#pragma once
// kestavshow's one argument may be a host path instead of a key or a DOS
// name: ./kestavl.abc, /jobs/run1/kestavl.abc. Such a path names a file in
// a directory of its own, which the run then works in.

namespace listshow {

// What kestavshow asks of the frame before its run: it ends at once and
// quietly when the reader of its listing goes, and it enters the directory
// of a host path. When that directory cannot be entered, says why on
// standard error and ends the run with status 1.
void prepareRun();

}  // namespace listshow
