/*
 * Finds the program's per-user folders and its registry file. When GLIMMERBOX_HOME is set,
 * everything lives under it. Otherwise the platform's standard data, config and temporary places
 * are used, with fallbacks under the home folder. Data and temporary folders, and the registry's
 * folder, are created on demand; returned folders end in a slash.
 */
#include "common/appdirs.h"

#include "common/filepaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace gb {

namespace {

QString withSlash(QString path)
{
    if (!path.endsWith('/'))
        path += '/';
    return path;
}

// Creates the folder and any missing parents, then returns it with a slash, e.g. "/a/b" becomes
// "/a/b/".
QString ensured(const QString &path)
{
    QDir().mkpath(path);
    return withSlash(path);
}

QString home()
{
    return qEnvironmentVariable("GLIMMERBOX_HOME");
}

} // namespace

QString programDataDir()
{
    if (!home().isEmpty())
        return ensured(home());
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // The standard location can be empty on some systems, so the usual folder under home is used
    // instead.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return ensured(base + QStringLiteral("/Glimmerbox"));
}

QString supportDir()
{
    if (!home().isEmpty()) {
        // Tests and portable set-ups may bring their own support files; fall back to the
        // ones beside the executable when the home folder has none.
        const QString own = withSlash(home()) + QStringLiteral("support/");
        if (QDir(own).exists())
            return own;
    }
    // Without an application object the executable's folder is unknown, so the working folder is
    // used.
    const QString appDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                        : QDir::currentPath();
    return withSlash(appDir) + QStringLiteral("support/");
}

QString tempDir()
{
    if (!home().isEmpty())
        return ensured(withSlash(home()) + QStringLiteral("tmp"));
    // The user's name in the folder keeps users of a shared temporary folder apart, with "user"
    // when USER is unset.
    return ensured(getTemporaryDir() + QStringLiteral("glimmerbox-") + qEnvironmentVariable("USER", "user"));
}

QString registryFilePath()
{
    if (!home().isEmpty())
        return ensured(home()) + QStringLiteral("registry.ini");
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return ensured(base + QStringLiteral("/KVT/Glimmerbox/1.00")) + QStringLiteral("registry.ini");
}

} // namespace gb
