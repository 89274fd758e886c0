#pragma once

// Template, icon and control ids of the program.

#define IDR_MAINFRAME 128

#define IDD_MONITOR_DIALOG 102
#define IDD_RAWDATA_PAGE 130
#define IDD_SIGNAL_PAGE 131
#define IDD_SATELLITE_PAGE 132

// Main dialog
#define IDC_PORT_COMBO 1002
#define IDC_PAGE_TAB 1003
#define IDC_RESET_COMBO 1010
#define IDC_OPEN_BUTTON 1011
#define IDC_SEND_BUTTON 1012

// Raw data page
#define IDC_LOGFILE_EDIT 1001
#define IDC_RAW_EDIT 1007
#define IDC_LOGFILE_LABEL 1027
#define IDC_LOG_BUTTON 1028

// Signal page: bars 1009..1020 and PRN boxes 1030..1041, column i is base + i
#define IDC_SIGNAL_BAR_FIRST 1009
#define IDC_PRN_EDIT_FIRST 1030

// Satellite page
#define IDC_UTC_DATE_LABEL 1013
#define IDC_UTC_DATE 1014
#define IDC_UTC_TIME_LABEL 1015
#define IDC_UTC_TIME 1016
#define IDC_LATITUDE_LABEL 1017
#define IDC_LATITUDE 1018
#define IDC_LONGITUDE_LABEL 1019
#define IDC_LONGITUDE 1020
#define IDC_FIX_STATUS_LABEL 1021
#define IDC_FIX_STATUS 1022
#define IDC_HDOP_LABEL 1023
#define IDC_HDOP 1024
#define IDC_SKY_VIEW 1026

// A control without an id (labels of the main dialog)
#define IDC_STATIC (-1)
