// The STEP writer: one exchange file written in a single pass, its HEADER section and end, the
// instance numbers handed to each DATA record, and the entry that writes a file through a
// temporary so that a failed write leaves the earlier file as it was.
#pragma once
#include <cstdint>
#include <ctime>
#include <functional>
#include <iosfwd>
#include <memory>

#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTrCOUNT.h"
#include "foundation/SpTstr.h"
#include "step/SpTstepLN.h"

class SpTdbENTITY;
class SpTdbMODEL;
class SpTlengthUNITS;
class SpTstepNAMEtable;

// The records written for one product; 0 where nothing was written.
class SpTshapeDEFinfo : public SpTrCOUNT {
public:
    SpTshapeDEFinfo() = default;
    // Copies the numbers and appends both arrays.
    SpTshapeDEFinfo(const SpTshapeDEFinfo& other);
    SpTshapeDEFinfo& operator=(const SpTshapeDEFinfo&) = delete;

    bool isWritten() const { return representationId != 0 || usageIds.count > 0; }

    int32_t placementId = 0;
    int32_t representationId = 0;
    int32_t definitionId = 0;
    int32_t productId = 0;
    int32_t sourcedFormationId = 0;
    int32_t formationId = 0;
    SpTbasicARRAY<int32_t> usageIds{10};
    // Not owned: the instance of each usage, in the order of usageIds.
    SpTbasicARRAY<SpTdbENTITY*> usageInstances{10};
};

constexpr int32_t stepProtocolAp203 = 203;
constexpr int32_t stepProtocolAp214 = 214;

class SpTwriteSTEP : public SpTstepLN {
public:
    // Loads the name table from "stepschema" of the program folder, or from schemaPath.
    SpTwriteSTEP(std::ostream* out, int32_t protocol, const char* schemaPath = nullptr);
    ~SpTwriteSTEP() override;
    SpTwriteSTEP(const SpTwriteSTEP&) = delete;
    SpTwriteSTEP& operator=(const SpTwriteSTEP&) = delete;

    bool loadNameTable(const char* schemaPath);

    // The number of the next DATA record; each record takes one, so numbers have no gaps.
    int32_t takeInstance() { return static_cast<int32_t>(nextInstance++); }

    // Time stamp, FILE_NAME text and length uncertainty, then the HEADER section. The model
    // may be null (no name, no extent).
    void beginFile(SpTdbMODEL* model, const char16_t* outputPath);
    void writeHeaderSection();
    void endFile();

    // Application context, protocol definition, product context, product, formation, definition
    // context, definition and its shape; fills the record and answers the definition shape.
    int32_t writeProductDefinition(const char16_t* productName, SpTshapeDEFinfo& record);
    // Units, uncertainty and the geometric context of one shape representation in the model's
    // length units (a null model: unspecified units); answers the context.
    int32_t writeRepresentationContext(SpTdbMODEL* model);
    int32_t writeRepresentationContext(const SpTlengthUNITS& units);
    // The two context records an AP214 file without any product ends with.
    void writeEmptyFileContext();

    // Whether a byte written so far, or the last flush, was refused by the stream.
    bool streamFailed() const;

    uint32_t nextInstance = 1;
    bool nameTableLoaded = false;
    int32_t protocol;
    std::tm writeTime{};
    SpTwstr fileName;
    double lengthUncertainty = 0;

private:
    std::unique_ptr<SpTstepNAMEtable> names;
};

// "Quarvex_v23.0": the preprocessor version of FILE_NAME and the header comment.
SpTstr stepWriterVersionText();

// Writes path through a temporary in its folder: the writer is made over it, body fills it
// (beginFile to endFile), and the temporary replaces path only when body answered true and
// every byte reached the disk. Logs and answers false when the file cannot be opened, the name
// table is missing (nothing written), or the write failed; path is then left as it was.
bool writeStepFileSafely(const char16_t* path, int32_t protocol, const std::function<bool(SpTwriteSTEP&)>& body,
                         const char* schemaPath = nullptr);
