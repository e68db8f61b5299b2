// Spline surfaces, intersection curves and parameter curves: their equations and records.
#include "platform/kernel/SplineGeometry.h"

#include "platform/kernel/AnalyticGeometry.h"
#include "platform/kernel/KernelInternals.h"
#include "platform/kernel/KernelOutcome.h"
#include "platform/kernel/SaveRestore.h"
#include "platform/kernel/SaveRestoreContext.h"
#include "platform/kernel/Topology.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

using kernel_detail::derived_identity;
using kernel_detail::RestoreContext;
using kernel_detail::SaveContext;
using kernel_detail::SubtypeBody;

namespace {

const std::string kNoName;
const char* const kLeadWords[] = {"full"};

std::string readWord()
{
    RestoreContext& c = RestoreContext::current();
    const kernel_detail::Token t = c.take();
    if (t.kind == TokenKind::Word || t.kind == TokenKind::String) return std::string(t.text);
    c.expected("a word", t);
}

bool nextIsWord(const char* w)
{
    RestoreContext& c = RestoreContext::current();
    const TokenKind k = c.peek();
    return (k == TokenKind::Word || k == TokenKind::String) && c.peeked.text == w;
}

// Takes the subtype start; the number of a subtype written in full, or SIZE_MAX before a
// reference ("{ ref n }", its "ref" not taken).
std::size_t expectOpen()
{
    RestoreContext& c = RestoreContext::current();
    const kernel_detail::Token t = c.take();
    if (t.kind != TokenKind::Open) c.expected("a subtype start", t);
    if (kernel_detail::next_is_subtype_reference()) return SIZE_MAX;
    return kernel_detail::note_subtype(t.start);
}

// "{ name [version] [head] [full]" and then the approximation read by readApprox (which returns false
// when the subtype stores none), the fit tolerance when asked, and the rest of the subtype kept as
// read. readHead takes what the subtype stores before its approximation. An approximation that does
// not read leaves the whole rest of the subtype kept as read instead.
template <class ReadApprox, class ReadHead, class ReadTailWords = void (*)(SubtypeBody&)>
std::shared_ptr<SubtypeBody> readSubtype(ReadApprox readApprox, double* fitol, ReadHead readHead,
                                         ReadTailWords readTailWords = [](SubtypeBody&) {})
{
    RestoreContext& c = RestoreContext::current();
    if (expectOpen() == SIZE_MAX && kernel_detail::next_is_subtype_reference())
        sys_error(KERNEL_FILE_DAMAGED, "a shared subtype of a kind not resolved");
    auto body = std::make_shared<SubtypeBody>();
    body->name = readWord();
    if (c.peek() == TokenKind::Int) {
        body->hasVersion = true;
        body->version = read_int();
    }
    readHead(*body);
    if (nextIsWord("full") || c.peek() == TokenKind::Enum) {
        read_enum(kLeadWords, 1);
        body->lead = "full";
    }
    const std::size_t approxStart = c.offset();
    bool read = false;
    try {
        if (nextIsWord("nullbs")) readWord();
        else if (nextIsWord("nubs") || nextIsWord("nurbs")) read = readApprox(readWord());
        if (read && fitol) *fitol = read_real();
    } catch (const acis_exception&) {
        read = false;
        c.rewindTo(approxStart);
    }
    if (!read) readApprox(std::string()); // drops a part read
    if (!read) c.rewindTo(approxStart);
    if (read) readTailWords(*body);
    body->tail = std::make_unique<EntityExtra>();
    kernel_detail::read_raw_rest(*body->tail, 1);
    return body;
}

void writeWord(const char* w) { SaveContext::current().writer->writeWord(w); }

void keptTokens(const std::unique_ptr<EntityExtra>& unread, const std::shared_ptr<SubtypeBody>& body,
                std::vector<EntityExtra*>& out)
{
    if (unread) out.push_back(unread.get());
    if (body && body->head) out.push_back(body->head.get());
    if (body && body->tail) out.push_back(body->tail.get());
}

// Runs read; a record whose fields do not read keeps the rest of itself as read instead, so the
// entity keeps its kind (and a face its surface) with no equation.
template <class Read>
std::unique_ptr<EntityExtra> readOrKeep(Read read)
{
    RestoreContext& c = RestoreContext::current();
    const std::size_t at = c.offset();
    try {
        read();
        return nullptr;
    } catch (const acis_exception&) {
        c.rewindTo(at);
        auto kept = std::make_unique<EntityExtra>();
        kernel_detail::read_raw_rest(*kept);
        return kept;
    }
}

// The subtype as read, or a new one of the given name over the approximation written by writeApprox
// (after what writeNewHead writes, before what writeNewTail writes).
template <class WriteApprox, class WriteNewHead, class WriteNewTail>
void writeSubtype(const SubtypeBody* body, const char* newName, bool hasApprox, WriteApprox writeApprox,
                  const double* fitol, WriteNewTail writeNewTail, WriteNewHead writeNewHead)
{
    SaveContext& c = SaveContext::current();
    c.writer->writeOpen();
    writeWord(body ? body->name.c_str() : newName);
    if (body && body->hasVersion) write_int(body->version);
    if (body && body->head) kernel_detail::write_raw(*body->head, body->headLayout);
    if (!body) writeNewHead();
    const bool lead = body ? !body->lead.empty() : c.version >= ENTITY_EXTRAS_VERSION;
    if (lead) write_enum(0, kLeadWords, 1);
    if (hasApprox) {
        writeApprox();
        if (fitol) write_real(*fitol);
    } else if (!body) {
        writeWord("nullbs");
    }
    if (body && body->tail) {
        const kernel_detail::KeptRecordLayout words{nullptr, nullptr, 0, body->tailWords.data(),
                                                    int(body->tailWords.size() / 2)};
        kernel_detail::write_raw(*body->tail, body->tailWords.empty() ? nullptr : &words);
        return;
    }
    writeNewTail();
    c.writer->writeClose();
}

// A tail of fixed words, held by the writer it gives.
auto words(std::vector<const char*> list)
{
    return [list = std::move(list)] {
        for (const char* w : list) writeWord(w);
    };
}

// A curve subtype of that dimension: its approximation (null when it stores none), fit tolerance
// and body.
struct CurveSubtype {
    std::unique_ptr<bs3_curve_def> approx;
    double fitol = 0;
    std::shared_ptr<SubtypeBody> body;
};

struct IntersectionTail {
    std::vector<const char*> words;
    std::unique_ptr<bs2_curve_def> pcurves[2];
    std::shared_ptr<const int_cur_surface> surfaces[2];
};
IntersectionTail readIntersectionTail();

CurveSubtype readCurveSubtype(int dimension)
{
    CurveSubtype out;
    // Held as soon as it is read: a failure further on frees it.
    out.body = readSubtype(
        [&](const std::string& word) {
            out.approx.reset(word.empty() ? nullptr : kernel_detail::restore_bs_curve(dimension, word.c_str()));
            return out.approx != nullptr;
        },
        &out.fitol, [](SubtypeBody&) {},
        [&](SubtypeBody& body) {
            if (dimension != 3 || (body.name != "exactcur" && body.name != "surfintcur" && body.name != "surfcur"))
                return;
            IntersectionTail tail = readIntersectionTail();
            // Text keeps its words as read; a binary file's logicals get theirs.
            if (RestoreContext::current().binary) body.tailWords = std::move(tail.words);
            for (int k = 0; k < 2; ++k) {
                body.storedPcurves[k] = std::move(tail.pcurves[k]);
                body.storedSurfaces[k] = std::move(tail.surfaces[k]);
            }
        });
    return out;
}

// "{ ref n }" from start: the earlier subtype n of the kind, read again where it stands by
// readAgain. A subtype written in full holds no reference where it starts: this reads no further one.
template <class ReadAgain>
auto readSharedSubtype(std::size_t start, kernel_detail::SubtypeKind kind, ReadAgain readAgain)
{
    RestoreContext& c = RestoreContext::current();
    expectOpen();
    readWord();
    const std::int64_t n = read_int();
    const kernel_detail::Token close = c.take();
    if (close.kind != TokenKind::Close) c.expected("the shared subtype's end", close);
    const std::size_t earlier = kernel_detail::referenced_subtype_start(n, start, kind);
    if (earlier == SIZE_MAX)
        sys_error(KERNEL_FILE_DAMAGED, "a shared subtype " + std::to_string(n) + " that is none of its kind read before it");
    const std::size_t back = c.offset();
    c.rewindTo(earlier);
    auto read = readAgain();
    c.rewindTo(back);
    return read;
}

// The record's subtype, written in full (and numbered as the kind) or as a reference to an earlier
// one of the kind.
template <class Read>
auto readOwnOrSharedSubtype(kernel_detail::SubtypeKind kind, Read read)
{
    RestoreContext& c = RestoreContext::current();
    const std::size_t start = c.offset();
    const std::size_t number = expectOpen();
    c.rewindTo(start);
    if (number == SIZE_MAX) return readSharedSubtype(start, kind, read);
    auto out = read();
    kernel_detail::note_subtype_kind(number, kind);
    return out;
}

} // namespace

