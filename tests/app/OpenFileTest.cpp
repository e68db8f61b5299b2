// The open dialog's filter list: the last opened type first, wrapping round the nine formats, the
// model-file filter left out when appending.
#include "app/driver/SpTopenFILE.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char16_t* const kFilters[] = {
    u"Iges Files (*.igs;*.iges)|*.igs;*.iges|",
    u"Step (AP203/AP214) Files (*.stp;*.step)|*.stp;*.step|",
    u"Vda-fs Files (*.vda;*.vda-fs)|*.vda;*.vda-fs|",
    u"Acis Files (*.sat;*.sab;*.asat;*.asab;*.saa)|*.sat;*.sab;*.asat;*.asab;*.saa|",
    u"Parasolid Files (*.x_t;*.xmt_txt;*.x_b;*.xmt_bin)|*.x_t;*.xmt_txt;*.x_b;*.xmt_bin|",
    u"Nc-GCode Files (*.nc;*.iso)|*.nc;*.iso|",
    u"Quarvex Files (*.qvx)|*.qvx|",
    u"VRML Files (*.wrl;*.vrml)|*.wrl;*.vrml|",
    u"Stereolithography Files (*.stl)|*.stl|",
};

std::u16string inOrder(const std::vector<int>& order)
{
    std::u16string text;
    for (int i : order) text += kFilters[i];
    return text + u"|";
}

TEST(OpenFileFilter, WrapsFromTheRememberedTypeAndLeavesTheModelFileOutOfAppend)
{
    const struct {
        int remembered;
        bool append;
        std::vector<int> order;
    } cases[] = {
        {0, false, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {1, false, {1, 2, 3, 4, 5, 6, 7, 8, 0}},
        {1, true, {1, 2, 3, 4, 5, 7, 8, 0}},
        {6, true, {7, 8, 0, 1, 2, 3, 4, 5}},
        {8, false, {8, 0, 1, 2, 3, 4, 5, 6, 7}},
        // A damaged stored value lists the table in order.
        {9, false, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {-5, false, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {1 << 30, true, {0, 1, 2, 3, 4, 5, 7, 8}},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(openFileFilter(c.remembered, c.append) == inOrder(c.order)) << c.remembered << (c.append ? " append" : "");
}

} // namespace
