// The operator's word on the table: `tiltshot-server hide ID --reason TEXT` takes an entry off the
// lists, `tiltshot-server show ID` brings it back; each logged with its reason.
#pragma once

// argv[1] is "hide" or "show". Returns the exit status: 0 done, 1 the store failed, 2 a fault in the
// command line, 3 no such game.
int runModeration(int argc, char** argv);

// `tiltshot-server review [--db STORE]`: the games under review, best first, one a line (id, name,
// score, wave, date, tab-separated), to be watched and then shown or hidden. 0 done, 1 the store
// failed, 2 a fault in the command line.
int runReview(int argc, char** argv);
