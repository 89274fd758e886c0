// The raw data page taking the lines of one notification as a batch: the view
// and the log end up exactly as with one AppendText per line, and the log is
// written once, at the end of the batch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>

#include "pages/CRawDataPage.h"
#include "platform/qt/AfxMessageBox.h"
#include "platform/qt/CDialogBuilder.h"
#include "platform/qt/DocumentsFolder.h"
#include "res/resource.h"

namespace {

using testing::ElementsAre;

std::u16string U16(const std::string& bytes) {
    return std::u16string(bytes.begin(), bytes.end());
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A page in a shown dialog of a fixed size, logging into the documents folder;
// unless told otherwise, each batch is shown as it ends.
struct ShownPage {
    explicit ShownPage(int refreshMs = 0) {
        page.Create(&dialog);
        page.SetRefreshInterval(refreshMs);
        page.SetClock([] { return CLocalTime(9, 5, 7); });
        dialog.resize(480, 260);
        dialog.show();
        page.setGeometry(0, 0, 480, 260);
        page.show();
        button = qobject_cast<QPushButton*>(CDialogBuilder::Find(&page, IDC_LOG_BUTTON));
        fileEdit = qobject_cast<QLineEdit*>(CDialogBuilder::Find(&page, IDC_LOGFILE_EDIT));
        rawEdit = qobject_cast<QPlainTextEdit*>(CDialogBuilder::Find(&page, IDC_RAW_EDIT));
    }
    QString LogPath() const { return fileEdit->text(); }

    QWidget dialog;
    CRawDataPage page;
    QPushButton* button = nullptr;
    QLineEdit* fileEdit = nullptr;
    QPlainTextEdit* rawEdit = nullptr;
};

class RawDataBatchTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        SetDocumentsFolder(m_folder.path());
        SetMessageBoxHook([this](const QString& text) { m_messages.push_back(text); });
    }
    void TearDown() override {
        SetMessageBoxHook({});
        SetDocumentsFolder(QString());
    }

    QTemporaryDir m_folder;
    std::vector<QString> m_messages;
};

std::string Line(int n, int length) {
    std::string line = "$GPGSV," + std::to_string(n) + ",";
    line.resize(static_cast<std::size_t>(length) - 2, 'x');
    return line + "\r\n";
}

