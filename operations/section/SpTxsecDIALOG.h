// The clipping-plane dialog's state and actions without its window: the plane record and the
// controls that move, flip, show, hide and switch it. It computes no intersections and lives on
// after the operation that opened it; the window's controls call these by id.
#pragma once
#include "operations/section/SpTclipPLANErec.h"

#include <cstdint>

struct SpTboxREC;

// Control ids of the dialog's buttons and radio buttons.
enum SpTxsecCONTROL : int32_t {
    kXsecSlider = 1229,
    kXsecOffset = 1231,
    kXsecUpdatePlane = 1207,
    kXsecShowPlane = 1232,
    kXsecHidePlane = 1233,
    kXsecFlip = 1234,
    kXsecPlaneColor = 1235,
    kXsecDone = 1237,
    kXsecClip = 1238,
    kXsecDoNotClip = 1239,
};

class SpTxsecDIALOG {
public:
    // The plane through the point (or the box's centre) with the unit normal, over the box of
    // what is displayed.
    SpTxsecDIALOG(const SpTboxREC& displayed, const double* point, const double* normal);
    ~SpTxsecDIALOG();
    SpTxsecDIALOG(const SpTxsecDIALOG&) = delete;
    SpTxsecDIALOG& operator=(const SpTxsecDIALOG&) = delete;

    // The control's action; false for an id that is none of the dialog's. Done is the caller's:
    // it closes the plane.
    bool pressButton(int32_t id);
    static bool hasButton(int32_t id);
    // Update Plane: the plane to the offset field's value, or the refusal shown (the plane stays).
    void updatePlane();
    // The slider at a position from 0 to 100: the plane there, the offset field showing it.
    void moveSlider(int32_t position);

    SpTclipPLANErec record;
    int32_t planeShown = 0; // 0 shown, 1 hidden
    double offset = 0.0;
    int32_t clip = 0; // 0 clipped, 1 not
};
