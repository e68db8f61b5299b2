// Pieces of hand-made IGES annotation files: the text-string parameters of a general note, and a
// drawing file holding every annotation entity.
#pragma once
#include <cstdio>
#include <string>

#include "IgesFixtures.h"

namespace qvxtest {

// NC, WT, HT, FC, upright slant, no rotation, no mirror, horizontal, start (xs, ys, 0), TEXT.
inline std::string noteString(int nc, double wt, double ht, int fc, double xs, double ys, const std::string& text)
{
    char head[160];
    std::snprintf(head, sizeof head, "%d,%.17g,%.17g,%d,1.5707963267949,0.,0,0,%.17g,%.17g,0.,", nc, wt, ht, fc, xs, ys);
    return head + text;
}

// Every annotation entity once: the angular, linear, radius, diameter, ordinate and point
// dimensions, a general label, a bare note in JIS codes, a symbol, a leader bent through its head,
// a witness line, a centre line, section lines, a sectioned area and a drawing of a view holding a
// note and a flag note. Referenced notes, leaders and witness lines are physically dependent.
inline IgesFile annotationDrawingFile()
{
    IgesFile f;
    const IgesDe part{.status = "00010100"};
    const IgesDe main{.status = "00000100"};
    auto form = [](const IgesDe& de, int number) {
        IgesDe d = de;
        d.form = number;
        return d;
    };
    auto p = [](int de) { return std::to_string(de); };
    const int n1 = f.entity(212, "212,1," + noteString(2, 4, 2, 1, 3, 4, "2H45") + ";", part);
    const int w1 = f.entity(106, "106,1,3,0.,1.,0.,0.,0.,10.,0.;", form(part, 40));
    const int w2 = f.entity(106, "106,1,3,0.,0.,1.,0.,0.,0.,10.;", form(part, 40));
    const int l1 = f.entity(214, "214,1,1.,0.5,0.,10.,0.,0.,10.;", form(part, 1));
    const int l2 = f.entity(214, "214,1,1.,0.5,0.,0.,10.,10.,0.;", form(part, 1));
    f.entity(202, "202," + p(n1) + "," + p(w1) + "," + p(w2) + ",0.,0.,10.," + p(l1) + "," + p(l2) + ";", main);
    const int n2 = f.entity(212, "212,1," + noteString(4, 4, 1, 1001, 3, -1, "4H10.5") + ";", part);
    const int l3 = f.entity(214, "214,1,0.4,0.2,0.,0.,-2.,5.,-2.;", form(part, 3));
    const int l4 = f.entity(214, "214,1,0.4,0.2,0.,10.,-2.,5.,-2.;", form(part, 3));
    const int w3 = f.entity(106, "106,1,2,0.,0.,0.,0.,-3.;", form(part, 40));
    const int w4 = f.entity(106, "106,1,2,0.,10.,0.,10.,-3.;", form(part, 40));
    f.entity(216, "216," + p(n2) + "," + p(l3) + "," + p(l4) + "," + p(w3) + "," + p(w4) + ";", main);
    const int n3 = f.entity(212, "212,1," + noteString(2, 2, 1, 3001, 9, 8, "4H R 5") + ";", part);
    const int l5 = f.entity(214, "214,2,0.4,0.2,0.,3.,4.,6.,8.,9.,8.;", form(part, 2));
    f.entity(222, "222," + p(n3) + "," + p(l5) + ",0.,0.;", main);
    const int n4 = f.entity(212, "212,1," + noteString(2, 2, 1, 1, 12, 1, "2HD8") + ";", part);
    const int l6 = f.entity(214, "214,1,0.4,0.2,0.,16.,0.,12.,0.;", form(part, 3));
    const int l7 = f.entity(214, "214,1,0.4,0.2,0.,8.,0.,12.,0.;", form(part, 3));
    f.entity(206, "206," + p(n4) + "," + p(l6) + "," + p(l7) + ",12.,0.;", main);
    const int n5 = f.entity(212, "212,1," + noteString(1, 1, 1, 1, 20, 6, "1H7") + ";", part);
    const int w5 = f.entity(106, "106,1,2,0.,20.,0.,20.,5.;", form(part, 40));
    f.entity(218, "218," + p(n5) + "," + p(w5) + ";", main);
    const int n6 = f.entity(212, "212,1," + noteString(1, 1, 1, 1, 30, 6, "1HP") + ";", part);
    const int l8 = f.entity(214, "214,1,0.4,0.2,0.,30.,0.,30.,5.;", form(part, 1));
    const int arc = f.entity(100, "100,0.,30.,0.,31.,0.,31.,0.;", part);
    f.entity(220, "220," + p(n6) + "," + p(l8) + "," + p(arc) + ";", main);
    const int n7 = f.entity(212, "212,2," + noteString(5, 5, 1, 1001, 40, 0, "5HHELLO") + "," +
                                     noteString(5, 5, 1, 1001, 40, -2, "5HWORLD") + ";", part);
    const int l9 = f.entity(214, "214,1,0.4,0.2,0.,38.,-4.,40.,0.;", form(part, 1));
    f.entity(210, "210," + p(n7) + ",1," + p(l9) + ";", main);
    f.entity(212, "212,1," + noteString(2, 2, 1, 2001, 50, 0, "8H24222331") + ";", main);
    const int n8 = f.entity(212, "212,1," + noteString(3, 3, 1, 1, 60, 2, "3HSYM") + ";", part);
    const int square = f.entity(106, "106,1,5,0.,60.,0.,61.,0.,61.,1.,60.,1.,60.,0.;", form(part, 63));
    const int l10 = f.entity(214, "214,1,0.4,0.2,0.,60.,0.,58.,-2.;", form(part, 1));
    f.entity(228, "228," + p(n8) + ",1," + p(square) + ",1," + p(l10) + ";", main);
    f.entity(214, "214,3,1.,0.5,0.,70.,0.,65.,0.,67.,0.,75.,0.;", form(main, 2));
    f.entity(106, "106,1,2,5.,80.,0.,83.,0.;", form(main, 40));
    f.entity(106, "106,1,2,0.,90.,0.,94.,0.;", form(main, 20));
    f.entity(106, "106,1,4,1.,100.,0.,101.,1.,102.,2.,103.,3.;", form(main, 31));
    const int line1 = f.entity(110, "110,110.,0.,0.,111.,0.,0.;", part);
    const int line2 = f.entity(110, "110,111.,0.,0.,111.,1.,0.;", part);
    const int composite = f.entity(102, "102,2," + p(line1) + "," + p(line2) + ";", part);
    f.entity(230, "230," + p(composite) + ",1,0.,0.,0.,1.,0.785,0;", main);
    const int view = f.entity(410, "410,1,1.,0,0,0,0,0,0;");
    const int member = f.entity(212, "212,1," + noteString(5, 5, 1, 1, 0, -10, "5HDRAWN") + ";", part);
    const int n9 = f.entity(212, "212,1," + noteString(4, 10, 2, 1, 0, 0, "4HFLAG") + ";", part);
    const int flag = f.entity(208, "208,0.,-20.,0.,0.," + p(n9) + ",0;", part);
    f.entity(404, "404,1," + p(view) + ",5.,6.,0.5,2," + p(member) + "," + p(flag) + ";", form(IgesDe{}, 1));
    return f;
}

} // namespace qvxtest