// ---- spline / SPLINE --------------------------------------------------------------------------

spline::spline(bs3_surface approximation) : approx_(approximation) {}

spline::spline(const spline& other)
    : approx_(bs3_surface_copy(other.approx_)), reversed_(other.reversed_),
      progenitor_(other.progenitor_ ? std::make_unique<spline>(*other.progenitor_) : nullptr), offset_(other.offset_),
      blendRadius_(other.blendRadius_),
      profile_(other.profile_ ? std::make_unique<intcurve>(*other.profile_) : nullptr), axisPoint_(other.axisPoint_),
      axisDir_(other.axisDir_), body_(other.body_)
{
}

spline::~spline() { bs3_surface_delete(approx_); }

const std::string& spline::subtypeName() const
{
    static const std::string exact = "exactsur", off = "offsur", rot = "rotsur";
    if (body_) return body_->name;
    if (profile_) return rot;
    return progenitor_ ? off : exact;
}

spline spline::revolution(const intcurve& profile, const SPAposition& axis_point, const SPAunit_vector& axis_dir,
                          bs3_surface approximation)
{
    spline s(approximation);
    s.profile_ = std::make_unique<intcurve>(profile);
    s.axisPoint_ = axis_point;
    s.axisDir_ = axis_dir;
    return s;
}

spline spline::offset(const spline& progenitor, double distance, bs3_surface approximation)
{
    spline s(approximation);
    s.progenitor_ = std::make_unique<spline>(progenitor);
    s.offset_ = distance;
    return s;
}

int SPLINE::identity(int level) const { return derived_identity<SURFACE>(this, level, SPLINE_TYPE, 2); }

namespace {

// Runs u the other way over the same knots: Su x Sv turns over.
void reverseU(bs3_surf_def& s)
{
    const int nu = s.u.count(), nv = s.v.count();
    for (int i = 0; i < nu / 2; ++i)
        for (int j = 0; j < nv; ++j) {
            const std::size_t a = std::size_t(i) * std::size_t(nv) + std::size_t(j);
            const std::size_t b = std::size_t(nu - 1 - i) * std::size_t(nv) + std::size_t(j);
            std::swap(s.points[a], s.points[b]);
            if (!s.weights.empty()) std::swap(s.weights[a], s.weights[b]);
        }
    std::vector<double>& k = s.u.knots;
    const double lo = k.front(), hi = k.back();
    std::reverse(k.begin(), k.end());
    for (double& x : k) x = lo + hi - x;
}

} // namespace

