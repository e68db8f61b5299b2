// The view's wait cursor for the length of a scope, through the window port (nothing in a batch run).
#pragma once
#include "display/pick/WindowPorts.h"

class SpTwaitCURSOR {
public:
    SpTwaitCURSOR()
    {
        if (windowPorts.view) windowPorts.view->beginWaitCursor();
    }
    ~SpTwaitCURSOR()
    {
        if (windowPorts.view) windowPorts.view->endWaitCursor();
    }
    SpTwaitCURSOR(const SpTwaitCURSOR&) = delete;
    SpTwaitCURSOR& operator=(const SpTwaitCURSOR&) = delete;
};
