// Reading the export tessellation of a body back as plain triangles (per face, in the written
// winding), with the measures the export tests compare against closed forms: area, enclosed
// volume, the sharing of every triangle edge, and a binary STL for admesh.
#pragma once
#include "modeldb/SpTdbBODY.h"
#include "modeldb/SpTdbFACE.h"
#include "modeldb/SpTdbSHELL.h"
#include "tessellation/ExportTessellation.h"
#include "tessellation/TessellationSettings.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace qvxtest {

// The accuracy and angle of one write, with the message budget of an STL write.
struct Settings {
    explicit Settings(double accuracy, double angle = -1)
    {
        tessellationSettings.tessellationAccuracy = accuracy;
        tessellationSettings.tessellationAngle = angle;
        beginMeshWrite();
    }
    ~Settings()
    {
        endMeshWrite(true);
        tessellationSettings.tessellationAccuracy = -1;
        tessellationSettings.tessellationAngle = -1;
    }
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;
};

using Triangle = std::array<std::array<double, 3>, 3>;

struct ExportFace {
    SpTdbFACE* face = nullptr;
    std::vector<Triangle> triangles;
    std::vector<Triangle> normals;
    std::vector<std::array<double, 6>> uvs;
};

inline std::vector<ExportFace> exportFaces(SpTdbBODY* body)
{
    std::vector<ExportFace> out;
    for (SpTpLiter<SpTdbSHELL> s(body->shells); s.advance();)
        for (SpTpLiter<SpTdbFACE> f(s.item()->faces); f.advance();) {
            ExportFace e;
            e.face = f.item();
            if (SpTtessVERTEXarray* array = getExportMesh(f.item()))
                for (int32_t i = 0; i + 2 < array->usedCount(); i += 3) {
                    Triangle t, n;
                    std::array<double, 6> uv;
                    for (int k = 0; k < 3; ++k) uv[2 * k] = array->at(i + k)->uv[0], uv[2 * k + 1] = array->at(i + k)->uv[1];
                    e.uvs.push_back(uv);
                    for (int k = 0; k < 3; ++k)
                        for (int j = 0; j < 3; ++j) {
                            t[k][j] = array->at(i + k)->point[j];
                            n[k][j] = array->at(i + k)->normal[j];
                        }
                    e.triangles.push_back(t);
                    e.normals.push_back(n);
                }
            out.push_back(e);
        }
    return out;
}

inline std::array<double, 3> facetNormal(const Triangle& t)
{
    double e[3], f[3];
    for (int j = 0; j < 3; ++j) e[j] = t[1][j] - t[0][j], f[j] = t[2][j] - t[0][j];
    return {e[1] * f[2] - e[2] * f[1], e[2] * f[0] - e[0] * f[2], e[0] * f[1] - e[1] * f[0]};
}

inline double meshArea(const std::vector<ExportFace>& faces)
{
    double sum = 0;
    for (const ExportFace& f : faces)
        for (const Triangle& t : f.triangles) {
            auto n = facetNormal(t);
            sum += 0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        }
    return sum;
}

inline double meshVolume(const std::vector<ExportFace>& faces)
{
    double sum = 0;
    for (const ExportFace& f : faces)
        for (const Triangle& t : f.triangles) {
            auto n = facetNormal(t);
            sum += (t[0][0] * n[0] + t[0][1] * n[1] + t[0][2] * n[2]) / 6.0;
        }
    return sum;
}

// Directed triangle edges by exact end coordinates: a closed, consistently wound mesh has each
// edge once in each direction. Returns the number of edges that are not so.
inline int unmatchedEdges(const std::vector<ExportFace>& faces)
{
    std::map<std::pair<std::array<double, 3>, std::array<double, 3>>, int> count;
    for (const ExportFace& f : faces)
        for (const Triangle& t : f.triangles)
            for (int k = 0; k < 3; ++k) ++count[{t[k], t[(k + 1) % 3]}];
    int bad = 0;
    for (const auto& [edge, n] : count) {
        auto back = count.find({edge.second, edge.first});
        if (n != 1 || back == count.end() || back->second != 1) ++bad;
    }
    return bad;
}

inline bool writeBinaryStl(const std::string& path, const std::vector<ExportFace>& faces)
{
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    char header[80] = "export tessellation test";
    uint32_t n = 0;
    for (const ExportFace& f : faces) n += uint32_t(f.triangles.size());
    std::fwrite(header, 1, 80, out);
    std::fwrite(&n, 4, 1, out);
    for (const ExportFace& f : faces)
        for (const Triangle& t : f.triangles) {
            float record[12];
            auto normal = facetNormal(t);
            double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
            for (int j = 0; j < 3; ++j) record[j] = float(length > 0 ? normal[j] / length : 0);
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < 3; ++j) record[3 + 3 * k + j] = float(t[k][j]);
            uint16_t attributes = 0;
            std::fwrite(record, 4, 12, out);
            std::fwrite(&attributes, 2, 1, out);
        }
    return std::fclose(out) == 0;
}

} // namespace qvxtest
