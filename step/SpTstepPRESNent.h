// Typed entities of presentation: colours, curve, point, fill-area and surface styles, style
// assignments, styled items and layer assignments, each with its parameter reader.
#pragma once
#include <cstdint>

#include "foundation/SpTbasicARRAY.h"
#include "foundation/SpTstr.h"
#include "step/SpTstepAent.h"

class SpTcolor;

// Common base of the colour entities. modelColourOf in the index casts the result of colourById to
// this type without testing the code, so an entity returned there has to derive from it.
class SpTstepCOLOUR : public SpTstepAent {
public:
    // The code becomes typeCode, by which the index decides what class it may cast an entity to.
    // Each derived class must therefore pass its own number, and the index's code lists must agree
    // with it.
    explicit SpTstepCOLOUR(int32_t code) : SpTstepAent(code) {}
    // An entry of the program's colour table; not an added reference.
    virtual SpTcolor* modelColour() const = 0;
};

class SpTstepCOLOURrgb : public SpTstepCOLOUR {
public:
    SpTstepCOLOURrgb() : SpTstepCOLOUR(308) {}
    void readParameters(SpTstepLN& in) override;
    // Outside [0, 1] the default colour.
    SpTcolor* modelColour() const override;
    // A record that does not open leaves 0, 0, 0, which is inside the range and so gives black,
    // not the default colour.
    double red = 0, green = 0, blue = 0;
};

class SpTstepDRAFTpreDEFcolour : public SpTstepCOLOUR {
public:
    SpTstepDRAFTpreDEFcolour() : SpTstepCOLOUR(312) {}
    void readParameters(SpTstepLN& in) override;
    SpTcolor* modelColour() const override;
    // 1 black to 8 white, 0 the default colour.
    int32_t colourNumber = 0;
};

// The entities whose only field is one reference: a colour, a style or rendering properties.
class SpTstepONEref : public SpTstepAent {
public:
    // parametersBefore: those passed over before the reference.
    SpTstepONEref(int32_t code, int32_t parametersBefore) : SpTstepAent(code), before(parametersBefore) {}
    void readParameters(SpTstepLN& in) override { readOne(in); }
    // Instance number of the referenced entity, resolved later through the reading context; 0
    // until it is read.
    int32_t ref = 0;

protected:
    // False when the record does not open.
    bool readOne(SpTstepLN& in);

private:
    // Fixed by the derived class: with 3, the reference is the record's fourth parameter.
    int32_t before;
};

class SpTstepCURVEstyle : public SpTstepONEref {
public:
    SpTstepCURVEstyle() : SpTstepONEref(309, 3) {}
    int32_t curveColour() const { return ref; }
};

// One step of a longer path: it leads to rendering properties, and these lead to the colour.
// colourOfCurveStyle follows both steps.
class SpTstepCURVEstyleRENDERING : public SpTstepONEref {
public:
    SpTstepCURVEstyleRENDERING() : SpTstepONEref(310, 1) {}
    int32_t renderingProperties() const { return ref; }
};

class SpTstepPOINTstyle : public SpTstepONEref {
public:
    SpTstepPOINTstyle() : SpTstepONEref(319, 3) {}
    int32_t markerColour() const { return ref; }
};

class SpTstepFILLareaSTYLEcolour : public SpTstepONEref {
public:
    SpTstepFILLareaSTYLEcolour() : SpTstepONEref(316, 1) {}
    int32_t fillColour() const { return ref; }
};

class SpTstepSURFACEstyleFILLarea : public SpTstepONEref {
public:
    SpTstepSURFACEstyleFILLarea() : SpTstepONEref(326, 0) {}
    int32_t fillArea() const { return ref; }
};

class SpTstepSURFACEstyleBDRY : public SpTstepONEref {
public:
    SpTstepSURFACEstyleBDRY() : SpTstepONEref(325, 0) {}
    int32_t styleOfBoundary() const { return ref; }
};

class SpTstepSURFACEstylePARAMline : public SpTstepONEref {
public:
    SpTstepSURFACEstylePARAMline() : SpTstepONEref(327, 0) {}
    int32_t styleOfParameterLines() const { return ref; }
};

class SpTstepSURFACEstyleRENDERING : public SpTstepONEref {
public:
    // The code is a parameter so that type 329 can share this reader and accessor.
    // sideElementColour casts both 328 and 329 to this class.
    explicit SpTstepSURFACEstyleRENDERING(int32_t code = 328) : SpTstepONEref(code, 1) {}
    int32_t surfaceColour() const { return ref; }
};

class SpTstepSURFACEstyleRENDERINGwPROP : public SpTstepSURFACEstyleRENDERING {
public:
    SpTstepSURFACEstyleRENDERINGwPROP() : SpTstepSURFACEstyleRENDERING(329) {}
};

