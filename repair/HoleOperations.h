// The hole repair commands: Auto Fill Holes, Auto Color Holes, Fill A Hole, Fill/Remove General,
// Create Hole List and Update Hole List; their pick filters, the refresh of a repaired body and
// the port through which the hole list window and the hole tables dialog are opened.
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>
#include <memory>

class SpTdbBODY;
class SpTholeLISTdata;
class SpTholeTABLE;
class SpTupdateHOLElist;

class SpTautoFILLholes : public SpToper {
public:
    SpTautoFILLholes();
    bool execute() override;
};

class SpTcolorHOLES : public SpToper {
public:
    SpTcolorHOLES();
    bool execute() override;
};

class SpTfillAHOLE : public SpToper {
public:
    SpTfillAHOLE();
    bool execute() override;

protected:
    SpTfillAHOLE(int32_t titleId, int32_t prompt, SpTpickMETHOD::Filter filter);
};

// The same fill over any connected faces of one body.
class SpTfillGENERAL : public SpTfillAHOLE {
public:
    SpTfillGENERAL();
};

class SpTlistHOLES : public SpToper {
public:
    SpTlistHOLES();
    // The work is done by the window the second argument opens.
    bool execute() override { return false; }
};

class SpTupdateHOLElist : public SpToper {
public:
    SpTupdateHOLElist();
    bool execute() override { return false; }

    // The table the tables dialog opened, and whether a hole list window was opened from it.
    SpTholeTABLE* shownTable = nullptr;
    uint8_t listOpened = 0;
};

// The hole list window and the hole tables dialog as the window shows them.
class SpTholeWINDOWport {
public:
    virtual bool listWindowExists() = 0;
    // Shows and enables the open hole list window.
    virtual void showListWindow() = 0;
    // Creates the hole list window over the list (handed over) for the operation, shown and enabled.
    virtual void openListWindow(SpToper* operation, std::unique_ptr<SpTholeLISTdata> list) = 0;
    // Shows and enables the tables dialog, created for the operation's body when missing.
    virtual void showTablesDialog(SpTupdateHOLElist* operation) = 0;
    // The state callback of the window's argument (1 suspended, 0 cancelled).
    virtual void listWindowState(uint8_t state) = 0;
    virtual void tablesDialogState(uint8_t state) = 0;

protected:
    ~SpTholeWINDOWport() = default;
};
// Filled by the window; unset, the list commands build their list, log and end.
extern SpTholeWINDOWport* holeWindowPort;

// Opens a hole list window for the table chosen in the tables dialog (the open callback of the
// argument the dialog adds).
void openHoleTable(SpTupdateHOLElist* operation, SpTholeTABLE* table);
// The body the operation's first argument picked; null when it picked none.
SpTdbBODY* pickedHoleBody(const SpToper& operation);
// Whether the operation lists holes in an open hole list window (faces picked then go to it).
bool isShowingHoleList(const SpToper* operation);
// The redisplay of a body whose faces changed.
void refreshAfterRepair(SpTdbBODY* body);
// The hole commands and the title ids of their operations.
void registerHoleCommands();