TEST_F(RawDataBatchTest, ABatchShowsAndLogsWhatOneAppendPerLineWould) {
    // Batches of lines as notifications bring them, from a view that already
    // holds some text: within the view's height, past it, across the point
    // where the view starts again, across it twice, one line, none, and one
    // long line wider than the view.
    const struct {
        const char* what;
        int before;  // lines of 40 characters already shown
        std::vector<int> lengths;
    } cases[] = {
        {"a few lines", 2, {40, 60, 70}},
        {"more than the view shows", 5, std::vector<int>(60, 66)},
        {"the view starts again inside", 240, std::vector<int>(30, 72)},
        {"starts again twice", 0, std::vector<int>(400, 70)},
        {"starts again with the first line", 257, std::vector<int>(5, 50)},
        {"one line", 12, {68}},
        {"nothing", 12, {}},
        {"a line wider than the view", 3, {30, 900, 40}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShownPage single;
        ShownPage batched;
        single.button->click();
        batched.button->click();
        ASSERT_NE(single.LogPath(), batched.LogPath());
        for (int i = 0; i < c.before; ++i) {
            single.page.AppendText(U16(Line(i, 40)));
            batched.page.AppendText(U16(Line(i, 40)));
        }
        batched.page.BeginBatch();
        int n = 0;
        for (int length : c.lengths) {
            single.page.AppendText(U16(Line(++n, length)));
            batched.page.AppendText(U16(Line(n, length)));
        }
        batched.page.EndBatch();

        EXPECT_EQ(batched.rawEdit->toPlainText(), single.rawEdit->toPlainText());
        EXPECT_EQ(batched.rawEdit->verticalScrollBar()->value(),
                  single.rawEdit->verticalScrollBar()->value());
        EXPECT_EQ(batched.rawEdit->horizontalScrollBar()->value(),
                  single.rawEdit->horizontalScrollBar()->value());
        EXPECT_EQ(batched.rawEdit->textCursor().position(),
                  single.rawEdit->textCursor().position());
        EXPECT_EQ(ReadFile(batched.LogPath()), ReadFile(single.LogPath()));
        // The count of characters shown went on the same way: the next line
        // starts the view again in both or in neither.
        for (int i = 0; i < 150; ++i) {
            single.page.AppendText(U16(Line(i, 40)));
            batched.page.AppendText(U16(Line(i, 40)));
        }
        EXPECT_EQ(batched.rawEdit->toPlainText(), single.rawEdit->toPlainText());
    }
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(RawDataBatchTest, TheLogIsWrittenOnceAtTheEndOfTheBatch) {
    ShownPage p;
    p.button->click();
    p.page.BeginBatch();
    p.page.AppendText(U16("$GPGGA,1*00\r\n"));
    p.page.AppendText(U16("$GPRMC,2*00\r\n"));
    EXPECT_EQ(ReadFile(p.LogPath()), "");
    EXPECT_EQ(p.rawEdit->toPlainText(), "");
    // A batch inside (a notification handled while a message box is open)
    // shows everything pending, in order.
    p.page.BeginBatch();
    p.page.AppendText(U16("$GPGSA,3*00\r\n"));
    p.page.EndBatch();
    EXPECT_EQ(ReadFile(p.LogPath()), "$GPGGA,1*00\r\n$GPRMC,2*00\r\n$GPGSA,3*00\r\n");
    p.page.AppendText(U16("$GPVTG,4*00\r\n"));
    EXPECT_EQ(ReadFile(p.LogPath()), "$GPGGA,1*00\r\n$GPRMC,2*00\r\n$GPGSA,3*00\r\n");
    p.page.EndBatch();
    EXPECT_EQ(ReadFile(p.LogPath()),
              "$GPGGA,1*00\r\n$GPRMC,2*00\r\n$GPGSA,3*00\r\n$GPVTG,4*00\r\n");
    EXPECT_EQ(p.rawEdit->toPlainText(), "$GPGGA,1*00\n$GPRMC,2*00\n$GPGSA,3*00\n$GPVTG,4*00\n");
    p.page.EndBatch();  // one too many changes nothing
    p.page.AppendText(U16("$GPZDA,5*00\r\n"));
    EXPECT_TRUE(ReadFile(p.LogPath()).endsWith("$GPZDA,5*00\r\n"));
}

TEST_F(RawDataBatchTest, StopAndStartInsideABatchLogOnlyTheLinesAppendedWhileLogging) {
    // The user presses the button while a message box of the batch is open.
    ShownPage p;
    p.button->click();
    const QString first = p.LogPath();
    p.page.BeginBatch();
    p.page.AppendText(U16("$GPGGA,logged*00\r\n"));
    p.button->click();  // Stop
    EXPECT_EQ(ReadFile(first), "$GPGGA,logged*00\r\n");
    p.page.AppendText(U16("$GPRMC,not logged*00\r\n"));
    p.button->click();  // Start: a new log
    const QString second = p.LogPath();
    ASSERT_NE(second, first);
    p.page.AppendText(U16("$GPGSA,second log*00\r\n"));
    p.page.EndBatch();
    EXPECT_EQ(ReadFile(first), "$GPGGA,logged*00\r\n");
    EXPECT_EQ(ReadFile(second), "$GPGSA,second log*00\r\n");
    EXPECT_EQ(p.rawEdit->toPlainText().count("$GP"), 3);
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(RawDataBatchTest, AFailedWriteOfABatchStopsTheLogOnce) {
    ShownPage p;
    p.button->click();
    const QString path = p.LogPath();
    const std::string line = "$GPRMC,161229.487,A,3723.2475,N*00\r\n";
    {
        // Room for three lines and ten bytes of the fourth.
        void (*oldHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limit = old;
        limit.rlim_cur = 3 * line.size() + 10;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        p.page.BeginBatch();
        for (int i = 0; i < 6; ++i) {
            p.page.AppendText(U16(line));
        }
        p.page.EndBatch();
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_EQ(p.button->text(), "Start");
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_TRUE(m_messages[0].startsWith("Error : log write failed, logging stopped!!\n"));
    EXPECT_EQ(ReadFile(path).toStdString(), line + line + line + line.substr(0, 10));
    EXPECT_EQ(p.rawEdit->toPlainText().count("$GP"), 6);
}

// Runs the event loop until `done` holds; false after ten seconds.
template <class Done>
bool WaitUntil(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 10000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

TEST_F(RawDataBatchTest, BatchesEndingWithinTheRefreshIntervalAreShownTogetherWhenItIsOver) {
    ShownPage p(200);
    p.button->click();
    p.page.BeginBatch();
    p.page.AppendText(U16("$GPGGA,1*00\r\n"));
    p.page.EndBatch();  // the first is shown at once
    EXPECT_EQ(p.rawEdit->toPlainText(), "$GPGGA,1*00\n");
    EXPECT_EQ(ReadFile(p.LogPath()), "$GPGGA,1*00\r\n");
    for (const char* line : {"$GPRMC,2*00\r\n", "$GPGSA,3*00\r\n"}) {
        p.page.BeginBatch();
        p.page.AppendText(U16(line));
        p.page.EndBatch();
    }
    EXPECT_TRUE(p.page.HasPending());
    // The view waits for its refresh; the log already holds every line
    // (a program killed now loses none of them).
    EXPECT_EQ(p.rawEdit->toPlainText(), "$GPGGA,1*00\n");
    EXPECT_EQ(ReadFile(p.LogPath()), "$GPGGA,1*00\r\n$GPRMC,2*00\r\n$GPGSA,3*00\r\n");
    ASSERT_TRUE(WaitUntil([&] { return !p.page.HasPending(); }));
    EXPECT_EQ(p.rawEdit->toPlainText(), "$GPGGA,1*00\n$GPRMC,2*00\n$GPGSA,3*00\n");
    EXPECT_EQ(ReadFile(p.LogPath()), "$GPGGA,1*00\r\n$GPRMC,2*00\r\n$GPGSA,3*00\r\n");
}

TEST_F(RawDataBatchTest, TextAppendedOutsideABatchComesAfterTheLinesStillWaiting) {
    // A marker of a sent command while received lines wait to be shown.
    ShownPage p(100000);
    p.button->click();
    const QString path = p.LogPath();
    p.page.BeginBatch();
    p.page.EndBatch();  // shown: nothing
    p.page.BeginBatch();
    p.page.AppendText(U16("$GPRMC,received*00\r\n"));
    p.page.EndBatch();
    ASSERT_TRUE(p.page.HasPending());
    p.page.AppendText(U16("# sent\n"));
    EXPECT_FALSE(p.page.HasPending());
    EXPECT_EQ(p.rawEdit->toPlainText(), "$GPRMC,received*00\n# sent\n");
    EXPECT_EQ(ReadFile(p.LogPath()), "$GPRMC,received*00\r\n# sent\n");
    // Stopping the log writes what waits for it first.
    p.page.BeginBatch();
    p.page.AppendText(U16("$GPGGA,last*00\r\n"));
    p.page.EndBatch();
    ASSERT_TRUE(p.page.HasPending());
    p.button->click();
    EXPECT_EQ(ReadFile(path), "$GPRMC,received*00\r\n# sent\n$GPGGA,last*00\r\n");
}

TEST_F(RawDataBatchTest, AHiddenPageLaysOutNothingAndShowsWhenShownWhatItWouldHave) {
    // Another tab shown while notifications come: a few lines, past the point
    // where the view starts again, twice, with a marker line outside a batch
    // after each notification; the log is written as if the page were shown.
    const struct {
        const char* what;
        int before;  // lines of 40 characters shown before the tab changes
        std::vector<int> batches;  // lines of 70 characters per notification
        bool marker;
    } cases[] = {
        {"a few lines", 3, {2, 1}, false},
        {"the view starts again", 240, {10, 10, 10}, false},
        {"starts again twice", 0, {200, 200, 20}, true},
        {"a marker among them", 5, {3, 4}, true},
        {"nothing", 5, {0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ShownPage shown;
        ShownPage hidden;
        shown.button->click();
        hidden.button->click();
        for (int i = 0; i < c.before; ++i) {
            shown.page.AppendText(U16(Line(i, 40)));
            hidden.page.AppendText(U16(Line(i, 40)));
        }
        const QString before = hidden.rawEdit->toPlainText();
        hidden.page.hide();
        int n = 0;
        for (int lines : c.batches) {
            shown.page.BeginBatch();
            hidden.page.BeginBatch();
            for (int i = 0; i < lines; ++i, ++n) {
                shown.page.AppendText(U16(Line(n, 70)));
                hidden.page.AppendText(U16(Line(n, 70)));
            }
            shown.page.EndBatch();
            hidden.page.EndBatch();
            if (c.marker) {
                // A marker line reaches the view at once, after what waits.
                shown.page.AppendText(U16("# 12:00:01.234 sent Cold reset\n"));
                hidden.page.AppendText(U16("# 12:00:01.234 sent Cold reset\n"));
                EXPECT_EQ(hidden.rawEdit->toPlainText(), shown.rawEdit->toPlainText());
            }
            EXPECT_EQ(ReadFile(hidden.LogPath()), ReadFile(shown.LogPath()));
        }
        if (!c.marker) {
            EXPECT_EQ(hidden.rawEdit->toPlainText(), before) << "nothing laid out while hidden";
        }

        hidden.page.show();
        EXPECT_EQ(hidden.rawEdit->toPlainText(), shown.rawEdit->toPlainText());
        EXPECT_EQ(hidden.rawEdit->verticalScrollBar()->value(),
                  shown.rawEdit->verticalScrollBar()->value());
        EXPECT_EQ(hidden.rawEdit->textCursor().position(), shown.rawEdit->textCursor().position());
        // And on from there alike.
        for (int i = 0; i < 150; ++i) {
            shown.page.AppendText(U16(Line(i, 40)));
            hidden.page.AppendText(U16(Line(i, 40)));
        }
        EXPECT_EQ(hidden.rawEdit->toPlainText(), shown.rawEdit->toPlainText());
        EXPECT_EQ(ReadFile(hidden.LogPath()), ReadFile(shown.LogPath()));
    }
    EXPECT_TRUE(m_messages.empty());
}

}  // namespace
