#pragma once
#include <string>
#include <vector>

namespace pg {

// `pellory-garden COMMAND ...` (see controlCommands) against the running program
// over the session bus. Exit status: 0 done, 1 not running or refused (one line on
// stderr says why), 2 bad usage.
int runControlCommand(const std::vector<std::string>& args);

// Asks the running program to open its menu at the pointer, waiting a few seconds
// for it to appear on the bus when it is still starting. False with `why` when it
// cannot be reached.
bool showRunningMenu(std::string& why);

}  // namespace pg
