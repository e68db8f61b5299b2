// The program-wide document record: the current model, the document settings saved with it,
// and the model's two sizes that display lists are built with; and replacing the model.
#pragma once
#include <cstdint>

class SpTdbMODEL;
class SpTdbREADstream;
class SpTdbWRITEstream;

class SpTdocDATA {
public:
    SpTdocDATA() = default;
    ~SpTdocDATA();
    SpTdocDATA(const SpTdocDATA&) = delete;
    SpTdocDATA& operator=(const SpTdocDATA&) = delete;

    // Makes the model current (the record owns it from now on; a different former model is
    // deleted) and recomputes the two sizes.
    void setCurrentModel(SpTdbMODEL* model);

    // The native model file of the current model (NativeFile.cpp). Writing returns false only
    // when the stream failed at once; later failures are the stream's (failed()). With a path
    // the completion is logged.
    bool writeNativeFile(SpTdbWRITEstream& out, const char16_t* path);
    // Reads into a model of its own and joins it to the current model, which keeps what it held.
    // False for a refused tag, a newer version (logged) or damaged data; nothing of the current
    // model or the settings changes then.
    bool readNativeFile(SpTdbREADstream& in, const char16_t* path);

    SpTdbMODEL* currentModel = nullptr;
    float surfaceFineness = 0.65f;
    float reservedSetting = 0.01f;
    float curveFineness = 0.8f;
    double modelSize = 0.0;
    double surfaceSize = 0.0;
};

extern SpTdocDATA docData;

// Replaces the current model with a new empty one: sizes 0, colour table reset, the body
// palette's random sequence restarted, and the shell's own resets (display hook).
SpTdbMODEL* newModel();
