/*
 * Keeps the layouts of the main dialog and its three pages as constant tables and finds one by its
 * id. Each table of controls is an array of its own, and kTemplates ties it to a caption, font
 * size and measures through a span, so the arrays have to be defined before it. All of it has
 * static storage, so the pointer FindDialogTemplate returns, and the span within it, stay valid
 * for the whole run of the program.
 */
#include "res/DialogTemplate.h"

#include <array>

#include "res/resource.h"

namespace {

// Shared by the controls in these tables; a style without WS_VISIBLE would make a control that
// starts hidden.
constexpr std::uint32_t kChild = WS_CHILD | WS_VISIBLE;

// 102: the main dialog, 263 x 102 units, 8 pt.
constexpr ControlTemplate kMonitorControls[] = {
    {IDC_PAGE_TAB, ControlKind::Tab, u"Tab1", 7, 22, 108, 38, kChild},
    {IDC_PORT_COMBO, ControlKind::ComboBox, u"", 21, 3, 35, 72,
     kChild | CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP},
    {IDC_STATIC, ControlKind::Static, u"Port:", 2, 5, 17, 8, kChild | SS_LEFT | WS_GROUP},
    {IDC_STATIC, ControlKind::Static, u"Reset:", 88, 5, 22, 8, kChild | SS_LEFT | WS_GROUP},
    {IDC_RESET_COMBO, ControlKind::ComboBox, u"", 111, 3, 39, 92,
     kChild | CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP},
    {IDC_OPEN_BUTTON, ControlKind::Button, u"OPEN", 57, 3, 25, 12, kChild | WS_TABSTOP},
    {IDC_SEND_BUTTON, ControlKind::Button, u"SEND", 151, 3, 27, 12,
     kChild | WS_TABSTOP | WS_DISABLED},
};

// 130: the raw data page, 10 pt. Its controls are placed at every size change.
constexpr ControlTemplate kRawDataControls[] = {
    {IDC_RAW_EDIT, ControlKind::Edit, u"", 0, 14, 180, 80,
     kChild | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_VSCROLL |
         WS_HSCROLL | WS_BORDER | WS_TABSTOP},
    {IDC_LOGFILE_LABEL, ControlKind::Static, u"LogFile:", 2, 0, 28, 12, kChild | SS_LEFT},
    {IDC_LOGFILE_EDIT, ControlKind::Edit, u"", 30, 0, 120, 12,
     kChild | ES_READONLY | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
    {IDC_LOG_BUTTON, ControlKind::Button, u"Start", 152, 0, 30, 12, kChild | WS_TABSTOP},
};

// 131: the signal page, 187 x 94 units, 10 pt: bars 1009..1020, PRN boxes 1030..1041.
constexpr std::array<ControlTemplate, 24> MakeSignalControls() {
    // Bars fill places 0 to 11 and boxes 12 to 23, so all the bars come before the boxes in tab
    // order. The size must stay twice the loop's count, or entries would be left empty or written
    // past the end.
    std::array<ControlTemplate, 24> controls{};
    for (int i = 0; i < 12; ++i) {
        // Columns are 15 units apart and 10 wide: bar 0 starts at x 5, bar 11 at 170 and ends at
        // 180, inside the page's 187. A bar reaches down to y 75, and its box starts below at 78
        // with the same x.
        controls[static_cast<std::size_t>(i)] = {IDC_SIGNAL_BAR_FIRST + i,
                                                 ControlKind::Progress,
                                                 u"Progress1",
                                                 5 + i * 15,
                                                 5,
                                                 10,
                                                 70,
                                                 kChild | WS_BORDER | PBS_VERTICAL};
        controls[static_cast<std::size_t>(12 + i)] = {
            IDC_PRN_EDIT_FIRST + i,
            ControlKind::Edit,
            u"",
            5 + i * 15,
            78,
            10,
            12,
            kChild | WS_DISABLED | WS_BORDER | WS_TABSTOP | ES_CENTER | ES_AUTOHSCROLL | ES_READONLY};
    }
    return controls;
}
// A named array is needed because the span in kTemplates only points at its elements; the result
// of a direct call there would be gone before anyone read it.
constexpr std::array<ControlTemplate, 24> kSignalControls = MakeSignalControls();

// 132: the satellite page, 10 pt; left-aligned statics and the sky view.
constexpr ControlTemplate kSatelliteControls[] = {
    {IDC_UTC_DATE_LABEL, ControlKind::Static, u"UTC Date :", 100, 5, 50, 10, kChild | SS_LEFT},
    {IDC_UTC_DATE, ControlKind::Static, u"", 150, 5, 60, 10, kChild | SS_LEFT},
    {IDC_UTC_TIME_LABEL, ControlKind::Static, u"UTC Time :", 100, 17, 50, 10, kChild | SS_LEFT},
    {IDC_UTC_TIME, ControlKind::Static, u"", 150, 17, 60, 10, kChild | SS_LEFT},
    {IDC_LATITUDE_LABEL, ControlKind::Static, u"Latitude :", 100, 29, 50, 10, kChild | SS_LEFT},
    {IDC_LONGITUDE_LABEL, ControlKind::Static, u"Longitude :", 100, 41, 50, 10, kChild | SS_LEFT},
    {IDC_LATITUDE, ControlKind::Static, u"", 150, 29, 60, 10, kChild | SS_LEFT},
    {IDC_LONGITUDE, ControlKind::Static, u"", 150, 41, 60, 10, kChild | SS_LEFT},
    {IDC_FIX_STATUS_LABEL, ControlKind::Static, u"Fix Status :", 100, 53, 50, 10, kChild | SS_LEFT},
    {IDC_FIX_STATUS, ControlKind::Static, u"", 150, 53, 60, 10, kChild | SS_LEFT},
    {IDC_HDOP_LABEL, ControlKind::Static, u"HDOP :", 100, 65, 50, 10, kChild | SS_LEFT},
    {IDC_HDOP, ControlKind::Static, u"", 150, 65, 60, 10, kChild | SS_LEFT},
    {IDC_SKY_VIEW, ControlKind::Picture, u"", 0, 0, 94, 94, kChild | SS_BITMAP},
};

// Spans take their length from the arrays, so a control added above needs no count changed here.
// The pages carry WS_CHILD without WS_VISIBLE, while the main dialog is visible from the start.
constexpr DialogTemplate kTemplates[] = {
    {IDD_MONITOR_DIALOG, u"Quenvar", 8, 263, 102, WS_VISIBLE, kMonitorControls},
    {IDD_RAWDATA_PAGE, u"", 10, 187, 94, WS_CHILD, kRawDataControls},
    {IDD_SIGNAL_PAGE, u"", 10, 187, 94, WS_CHILD, kSignalControls},
    {IDD_SATELLITE_PAGE, u"", 10, 187, 94, WS_CHILD, kSatelliteControls},
};

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
    // Goes through the table by reference, since the address of an entry is returned and that of a
    // loop copy would dangle.
    for (const DialogTemplate& t : kTemplates) {
        if (t.id == id) {
            return &t;
        }
    }
    return nullptr;
}
