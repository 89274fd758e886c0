/*
 * Checks which folder DocumentsFolder names and what MakeDocumentsFolder does with good and bad
 * paths. Lookups that depend on the environment run with HOME and XDG_CONFIG_HOME pointed into a
 * temporary directory, and folders are made only under another one. The explicit folder is state
 * shared by the whole process, so the test that sets it also clears it with an empty QString.
 */
#include "platform/qt/DocumentsFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    // The old value is read in the initialisers, before the body overwrites it.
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
    // Only the pointer is kept, so the name must outlive the object; a string literal does.
    const char* m_name;
    // qgetenv gives an empty array both for an unset variable and for an empty one; this flag
    // tells them apart when restoring.
    bool m_had;
    QByteArray m_old;
};

TEST(DocumentsFolder, IsTheXdgDocumentsDirectoryAndAskingDoesNotMakeIt) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ScopedEnv setHome("HOME", QFile::encodeName(home.path()));
    ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    // There is no config directory yet, so the answer is the default under HOME.
    EXPECT_EQ(DocumentsFolder(), home.filePath("Documents"));

    ASSERT_TRUE(QDir(home.path()).mkpath("config"));
    QFile dirs(home.filePath("config/user-dirs.dirs"));
    ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
    // With $HOME expanded this names Papiers in the temporary home. The file appears after the
    // first call, so an answer remembered from then would fail.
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

TEST(DocumentsFolder, MakingItMakesWhatIsMissingAndStopsAtWhatIsNoFolder) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    {
        QFile file(root.filePath("file"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    struct Case {
        const char* legend;
        QString path;
        bool made;
        const char* reason;
    };
    const Case cases[] = {
        {"a folder that exists", root.path(), true, ""},
        {"three levels at once", root.filePath("a/b/c"), true, ""},
        {"a trailing slash", root.filePath("d/e/"), true, ""},
        {"a doubled slash", root.filePath("f//g"), true, ""},
        {"a file in the way", root.filePath("file/Documents"), false, std::strerror(ENOTDIR)},
        {"the file itself", root.filePath("file"), false, std::strerror(ENOTDIR)},
        {"no path at all", QString(), false, std::strerror(ENOENT)},
    };
    for (const Case& c : cases) {
        QString reason;
        EXPECT_EQ(MakeDocumentsFolder(c.path, reason), c.made) << c.legend;
        EXPECT_EQ(reason.toStdString(), c.reason) << c.legend;
        // Looks at the disk as well as the return value: "a/b/c" must now be a directory, while
        // "file" must still not be one.
        EXPECT_EQ(QFileInfo(c.path).isDir(), c.made) << c.legend;
    }
}

}  // namespace
