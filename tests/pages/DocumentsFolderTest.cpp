#include "platform/qt/DocumentsFolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value)
        : m_name(name), m_had(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (m_had) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_old;
};

TEST(DocumentsFolder, IsTheXdgDocumentsDirectoryAndIsNeverCreated) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ScopedEnv setHome("HOME", QFile::encodeName(home.path()));
    ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    EXPECT_EQ(DocumentsFolder(), home.filePath("Documents"));

    ASSERT_TRUE(QDir(home.path()).mkpath("config"));
    QFile dirs(home.filePath("config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Papiers\"\n");
    dirs.close();
    EXPECT_EQ(DocumentsFolder(), home.filePath("Papiers"));
    EXPECT_FALSE(QDir(home.filePath("Papiers")).exists());
    EXPECT_FALSE(QDir(home.filePath("Documents")).exists());
}

TEST(DocumentsFolder, AnExplicitFolderTakesPrecedenceUntilCleared) {
    const QString own = DocumentsFolder();
    SetDocumentsFolder("/tmp/quenvar-test-logs");
    EXPECT_EQ(DocumentsFolder(), "/tmp/quenvar-test-logs");
    SetDocumentsFolder(QString());
    EXPECT_EQ(DocumentsFolder(), own);
}

}  // namespace
