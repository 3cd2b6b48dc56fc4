/*
 * Thin wrappers route message boxes through ui(), so every box goes through one seam. Two helpers
 * build error texts with CR LF breaks, and boxText() turns any break into one "\n". safeCopy()
 * streams a file into a PendingFile and commits it over the target. go2Url() hands an address to
 * the seam and reports failure through a callback.
 */
#include "common/messages.h"

#include "common/safefile.h"
#include "common/uiseam.h"

#include <QFile>
#include <QFileInfo>

namespace gb {

void errorMsg(QWidget *owner, const QString &text)
{
    ui().errorBox(owner, text);
}

void warningMsg(QWidget *owner, const QString &text)
{
    ui().textBox(owner, QStringLiteral("Warning"), text, UiSeam::IconInformation);
}

void infoMessage(QWidget *owner, const QString &text)
{
    ui().textBox(owner, QStringLiteral("Info"), text, UiSeam::IconInformation);
}

void errMessage(QWidget *owner, const QString &text)
{
    ui().textBox(owner, QStringLiteral("Info"), text, UiSeam::IconStop);
}

bool confirmDelete(QWidget *owner, const QString &text)
{
    // Only ResultYes counts as consent; any other answer returns false.
    return ui().textBox(owner, QStringLiteral("Warning!"), text, UiSeam::YesNo | UiSeam::IconExclamation)
           == UiSeam::ResultYes;
}

QString fileCreateErrorText(const QString &path, const QString &why)
{
    return QStringLiteral("Unable to create file: ") + path + QStringLiteral("\r\n") + why;
}

QString fileSaveErrorText(const QString &why)
{
    return QStringLiteral("An error occured, during file saving. \r\n") + why;
}

QString boxText(const QString &text)
{
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) {
            shown += c;
            continue;
        }
        // Each CR LF or LF CR pair, and each lone CR or LF, becomes one "\n". For example,
        // "a\r\nb\n\rc" gives "a\nb\nc", while "a\n\nb" keeps both breaks.
        shown += QLatin1Char('\n');
        // The other character of a CR LF or LF CR pair belongs to the same break.
        const QChar other = c == QLatin1Char('\r') ? QLatin1Char('\n') : QLatin1Char('\r');
        if (i + 1 < text.size() && text.at(i + 1) == other)
            ++i;
    }
    return shown;
}

bool safeCopy(const QString &source, const QString &target, QString *error)
{
    // Stores why only when the caller passed an error string, and always returns false.
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(in.errorString());
    // Checked before the PendingFile is made, so a copy onto itself never starts.
    if (sameFile(source, target))
        return fail(QStringLiteral("Source and target are the same file"));

    PendingFile out(target);
    if (!out.isOpen())
        return fail(out.errorString());
    // 64 KiB per read; the loop ends on the first read of 0 bytes.
    char buffer[1 << 16];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0)
            return fail(in.errorString());
        if (n == 0)
            break;
        if (!out.write(buffer, n))
            return fail(out.errorString());
    }
    if (!out.commit(PendingFile::Replace::IfFound, true))
        return fail(out.errorString());
    // A copy keeps the source's permissions, as a file manager's copy does.
    QFile::setPermissions(target, QFileInfo(source).permissions());
    return true;
}

void go2Url(QWidget *owner, const QString &address)
{
    if (!ui().hasBrowser()) {
        ui().errorBox(owner, QStringLiteral("Default internet browser not found!"));
        return;
    }
    // The lambda gets its owner from ui() and shows the failure there, after the page could not be
    // opened.
    ui().openUrl(owner, address, [](QWidget *stillOpen) {
        ui().errorBox(stillOpen, QStringLiteral("Web page not opened - URL failed"));
    });
}

} // namespace gb
