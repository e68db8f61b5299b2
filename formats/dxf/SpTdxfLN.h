// DXF text files of curves: the header with the drawing's extents and units, fixed symbol tables,
// LINE and SPLINE entities and the end of file; colours as the nearest AutoCAD Color Index entry.
#pragma once
#include "foundation/SpTtextLINE.h"

#include <array>
#include <cstdint>
#include <string>

class SpTgeomBSPLcrv;
struct SpTboxREC;
namespace qvxos {
class SafeFileWriter;
}

class SpTdxfLN : public SpTbasicLINE {
public:
    explicit SpTdxfLN(std::ostream* out = nullptr);

    // Opens the file's temporary and writes up to the start of the ENTITIES section; false
    // (logged) when it cannot be opened. unitsCode is the drawing units' code ($INSUNITS).
    bool writeHeader(qvxos::SafeFileWriter& file, const char16_t* fileName, const SpTboxREC& box, int32_t unitsCode);
    void writeLine(const double* start, const double* end, const char* color);
    void writeSpline(const SpTgeomBSPLcrv& curve, const double* normal, const char* color);
    void writeEnd();

private:
    void pair(const char* code, const char* value);
    void pairReal(const char* code, double value);
    void pairInt(const char* code, int32_t value);
};

// The 256 entries of the colour index, each component an integer 0-255 over 255.
const std::array<std::array<float, 3>, 256>& dxfColorTable();
// The nearest entry (first of equal distances) formatted "%6d"; returns the text's length.
int32_t dxfColorNumber(const float* rgb, std::string& out);
