#include "app/CMonitorApp.h"

#include "app/CMonitorDlg.h"

bool CMonitorApp::InitInstance() {
    CMonitorDlg dlg;
    if (m_bReceiverGiven) {
        dlg.SetCommandLineFamily(m_receiver);
    }
    if (m_nBaud >= 0) {
        dlg.SetCommandLineBaud(m_nBaud);
    }
    if (m_reference) {
        dlg.SetCommandLineReference(*m_reference);
    }
    if (m_pSimulator) {
        dlg.FollowSimulator(*m_pSimulator);
    }
    m_pMainWnd = &dlg;
    dlg.DoModal();  // OK and Cancel both end the program
    m_pMainWnd = nullptr;
    return false;
}
