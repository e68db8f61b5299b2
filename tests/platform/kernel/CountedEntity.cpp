// The counted entity types of the kernel tests and their registration.
#include "CountedEntity.h"

int COUNTED_TEST_TYPE = 0;
int COUNTED_ATTRIB_TYPE = 0;
int CountedEntity::live = 0;
int CountedAttrib::live = 0;

namespace {

ENTITY* restoreCounted()
{
    auto* e = new CountedEntity;
    e->restore_common();
    return e;
}

ENTITY* restoreCountedAttrib()
{
    auto* a = new CountedAttrib;
    a->restore_common();
    return a;
}

restore_def* countedSubclasses = nullptr;
restore_def* countedAttribSubclasses = nullptr;
restore_def countedDef(ENTITY_subclasses, "counted_test", &COUNTED_TEST_TYPE, restoreCounted, countedSubclasses);
restore_def countedAttribDef(ENTITY_subclasses, "counted_test-attrib", &COUNTED_ATTRIB_TYPE, restoreCountedAttrib,
                             countedAttribSubclasses);

} // namespace

int CountedEntity::identity(int level) const
{
    if (level == 0 || level == 1) return COUNTED_TEST_TYPE;
    if (level < 0) return ENTITY::identity(level + 1);
    return -1;
}

void CountedEntity::save() const
{
    write_id_level("counted_test", 1);
    ENTITY::save_common();
    write_int(number);
    write_real(real);
    write_logical(flag, "off", "on");
    write_position(position);
    write_vector(vector);
    write_string(text.c_str());
    write_transf(transf);
    write_interval(range);
    write_ptr(other);
}

void CountedEntity::restore_common()
{
    ENTITY::restore_common();
    number = read_int();
    real = read_real();
    flag = read_logical("off", "on");
    position = read_position();
    vector = read_vector();
    text = read_string();
    transf = read_transf();
    range = read_interval();
    other = read_ptr();
}

void CountedEntity::fix_pointers(ENTITY* array[], SCAN_TYPE reason)
{
    ENTITY::fix_pointers(array, reason);
    other = read_array(array, other);
}

void CountedEntity::copy_scan(ENTITY_LIST& list, SCAN_TYPE reason, logical dpcpy_skip) const
{
    ENTITY::copy_scan(list, reason, dpcpy_skip);
    if (other) list.add(other);
}

int CountedAttrib::identity(int level) const
{
    return kernel_detail::derived_identity<ATTRIB>(this, level, COUNTED_ATTRIB_TYPE, 2);
}

void CountedAttrib::save() const
{
    write_id_level("counted_test-attrib", 0);
    ATTRIB::save_common();
}