logical SPLINE::apply_transf(const SPAtransf& t)
{
    // Only a spline the kernel made and holds whole moves: one read from a file keeps its record.
    bs3_surface s = eq_.approx_;
    if (unread_ || eq_.body_ || eq_.progenitor_ || eq_.profile_ || !s) return 0;
    const double det = t.affine().determinant();
    if (det == 0 || int(s->points.size()) != s->u.count() * s->v.count()) return 0;
    if (kernel_detail::must_record(this))
        kernel_detail::record_undo_fn([s, old = *s] { *s = old; });
    for (SPAposition& p : s->points) p = t.transform(p);
    // A reflection would turn the normal into the material.
    if (det < 0) reverseU(*s);
    return 1;
}

namespace {

// Subtypes that store their own data before their approximation. The data of offsets and rotations
// end at the approximation's first word; a blend's supports hold 2-D curves of their own, so only
// the approximation's level word ends them.
enum class HeadKind { None, EndsAtApproximation, EndsAtLevelWord };

HeadKind headKind(const std::string& name)
{
    if (name == "offsur" || name == "rotsur") return HeadKind::EndsAtApproximation;
    if (name == "rbblnsur") return HeadKind::EndsAtLevelWord;
    return HeadKind::None;
}

bool atApproximationLevel()
{
    return RestoreContext::current().peek() == TokenKind::Enum || nextIsWord("full") || nextIsWord("none") ||
           nextIsWord("summary");
}

bool atApproximation()
{
    return atApproximationLevel() || nextIsWord("nubs") || nextIsWord("nurbs") || nextIsWord("nullbs");
}

// The words of the logicals in what an offset or a rotation stores first, by the kind of the
// surface or curve it starts with (senses and interval ends); null for kinds not known.
const char* const kOffsetOfSpline[] = {"forward", "reversed", "I", "F", "I", "F", "I", "F",
                                       "I", "F", "forward", "reversed", "forward", "reversed"};
const char* const kOffsetOfReversibleV[] = {"forward_v", "reverse_v", "I", "F", "I", "F", "I", "F",
                                            "I", "F", "forward", "reversed", "forward", "reversed"};
const char* const kOffsetOfCone[] = {"I", "F", "I", "F", "forward", "reversed", "I", "F", "I", "F",
                                     "I", "F", "I", "F", "forward", "reversed", "forward", "reversed"};
const char* const kRotationOfIntcurve[] = {"forward", "reversed", "I", "F", "I", "F"};
const char* const kRotationOfLine[] = {"I", "F", "I", "F"};

const kernel_detail::KeptRecordLayout* headLayout(const std::string& subtype)
{
    using kernel_detail::KeptRecordLayout;
    static const KeptRecordLayout offsetOfSpline{nullptr, nullptr, 0, kOffsetOfSpline, 7};
    static const KeptRecordLayout offsetOfReversibleV{nullptr, nullptr, 0, kOffsetOfReversibleV, 7};
    static const KeptRecordLayout offsetOfCone{nullptr, nullptr, 0, kOffsetOfCone, 9};
    static const KeptRecordLayout rotationOfIntcurve{nullptr, nullptr, 0, kRotationOfIntcurve, 3};
    static const KeptRecordLayout rotationOfLine{nullptr, nullptr, 0, kRotationOfLine, 2};
    if (subtype == "offsur") {
        if (nextIsWord("spline")) return &offsetOfSpline;
        if (nextIsWord("plane") || nextIsWord("sphere") || nextIsWord("torus")) return &offsetOfReversibleV;
        if (nextIsWord("cone")) return &offsetOfCone;
    } else if (subtype == "rotsur") {
        if (nextIsWord("intcurve")) return &rotationOfIntcurve;
        if (nextIsWord("straight") || nextIsWord("ellipse")) return &rotationOfLine;
    }
    return nullptr;
}

// A stored direction as a unit vector; a zero one (damaged data) stands as z.
SPAunit_vector unitOrZ(const SPAvector& v)
{
    const double l = std::sqrt(v.x() * v.x() + v.y() * v.y() + v.z() * v.z());
    if (!(l > 0) || !std::isfinite(l)) return SPAunit_vector(0, 0, 1);
    return SPAunit_vector(v.x() / l, v.y() / l, v.z() / l);
}

// Surfaces stored in others' data (progenitors, blend supports) are read this deep: no real
// surface nests further, and the stack stays small for a file that nests them without end.
constexpr int kMaxStoredDepth = 16;

} // namespace

namespace kernel_detail {

struct SplineRecords {
    // Counts the surfaces read inside others' stored data while it lives.
    class StoredDepth {
    public:
        explicit StoredDepth(RestoreContext& c) : depth_(++c.subtypes.storedDepth) {}
        ~StoredDepth() { --depth_; }
        StoredDepth(const StoredDepth&) = delete;
        StoredDepth& operator=(const StoredDepth&) = delete;
        bool allowed() const { return depth_ <= kMaxStoredDepth; }

    private:
        int& depth_;
    };

