// Spline surfaces, intersection curves and parameter curves: their equations and records.
#include "platform/kernel/SplineGeometry.h"

#include "platform/kernel/KernelInternals.h"
#include "platform/kernel/KernelOutcome.h"
#include "platform/kernel/SaveRestore.h"
#include "platform/kernel/SaveRestoreContext.h"
#include "platform/kernel/Topology.h"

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

// "{ name [version] [full]" and then the approximation read by readApprox (which returns false when
// the subtype stores none), the fit tolerance when asked, and the rest of the subtype kept as read.
// An approximation that does not read leaves the whole rest of the subtype kept as read instead.
template <class ReadApprox>
std::shared_ptr<SubtypeBody> readSubtype(ReadApprox readApprox, double* fitol)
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
    body->tail = std::make_unique<EntityExtra>();
    kernel_detail::read_raw_rest(*body->tail, 1);
    return body;
}

void writeWord(const char* w) { SaveContext::current().writer->writeWord(w); }

void keptTokens(const std::unique_ptr<EntityExtra>& unread, const std::shared_ptr<SubtypeBody>& body,
                std::vector<EntityExtra*>& out)
{
    if (unread) out.push_back(unread.get());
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

// The subtype as read, or a new one of the given name over the approximation written by writeApprox.
template <class WriteApprox>
void writeSubtype(const SubtypeBody* body, const char* newName, bool hasApprox, WriteApprox writeApprox,
                  const double* fitol, const char* const* newTail, int newTailCount)
{
    SaveContext& c = SaveContext::current();
    c.writer->writeOpen();
    writeWord(body ? body->name.c_str() : newName);
    if (body && body->hasVersion) write_int(body->version);
    const bool lead = body ? !body->lead.empty() : c.version >= ENTITY_EXTRAS_VERSION;
    if (lead) write_enum(0, kLeadWords, 1);
    if (hasApprox) {
        writeApprox();
        if (fitol) write_real(*fitol);
    } else if (!body) {
        writeWord("nullbs");
    }
    if (body && body->tail) {
        kernel_detail::write_raw(*body->tail);
        return;
    }
    for (int k = 0; k < newTailCount; ++k) writeWord(newTail[k]);
    c.writer->writeClose();
}

// A curve subtype of that dimension: its approximation (null when it stores none), fit tolerance
// and body.
struct CurveSubtype {
    std::unique_ptr<bs3_curve_def> approx;
    double fitol = 0;
    std::shared_ptr<SubtypeBody> body;
};

CurveSubtype readCurveSubtype(int dimension)
{
    CurveSubtype out;
    // Held as soon as it is read: a failure further on frees it.
    out.body = readSubtype(
        [&](const std::string& word) {
            out.approx.reset(word.empty() ? nullptr : kernel_detail::restore_bs_curve(dimension, word.c_str()));
            return out.approx != nullptr;
        },
        &out.fitol);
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
      body_(other.body_)
{
}

spline::~spline() { bs3_surface_delete(approx_); }

const std::string& spline::subtypeName() const
{
    static const std::string exact = "exactsur", off = "offsur";
    if (body_) return body_->name;
    return progenitor_ ? off : exact;
}

spline spline::offset(const spline& progenitor, double distance, bs3_surface approximation)
{
    spline s(approximation);
    s.progenitor_ = std::make_unique<spline>(progenitor);
    s.offset_ = distance;
    return s;
}

int SPLINE::identity(int level) const { return derived_identity<SURFACE>(this, level, SPLINE_TYPE, 2); }

void SPLINE::save_common() const
{
    SURFACE::save_common();
    static const kernel_detail::KeptRecordLayout kept{"forward", "reversed", 4};
    if (unread_) return kernel_detail::write_raw(*unread_, &kept);
    write_logical(eq_.reversed_, "forward", "reversed");
    static const char* const tail[] = {"0"};
    writeSubtype(eq_.body_.get(), eq_.subtypeName().c_str(), eq_.approx_ != nullptr,
                 [&] { kernel_detail::save_bs_surface(*eq_.approx_); }, nullptr, eq_.body_ ? nullptr : tail,
                 eq_.body_ ? 0 : 1);
    write_interval(uRange_);
    write_interval(vRange_);
}

namespace {

std::shared_ptr<SubtypeBody> readSurfaceSubtype(std::unique_ptr<bs3_surf_def>& held)
{
    return readSubtype(
        [&](const std::string& word) {
            held.reset(word.empty() ? nullptr : kernel_detail::restore_bs_surface(word.c_str()));
            return held != nullptr;
        },
        nullptr);
}

} // namespace

void SPLINE::kept_tokens(std::vector<EntityExtra*>& out) const { keptTokens(unread_, eq_.body_, out); }

void SPLINE::restore_common()
{
    SURFACE::restore_common();
    unread_ = readOrKeep([&] {
        const logical reversed = read_logical("forward", "reversed");
        std::unique_ptr<bs3_surf_def> held;
        std::shared_ptr<SubtypeBody> body =
            readOwnOrSharedSubtype(kernel_detail::SubtypeKind::Surface, [&] { return readSurfaceSubtype(held); });
        uRange_ = read_interval();
        vRange_ = read_interval();
        eq_.reversed_ = reversed;
        eq_.body_ = std::move(body);
        eq_.approx_ = held.release();
    });
}

// ---- intcurve / INTCURVE ----------------------------------------------------------------------

intcurve::intcurve(bs3_curve approximation, double fitol) : approx_(approximation), fitol_(fitol) {}

intcurve::intcurve(const intcurve& other)
    : approx_(bs3_curve_copy(other.approx_)), fitol_(other.fitol_), reversed_(other.reversed_), body_(other.body_)
{
}

intcurve::~intcurve() { bs3_curve_delete(approx_); }

const std::string& intcurve::subtypeName() const
{
    static const std::string exact = "exactcur";
    return body_ ? body_->name : exact;
}

int INTCURVE::identity(int level) const { return derived_identity<CURVE>(this, level, INTCURVE_TYPE, 2); }

void INTCURVE::save_common() const
{
    CURVE::save_common();
    static const kernel_detail::KeptRecordLayout kept{"forward", "reversed", 2};
    if (unread_) return kernel_detail::write_raw(*unread_, &kept);
    write_logical(eq_.reversed_, "forward", "reversed");
    static const char* const tail[] = {"null_surface", "null_surface", "nullbs", "nullbs"};
    writeSubtype(eq_.body_.get(), "exactcur", eq_.approx_ != nullptr, [&] { kernel_detail::save_bs_curve(*eq_.approx_); },
                 &eq_.fitol_, tail, 4);
    write_interval(range_);
}

void INTCURVE::kept_tokens(std::vector<EntityExtra*>& out) const { keptTokens(unread_, eq_.body_, out); }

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
    static const char* const tail[] = {"null_surface"};
    writeSubtype(eq_.body_.get(), "exp_par_cur", eq_.curve_ != nullptr,
                 [&] { kernel_detail::save_bs_curve(*eq_.curve_); }, &eq_.fitol_, tail, 1);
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
