// The label entity types: their records and their registration.
#include "acis/SpTacisLabelEntities.h"

#include <algorithm>
#include <memory>

int SpTacisTEXT_TYPE = 0;
int SpTacisGENLABEL_TYPE = 0;
int SpTacisLEADER_TYPE = 0;

namespace {

int identityOf(const ENTITY* self, int level, int own)
{
    if (level == 0 || level == 1) return own;
    if (level < 0) return self->ENTITY::identity(level + 1);
    return -1;
}

// A record cut short throws out of restore_common: the half-read entity is freed, not leaked.
template <class T>
ENTITY* restoreOne()
{
    std::unique_ptr<T> made(new T);
    made->restore_common();
    return made.release();
}

void saveString(const SpTacisTEXTstring& s)
{
    // The count is the stored length less its terminator; an empty text writes no string.
    const int nc = int(s.text.size());
    write_int(nc);
    write_real(s.boxWidth);
    write_real(s.boxHeight);
    write_int(s.fontCode);
    write_real(s.slantAngle);
    write_real(s.rotationAngle);
    write_int(s.mirror);
    write_int(s.rotateInternal ? 1 : 0);
    write_position(s.start);
    if (nc > 0) write_string(std::string_view(s.text));
}

SpTacisTEXTstring restoreString()
{
    SpTacisTEXTstring s;
    const int nc = read_int();
    s.boxWidth = read_real();
    s.boxHeight = read_real();
    s.fontCode = read_int();
    s.slantAngle = read_real();
    s.rotationAngle = read_real();
    s.mirror = read_int();
    s.rotateInternal = read_int() == 1;
    s.start = read_position();
    if (nc > 0) {
        // The string carries its own length, which need not agree with the count: keep at most
        // the count's characters.
        s.text = read_string();
        if (s.text.size() > size_t(nc)) s.text.resize(size_t(nc));
    }
    return s;
}

// A count read from a file; a negative one reads as none.
int readCount() { return std::max(read_int(), 0); }

} // namespace

int SpTacisTEXT::identity(int level) const { return identityOf(this, level, SpTacisTEXT_TYPE); }

void SpTacisTEXT::save() const
{
    write_id_level("SpT_LABEL", 1);
    ENTITY::save_common();
    write_int(reserved);
    write_transf(placement);
    write_int(int(strings.size()));
    for (const SpTacisTEXTstring& s : strings) saveString(s);
}

void SpTacisTEXT::restore_common()
{
    ENTITY::restore_common();
    reserved = read_int();
    placement = read_transf();
    // No room is reserved from the count: a damaged count ends at the record's end.
    const int n = readCount();
    for (int i = 0; i < n; ++i) strings.push_back(restoreString());
}

int SpTacisLEADER::identity(int level) const { return identityOf(this, level, SpTacisLEADER_TYPE); }

void SpTacisLEADER::save() const
{
    write_id_level("SpT_LEADER", 1);
    ENTITY::save_common();
    write_int(arrowheadForm);
    write_real(arrowheadHeight);
    write_real(arrowheadWidth);
    write_position(arrowheadPoint);
    write_int(int(segmentPoints.size()));
    for (const SPAposition& p : segmentPoints) write_position(p);
    write_transf(placement);
}

void SpTacisLEADER::restore_common()
{
    ENTITY::restore_common();
    arrowheadForm = read_int();
    arrowheadHeight = read_real();
    arrowheadWidth = read_real();
    arrowheadPoint = read_position();
    const int n = readCount();
    for (int i = 0; i < n; ++i) segmentPoints.push_back(read_position());
    placement = read_transf();
}

int SpTacisGENLABEL::identity(int level) const { return identityOf(this, level, SpTacisGENLABEL_TYPE); }

void SpTacisGENLABEL::save() const
{
    write_id_level("SpT_GENLABEL", 1);
    ENTITY::save_common();
    write_ptr(text_);
    write_int(int(leaders_.size()));
    for (const ENTITY* l : leaders_) write_ptr(l);
    write_transf(placement);
}

void SpTacisGENLABEL::restore_common()
{
    ENTITY::restore_common();
    text_ = read_ptr();
    const int n = readCount();
    for (int i = 0; i < n; ++i) leaders_.push_back(read_ptr());
    placement = read_transf();
}

void SpTacisGENLABEL::links(LinkVisitor& visitor)
{
    ENTITY::links(visitor);
    visitor.visit(text_, LinkKind::Own, FAMILY_ANY);
    for (ENTITY*& l : leaders_) visitor.visit(l, LinkKind::Own, FAMILY_ANY);
}

SpTacisTEXT* SpTacisGENLABEL::text() const { return dynamic_cast<SpTacisTEXT*>(text_); }

SpTacisLEADER* SpTacisGENLABEL::leader(int i) const
{
    return i >= 0 && i < leaderCount() ? dynamic_cast<SpTacisLEADER*>(leaders_[size_t(i)]) : nullptr;
}

void registerAcisLabelTypes()
{
    static restore_def* textSubclasses = nullptr;
    static restore_def* labelSubclasses = nullptr;
    static restore_def* leaderSubclasses = nullptr;
    static restore_def text(ENTITY_subclasses, "SpT_LABEL", &SpTacisTEXT_TYPE, restoreOne<SpTacisTEXT>, textSubclasses);
    static restore_def label(ENTITY_subclasses, "SpT_GENLABEL", &SpTacisGENLABEL_TYPE, restoreOne<SpTacisGENLABEL>,
                             labelSubclasses);
    static restore_def leader(ENTITY_subclasses, "SpT_LEADER", &SpTacisLEADER_TYPE, restoreOne<SpTacisLEADER>,
                              leaderSubclasses);
}