    // "spline sense subtype u-range v-range" and the distance after it: the offset's progenitor,
    // or null (nothing taken) for another progenitor or one that does not read.
    static std::unique_ptr<spline> readProgenitor(double& distance)
    {
        RestoreContext& c = RestoreContext::current();
        const std::size_t start = c.offset();
        if (!nextIsWord("spline")) return nullptr;
        StoredDepth depth(c);
        if (!depth.allowed()) return nullptr;
        try {
            readWord();
            auto p = std::make_unique<spline>();
            p->reversed_ = read_logical("forward", "reversed");
            std::unique_ptr<bs3_surf_def> held;
            p->body_ = readOwnOrSharedSubtype(SubtypeKind::Surface, [&] {
                return readSurface(held, p->progenitor_, p->offset_, p->blendRadius_);
            });
            read_interval();
            read_interval();
            distance = read_real();
            p->approx_ = held.release();
            c.rewindTo(start);
            return p;
        } catch (const acis_exception&) {
            c.rewindTo(start);
            return nullptr;
        }
    }

    // One surface or curve stored inside a subtype, after the word of its kind, taken; a kind not
    // known fails. The words of its logicals at its own level go to words, in pairs, and a surface's
    // fields to surface when asked.
    static void skipStored(const std::string& kind, std::vector<const char*>* words = nullptr,
                           int_cur_surface* surface = nullptr)
    {
        int_cur_surface ignored;
        int_cur_surface& out = surface ? *surface : ignored;
        auto intervals = [&](int n) {
            for (int k = 0; k < n; ++k) {
                if (words) words->insert(words->end(), {"I", "F", "I", "F"});
                read_interval();
            }
        };
        auto logical = [&](const char* no, const char* yes) {
            if (words) words->insert(words->end(), {no, yes});
            read_logical(no, yes);
        };
        if (kind == "null_surface" || kind == "null_curve") return;
        if (kind == "plane") {
            out.kind = PLANE_TYPE;
            out.centre = read_position();
            out.axis = unitOrZ(read_vector());
            read_vector();
            logical("forward_v", "reverse_v");
            return intervals(2);
        }
        if (kind == "sphere" || kind == "torus") {
            out.kind = kind == "sphere" ? SPHERE_TYPE : TORUS_TYPE;
            out.centre = read_position();
            if (kind == "torus") {
                out.axis = unitOrZ(read_vector());
                out.radius = read_real();
            }
            (kind == "torus" ? out.minor_radius : out.radius) = read_real();
            read_vector();
            if (kind == "sphere") out.axis = unitOrZ(read_vector());
            logical("forward_v", "reverse_v");
            return intervals(2);
        }
        if (kind == "cone") {
            out.kind = CONE_TYPE;
            out.centre = read_position();
            out.axis = unitOrZ(read_vector());
            out.major_axis = read_vector();
            out.ratio = read_real();
            intervals(1);
            out.sine = read_real();
            out.cosine = read_real();
            const TokenKind next = peek_token();
            if (next == TokenKind::Real || next == TokenKind::Int) read_real();
            logical("forward", "reversed");
            return intervals(2);
        }
        if (kind == "straight" || kind == "ellipse") {
            read_position();
            read_vector();
            if (kind == "ellipse") {
                read_vector();
                read_real();
            }
            return intervals(1);
        }
        if (kind == "spline" || kind == "intcurve") {
            logical("forward", "reversed");
            if (kind == "spline") {
                std::unique_ptr<bs3_surf_def> held;
                std::unique_ptr<spline> progenitor;
                double distance = 0, radius = 0;
                std::shared_ptr<SubtypeBody> body = readOwnOrSharedSubtype(
                    SubtypeKind::Surface, [&] { return readSurface(held, progenitor, distance, radius); });
                if (surface && held) {
                    auto s = std::make_shared<spline>();
                    s->approx_ = held.release();
                    s->body_ = std::move(body);
                    out.kind = SPLINE_TYPE;
                    out.spline_surface = std::move(s);
                }
                return intervals(2);
            }
            readOwnOrSharedSubtype(SubtypeKind::Curve, [] { return readCurveSubtype(3); });
            return intervals(1);
        }
        sys_error(KERNEL_FILE_DAMAGED, "a stored surface or curve of a kind not known: " + kind);
    }

    // A rolling-ball blend's data before its approximation: two supports (a name, a surface, a
    // curve, a 2-D curve and a point each) and the cross-section curve, then the offsets from the
    // supports. The first offset, or 0 (nothing taken) when they do not read.
    static double readBlendRadius()
    {
        RestoreContext& c = RestoreContext::current();
        const std::size_t start = c.offset();
        StoredDepth depth(c);
        if (!depth.allowed()) return 0;
        double radius = 0;
        try {
            for (int side = 0; side < 2; ++side) {
                readWord();
                skipStored(readWord());
                skipStored(readWord());
                const std::string curve = readWord();
                if (curve != "nullbs") std::unique_ptr<bs3_curve_def>(restore_bs_curve(2, curve.c_str()));
                read_position();
            }
            skipStored(readWord());
            radius = read_real();
        } catch (const acis_exception&) {
            radius = 0;
        }
        c.rewindTo(start);
        return radius;
    }

    // A surface subtype: its approximation (held as soon as read), an offset's progenitor and
    // distance when the progenitor is a spline, and a rolling-ball blend's radius.
    static std::shared_ptr<SubtypeBody> readSurface(std::unique_ptr<bs3_surf_def>& held,
                                                    std::unique_ptr<spline>& progenitor, double& distance,
                                                    double& radius)
    {
        return readSubtype(
            [&](const std::string& word) {
                held.reset(word.empty() ? nullptr : restore_bs_surface(word.c_str()));
                return held != nullptr;
            },
            nullptr,
            [&](SubtypeBody& body) {
                const HeadKind kind = headKind(body.name);
                if (kind == HeadKind::None) return;
                body.headLayout = headLayout(body.name);
                if (body.name == "offsur") progenitor = readProgenitor(distance);
                if (body.name == "rbblnsur") radius = readBlendRadius();
                body.head = std::make_unique<EntityExtra>();
                read_raw_until(*body.head, kind == HeadKind::EndsAtApproximation ? &atApproximation
                                                                                  : &atApproximationLevel);
            },
            [](SubtypeBody& body) {
                // After its approximation a surface stores its u and v ranges first: the first four
                // logicals at its level are interval ends.
                if (RestoreContext::current().binary) body.tailWords = {"I", "F", "I", "F", "I", "F", "I", "F"};
            });
    }

