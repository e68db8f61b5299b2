// The window road of start-up: the toolkit's main loop with the main frame, its view and message
// pane, the prompt, the model named on the command line and the test drive.
#pragma once
#include <string>
#include <vector>

class CQuarvexApp;

// Runs the window until it closes; returns the process's exit code (3 when no display can be
// opened or the view cannot get a pixel format or a rendering context).
int runWindow(CQuarvexApp& app, const std::vector<std::u16string>& arguments);
