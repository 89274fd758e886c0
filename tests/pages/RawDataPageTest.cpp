#include "pages/CRawDataPage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include "LogChild.h"
#include "platform/qt/AfxMessageBox.h"
#include "platform/qt/CDialogBuilder.h"
#include "platform/qt/DocumentsFolder.h"
#include "res/resource.h"

namespace {

using testing::ElementsAre;

std::u16string U16(const std::string& bytes) {
    std::u16string text;
    for (unsigned char c : bytes) {
        text.push_back(c);
    }
    return text;
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Standard error goes into a pipe while the object lives (a pipe, not a file:
// a file would fall under a file size limit that a test sets).
class CapturedStderr {
public:
    CapturedStderr() {
        std::fflush(stderr);
        m_saved = dup(STDERR_FILENO);
        if (pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
            dup2(m_pipe[1], STDERR_FILENO);
        }
    }
    ~CapturedStderr() {
        Text();
        close(m_pipe[0]);
    }
    // What was written so far; standard error is its own again from here on.
    std::string Text() {
        if (m_saved >= 0) {
            std::fflush(stderr);
            dup2(m_saved, STDERR_FILENO);
            close(m_saved);
            close(m_pipe[1]);
            m_saved = -1;
            char buffer[4096];
            ssize_t n;
            while ((n = read(m_pipe[0], buffer, sizeof buffer)) > 0) {
                m_text.append(buffer, static_cast<std::size_t>(n));
            }
        }
        return m_text;
    }

private:
    int m_saved = -1;
    int m_pipe[2] = {-1, -1};
    std::string m_text;
};

// Files this process writes cannot grow past `bytes` while the object lives:
// a write beyond fails as on a full disk (EFBIG instead of ENOSPC).
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_ok = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~ScopedFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    bool Ok() const { return m_ok; }

private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = SIG_DFL;
    bool m_ok = false;
};

class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_old(umask(mask)) {}
    ~ScopedUmask() { umask(m_old); }

private:
    mode_t m_old;
};

// A page made as the main dialog makes it, logging into a folder of its own,
// with the log clock fixed at 09:05:07 and message boxes collected.
class RawDataPageTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        SetDocumentsFolder(m_folder.path());
        SetMessageBoxHook([this](const QString& text) { m_messages.push_back(text); });
        ASSERT_TRUE(m_page.Create(&m_dialog));
        m_page.SetClock([] { return CLocalTime(9, 5, 7); });
        m_button = qobject_cast<QPushButton*>(CDialogBuilder::Find(&m_page, IDC_LOG_BUTTON));
        m_fileEdit = qobject_cast<QLineEdit*>(CDialogBuilder::Find(&m_page, IDC_LOGFILE_EDIT));
        m_rawEdit = qobject_cast<QPlainTextEdit*>(CDialogBuilder::Find(&m_page, IDC_RAW_EDIT));
        ASSERT_TRUE(m_button && m_fileEdit && m_rawEdit);
    }
    void TearDown() override {
        SetMessageBoxHook({});
        SetDocumentsFolder(QString());
    }

    QString InFolder(const char* name) const { return QDir(m_folder.path()).filePath(name); }

    QTemporaryDir m_folder;
    std::vector<QString> m_messages;
    QWidget m_dialog;
    CRawDataPage m_page;
    QPushButton* m_button = nullptr;
    QLineEdit* m_fileEdit = nullptr;
    QPlainTextEdit* m_rawEdit = nullptr;
};

TEST_F(RawDataPageTest, CreatesItsControlsHiddenAndPlacesThemOnResize) {
    EXPECT_TRUE(m_page.isHidden());
    EXPECT_EQ(m_page.parentWidget(), &m_dialog);
    EXPECT_EQ(m_button->text(), "Start");
    EXPECT_TRUE(m_fileEdit->text().isEmpty());
    EXPECT_TRUE(m_fileEdit->isReadOnly());
    EXPECT_TRUE(m_rawEdit->isReadOnly());
    auto* label = qobject_cast<QLabel*>(CDialogBuilder::Find(&m_page, IDC_LOGFILE_LABEL));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "LogFile:");
    EXPECT_FALSE(m_page.Create(&m_dialog)) << "a page is made once";

    m_dialog.show();  // a hidden page is laid out when it is shown
    m_page.show();
    m_page.resize(480, 250);
    EXPECT_EQ(label->geometry(), QRect(3, 0, 42, 18));
    EXPECT_EQ(m_fileEdit->geometry(), QRect(46, 0, 300, 18));
    EXPECT_EQ(m_button->geometry(), QRect(348, 0, 50, 18));
    EXPECT_EQ(m_rawEdit->geometry(), QRect(0, 20, 480, 230));
    m_page.resize(1900, 1000);
    EXPECT_EQ(m_button->geometry(), QRect(348, 0, 50, 18));
    EXPECT_EQ(m_rawEdit->geometry(), QRect(0, 20, 1900, 980));
}