    // What a new intersection curve stores after its approximation: the two surfaces it was made
    // on (a spline over its whole ranges, or none), its two p-curves, its safe range, and no
    // discontinuities in each of its three orders. A curve made from no subtype stores none of them.
    static void saveIntersectionTail(const int_cur* made)
    {
        const SPAinterval whole(SPAinterval::Type::Infinite, 0, 0);
        for (int k = 1; k <= 2; ++k) {
            const spline* s = made ? made->surface(k) : nullptr;
            if (!s && made && made->analytic_surface_name(k)) {
                writeWord(made->analytic_surface_name(k));
                made->analyticFields_[k - 1]();
                continue;
            }
            if (!s) {
                writeWord("null_surface");
                continue;
            }
            writeWord("spline");
            write_logical(s->reversed_, "forward", "reversed");
            save(*s);
            write_interval(whole);
            write_interval(whole);
        }
        for (int k = 1; k <= 2; ++k) {
            if (bs2_curve p = made ? made->pcurve(k) : nullptr) save_bs_curve(*p);
            else writeWord("nullbs");
        }
        write_interval(made ? made->safe_range() : whole);
        for (int k = 0; k < 3; ++k) write_int(0);
    }

    // A revolution built by the kernel stores its profile as an intersection curve over the null
    // range, then the axis point and direction.
    static void saveRevolutionHead(const spline& eq)
    {
        const intcurve& profile = *eq.profile_;
        writeWord("intcurve");
        write_logical(profile.reversed_, "forward", "reversed");
        writeSubtype(
            nullptr, "exactcur", profile.approx_ != nullptr, [&] { save_bs_curve(*profile.approx_); }, &profile.fitol_,
            [] { saveIntersectionTail(nullptr); }, [] {});
        write_interval(SPAinterval(SPAinterval::Type::Infinite, 0, 0));
        write_position(eq.axisPoint_);
        write_unit_vector(eq.axisDir_);
    }

    // The subtype as read, or a new one: an offset built by the kernel writes its progenitor, its
    // distance and forward senses before its approximation.
    static void save(const spline& eq)
    {
        writeSubtype(
            eq.body_.get(), eq.subtypeName().c_str(), eq.approx_ != nullptr, [&] { save_bs_surface(*eq.approx_); },
            nullptr, words({"0"}), [&] {
                if (eq.profile_) return saveRevolutionHead(eq);
                if (!eq.progenitor_) return;
                writeWord("spline");
                write_logical(eq.progenitor_->reversed_, "forward", "reversed");
                save(*eq.progenitor_);
                const SPAinterval whole(SPAinterval::Type::Infinite, 0, 0);
                for (int k = 0; k < 2; ++k) write_interval(whole);
                write_real(eq.offset_);
                for (int k = 0; k < 2; ++k) write_logical(0, "forward", "reversed");
            });
    }
};

} // namespace kernel_detail

namespace {

// What an intersection curve stores after its approximation: two surfaces, two 2-D curves, then
// logicals and numbers to its end, the last two logicals its range's ends. The words of the
// logicals at its level, in pairs, and the 2-D curves; nothing when that does not read. Nothing is
// taken.
IntersectionTail readIntersectionTail()
{
    RestoreContext& c = RestoreContext::current();
    const std::size_t start = c.offset();
    IntersectionTail out;
    std::vector<const char*>& words = out.words;
    try {
        for (auto& surface : out.surfaces) {
            auto read = std::make_shared<int_cur_surface>();
            kernel_detail::SplineRecords::skipStored(readWord(), &words, read.get());
            if (read->kind != 0) surface = std::move(read);
        }
        for (auto& pcurve : out.pcurves) {
            const std::string w = readWord();
            if (w == "nullbs") continue;
            std::unique_ptr<bs3_curve_def> read(kernel_detail::restore_bs_curve(2, w.c_str()));
            if (!read) sys_error(KERNEL_FILE_DAMAGED, "a stored p-curve that does not read");
            // The record's curve is 2-D: it keeps its own type.
            pcurve = std::make_unique<bs2_curve_def>();
            static_cast<bs3_curve_def&>(*pcurve) = std::move(*read);
        }
        int logicals = 0;
        for (int depth = 0;;) {
            const TokenKind k = c.peek();
            if (k == TokenKind::Close && depth == 0) break;
            if (k == TokenKind::End || k == TokenKind::EndOfData) c.expected("the subtype's end", c.take());
            const kernel_detail::Token t = c.take();
            if (t.kind == TokenKind::Open) ++depth;
            if (t.kind == TokenKind::Close) --depth;
            if ((t.kind == TokenKind::True || t.kind == TokenKind::False) && depth == 0) ++logicals;
        }
        // Text gives its logicals as words: only a binary file's are counted.
        if (c.binary && logicals < 2) sys_error(KERNEL_FILE_DAMAGED, "an intersection curve without its range");
        for (int k = 0; k < logicals - 2; ++k) words.insert(words.end(), {"F", "T"});
        words.insert(words.end(), {"I", "F", "I", "F"});
    } catch (const acis_exception&) {
        out = IntersectionTail();
    }
    c.rewindTo(start);
    return out;
}

} // namespace

