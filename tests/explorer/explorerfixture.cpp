/*
 * Shared helpers for the explorer tests: they write and snapshot folders, open an explorer on a
 * folder, and serve events until Save As or a copy or move has ended. They also select files by
 * caption and make a folder that cannot be written to. explorerOn settles the listing before it
 * returns, so the helpers that follow can work on a shown folder with nothing selected.
 */
#include "explorerfixture.h"

#include "explorertree.h"

#include "explorer/filecommands.h"
#include "image/imagesave.h"
#include "image/imagethumbswin.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTimer>

#include "support/testutil.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace gbtest {

bool writePng(const QString &path, int width, int height)
{
    // Every helper image has the same colour and type; only the size tells them apart.
    return gb::saveRgb2File(gb::RgbImage::filled(width, height, 200, 40, 40), path, 4, 90, false, 0, 0);
}

QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    // Hidden files are included, so no change escapes the comparison; a file that cannot be opened
    // is left out.
    for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden)) {
        QFile f(QDir(folder).filePath(name));
        if (f.open(QIODevice::ReadOnly))
            files.insert(name, f.readAll());
    }
    return files;
}

std::unique_ptr<gb::FileExplorer> explorerOn(const QString &folder, QWidget *owner)
{
    auto e = std::make_unique<gb::FileExplorer>(owner);
    // Kept alive on close, so the unique_ptr stays the only owner.
    e->setAttribute(Qt::WA_DeleteOnClose, false);
    e->resize(900, 600);
    e->show();
    // The folder tree picks its first folder once shown; the test's folder comes after it.
    QCoreApplication::processEvents();
    e->setCurrentDir(folder);
    e->newPathSelected(folder);
    settle(*e);
    return e;
}

void awaitSaveAs(gb::FileExplorer &explorer)
{
    // WaitForMoreEvents blocks until an event arrives instead of spinning.
    while (explorer.savingAs())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void awaitTransfer()
{
    while (gb::fileTransferUnderWay())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void select(gb::FileExplorer &explorer, const QStringList &captions)
{
    for (const QString &c : captions)
        explorer.oThumbs()->mouseClickOnCaption(c);
}

ReadOnlyFolder::ReadOnlyFolder(const QMap<QString, QByteArray> &files)
{
    mPath = makeTempDir("readonly") + "/";
    const QByteArray dir = QFile::encodeName(mPath);
    // Root ignores permission bits, so as root a small tmpfs is mounted here and later remounted
    // read-only.
    if (::geteuid() == 0) {
        mMounted = ::mount("none", dir.constData(), "tmpfs", 0, "size=4m") == 0;
        if (!mMounted)
            return;
    }
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        if (!writeFile(mPath + it.key(), it.value()))
            return;
    mOk = mMounted ? ::mount("none", dir.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0
                   : ::chmod(dir.constData(), 0555) == 0;
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    const QByteArray dir = QFile::encodeName(mPath);
    // A lazy detach, so the unmount does not fail while something still holds the folder.
    if (mMounted)
        ::umount2(dir.constData(), MNT_DETACH);
    else
        ::chmod(dir.constData(), 0755);
}

} // namespace gbtest
