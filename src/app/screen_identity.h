#pragma once
#include <string>
#include <vector>

#include "scenes/display.h"

namespace pg {

// The name a screen's own choice is stored under. A monitor that reports a serial
// number is known by make, model and serial wherever it is plugged in; one without
// a serial by make and model on its connector (two identical monitors stay apart);
// one the window system knows nothing about by its connector alone.
std::string screenIdentity(const ScreenInfo& screen);

// The identities of the screens connected together, in order: as `screenIdentity`,
// except that a monitor whose make, model and serial an earlier one repeats (a
// serial some makers leave the same on every unit) is told apart by its connector.
std::vector<std::string> screenIdentities(const std::vector<ScreenInfo>& screens);

// How the menu names a screen: "U27 (DP-1)", or the connector alone.
std::string screenTitle(const ScreenInfo& screen);

// Whether `word` (from the command line) names `screen`: its connector, its identity
// or its title, exactly.
bool screenMatches(const ScreenInfo& screen, const std::string& word);

}  // namespace pg