void SPLINE::save_common() const
{
    SURFACE::save_common();
    static const kernel_detail::KeptRecordLayout kept{"forward", "reversed", 4};
    if (unread_) return kernel_detail::write_raw(*unread_, &kept);
    write_logical(eq_.reversed_, "forward", "reversed");
    kernel_detail::SplineRecords::save(eq_);
    write_interval(uRange_);
    write_interval(vRange_);
}

void SPLINE::kept_tokens(std::vector<EntityExtra*>& out) const { keptTokens(unread_, eq_.body_, out); }

void SPLINE::restore_common()
{
    SURFACE::restore_common();
    unread_ = readOrKeep([&] {
        const logical reversed = read_logical("forward", "reversed");
        std::unique_ptr<bs3_surf_def> held;
        std::unique_ptr<spline> progenitor;
        double distance = 0, radius = 0;
        std::shared_ptr<SubtypeBody> body = readOwnOrSharedSubtype(kernel_detail::SubtypeKind::Surface, [&] {
            return kernel_detail::SplineRecords::readSurface(held, progenitor, distance, radius);
        });
        uRange_ = read_interval();
        vRange_ = read_interval();
        eq_.reversed_ = reversed;
        eq_.body_ = std::move(body);
        eq_.approx_ = held.release();
        eq_.progenitor_ = std::move(progenitor);
        eq_.offset_ = distance;
        eq_.blendRadius_ = radius;
    });
}

// ---- intcurve / INTCURVE ----------------------------------------------------------------------

int_cur::int_cur(const char* name, bs3_curve approximation, double fitol, const spline* s1, const spline* s2,
                 bs2_curve p1, bs2_curve p2, const SPAinterval* range)
    : name_(name), approx_(approximation), fitol_(fitol), pcurves_{p1, p2}
{
    if (s1) surfaces_[0] = std::make_unique<spline>(*s1);
    if (s2) surfaces_[1] = std::make_unique<spline>(*s2);
    for (int k = 0; k < 2; ++k) {
        if (!surfaces_[k]) continue;
        stored_[k].kind = SPLINE_TYPE;
        stored_[k].spline_surface = std::make_shared<spline>(*surfaces_[k]);
    }
    if (range) range_ = *range;
}

const int_cur_surface* int_cur::stored_surface(int which) const
{
    if (which != 1 && which != 2) return nullptr;
    return stored_[which - 1].kind != 0 ? &stored_[which - 1] : nullptr;
}

void int_cur::set_analytic_surface(int which, const SURFACE* surface)
{
    if ((which != 1 && which != 2) || !surface || surfaces_[which - 1] || analyticNames_[which - 1]) return;
    const SPAinterval whole(SPAinterval::Type::Infinite, 0, 0);
    const char*& name = analyticNames_[which - 1];
    std::function<void()>& fields = analyticFields_[which - 1];
    int_cur_surface& stored = stored_[which - 1];
    // The fields in the order the surfaces' own records give them.
    switch (surface->identity(2)) {
    case PLANE_TYPE: {
        const auto& p = *static_cast<const PLANE*>(surface);
        name = "plane";
        stored.kind = PLANE_TYPE;
        stored.centre = p.root_point();
        stored.axis = p.normal();
        fields = [=, root = p.root_point(), n = p.normal(), u = p.u_deriv(), r = p.reverse_v()] {
            write_position(root);
            write_unit_vector(n);
            write_vector(u);
            write_logical(r, "forward_v", "reverse_v");
            write_interval(whole);
            write_interval(whole);
        };
        break;
    }
    case SPHERE_TYPE: {
        const auto& p = *static_cast<const SPHERE*>(surface);
        name = "sphere";
        stored.kind = SPHERE_TYPE;
        stored.centre = p.centre();
        stored.radius = p.radius();
        stored.axis = p.pole_dir();
        fields = [=, c = p.centre(), radius = p.radius(), o = p.uv_oridir(), pole = p.pole_dir(), r = p.reverse_v()] {
            write_position(c);
            write_real(radius);
            write_unit_vector(o);
            write_unit_vector(pole);
            write_logical(r, "forward_v", "reverse_v");
            write_interval(whole);
            write_interval(whole);
        };
        break;
    }
    case TORUS_TYPE: {
        const auto& p = *static_cast<const TORUS*>(surface);
        name = "torus";
        stored.kind = TORUS_TYPE;
        stored.centre = p.centre();
        stored.axis = p.normal();
        stored.radius = p.major_radius();
        stored.minor_radius = p.minor_radius();
        fields = [=, c = p.centre(), n = p.normal(), major = p.major_radius(), minor = p.minor_radius(),
                  o = p.uv_oridir(), r = p.reverse_v()] {
            write_position(c);
            write_unit_vector(n);
            write_real(major);
            write_real(minor);
            write_unit_vector(o);
            write_logical(r, "forward_v", "reverse_v");
            write_interval(whole);
            write_interval(whole);
        };
        break;
    }
    case CONE_TYPE: {
        const auto& p = *static_cast<const CONE*>(surface);
        name = "cone";
        stored.kind = CONE_TYPE;
        stored.centre = p.base().centre;
        stored.axis = p.base().normal;
        stored.major_axis = p.base().major_axis;
        stored.ratio = p.base().radius_ratio;
        stored.sine = p.sine_angle();
        stored.cosine = p.cosine_angle();
        fields = [=, b = p.base(), sine = p.sine_angle(), cosine = p.cosine_angle(), scale = p.u_param_scale(),
                  r = p.reverse_u()] {
            write_position(b.centre);
            write_unit_vector(b.normal);
            write_vector(b.major_axis);
            write_real(b.radius_ratio);
            write_interval(whole);
            write_real(sine);
            write_real(cosine);
            write_real(scale);
            write_logical(r, "forward", "reversed");
            write_interval(whole);
            write_interval(whole);
        };
        break;
    }
    default: break;
    }
}

