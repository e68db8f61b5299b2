// The program's message texts, compiled in: id -> UTF-16 text, "%1"/"%2" marking arguments.
#include "foundation/StringTable.h"

#include <algorithm>
#include <iterator>

namespace {

struct StringEntry {
    int32_t id;
    const char16_t* text;
};

// Sorted by id.
constexpr StringEntry stringTable[] = {
    {61206, u"Save Model to File"},
    {61211, u"Write STEP AP203 File by Picking Objects"},
    {61213, u"Write All to STEP AP214 File"},
    {61214, u"Write STEP AP214 File by Picking Objects"},
    {61327, u"Move An Existing Dimension"},
    {62331, u"Select an operation from menu/toolbar"},
    {62332, u"Fill the dialog box"},
    {62333, u", or click the smily face to finish"},
    {62334, u"1st"},
    {62335, u"2nd"},
    {62336, u"3rd"},
    {62337, u"Pick selected object to de-select, or click Single Selection button to continue selection"},
    {62339, u"Draw rectangular region to select objects inside; Right Mouse click returns to Single Selection"},
    {62340, u"Pick"},
    {62341, u"more"},
    {62342, u"Select screen position"},
    {62343, u"point on"},
    {62344, u"Select file to open"},
    {62345, u"Select file to save to"},
    {62346, u"to write to file"},
    {62421, u"Enter markup text (Ctrl+CR to enter next line)"},
    {62423, u"to drag to new location (holding down mouse button)"},
    {62424, u"Drag object to new location then release mouse button"},
    {62442, u"Reading file ..."},
    {62443, u"Generating display ..."},
    {62444, u"Done"},
    {62449, u"Calculating Centroid ..."},
    {62457, u"Cannot modify Japanese text in English setup."},
    {62462, u"Choose Color for Two-Sided Edge"},
    {62468, u"Color"},
    {62477, u"Delete all?"},
    {62479, u"Cancel operation %1 ?"},
    {62480, u"Stitching all shown objects...  May take minutes. Please wait."},
    {62481, u" No Assemblies In Model"},
    {62482, u" Select None"},
    {62483, u"Fail to open file %1 for output."},
    {62490, u"Too many errors."},
    {62491, u"Too many warnings."},
    {62492, u"Line too long or line without <CR>"},
    {62493, u" @ line %1 :"},
    {62494, u" paring @ line %1, position %2 :"},
    {62495, u"TMin boundary"},
    {62496, u"SMax boundary"},
    {62497, u"TMax boundary"},
    {62498, u"SMin boundary"},
    {62499, u"[Warning]:"},
    {62500, u"[Info]:"},
    {62501, u"[Error]:"},
    {62505, u"Imported dimensions are not scaled by units change."},
    {62506, u"Fail to open file %1 for input"},
    {62507, u"Parsing done."},
    {62508, u"Unknown file type"},
    {62510, u"Write out the following independent entities to file:"},
    {62511, u"Cannot find schema file."},
    {62512, u"Writing file %1 ..."},
    {62513, u"Done writing file"},
    {62514, u"Fail to write file"},
    {62515, u"Cannot find font file"},
    {62516, u"is from IGES entity DE #%1"},
    {62517, u"is from STEP entity #%1"},
    {62518, u"is from VDA entity at line #%1"},
    {62519, u"is from NC entity at block (or line) #%1"},
    {62520, u"is from Xt entity #%1"},
    {62521, u"is from Acis entity #%1"},
    {62522, u"has no source information."},
    {62526, u"%1 one-sided edges were in %2 before stitch."},
    {62527, u"%1 one-sided edges remain after stitch."},
    {62529, u"No Units specified.  Default to Inches."},
    {62530, u"Current Units is %1"},
    {62531, u"File ends prematurely after line"},
    {62532, u"Short line"},
    {62534, u"Entity %1 exists in file already"},
    {62538, u"Missing"},
    {62539, u"Syntax error"},
    {62540, u"Missing %1 or %2"},
    {62541, u"Not enough items in list."},
    {62544, u"Total of %1 objects in %2"},
    {62548, u"Missing keyword: %1"},
    {62551, u"Cannot find help file"},
    {62552, u"File format error"},
    {62553, u"Cannot parse file"},
    {62554, u"File data error"},
    {62569, u"Entity type mismatch"},
    {62570, u"Illegal color"},
    {62571, u"Invalid pointer in"},
    {62572, u"Missing Global Section"},
    {62573, u"Wrong line type"},
    {62574, u"DE sequence number mismatches that in PD line"},
    {62575, u"Invalid pointer"},
    {62576, u"Incorrect char counts in Hollerith string"},
    {62577, u"Missing termination line"},
    {62578, u"Entity type"},
    {62582, u"Missing record delimiter or too many parameters"},
    {62583, u"Acis fails to set save file version"},
    {62584, u"Fail to read file"},
    {62585, u"Wrong component in subassembly"},
    {62587, u"Wrong record type"},
    {62588, u"Illegal name"},
    {62589, u"Invalid value"},
    {62590, u"Object contained in a View is not allowed for this\noperation in Show Only A Drawing mode.\nTo perform this operation, change to Show Only A View mode."},
    {62594, u"No objects in scene."},
    {62595, u"Back sides of Faces/Surfaces are drawn in grey"},
    {62596, u"Switched to Move Wire mode to show back side"},
    {62601, u"Rotation center now is at "},
    {62602, u"%1 is added into %2"},
    {62616, u"Surface/Face at the picked point is degenerated"},
    {62627, u"Done reading file %1"},
    {62628, u"Curve/Edge at the picked point is degenerated"},
    {62647, u"%1 is not created within Quarvex and cannot be moved."},
    {62648, u"The total surface area of picked objects is: %1"},
    {62649, u"Picked bodies/faces/polygons should form closed volumes.\nAll faces should be oriented outward. See manual for more information."},
    {62650, u"The total volume enclosed by the picked objects is: %1"},
    {62651, u"Some or all of the faces are not properly oriented. See manual."},
    {62652, u"The centroid of picked bodies/polygons is at"},
    {62653, u"The moment of inertial about %1 axis through origin is"},
    {62669, u"Automatically switched to Show | Only A Drawing mode. Rotation is restriction to XY."},
    {62670, u"Use Show | Show Only A Drawing to view drawings."},
    {62672, u"Picked point is located at"},
    {62681, u"Direction vector has zero length."},
    {62728, u"All operations are done by first selecting the operation then selecting\nthe objects. Detailed descriptions of Quarvex operations can be found in\nQuarvex user's manual at %1."},
    {62729, u"Operation <%1> cancelled"},
    {62730, u"View %1 pushed on stack."},
    {62731, u"View %1 is removed from stack."},
    {62732, u"No views on stack."},
    {62733, u"View %1 is restored from stack."},
    {62734, u"View stack is cleared."},
    {62784, u"to define the plane"},
    {62785, u"Plane's normal is %1"},
    {62786, u"Plane of the picked curve/edge is used."},
    {62787, u"The two curve/edge points and/or directions are identical.\nA plane cannot be defined."},
    {62788, u"The two curve/edge directions do not intersect.\nPlane through the first curve/edge point is used."},
    {62789, u"Picked point/vertex is on the tangent line of the picked curve/edge."},
    {62790, u"Picked points/vertices are either coincidental or colinear"},
    {62791, u"Face/Surface normal is %1"},
    {62821, u"Cosmetic Graphics cleared"},
    {62826, u"Switch to Show A Drawing mode. Rotation is restricted on XY."},
    {62832, u"Selected region is too small. Region Zoom is aborted."},
    {62833, u"No part/assembly name. Enter part/assembly name to Find By Name window."},
    {62835, u"Click on Find By Name button to start a new search."},
    {62836, u"Zero picture width or picture width/height exceed paper size.\nPrint to fit into page."},
    {62839, u"Cannot get device driver"},
    {62840, u"Performing high resolution print ..."},
    {62841, u"Finish sending image to printer"},
    {62843, u"Your graphics engine vendor is %1.\nYour graphics engine version is %2."},
    {62874, u"Only one object in the last pick."},
    {62878, u"Current Units is changed to"},
    {62880, u"Done stitching."},
    {62896, u"Imported dimensions will not regenerate."},
    {62921, u"Last operation is undone!"},
    {62934, u"to define circle"},
    {62939, u"Continuing %1"},
    {62943, u"Enter a unique name"},
    {62944, u"Name exists already"},
    {62961, u"Create Markup Attached to Screen Upper Right Corner"},
    {62964, u"Not an oriented solid. Stitch the body first."},
    {62965, u"Body is not an oriented solid. The result may be incorrect."},
    {62970, u"Do you want to save model%1before exit?"},
    {62974, u"Picked face is not in the same body as the others."},
    {62975, u"Picked face is not connected to the other picked faces"},
    {62979, u"Cross-section/Clipping plane exists"},
    {63006, u"Cannot find DE entity"},
    {63008, u"No TopLevel Bodies or Polygons In Model"},
    {63009, u"TopLevel Bodies and Polygons:"},
    {63011, u"Invalid empty (sub)assemblies:"},
    {63012, u"Reference by multiple top-level assemblies or by the model and a top-level assembly is illegal."},
    {63013, u"Reference by multiple subassemblies is illegal."},
    {63014, u"No invalid assemblies"},
    {63020, u"%1 non-degenerated facets are read from the file"},
    {63035, u"No fixes to assemblies.  The result is:"},
    {63036, u"Invalid (sub)assemblies containing both instances and non-instances:"},
    {63037, u"Save to file %1?"},
    {63040, u"Exceed file limit"},
    {63050, u" misses # in entity id"},
    {63056, u"Current active coordinate system is %1"},
    {63057, u"Current active coordinate system is the global coordinate system"},
    {63059, u"%1 is not part of a hole on the list"},
    {63064, u"Cannot find the hole with ID = %1."},
    {63065, u"STL accuracy value too small"},
    {63066, u"Distance from %1 to %2 > accuracy. Dist = "},
    {63067, u"Too much refinement. Should use larger fineness values."},
    {63068, u"Writing file ..."},
    {63071, u"Popup menu disabled in Show Only a Drawing"},
    {63073, u" is emtpy"},
    {63074, u"Not Available in Show Drawing/View Mode"},
    {63075, u"Write out the following dependent entities to file"},
    {63081, u"is from Xt entity #%1, node_id = #%2"},
    {63082, u"Illegal expression in Find By Name"},
};

} // namespace

const char16_t* loadString(int32_t id)
{
    const auto* end = std::end(stringTable);
    const auto* it = std::lower_bound(std::begin(stringTable), end, id,
                                      [](const StringEntry& e, int32_t key) { return e.id < key; });
    return it != end && it->id == id ? it->text : nullptr;
}

SpTwstr substituteArgs(const char16_t* pattern, const char16_t* arg1, const char16_t* arg2)
{
    std::u16string result;
    for (const char16_t* p = pattern; p && *p; ++p) {
        if (p[0] == u'%' && (p[1] == u'1' || p[1] == u'2')) {
            const char16_t* arg = p[1] == u'1' ? arg1 : arg2;
            if (arg)
                result += arg;
            ++p;
            continue;
        }
        result += *p;
    }
    return SpTwstr(result);
}

SpTwstr formatMessage(int32_t id, const char16_t* arg1, const char16_t* arg2)
{
    return substituteArgs(loadString(id), arg1, arg2);
}