class SpTstepSURFACErenderingPROPERTIES : public SpTstepONEref {
public:
    SpTstepSURFACErenderingPROPERTIES() : SpTstepONEref(323, 0) {}
    int32_t renderedColour() const { return ref; }
};

// The entities whose only field is one reference list.
class SpTstepREFlist : public SpTstepAent {
public:
    SpTstepREFlist(int32_t code, int32_t parametersBefore) : SpTstepAent(code), before(parametersBefore) {}
    void readParameters(SpTstepLN& in) override;
    // Instance numbers in the order of the record. The order matters, since for several kinds of
    // style the first usable colour wins.
    SpTbasicARRAY<int32_t> refs{3};

private:
    int32_t before;
};

class SpTstepFILLareaSTYLE : public SpTstepREFlist {
public:
    SpTstepFILLareaSTYLE() : SpTstepREFlist(315, 1) {}
};

class SpTstepSURFACEsideSTYLE : public SpTstepREFlist {
public:
    SpTstepSURFACEsideSTYLE() : SpTstepREFlist(324, 1) {}
};

// The link between a styled item and its styles: resolveStyledItem follows these references and
// hands each style found to resolveStyle.
class SpTstepPRESNstyleASS : public SpTstepREFlist {
public:
    SpTstepPRESNstyleASS() : SpTstepREFlist(321, 0) {}
};

class SpTstepSURFACEstyleUSAGE : public SpTstepAent {
public:
    SpTstepSURFACEstyleUSAGE() : SpTstepAent(330) {}
    void readParameters(SpTstepLN& in) override;
    // Compares the whole word with its dots. Other values, such as ".BOTH.", count as the positive
    // side.
    bool isNegative() const { return side.equalsText(".NEGATIVE."); }
    SpTstr side;
    int32_t style = 0;
};

// Holds the styles as read and, once resolved, one colour for each kind of geometry. The slots own
// references to their colours, so they should be changed through setSlot.
class SpTstepSTYLEDitem : public SpTstepAent {
public:
    static constexpr int32_t slotCount = 5;
    // The values index slots, so slotCount must grow with them.
    enum Slot { textSlot, pointSlot, curveSlot, fillSlot, surfaceSlot };

    explicit SpTstepSTYLEDitem(int32_t code = 322) : SpTstepAent(code) {}
    ~SpTstepSTYLEDitem() override;
    void readParameters(SpTstepLN& in) override;
    // Takes a reference to the colour.
    void setSlot(int32_t slot, SpTcolor* colour);

    SpTbasicARRAY<int32_t> styles{3};
    // Instance number of the styled entity; the index is sorted and searched by it.
    int32_t item = 0;
    // Filled once by the presentation index.
    bool resolved = false;
    // Null means that no colour has been found for that kind yet.
    SpTcolor* slots[slotCount] = {};
    // Rank of the colour in surfaceSlot, 1 to 8 from the index's priority table; 0 while that slot
    // is empty.
    int32_t surfacePriority = 0;

protected:
    bool readStylesAndItem(SpTstepLN& in);
};

// Its code 318 makes it sort behind the plain styled items of the same item.
class SpTstepOVERRIDINGstyledITEM : public SpTstepSTYLEDitem {
public:
    SpTstepOVERRIDINGstyledITEM() : SpTstepSTYLEDitem(318) {}
    void readParameters(SpTstepLN& in) override;
    int32_t overriddenStyle = 0;
};

// Met by the index as part 350 of a complex entity; the index's styledItem() does not accept this
// code.
class SpTstepSTYLEDitem2 : public SpTstepSTYLEDitem {
public:
    SpTstepSTYLEDitem2() : SpTstepSTYLEDitem(350) {}
    void readParameters(SpTstepLN& in) override;
};

class SpTstepPRESNlayerASS : public SpTstepAent {
public:
    SpTstepPRESNlayerASS() : SpTstepAent(320) {}
    void readParameters(SpTstepLN& in) override;
    // Kept as read; the index drops leading blanks and decodes it when it looks up the layer.
    SpTstr name;
    SpTbasicARRAY<int32_t> assignedItems{3};
};

class SpTstepMECHdesignGEOMpresnREP : public SpTstepAent {
public:
    SpTstepMECHdesignGEOMpresnREP() : SpTstepAent(317) {}
    void readParameters(SpTstepLN& in) override;
    SpTbasicARRAY<int32_t> items{3};
    int32_t context = 0;
};

// DRAUGHTING_PRE_DEFINED_COLOUR's number of a name; 0 for any other.
int32_t stepPredefinedColourNumber(const char* name);