const char* int_cur::analytic_surface_name(int which) const
{
    return which == 1 || which == 2 ? analyticNames_[which - 1] : nullptr;
}

int_cur::~int_cur()
{
    bs3_curve_delete(approx_);
    for (bs2_curve p : pcurves_) bs2_curve_delete(p);
}

exact_int_cur::exact_int_cur(bs3_curve curve, const spline* s1, const spline* s2, bs2_curve p1, bs2_curve p2)
    : int_cur("exactcur", curve, 0, s1, s2, p1, p2, nullptr)
{
}

surf_int_cur::surf_int_cur(bs3_curve curve, double fitol, const spline* s1, bs2_curve p1, logical,
                           const SPAinterval* range)
    : int_cur("surfcur", curve, fitol, s1, nullptr, p1, nullptr, range)
{
}

surf_int_cur::surf_int_cur(bs3_curve curve, double fitol, const spline* s1, const spline* s2, bs2_curve p1,
                           bs2_curve p2, logical, const SPAinterval* range)
    : int_cur("surfcur", curve, fitol, s1, s2, p1, p2, range)
{
}

int_int_cur::int_int_cur(bs3_curve curve, double fitol, const spline* s1, const spline* s2, bs2_curve p1, bs2_curve p2,
                         const SPAinterval& range)
    : int_cur("surfintcur", curve, fitol, s1, s2, p1, p2, &range)
{
}

intcurve::intcurve(bs3_curve approximation, double fitol) : approx_(approximation), fitol_(fitol) {}

intcurve::intcurve(int_cur* made, logical reversed) : reversed_(reversed)
{
    if (!made) return;
    // The curve owns the approximation; the subtype keeps its surfaces and p-curves.
    approx_ = std::exchange(made->approx_, nullptr);
    fitol_ = made->fitol_;
    made_.reset(made);
}

intcurve::intcurve(const intcurve& other)
    : approx_(bs3_curve_copy(other.approx_)), fitol_(other.fitol_), reversed_(other.reversed_), body_(other.body_),
      made_(other.made_)
{
}

intcurve::~intcurve() { bs3_curve_delete(approx_); }

bs3_curve (*kernel_intcurve_refitter)(const intcurve&, double) = nullptr;

bs3_curve intcurve::cur(double tol, logical) const
{
    if (!(tol > 0) || tol >= fitol_ || !approx_ || !kernel_intcurve_refitter) return approx_;
    if (!stored_surface(1) && !stored_surface(2)) return approx_;
    if (!refit_ || refit_->tol != tol) {
        auto made = std::make_unique<Refit>();
        made->tol = tol;
        made->curve = kernel_intcurve_refitter(*this, tol);
        refit_ = std::move(made);
    }
    return refit_->curve ? refit_->curve : approx_;
}

const int_cur_surface* intcurve::stored_surface(int which) const
{
    if (made_) return made_->stored_surface(which);
    if (!body_ || (which != 1 && which != 2)) return nullptr;
    return body_->storedSurfaces[which - 1].get();
}

bs2_curve intcurve::stored_pcurve(int which) const
{
    if (made_) return made_->pcurve(which);
    if (!body_ || (which != 1 && which != 2)) return nullptr;
    return body_->storedPcurves[which - 1].get();
}

const std::string& intcurve::subtypeName() const
{
    static const std::string exact = "exactcur", surface = "surfcur", intersection = "surfintcur";
    if (body_) return body_->name;
    if (made_ && made_->save_name() == std::string_view(surface)) return surface;
    if (made_ && made_->save_name() == std::string_view(intersection)) return intersection;
    return exact;
}

int INTCURVE::identity(int level) const { return derived_identity<CURVE>(this, level, INTCURVE_TYPE, 2); }

void INTCURVE::save_common() const
{
    CURVE::save_common();
    static const kernel_detail::KeptRecordLayout kept{"forward", "reversed", 2};
    if (unread_) return kernel_detail::write_raw(*unread_, &kept);
    write_logical(eq_.reversed_, "forward", "reversed");
    const int_cur* made = eq_.made_.get();
    auto tail = [made] { kernel_detail::SplineRecords::saveIntersectionTail(made); };
    writeSubtype(eq_.body_.get(), made ? made->save_name() : "exactcur", eq_.approx_ != nullptr,
                 [&] { kernel_detail::save_bs_curve(*eq_.approx_); }, &eq_.fitol_, tail, [] {});
    write_interval(range_);
}

void INTCURVE::kept_tokens(std::vector<EntityExtra*>& out) const { keptTokens(unread_, eq_.body_, out); }

logical INTCURVE::store_pcurve(int which, bs2_curve curve)
{
    if (!curve || (which != 1 && which != 2) || !eq_.made_ || eq_.made_.use_count() != 1) return 0;
    // Sole owner: the subtype is this curve's alone to change.
    auto* made = const_cast<int_cur*>(eq_.made_.get());
    if (made->pcurves_[which - 1]) return 0;
    made->pcurves_[which - 1] = curve;
    return 1;
}

