// Surface evaluations of one face's meshing kept by their exact parameter pair: a vertex recurs in
// the cells, triangles and edges around it, and each would evaluate it again.
#pragma once
#include <bit>
#include <cstddef>
#include <cstdint>
#include <unordered_map>

class SpTgeomBSPLsrf;

class SpTsurfacePOINTcache {
public:
    // The robust point and unit normal (as the surface's evalPointNormalRobust gives them).
    void pointNormalAt(SpTgeomBSPLsrf& surface, double u, double v, double* xyz, double* normal);
    // The plain point S(u, v) (order 0).
    const double* pointAt(SpTgeomBSPLsrf& surface, const double* uv);
    void clear()
    {
        robust.clear();
        plain.clear();
    }

private:
    struct Key {
        uint64_t u, v;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const { return size_t(k.u * 0x9e3779b97f4a7c15ull ^ k.v); }
    };
    struct PointNormal {
        double xyz[3], normal[3];
    };
    struct Point {
        double xyz[3];
    };
    static Key keyOf(double u, double v) { return Key{std::bit_cast<uint64_t>(u), std::bit_cast<uint64_t>(v)}; }

    std::unordered_map<Key, PointNormal, KeyHash> robust;
    std::unordered_map<Key, Point, KeyHash> plain;
};