TEST_F(RawDataPageTest, HeaderRowTextsFitTheirFixedBoxes) {
    auto* label = qobject_cast<QLabel*>(CDialogBuilder::Find(&m_page, IDC_LOGFILE_LABEL));
    const QFontMetrics metrics(label->font());
    EXPECT_LE(metrics.horizontalAdvance(label->text()), 42);
    EXPECT_LE(metrics.height(), 18);
    const QFontMetrics button(m_button->font());
    EXPECT_LE(button.horizontalAdvance("Start"), 50 - 12);
    EXPECT_LE(button.horizontalAdvance("Stop"), 50 - 12);
    // The raw view keeps the page's own, larger font.
    EXPECT_EQ(m_rawEdit->font(), m_page.font());
}

TEST_F(RawDataPageTest, RawViewIsWhiteAndShowsEachLineOnce) {
    m_page.resize(480, 250);
    m_page.AppendText(U16("$GPGGA,1*00\r\n"));
    m_page.AppendText(U16("$GPRMC,2*00\r\n"));
    EXPECT_EQ(m_rawEdit->toPlainText(), "$GPGGA,1*00\n$GPRMC,2*00\n");
    const QImage image = m_page.grab().toImage();
    EXPECT_EQ(image.pixel(400, 200), qRgb(255, 255, 255));
}

TEST_F(RawDataPageTest, ViewStartsAgainOnlyOnceItHoldsMoreThan10240Characters) {
    const std::u16string ten = u"$GPTXT,12\n";  // ten characters
    for (int i = 0; i < 1024; ++i) {
        m_page.AppendText(ten);
    }
    // Exactly 10240: the next text is appended.
    m_page.AppendText(u"A");
    EXPECT_EQ(m_rawEdit->toPlainText().size(), 10241);
    // Above: the next call empties the view and starts the count with it.
    m_page.AppendText(u"B");
    EXPECT_EQ(m_rawEdit->toPlainText(), "B");
    std::u16string rest(10239, u'y');
    m_page.AppendText(rest);  // 10240 again
    m_page.AppendText(u"C");
    EXPECT_EQ(m_rawEdit->toPlainText().size(), 10241);
    EXPECT_TRUE(m_rawEdit->toPlainText().endsWith("yC"));
}

TEST_F(RawDataPageTest, CountsCharactersNotBytes) {
    // 10240 characters of which many are above 0x7F (two bytes in UTF-8).
    const std::u16string degrees = u"\u00B0\u00B0\u00B0\u00B0\u00B0\u00B0\u00B0\u00B0\u00B0\n";
    for (int i = 0; i < 1024; ++i) {
        m_page.AppendText(degrees);
    }
    m_page.AppendText(u"A");
    EXPECT_EQ(m_rawEdit->toPlainText().size(), 10241);
}

TEST_F(RawDataPageTest, LogHoldsExactlyTheBytesAppendedBetweenStartAndStop) {
    m_page.AppendText(U16("$GPGGA,before*00\r\n"));
    m_button->click();
    ASSERT_EQ(m_button->text(), "Stop");
    const QString path = InFolder("GPSLogFile_090507.txt");
    EXPECT_EQ(m_fileEdit->text(), QDir::toNativeSeparators(path));
    const std::string logged[] = {
        "$GPRMC,one*00\r\n",
        "$GPGSV,LF only*00\n",
        std::string("bytes \xB0\xFF\x01 and NUL \0 kept\r\n", 26),
        "",
    };
    for (const std::string& text : logged) {
        m_page.AppendText(U16(text));
    }
    m_page.hide();  // the page keeps logging behind another tab
    m_page.AppendText(U16("$GPGSA,hidden*00\r\n"));
    m_button->click();
    EXPECT_EQ(m_button->text(), "Start");
    EXPECT_TRUE(m_fileEdit->text().isEmpty());
    m_page.AppendText(U16("$GPGGA,after*00\r\n"));

    std::string expected;
    for (const std::string& text : logged) {
        expected += text;
    }
    expected += "$GPGSA,hidden*00\r\n";
    EXPECT_EQ(ReadFile(path).toStdString(), expected);
    EXPECT_THAT(QDir(m_folder.path()).entryList(QDir::Files), ElementsAre("GPSLogFile_090507.txt"));
    EXPECT_TRUE(m_messages.empty());
}

