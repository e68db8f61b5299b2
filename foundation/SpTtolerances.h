// The tolerance record: eight scalar tolerances and the stacks of scales, parameter scales,
// relative accuracies, surface direction lengths and surfaces of the operations under way; the program-wide instance,
// the push/pop bracket and the reading of the "TolDefault" file. The tolerance context of an
// operation is a reference to the record in use: toleranceSettings, or a pool work item's own
// copy (made with the copy constructor from a record that does not change while items run).
#pragma once
#include "foundation/SpTbasicARRAY.h"

#include <string>
#include <string_view>

class SpTgeomBSPLcrv;
class SpTgeomBSPLsrf;

class SpTtolerances {
public:
    SpTtolerances();
    // Scalars copied, each stack copied into storage of its own (surface pointers shared, not owned).
    SpTtolerances(const SpTtolerances& other);
    SpTtolerances& operator=(const SpTtolerances&) = delete;
    ~SpTtolerances() = default;

    double angleTolerance = 0.001;
    double samePointTolerance = 1e-4;
    // The relative accuracy a fresh record starts with.
    static constexpr double kDefaultAccuracy = 8e-5;
    double sameKnotTolerance = 1e-8;
    double computationalAccuracy = 1e-10;
    double sameWeightTolerance = 1e-5;
    double zTolerance = 1e-8;
    double planarityTolerance = 2e-7;
    double edgeMatchAccuracy = 0.001;
    SpTbasicARRAY<double> scaleStack{4};
    SpTbasicARRAY<double> parameterScaleStack{4};
    SpTbasicARRAY<double> accuracyStack{4};
    SpTbasicARRAY<SpTgeomBSPLsrf*> surfaceStack{2};
    // A surface's control-net lengths along u and v, pushed and popped as a pair.
    SpTbasicARRAY<double> directionLengthStack{4};

    // Tops of the stacks; the caller (or one of its callers) should have pushed an entry. A caller
    // that did not still reads a defined value: a unit scale, the default accuracy, no surface.
    double currentScale() const { return scaleStack.count > 0 ? scaleStack.items[scaleStack.count - 1] : 1.0; }
    double currentParameterScale() const
    {
        return parameterScaleStack.count > 0 ? parameterScaleStack.items[parameterScaleStack.count - 1] : 1.0;
    }
    double currentAccuracy() const
    {
        return accuracyStack.count > 0 ? accuracyStack.items[accuracyStack.count - 1] : kDefaultAccuracy;
    }
    SpTgeomBSPLsrf* currentSurface() const
    {
        return surfaceStack.count > 0 ? surfaceStack.items[surfaceStack.count - 1] : nullptr;
    }
    // The top pair's length along u (direction 0) or v (1); 1 when nothing was pushed.
    double currentDirectionLength(int direction) const
    {
        return directionLengthStack.count >= 2 ? directionLengthStack.items[directionLengthStack.count - 2 + (direction != 0)]
                                               : 1.0;
    }
    // Derived tolerances.
    double linearAccuracy() const { return currentAccuracy() * currentScale(); }
    double samePointDistance() const { return samePointTolerance * currentScale(); }
    double sameParamPointDistance() const { return samePointTolerance * currentParameterScale(); }

    // Pushes: prefer SpTtolBRACKET, which pops on every way out. A scale below
    // computationalAccuracy (0 for a point-like object) is raised to it.
    void pushScale(double size) { scaleStack.append(size > computationalAccuracy ? size : computationalAccuracy); }
    void pushParameterScale(double range) { parameterScaleStack.append(range); }
    void pushAccuracy(double relative) { accuracyStack.append(relative); }
    void pushSurface(SpTgeomBSPLsrf* surface) { surfaceStack.append(surface); }
    void pushDirectionLengths(double lu, double lv)
    {
        directionLengthStack.append(lu);
        directionLengthStack.append(lv);
    }
    // Pops: count - 1 unless already 0.
    void popScale() { popStack(scaleStack); }
    void popParameterScale() { popStack(parameterScaleStack); }
    void popAccuracy() { popStack(accuracyStack); }
    void popSurface() { popStack(surfaceStack); }
    void popDirectionLengths()
    {
        popStack(directionLengthStack);
        popStack(directionLengthStack);
    }
    // Replaces the top of accuracyStack (pushes when it is empty).
    void replaceAccuracy(double relative);

