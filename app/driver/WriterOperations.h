// The File menu's writes from the window: one operation per format, writing the whole model or
// the entities picked in the view, each asking for its file and writing through a temporary so
// that a failed write keeps the earlier file.
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>

// The operations' title ids.
enum SpTwriterTITLE : int32_t {
    kWriteIgesAllTitle = 61207,
    kWriteIgesUnlistedTitle = 61208,
    kWriteIgesPickedTitle = 61209,
    kWriteStep203AllTitle = 61210,
    kWriteStep203PickedTitle = 61211,
    kWriteStep203UnlistedTitle = 61212,
    kWriteStep214AllTitle = 61213,
    kWriteStep214PickedTitle = 61214,
    kWriteStep214UnlistedTitle = 61215,
    kWriteVdaAllTitle = 61216,
    kWriteVdaUnlistedTitle = 61217,
    kWriteVdaPickedTitle = 61218,
    kWriteSatAllTitle = 61219,
    kWriteSatAssemblyTitle = 61220,
    kWriteSatPickedTitle = 61222,
    kWriteXtAllTitle = 61223,
    kWriteXtBodiesTitle = 61224,
    kWriteXtAssemblyTitle = 61225,
    kWriteVrmlAllTitle = 61226,
    kWriteVrmlUnlistedTitle = 61227,
    kWriteVrmlPickedTitle = 61228,
    kWriteStlBinaryTitle = 61229,
    kWriteStlTextTitle = 61230,
};

// The document's write commands.
enum SpTwriterCOMMAND : int32_t {
    kCommandWriteIgesAll = 32785,
    kCommandWriteIgesPicked = 32786,
    kCommandWriteStep214All = 32861,
    kCommandWriteStep214Picked = 32862,
    kCommandWriteStep203All = 32823,
    kCommandWriteStep203Picked = 32824,
    kCommandWriteSatAll = 32996,
    kCommandWriteSatAssembly = 32999,
    kCommandWriteSatPicked = 32998,
    kCommandWriteXtAll = 32995,
    kCommandWriteXtBodies = 33017,
    kCommandWriteXtAssembly = 33018,
    kCommandWriteVdaAll = 32992,
    kCommandWriteVrmlAll = 32826,
    kCommandWriteVrmlPicked = 32827,
    kCommandWriteStlBinary = 33019,
    kCommandWriteStlText = 33020,
};

constexpr int32_t kWriterCommands[] = {
    kCommandWriteIgesAll,    kCommandWriteIgesPicked, kCommandWriteStep214All,  kCommandWriteStep214Picked,
    kCommandWriteStep203All, kCommandWriteStep203Picked, kCommandWriteSatAll,   kCommandWriteSatAssembly,
    kCommandWriteSatPicked,  kCommandWriteXtAll,      kCommandWriteXtBodies,    kCommandWriteXtAssembly,
    kCommandWriteVdaAll,     kCommandWriteVrmlAll,    kCommandWriteVrmlPicked,  kCommandWriteStlBinary,
    kCommandWriteStlText,
};

// Kind 3 writes the whole model, kind 4 what is picked; kind 5 writes the whole model too, under
// a title of its own that no menu command starts.
enum SpTwriteKIND : int32_t { kWriteAll = 3, kWritePicked = 4, kWriteAllUnlisted = 5 };

class SpTwIGES : public SpToper {
public:
    explicit SpTwIGES(int32_t kind);
    bool execute() override;
};

class SpTwSTEP : public SpToper {
public:
    SpTwSTEP(int32_t kind, int32_t protocol);
    bool execute() override;
    const int32_t protocol;
};

class SpTwVDA : public SpToper {
public:
    explicit SpTwVDA(int32_t kind);
    bool execute() override;
};

class SpTwSAT : public SpToper {
public:
    explicit SpTwSAT(int32_t operationId);
    bool execute() override;
};

class SpTwXT : public SpToper {
public:
    explicit SpTwXT(int32_t operationId);
    bool execute() override;
};

class SpTwVRML : public SpToper {
public:
    explicit SpTwVRML(int32_t kind);
    bool execute() override;
};

class SpTwSTL : public SpToper {
public:
    explicit SpTwSTL(bool binary);
    bool execute() override;
    const bool binary;
};

void startWriteIgesOperation(int32_t kind);
void startWriteStepOperation(int32_t kind, int32_t protocol);
void startWriteSatOperation(int32_t operationId);
void startWriteXtOperation(int32_t kind, int32_t assembly);
void startWriteVdaOperation(int32_t kind);
void startWriteVrmlOperation(int32_t kind);
void startWriteStlOperation(int32_t binary);

// The enable rules: the assembly writes need an assembly instance in the model; the SAT pick is
// off while a drawing is shown alone.
bool modelHasAssemblies();
bool notShowingDrawingAlone();

// The write commands in the command table and the operations in Repeat's vocabulary.
void registerWriterCommands();