TEST_F(RawDataPageTest, EachAppendReachesTheFileAtOnce) {
    m_button->click();
    m_page.AppendText(U16("$GPRMC,first*00\r\n"));
    EXPECT_EQ(ReadFile(InFolder("GPSLogFile_090507.txt")), "$GPRMC,first*00\r\n");
    m_page.AppendText(U16("$GPRMC,second*00\r\n"));
    EXPECT_EQ(ReadFile(InFolder("GPSLogFile_090507.txt")),
              "$GPRMC,first*00\r\n$GPRMC,second*00\r\n");
}

TEST_F(RawDataPageTest, StartsInTheSameSecondNeverReplaceAnEarlierLog) {
    // A log of the same time of day from another day.
    {
        QFile old(InFolder("GPSLogFile_090507.txt"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("yesterday\n");
    }
    for (const char* text : {"first\n", "second\n", "third\n"}) {
        m_button->click();
        ASSERT_EQ(m_button->text(), "Stop");
        m_page.AppendText(U16(text));
        m_button->click();
    }
    EXPECT_EQ(ReadFile(InFolder("GPSLogFile_090507.txt")), "yesterday\n");
    EXPECT_EQ(ReadFile(InFolder("GPSLogFile_090507_2.txt")), "first\n");
    EXPECT_EQ(ReadFile(InFolder("GPSLogFile_090507_3.txt")), "second\n");
    EXPECT_EQ(ReadFile(InFolder("GPSLogFile_090507_4.txt")), "third\n");
}

TEST_F(RawDataPageTest, NameTakesTheLocalTimeWithTwoDigitFields) {
    m_page.SetClock([] { return CLocalTime(23, 0, 59); });
    m_button->click();
    EXPECT_TRUE(m_fileEdit->text().endsWith("GPSLogFile_230059.txt"));
    EXPECT_TRUE(QFile::exists(InFolder("GPSLogFile_230059.txt")));
}

// A folder that cannot be made (a file stands where a folder must be): the
// box every time, the caption never changes, and the reason on stderr.
TEST_F(RawDataPageTest, FolderThatCannotBeMadeSaysFileOpenFailEveryTime) {
    {
        QFile blocker(InFolder("file"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const QString folder = InFolder("file/Documents");
    SetDocumentsFolder(folder);
    CapturedStderr err;
    for (int i = 0; i < 2; ++i) {
        m_button->click();
        EXPECT_EQ(m_button->text(), "Start");
        EXPECT_TRUE(m_fileEdit->text().isEmpty());
    }
    EXPECT_THAT(m_messages, ElementsAre("File open fail !!!", "File open fail !!!"));
    const std::string expected = "quenvar: cannot make the documents folder " +
                                 folder.toStdString() + ": " + std::strerror(ENOTDIR) + "\n";
    EXPECT_EQ(err.Text(), expected + expected);
    m_page.AppendText(u"$GPRMC*00\r\n");
    EXPECT_EQ(m_rawEdit->toPlainText(), "$GPRMC*00\n");
}

// A log that cannot be created in a folder that exists: the reason on stderr.
TEST_F(RawDataPageTest, LogThatCannotBeCreatedSaysWhyOnStderr) {
    // A dangling link in the way of every name: "x" never follows it.
    for (int n = 1; n <= 999; ++n) {
        const QString name = n == 1 ? QString("GPSLogFile_090507.txt")
                                    : QString("GPSLogFile_090507_%1.txt").arg(n);
        ASSERT_TRUE(QFile::link(InFolder("nowhere"), InFolder(name.toLatin1().constData())));
    }
    CapturedStderr err;
    m_button->click();
    EXPECT_EQ(m_button->text(), "Start");
    EXPECT_THAT(m_messages, ElementsAre("File open fail !!!"));
    EXPECT_EQ(err.Text(), "quenvar: cannot open a log in " + m_folder.path().toStdString() +
                              ": GPSLogFile_090507.txt and its numbered names up to _999 are "
                              "all taken\n");
    EXPECT_FALSE(QFile::exists(InFolder("nowhere")));
}

// The system refuses the file (here: no descriptor left): its reason on stderr.
TEST_F(RawDataPageTest, LogTheSystemRefusesSaysItsReasonOnStderr) {
    CapturedStderr err;
    // A sanitizer's first check of a member call may need a descriptor of its
    // own: make the same call once before descriptors run out.
    ASSERT_FALSE(m_button->isDown());
    {
        const int next = dup(STDIN_FILENO);  // the lowest free descriptor
        ASSERT_GE(next, 0);
        close(next);
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
        rlimit none = old;
        none.rlim_cur = static_cast<rlim_t>(next);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
        m_button->click();
        setrlimit(RLIMIT_NOFILE, &old);
    }
    EXPECT_EQ(m_button->text(), "Start");
    EXPECT_THAT(m_messages, ElementsAre("File open fail !!!"));
    EXPECT_EQ(err.Text(), "quenvar: cannot open the log " +
                              InFolder("GPSLogFile_090507.txt").toStdString() + ": " +
                              std::strerror(EMFILE) + "\n");
}

// A missing documents folder is made, with the folders above it, mode 0755,
// as the desktop's user-dirs tools would; the log then opens in it.
TEST_F(RawDataPageTest, MissingDocumentsFolderIsMadeWithMode0755) {
    const ScopedUmask noMask(0);
    const QString folder = InFolder("home/user/Documents");
    SetDocumentsFolder(folder);
    m_button->click();
    ASSERT_EQ(m_button->text(), "Stop");
    EXPECT_TRUE(m_messages.empty());
    EXPECT_EQ(m_fileEdit->text(), QDir(folder).filePath("GPSLogFile_090507.txt"));
    for (const char* made : {"home", "home/user", "home/user/Documents"}) {
        struct stat st {};
        ASSERT_EQ(stat(QFile::encodeName(InFolder(made)).constData(), &st), 0) << made;
        EXPECT_TRUE(S_ISDIR(st.st_mode)) << made;
        EXPECT_EQ(st.st_mode & 07777, 0755u) << made;
    }
    m_page.AppendText(u"$GPRMC*00\r\n");
    EXPECT_EQ(ReadFile(QDir(folder).filePath("GPSLogFile_090507.txt")), "$GPRMC*00\r\n");
}

// The disk fills while logging: the first write that fails stops the log (the
// caption back to "Start", the file closed with what it holds) and says so
// with the file's path and the system's reason. Lines that come later, when
// there is room again, are not glued onto the cut one.
TEST_F(RawDataPageTest, AFailedWriteStopsTheLogAndSaysWhy) {
    m_button->click();
    ASSERT_EQ(m_button->text(), "Stop");
    const QString path = InFolder("GPSLogFile_090507.txt");
    const std::string line = "$GPRMC,161229.487,A,3723.2475,N*00\r\n";
    std::string err;
    {
        // Room for three lines and ten bytes of the fourth.
        ScopedFileSizeLimit full(3 * line.size() + 10);
        ASSERT_TRUE(full.Ok());
        CapturedStderr captured;
        for (int i = 0; i < 6; ++i) {
            m_page.AppendText(U16(line));
        }
        err = captured.Text();
    }
    const QString reason = QString::fromLocal8Bit(std::strerror(EFBIG));
    EXPECT_EQ(m_button->text(), "Start");
    EXPECT_TRUE(m_fileEdit->text().isEmpty());
    EXPECT_THAT(m_messages, ElementsAre("Error : log write failed, logging stopped!!\n" +
                                        QDir::toNativeSeparators(path) + "\n" + reason));
    EXPECT_EQ(err, "quenvar: log " + path.toStdString() + " stopped: " + reason.toStdString() +
                       "\n");

    m_page.AppendText(U16("$GPGGA,after*00\r\n"));
    EXPECT_EQ(ReadFile(path).toStdString(), line + line + line + line.substr(0, 10));
    EXPECT_EQ(m_rawEdit->toPlainText().count("$GP"), 7) << "the view shows every line";
    EXPECT_EQ(m_messages.size(), 1u);

    // Logging can start again, into a new file.
    m_button->click();
    EXPECT_EQ(m_button->text(), "Stop");
    EXPECT_TRUE(m_fileEdit->text().endsWith("GPSLogFile_090507_2.txt"));
}

TEST_F(RawDataPageTest, ClosingTheProgramWhileLoggingKeepsTheLog) {
    {
        QWidget dialog;
        CRawDataPage page;
        ASSERT_TRUE(page.Create(&dialog));
        page.SetClock([] { return CLocalTime(1, 2, 3); });
        qobject_cast<QPushButton*>(CDialogBuilder::Find(&page, IDC_LOG_BUTTON))->click();
        page.AppendText(u"$GPRMC,last*00\r\n");
    }
    EXPECT_EQ(ReadFile(InFolder("GPSLogFile_010203.txt")), "$GPRMC,last*00\r\n");
}

TEST_F(RawDataPageTest, LogSurvivesTheProgramBeingKilled) {
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {kLogChildFlag, m_folder.path(), "$GPGGA,a*00\r\n", "$GPRMC,b*00\r\n"});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForReadyRead(30000)) << child.readAllStandardError().toStdString();
    ASSERT_EQ(child.readLine().trimmed(), "logging");
    child.kill();  // SIGKILL: nothing is closed or flushed on the way out
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    const QStringList files = QDir(m_folder.path()).entryList({"GPSLogFile_*.txt"}, QDir::Files);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(ReadFile(QDir(m_folder.path()).filePath(files[0])), "$GPGGA,a*00\r\n$GPRMC,b*00\r\n");
}

}  // namespace
