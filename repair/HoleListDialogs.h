// What the hole options dialog and the hole tables dialog show and take, apart from their
// widgets: the options' controls filled from the program-wide options and read back, and the
// order in which a body's stored tables are listed.
#pragma once
#include <cstdint>
#include <vector>

class SpTdbBODY;
class SpTholeOPTIONS;
class SpTholeTABLE;

class SpTholeOPTIONchoice {
public:
    // The largest radius the edit box takes.
    static constexpr double kMaxRadiusLimit = 100000.0;

    // The controls for the options; listMode false is the fill mode of Auto Fill Holes, in which
    // "All holes" cannot be chosen and only fillable holes are taken.
    void fill(const SpTholeOPTIONS& options, bool listMode);
    // The criteria controls are enabled exactly when "By criteria:" is chosen.
    bool criteriaEnabled() const { return modeRadio == 1; }
    // Whether the radius passes the edit box's validation.
    bool radiusValid() const { return maxRadius >= 0.0 && maxRadius <= kMaxRadiusLimit; }
    // OK: false (options unchanged) when the radius is refused.
    bool apply(SpTholeOPTIONS& options) const;

    bool listMode = true;
    // 0 all holes, 1 by criteria, 2 all auto fillable holes (the template's order of the buttons).
    int32_t modeRadio = 2;
    // 0 blind, 1 through, 2 both; 0 simple, 1 step, 2 both.
    int32_t blindThroughRadio = 0;
    int32_t simpleStepRadio = 0;
    uint8_t zAxisCheck = 0;
    uint8_t radiusCheck = 0;
    uint8_t fillCheck = 0;
    double maxRadius = 0.0;
};

// The body's tables as the tables dialog lists them: the first stored, then the last, then back
// to the second.
std::vector<SpTholeTABLE*> holeTablesInListOrder(const SpTdbBODY* body);
