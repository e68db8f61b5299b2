// Start-up of the operations: the manager's hooks, the framework's commands and every family's
// commands and title ids.
#pragma once

void connectOperations();
