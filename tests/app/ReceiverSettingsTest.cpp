// The choices remembered per receiver: the file names the receiver once,
// readably (a path's slashes its own separators), and a choice written by
// earlier versions (the receiver percent-encoded, then encoded again by the
// file) is still read and moves to the new name at the next save.

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "app/CReceiverSettings.h"

namespace {

// A settings file of the tests' own, not the user's (nor that of another
// test running beside them): set before anything looks for it.
void UseOwnSettingsFile() {
    static QTemporaryDir home(QStringLiteral("/tmp/quenvar-i26c-settings-XXXXXX"));
    static const bool set = qputenv("XDG_CONFIG_HOME", home.path().toLocal8Bit());
    ASSERT_TRUE(set && home.isValid());
}

QSettings Settings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quenvar"),
                     QStringLiteral("quenvar"));
}

QString FileText() {
    QFile file(Settings().fileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct KeyCase {
    const char* receiver;
    const char* line;  // the speed's line in the file, under [receivers]
};

TEST(ReceiverSettingsTest, EachReceiverIsNamedOnceInTheFile) {
    const KeyCase cases[] = {
        {"/dev/ttyUSB0", "dev\\ttyUSB0\\baud=38400"},
        {"/dev/pts/7", "dev\\pts\\7\\baud=38400"},
        {"usb-u-blox_AG_-_www.u-blox.com_u-blox_7-if00", "usb-u-blox_AG_-_www.u-blox.com_u-blox_7-if00\\baud=38400"},
        {"usb-FTDI_FT232R:A1 B2-if00-port0", "usb-FTDI_FT232R%3AA1%20B2-if00-port0\\baud=38400"},
        {"COM3", "COM3\\baud=38400"},
    };
    UseOwnSettingsFile();
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.receiver);
        Settings().clear();
        CReceiverSettings::Choice choice;
        choice.family = ReceiverFamily::Ublox;
        choice.baud = 38400;
        choice.output = CUbloxOutput::Output::Both;
        CReceiverSettings::Save(QString::fromUtf8(c.receiver), choice);
        const QString text = FileText();
        EXPECT_TRUE(text.contains(QStringLiteral("[receivers]"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.line))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("%25"))) << text.toStdString();
        const auto loaded = CReceiverSettings::Load(QString::fromUtf8(c.receiver));
        ASSERT_TRUE(loaded);
        EXPECT_EQ(loaded->family, ReceiverFamily::Ublox);
        EXPECT_EQ(loaded->baud, 38400);
        EXPECT_EQ(loaded->output, CUbloxOutput::Output::Both);
    }
    EXPECT_FALSE(CReceiverSettings::Load(QStringLiteral("/dev/ttyUSB1")));
    Settings().clear();
}

// A user's stored choices survive the upgrade: read where an earlier
// version put them, and at the next save moved (the output set before kept)
// with nothing left under the old name.
TEST(ReceiverSettingsTest, ChoicesWrittenTheOldWayAreReadAndMoved) {
    UseOwnSettingsFile();
    Settings().clear();
    {
        QSettings old = Settings();
        old.setValue(QStringLiteral("receivers/%2Fdev%2FttyUSB0/receiver"), QStringLiteral("mtk"));
        old.setValue(QStringLiteral("receivers/%2Fdev%2FttyUSB0/baud"), QStringLiteral("auto"));
        old.setValue(QStringLiteral("receivers/%2Fdev%2FttyUSB0/output"), QStringLiteral("ubx"));
        old.setValue(QStringLiteral("receivers/%2Fdev%2FttyUSB0/date"), QStringLiteral("2026-01-02"));
    }
    ASSERT_TRUE(FileText().contains(QStringLiteral("%252Fdev%252FttyUSB0\\baud=auto")))
        << FileText().toStdString();
    const QString receiver = QStringLiteral("/dev/ttyUSB0");
    auto loaded = CReceiverSettings::Load(receiver);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->family, ReceiverFamily::MediaTek);
    EXPECT_EQ(loaded->baud, 0);
    EXPECT_EQ(loaded->output, CUbloxOutput::Output::Ubx);
    EXPECT_EQ(loaded->date, QDate(2026, 1, 2));

    CReceiverSettings::Choice choice;
    choice.family = ReceiverFamily::Sirf;
    choice.baud = 4800;
    CReceiverSettings::Save(receiver, choice);  // no output given: the stored one stays
    const QString text = FileText();
    EXPECT_FALSE(text.contains(QStringLiteral("%25"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("dev\\ttyUSB0\\baud=4800"))) << text.toStdString();
    loaded = CReceiverSettings::Load(receiver);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->family, ReceiverFamily::Sirf);
    EXPECT_EQ(loaded->baud, 4800);
    EXPECT_EQ(loaded->output, CUbloxOutput::Output::Ubx);
    Settings().clear();
}

}  // namespace