    // The one range of the program-wide accuracy, whoever sets it ("TolDefault", the batch
    // option, a native file): finite and above 1e-7 (the batch option's limit), at most 0.01
    // (the dialog's upper limit).
    static bool isAcceptedAccuracy(double relative);
    // Replaces the top of accuracyStack when the value is in range, else keeps the old value
    // and logs a warning naming where the value came from ("stored in the file") and the
    // range. Returns whether it was taken.
    bool setAccuracyFrom(double relative, const char16_t* source);
    bool setStoredAccuracy(double relative) { return setAccuracyFrom(relative, u"stored in the file"); }

    // Queries that evaluate geometry: defined with the curves and surfaces
    // (geometry/ToleranceQueries.cpp), so only code that links the geometry calls them.
    // Two parameter points of the surface on top of surfaceStack: false beyond 5 % of the top
    // parameter scale; otherwise their 3-D points lie within the top accuracy times the scale
    // of the operation below the top one (the surface's own scale is the top).
    bool sameSurfacePoint(const double* a, const double* b) const;
    // Two parameters of the curve: false beyond 5 % of its parameter range; otherwise their
    // points lie strictly within the linear accuracy.
    bool sameCurvePoint(SpTgeomBSPLcrv& curve, double a, double b) const;
    // The linear accuracy of the curve turned into a parameter length: range x top parameter
    // scale x top accuracy / the curve's largest extent.
    double curveParameterAccuracy(SpTgeomBSPLcrv& curve) const;

    // Reads the program folder's "TolDefault" (silently nothing when it cannot be opened).
    void readDefaultsFile();
    // The same from a given path; false when the file could not be opened.
    bool readDefaultsFrom(const std::string& path);
    // The same rules over text already in memory (the file's contents).
    void readDefaultsText(std::string_view text);

private:
    template <class T>
    static void popStack(SpTbasicARRAY<T>& stack)
    {
        if (stack.count > 0) --stack.count;
    }
    bool applyDefault(int key, double value);
    friend class SpTtolDefaultREADER;
};

// The program-wide record.
extern SpTtolerances toleranceSettings;

// Pops of a scale push and of a parameter-scale push (count - 1 unless already 0).
void popTolerance(SpTtolerances* tolerances);
void popSecondToleranceScale(SpTtolerances* tolerances);

// Scope guard for the pushes of one operation: whatever it pushed is popped when it goes out of
// scope, exceptions included.
class SpTtolBRACKET {
public:
    explicit SpTtolBRACKET(SpTtolerances& tolerances) : tol(&tolerances) {}
    SpTtolBRACKET(const SpTtolBRACKET&) = delete;
    SpTtolBRACKET& operator=(const SpTtolBRACKET&) = delete;
    ~SpTtolBRACKET() { popAll(); }

    void pushScale(double size) { tol->pushScale(size); ++scales; }
    void pushParameterScale(double range) { tol->pushParameterScale(range); ++parameterScales; }
    void pushAccuracy(double relative) { tol->pushAccuracy(relative); ++accuracies; }
    void pushSurface(SpTgeomBSPLsrf* surface) { tol->pushSurface(surface); ++surfaces; }
    void pushDirectionLengths(double lu, double lv) { tol->pushDirectionLengths(lu, lv); ++directionPairs; }
    // Pops everything pushed so far through this bracket.
    void popAll();
    SpTtolerances& record() const { return *tol; }

private:
    SpTtolerances* tol;
    int scales = 0;
    int parameterScales = 0;
    int accuracies = 0;
    int surfaces = 0;
    int directionPairs = 0;
};
