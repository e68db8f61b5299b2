// The program's own kernel entity types for labels: a text label ("SpT_LABEL"), a label with
// leaders ("SpT_GENLABEL") and one leader ("SpT_LEADER"), saved in and restored from SAT and SAB.
#pragma once
#include "platform/kernel/Kernel.h"

#include <string>
#include <vector>

// One line of a label's text as the record holds it.
struct SpTacisTEXTstring {
    SPAposition start;
    double slantAngle = 0;
    double rotationAngle = 0;
    double boxHeight = 0;
    double boxWidth = 0;
    int mirror = 0;
    bool rotateInternal = false;
    int fontCode = 0;
    std::string text;
};

class SpTacisTEXT : public ENTITY {
public:
    int identity(int level = 0) const override;
    const char* type_name() const override { return "SpT_LABEL"; }
    void save() const override;
    void restore_common() override;

    int reserved = 0;
    SPAtransf placement;
    std::vector<SpTacisTEXTstring> strings;
};

class SpTacisLEADER : public ENTITY {
public:
    int identity(int level = 0) const override;
    const char* type_name() const override { return "SpT_LEADER"; }
    void save() const override;
    void restore_common() override;

    int arrowheadForm = 0;
    double arrowheadHeight = 0;
    double arrowheadWidth = 0;
    SPAposition arrowheadPoint;
    std::vector<SPAposition> segmentPoints;
    SPAtransf placement;
};

// The label owns its text and its leaders.
class SpTacisGENLABEL : public ENTITY {
public:
    int identity(int level = 0) const override;
    const char* type_name() const override { return "SpT_GENLABEL"; }
    void save() const override;
    void restore_common() override;
    void links(LinkVisitor& visitor) override;

    SpTacisTEXT* text() const;
    int leaderCount() const { return int(leaders_.size()); }
    SpTacisLEADER* leader(int i) const;
    void setText(SpTacisTEXT* text) { text_ = text; }
    void addLeader(SpTacisLEADER* leader) { leaders_.push_back(leader); }

    SPAtransf placement;

private:
    ENTITY* text_ = nullptr;
    std::vector<ENTITY*> leaders_;
};

// The registered type numbers (0 until registered).
extern int SpTacisTEXT_TYPE;
extern int SpTacisGENLABEL_TYPE;
extern int SpTacisLEADER_TYPE;
// Registers the three types with the kernel's restore table, once.
void registerAcisLabelTypes();