void INTCURVE::restore_common()
{
    CURVE::restore_common();
    unread_ = readOrKeep([&] {
        const logical reversed = read_logical("forward", "reversed");
        CurveSubtype sub = readOwnOrSharedSubtype(kernel_detail::SubtypeKind::Curve, [] { return readCurveSubtype(3); });
        range_ = read_interval();
        eq_.reversed_ = reversed;
        eq_.fitol_ = sub.fitol;
        eq_.body_ = std::move(sub.body);
        eq_.approx_ = sub.approx.release();
    });
}

// ---- pcurve / PCURVE --------------------------------------------------------------------------

pcurve::pcurve(bs2_curve curve, double fitol) : curve_(curve), fitol_(fitol) {}

pcurve::pcurve(const pcurve& other)
    : curve_(bs2_curve_copy(other.curve_)), fitol_(other.fitol_), reversed_(other.reversed_), offset_(other.offset_),
      body_(other.body_)
{
}

pcurve::~pcurve() { bs2_curve_delete(curve_); }

int PCURVE::identity(int level) const { return derived_identity<ENTITY>(this, level, PCURVE_TYPE, 1); }

void PCURVE::save_common() const
{
    ENTITY::save_common();
    kernel_detail::save_pattern_link();
    static const kernel_detail::KeptRecordLayout kept{"forward", "reversed", 0};
    if (unread_) return kernel_detail::write_raw(*unread_, &kept);
    write_int(refIndex_);
    if (refIndex_ != 0) {
        write_ptr(refCurve_);
        write_real(refOffset_.du);
        write_real(refOffset_.dv);
        return;
    }
    write_logical(eq_.reversed_, "forward", "reversed");
    writeSubtype(eq_.body_.get(), "exp_par_cur", eq_.curve_ != nullptr,
                 [&] { kernel_detail::save_bs_curve(*eq_.curve_); }, &eq_.fitol_, words({"null_surface"}), [] {});
    write_real(eq_.offset_.du);
    write_real(eq_.offset_.dv);
}

void PCURVE::restore_common()
{
    ENTITY::restore_common();
    kernel_detail::restore_pattern_link();
    unread_ = readOrKeep([&] {
        const int index = read_int();
        if (index != 0) {
            if (index < -2 || index > 2) sys_error(KERNEL_FILE_DAMAGED, "a p-curve reference out of range");
            ENTITY* curve = read_ptr();
            const double du = read_real();
            const double dv = read_real();
            refIndex_ = index;
            refCurve_ = curve;
            refOffset_ = SPApar_vec(du, dv);
            return;
        }
        const logical reversed = read_logical("forward", "reversed");
        CurveSubtype sub =
            readOwnOrSharedSubtype(kernel_detail::SubtypeKind::ParameterCurve, [] { return readCurveSubtype(2); });
        const double du = read_real();
        const double dv = read_real();
        // The record's curve is 2-D: it keeps its own type.
        if (sub.approx) {
            auto* c = new bs2_curve_def;
            static_cast<bs3_curve_def&>(*c) = std::move(*sub.approx);
            eq_.curve_ = c;
        }
        eq_.reversed_ = reversed;
        eq_.fitol_ = sub.fitol;
        eq_.body_ = std::move(sub.body);
        eq_.offset_ = SPApar_vec(du, dv);
    });
}

void PCURVE::kept_tokens(std::vector<EntityExtra*>& out) const { keptTokens(unread_, eq_.body_, out); }

void PCURVE::links(LinkVisitor& v)
{
    ENTITY::links(v);
    v.visit(refCurve_, LinkKind::Geom, family_of(CURVE_TYPE));
}

PCURVE::PCURVE(CURVE* intersection, int which, logical reversed, const SPApar_vec& offset)
    : refIndex_(reversed ? -which : which), refOffset_(offset)
{
    change_geom(refCurve_, intersection);
}

pcurve PCURVE::referenced_equation() const
{
    if (refIndex_ == 0 || !refCurve_ || refCurve_->identity() != INTCURVE_TYPE) return pcurve();
    const bs2_curve stored = static_cast<const INTCURVE*>(refCurve_)->equation().stored_pcurve(std::abs(refIndex_));
    if (!stored) return pcurve();
    pcurve out(bs2_curve_copy(stored), 0);
    out.reversed_ = refIndex_ < 0;
    out.offset_ = refOffset_;
    return out;
}

void PCURVE::shift(const SPApar_vec& v)
{
    SPApar_vec& o = refIndex_ != 0 ? refOffset_ : eq_.offset_;
    change(o.du, o.du + v.du);
    change(o.dv, o.dv + v.dv);
}

// ---- p-curves computed for coedges --------------------------------------------------------------

bs2_curve (*kernel_pcurve_projector)(const COEDGE*, const spline&) = nullptr;

logical sg_add_pcurves_to_entity(ENTITY* entity, int)
{
    if (!entity || entity->identity(1) != COEDGE_TYPE || !kernel_pcurve_projector) return 0;
    auto* coedge = static_cast<COEDGE*>(entity);
    const LOOP* loop = coedge->loop();
    const FACE* face = loop ? loop->face() : nullptr;
    const SURFACE* surface = face ? face->geometry() : nullptr;
    if (!surface || surface->identity(2) != SPLINE_TYPE) return 0;
    bs2_curve curve = kernel_pcurve_projector(coedge, static_cast<const SPLINE*>(surface)->equation());
    if (!curve) return 0;
    coedge->set_geometry(new PCURVE(pcurve(curve, 0)));
    return 1;
}

// ---- surface check ------------------------------------------------------------------------------

check_status_list (*kernel_offset_checker)(const spline&, double) = nullptr;

check_status_list check(const spline& surface)
{
    const spline* progenitor = surface.get_progenitor();
    if (!progenitor || !kernel_offset_checker) return {};
    return kernel_offset_checker(*progenitor, surface.get_offset_distance());
}
