#pragma once
// The web host: the machine in a page, its screen on a canvas, its sound
// through the page's audio worklet at the card's own rate, paced to the audio
// clock as the live host is, typed on from the page's keys and buttons. The
// page (web/melovra.js) provides the other half of each call. Captures are
// the headless host's: the page runs that one for recordings.
#include "host/run.h"
#include "host/settings.h"

namespace melovra::host::web {

// Runs the program's shell until it ends; the page stays responsive
// meanwhile, as each wait for the audio clock hands it back to the browser.
// The page hears what plays (title, position, picture) from the shell.
Outcome run_web(const Settings& settings);

}  // namespace melovra::host::web
