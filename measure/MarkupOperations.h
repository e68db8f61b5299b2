// Markups: notes of free text put at a window position, in a window corner, or beside a point of
// the model with a leader to it; the operations that create them and the text entry they share
// with the markup text dialog (the window shows the dialog, the entry keeps its state).
#pragma once
#include "display/pick/SpToper.h"

#include <cstdint>
#include <string>
#include <vector>

class SpTdbMARKUP;
class SpTmodalessMETHOD;

constexpr int32_t kCmdScreenMarkup = 32964;
constexpr int32_t kCmdPointMarkup = 32965;
constexpr int32_t kCmdCurveMarkup = 32966;
constexpr int32_t kCmdSurfaceMarkup = 32967;
constexpr int32_t kCmdLowerLeftMarkup = 33116;
constexpr int32_t kCmdLowerRightMarkup = 33118;
constexpr int32_t kCmdUpperRightMarkup = 33117;
constexpr int32_t kCmdUpperLeftMarkup = 33114;

// The creating operations: the last argument is the text.
class SpTmarkupOP : public SpToper {
public:
    SpTmarkupOP(int32_t title, int32_t argumentCount);
    bool execute() override;
    // A new markup registered in the current model, without text; placed by the operation's
    // arguments (here: at the last picked point, positioned by the click of argument 1, with one
    // leader).
    virtual SpTdbMARKUP* createMarkupEntity();

protected:
    void addTextArgument();
};

class SpTscreenMARKUP : public SpTmarkupOP {
public:
    SpTscreenMARKUP();
    SpTdbMARKUP* createMarkupEntity() override;
};

class SpTcornerMARKUP : public SpTmarkupOP {
public:
    explicit SpTcornerMARKUP(int32_t cornerCode);
    SpTdbMARKUP* createMarkupEntity() override;
    int32_t corner;
};

class SpTptMARKUP : public SpTmarkupOP {
public:
    SpTptMARKUP();
    // Takes the pickable-vertex markers of its pick out of the overlay lists, however it ends.
    ~SpTptMARKUP() override;
    SpTdbMARKUP* createMarkupEntity() override;
};

class SpTcrvMARKUP : public SpTmarkupOP {
public:
    SpTcrvMARKUP();
};

class SpTsrfMARKUP : public SpTmarkupOP {
public:
    SpTsrfMARKUP();
};

// The text argument's callbacks: binding the text entry to the operation (and showing the
// window's dialog through its port), and its suspension (1) or cancellation (0), which takes away
// a markup still being created.
void openMarkupTextDialog(SpToper* operation);
// The same for changing the text of an existing markup: typing replaces its lines, cancelling
// gives its old lines back.
void openMarkupModifyDialog(SpToper* operation, SpTdbMARKUP* markup);
void closeMarkupTextDialog(uint8_t state, SpTmodalessMETHOD* method);

// What the markup text dialog does as the user works in it. Typing: the first text creates the
// markup, every change replaces its lines ("TextSize", the markup font). OK: an empty text takes
// the markup away and cancels the operation; otherwise the text completes the argument. False when
// no markup operation waits for text.
bool typeMarkupText(const std::vector<std::u16string>& lines);
bool confirmMarkupText();
// The markup the entry is filling, or null.
SpTdbMARKUP* markupBeingTyped();
// Font index and point size of the lines typing makes (the markup font 8 and "TextSize" until
// set); the lines the markup has take them at once.
void setMarkupTextStyle(int32_t font, int32_t pointSize);

// The window's markup text dialog, shown while a markup's text is typed; the batch road has none.
class SpTmarkupDIALOGport {
public:
    // modifying: the entry holds an existing markup whose lines the dialog starts from.
    virtual void show(bool modifying) = 0;
    virtual void disable() = 0;
    virtual void destroy() = 0;

protected:
    ~SpTmarkupDIALOGport() = default;
};
extern SpTmarkupDIALOGport* markupDialogPort;

void registerMarkupCommands();
