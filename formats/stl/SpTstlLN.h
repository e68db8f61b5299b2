// STL files: the line class SpTstlLN (buffered text and binary reading and writing, the facet
// and number output of both layouts, the entity walk of the writer) and the file-level read and
// write of one model.
#pragma once
#include "foundation/SpTtextLINE.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class SpTdbMODEL;
class SpTdbPOLYGON;
class SpTdbTOPent;
class SpTfacetLIST;
class SpTdrawPATH;
class SpTtolerances;
class SpTviewMATRIX;
namespace qvxos {
class SafeFileWriter;
}

class SpTstlLN : public SpTbasicLINE {
public:
    SpTstlLN(std::istream* in, std::ostream* out, bool binary);
    ~SpTstlLN() override;

    // Reads through a buffer of its own: a text file is read a block at a time, not a byte at a time.
    void readLine() override;
    // Lines collect in an output buffer that goes to the stream in large blocks.
    void flushLine() override;

    // Text: reads the "solid" line and the one after it; false (logged) when the file ends there.
    bool openForReading();
    // Writes the header of the layout for the given output path (an 8-bit form of it).
    void openForWriting(const char16_t* path);
    // Patches the binary facet count or ends the text solid; false when the output failed.
    bool finish();

    void writeStlEntity(SpTdbTOPent* entity, const SpTviewMATRIX* extra, SpTdrawPATH* path, SpTtolerances& tol);
    // The facet normal follows the corners as the file holds them (single precision, and the
    // printed digits in text), as a reader computes it.
    void writeFacet(const double* p0, const double* p1, const double* p2, const double* n0, const double* n1,
                    const double* n2);
    // A mesh triangle: left out (false) when two of its corners meet in the file's precision, where
    // it covers nothing and its neighbours close over it.
    bool writeMeshFacet(const double* p0, const double* p1, const double* p2, const double* n0, const double* n1,
                        const double* n2);
    // Every facet of an unplaced list, quadrilaterals as two triangles, as writeFacet writes them.
    void writeFacetList(const SpTfacetLIST& list);
    void writeTriple(const double* point);
    void writeNumber(double value);
    // A real at the cursor (blanks and lines skipped first) and its count of significant digits.
    int32_t readCoordinate(double& out);
    // The text reader's real for the normal: blanks skipped, a run of number characters, 0 if none.
    double readNormalComponent();
    // Binary input: up to n bytes in order; the count actually read.
    int64_t readBytes(char* into, int64_t n);
    // Any write refused so far.
    bool outputFailed() const;

    bool binary;
    int64_t facetCount = 0;
    int64_t bytesRead = 0;
    // Size of the whole input (meter totals, block sizes); -1 when unknown.
    int64_t inputSize = -1;
    // The file under the output stream, when there is one: long facet lists are written into it
    // in parts from several threads.
    qvxos::SafeFileWriter* file = nullptr;

private:
    bool fillInput();
    void putBytes(const char* data, size_t n);
    // Room for n more bytes at the end of the output buffer (n at most a block).
    char* outputRoom(size_t n);
    // Everything put out so far goes to the stream, which may then be written directly after it.
    void drainOutput();

    std::vector<char> inBuffer;
    size_t inAt = 0;
    size_t inEnd = 0;
    std::vector<char> outBuffer;
    size_t outUsed = 0;
    bool outFailed = false;
};

// "%#.7G" with the mantissa's trailing zeros removed (1. 0.5 -2.5E-05), into out (at least 40
// bytes, terminated); the characters written.
int32_t formatStlNumber(double value, char* out);

// Text only when it starts with "solid" (any case) and a text ending turns up in its tail blocks.
bool isTextStl(std::istream& in, int64_t size, const char* head, int64_t headSize);

// One file as one polygon of the model; null when nothing was read. empty: the file declares no facets.
SpTdbPOLYGON* readStlFile(SpTdbMODEL* model, const char16_t* path, bool& empty);
// The same over a stream of the given size; path for the messages, name for the polygon.
SpTdbPOLYGON* readStlStream(SpTdbMODEL* model, std::istream& in, int64_t size, const char16_t* path,
                            const char16_t* name, bool& empty);
// Every free surface, body, polygon and occurrence of the model as triangles, through a
// temporary beside the target; false (logged) when the output could not be opened or written.
bool writeStlFile(SpTdbMODEL* model, const char16_t* path, bool binary, SpTtolerances& tol);
