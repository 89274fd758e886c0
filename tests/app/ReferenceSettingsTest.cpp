// The reference point remembered per receiver: the file names the receiver's
// path once, readably, and a point written by earlier versions is still read.

#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

#include "app/CReferenceSettings.h"

namespace {

QSettings Settings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quenvar"),
                     QStringLiteral("quenvar"));
}

QString FileText() {
    QFile file(Settings().fileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(ReferenceSettingsTest, ThePathIsWrittenOnceAndOldKeysAreStillRead) {
    Settings().clear();
    CReferenceSettings::Save(QStringLiteral("/dev/pts/0"), QStringLiteral("48.1173,11.5167,545.4"));
    CReferenceSettings::Save(QStringLiteral("/dev/serial/by-id/usb-u-blox_AG-if00"),
                             QStringLiteral("1,2"));
    EXPECT_EQ(CReferenceSettings::Load(QStringLiteral("/dev/pts/0")), "48.1173,11.5167,545.4");
    EXPECT_EQ(CReferenceSettings::Load(QStringLiteral("/dev/serial/by-id/usb-u-blox_AG-if00")),
              "1,2");
    EXPECT_EQ(CReferenceSettings::Load(QStringLiteral("/dev/pts/1")), "");
    const QString text = FileText();
    EXPECT_TRUE(text.contains(QStringLiteral("[references]"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("dev\\pts\\0=\"48.1173,11.5167,545.4\"")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("dev\\serial\\by-id\\usb-u-blox_AG-if00=")))
        << text.toStdString();
    EXPECT_FALSE(text.contains(QLatin1Char('%'))) << text.toStdString();

    // Written the old way (the path percent-encoded, then encoded again by
    // the file): read, and replaced at the next save.
    Settings().setValue(QStringLiteral("references/%2Fdev%2Fpts%2F7"), QStringLiteral("3,4"));
    Settings().sync();
    ASSERT_TRUE(FileText().contains(QStringLiteral("%252Fdev%252Fpts%252F7=")));
    EXPECT_EQ(CReferenceSettings::Load(QStringLiteral("/dev/pts/7")), "3,4");
    CReferenceSettings::Save(QStringLiteral("/dev/pts/7"), QStringLiteral("5,6"));
    EXPECT_EQ(CReferenceSettings::Load(QStringLiteral("/dev/pts/7")), "5,6");
    EXPECT_FALSE(FileText().contains(QStringLiteral("%252F"))) << FileText().toStdString();

    // Emptied: the mean again, and the key gone.
    CReferenceSettings::Save(QStringLiteral("/dev/pts/0"), QString());
    EXPECT_EQ(CReferenceSettings::Load(QStringLiteral("/dev/pts/0")), "");
    EXPECT_FALSE(FileText().contains(QStringLiteral("dev\\pts\\0=")));
    Settings().clear();
}

}  // namespace
