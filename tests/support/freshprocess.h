#pragma once

namespace parlendo::test {

// What a process has loaded (a library, a plugin) can only be checked in a process that ran
// nothing before: an earlier case of the same binary may have loaded it already. Called first in
// such a case, this runs the case again alone in a new process of this binary and returns true,
// having failed the case if that run failed; in that new process it returns false, and the case
// goes on to do its work.
bool rerunAloneInAFreshProcess();

}  // namespace parlendo::test
