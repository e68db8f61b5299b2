// Entity types of the tests, registered in the kernel's restore table like the program's own
// types: each counts its live instances, so a test sees what was made and deleted.
//
// "counted_test" holds one field of each primitive kind, written and read with the save and
// restore primitives; "counted_test-attrib" is a counted attribute.
#pragma once
#include "platform/kernel/Kernel.h"

#include <string>

extern int COUNTED_TEST_TYPE;
extern int COUNTED_ATTRIB_TYPE;

class CountedEntity : public ENTITY {
public:
    static int live;
    CountedEntity() { ++live; }
    ~CountedEntity() override { --live; }
    int identity(int level = 0) const override;
    const char* type_name() const override { return "counted_test"; }
    void save() const override;
    void restore_common() override;
    void fix_pointers(ENTITY* array[], SCAN_TYPE reason) override;
    void copy_scan(ENTITY_LIST& list, SCAN_TYPE reason = SCAN_SAVE, logical dpcpy_skip = 0) const override;

    int number = 0;
    double real = 0;
    logical flag = 0;
    SPAposition position;
    SPAvector vector;
    std::string text;
    SPAtransf transf;
    SPAinterval range;
    ENTITY* other = nullptr;
};

class CountedAttrib : public ATTRIB {
public:
    static int live;
    explicit CountedAttrib(ENTITY* owner = nullptr) : ATTRIB(owner) { ++live; }
    ~CountedAttrib() override { --live; }
    int identity(int level = 0) const override;
    const char* type_name() const override { return "counted_test-attrib"; }
    void save() const override;
};
