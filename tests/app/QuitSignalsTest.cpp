// SIGTERM, SIGINT and SIGHUP close the main dialog as the close box does, on
// the event loop; a message box that is open is closed first, and the
// dialog only once the handler that showed the box has returned.

#include <csignal>
#include <memory>

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "AppTestSupport.h"
#include "app/CMonitorApp.h"
#include "app/CMonitorDlg.h"
#include "app/CQuitSignals.h"
#include "support/CScriptedSerialLayer.h"
#include "platform/qt/AfxMessageBox.h"
#include "serial/CGpsPort.h"

namespace {

class QuitSignalsTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        layer.AddDevice(u"COM1:");
        dlg = std::make_unique<CMonitorDlg>(nullptr, &layer);
        dlg->Create();
        app.m_pMainWnd = dlg.get();
        c = std::make_unique<DialogControls>(*dlg);
        c->openButton->click();
        ASSERT_EQ(c->openButton->text(), "CLOSE");
        ASSERT_EQ(layer.OpenPorts(), 1);
    }
    void TearDown() override { app.m_pMainWnd = nullptr; }

    CScriptedSerialLayer layer;
    CMonitorApp app;
    std::unique_ptr<CMonitorDlg> dlg;
    std::unique_ptr<DialogControls> c;
};

TEST_P(QuitSignalsTest, SignalClosesTheDialogAndItsPort) {
    const CQuitSignals quit(app);
    ASSERT_TRUE(quit.IsInstalled());
    std::raise(GetParam());
    // Nothing happens inside the handler: the event loop does the closing.
    EXPECT_TRUE(dlg->isVisible());
    ASSERT_TRUE(WaitUntil([&] { return !dlg->isVisible(); }, 5000));
    EXPECT_EQ(dlg->result(), QDialog::Rejected);
    EXPECT_EQ(dlg->Port(), nullptr);
    EXPECT_EQ(layer.OpenPorts(), 0);
}

TEST_P(QuitSignalsTest, AnOpenMessageBoxIsClosedFirstAndTheDialogAfterItsHandler) {
    const CQuitSignals quit(app);
    ASSERT_TRUE(quit.IsInstalled());
    bool boxShown = false;
    QTimer::singleShot(0, [&] {
        boxShown = QApplication::activeModalWidget() != nullptr && IsMessageBoxOpen();
        std::raise(GetParam());
    });
    // A box left open by a fault fails the test rather than hanging it.
    bool boxLeftOpen = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&] {
        if (QWidget* box = QApplication::activeModalWidget(); box && box != dlg.get()) {
            boxLeftOpen = true;
            box->close();
        }
    });
    guard.start(10000);
    // As a handler of the dialog would: a box, then the port again.
    AfxMessageBox(QStringLiteral("Port open first!!"));
    EXPECT_FALSE(boxLeftOpen);
    EXPECT_TRUE(boxShown);
    EXPECT_FALSE(IsMessageBoxOpen());
    EXPECT_TRUE(dlg->isVisible()) << "the dialog closed under the handler";
    ASSERT_NE(dlg->Port(), nullptr);
    EXPECT_TRUE(dlg->Port()->m_bRunning);
    ASSERT_TRUE(WaitUntil([&] { return !dlg->isVisible(); }, 5000));
    EXPECT_EQ(dlg->Port(), nullptr);
    EXPECT_EQ(layer.OpenPorts(), 0);
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalsTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM  ? "SIGTERM"
                                                : info.param == SIGINT ? "SIGINT"
                                                                       : "SIGHUP");
                         });

}  // namespace
