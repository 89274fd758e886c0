#include "app/CMonitorApp.h"

#include "app/CMonitorDlg.h"

bool CMonitorApp::InitInstance() {
    CMonitorDlg dlg;
    m_pMainWnd = &dlg;
    dlg.DoModal();  // OK and Cancel both end the program
    m_pMainWnd = nullptr;
    return false;
}
