// The main frame's menu bar as data: every item of its twelve menus in menu order with its command
// id, caption, check mark and the drawing-alone rule, and the update rules the menus and the
// toolbar read for each command.
#pragma once
#include <cstdint>
#include <span>

class SpTwstr;

class wxMenu;
class wxMenuBar;

enum SpTmenuITEMflag : uint8_t {
    // Grey while a drawing is shown alone.
    kItemDrawingRule = 0x1,
    kItemCheck = 0x2,
    kItemSeparatorBefore = 0x4,
    // Writes "-------- " and the caption to the log before it runs.
    kItemEcho = 0x8,
};

struct SpTmenuITEM {
    const char* menu;
    // Null: the item sits in the menu itself.
    const char* submenu;
    int32_t id;
    const char* caption;
    uint8_t flags;
};

// The items of every menu but File, which the document's writers and prints fill.
std::span<const SpTmenuITEM> frameMenuItems();
// The bar's titles, File first.
std::span<const char* const> frameMenuTitles();
const SpTmenuITEM* findFrameMenuItem(int32_t id);

// Enabled: the drawing-alone rule, then the command's own rule; commands not yet built are grey.
bool isFrameCommandEnabled(int32_t id);
// The check mark of a command that has one in the display flags, display mode or mouse mode;
// false when the command has no such rule.
bool frameCommandCheck(int32_t id, bool& checked);

// The log's text of a menu item (menu 128 only): its caption, for the echo line.
bool frameMenuItemText(int32_t menuId, int32_t commandId, SpTwstr& out);
// "-------- " and the command's caption up to its tab, one line in the log.
void echoFrameCommand(int32_t id);
// The log's caption hook and the echo of the items that carry one, before their commands run.
void connectFrameMenuEcho();

// The bar with the File menu given and the other menus from the table.
wxMenuBar* buildFrameMenuBar(wxMenu* fileMenu);
