#pragma once

#include <cstdint>
#include <span>

// Dialog templates as data: what the dialogs and pages make their controls
// from. Positions and sizes are dialog units, converted to pixels from the
// template's own font when the controls are made.

enum class ControlKind {
    Tab,          // tab bar
    ComboBox,     // drop-down list (sorted when CBS_SORT is set)
    Static,       // plain-text label
    Button,       // push button
    Edit,         // single- or multi-line edit (ES_MULTILINE)
    Progress,     // a level bar: the signal bar takes its place
    Picture,      // a static of bitmap style: the sky view takes its place
};

// Window and control style bits (the values the templates were drawn with).
enum : std::uint32_t {
    WS_CHILD = 0x40000000u,
    WS_VISIBLE = 0x10000000u,
    WS_DISABLED = 0x08000000u,
    WS_BORDER = 0x00800000u,
    WS_VSCROLL = 0x00200000u,
    WS_HSCROLL = 0x00100000u,
    WS_GROUP = 0x00020000u,
    WS_TABSTOP = 0x00010000u,
    ES_CENTER = 0x0001u,
    ES_MULTILINE = 0x0004u,
    ES_AUTOVSCROLL = 0x0040u,
    ES_AUTOHSCROLL = 0x0080u,
    ES_READONLY = 0x0800u,
    CBS_DROPDOWNLIST = 0x0003u,
    CBS_SORT = 0x0100u,
    SS_LEFT = 0x0000u,
    SS_BITMAP = 0x000Eu,
    PBS_VERTICAL = 0x0004u,
};

struct ControlTemplate {
    int id;                 // IDC_..., IDC_STATIC for none
    ControlKind kind;
    const char16_t* text;   // initial text, u"" for none
    int x, y, cx, cy;       // dialog units
    std::uint32_t style;
};

struct DialogTemplate {
    int id;                  // IDD_...
    const char16_t* caption; // u"" for a page
    int pointSize;           // of the template font
    int cx, cy;              // dialog units
    std::uint32_t style;
    std::span<const ControlTemplate> controls;  // in template (tab) order
};

// The template with this id; nullptr for an unknown id.
const DialogTemplate* FindDialogTemplate(int id);
