// The message log's services from the layers above it: entity names, type names and sources
// from the model database, and the units of the current model.
#pragma once

// Fills the message log's hooks; called once at start-up.
void connectLogHooks();
