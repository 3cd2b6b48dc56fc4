/*
 * Implements the UI seam with Qt widgets. The type value of a message box carries both the icon
 * and the button set. The file dialogs take a filter list and an optional index, and write the
 * chosen index back. Colours pass between a packed integer and QColor. Please-wait windows sit on
 * a stack so that nested callers close only their own innermost window, and an entry turns null
 * once its window is destroyed. A browser launch that fails later reports through a callback that
 * gets a guarded owner.
 */
#include "app/qtuiseam.h"

#include "common/batchprogress.h"
#include "common/batchprogresswin.h"
#include "common/browserlaunch.h"
#include "common/messages.h"
#include "common/pleasewaitwin.h"
#include "common/reporterrorswin.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace gb {

namespace {

QMessageBox::Icon iconOf(unsigned type)
{
    // The high nibble picks the icon and the low nibble, read by textBox, picks the buttons, so
    // one value carries both. Any other high nibble gives no icon.
    switch (type & 0xf0) {
    case UiSeam::IconStop:
        return QMessageBox::Critical;
    case UiSeam::IconQuestion:
        return QMessageBox::Question;
    case UiSeam::IconExclamation:
        return QMessageBox::Warning;
    case UiSeam::IconInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

int pickFilter(const QStringList &filters, int *filterIndex)
{
    // Clamps the caller's index into the list, so with three filters an index of 5 picks 2 and -1
    // picks 0. Without an index the first filter is used. Both callers call it only with a
    // non-empty list.
    return filterIndex ? qBound(0, *filterIndex, int(filters.size()) - 1) : 0;
}

} // namespace

void QtUiSeam::errorBox(QWidget *owner, const QString &text)
{
    QMessageBox::critical(owner, QStringLiteral("Error"), boxText(text));
}

int QtUiSeam::textBox(QWidget *owner, const QString &caption, const QString &text, unsigned type)
{
    // Any low nibble other than YesNo shows a single OK button and returns ResultOk however the
    // box was closed.
    const bool yesNo = (type & 0x0f) == YesNo;
    QMessageBox box(iconOf(type), caption, boxText(text),
                    yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, owner);
    const int answer = box.exec();
    // Every answer but Yes, Escape included, counts as ResultNo.
    if (yesNo)
        return answer == QMessageBox::Yes ? ResultYes : ResultNo;
    return ResultOk;
}

QStringList QtUiSeam::openFileNames(QWidget *owner, const QString &caption, const QString &folder,
                                    const QStringList &filters, int *filterIndex, bool multiple)
{
    QFileDialog dialog(owner, caption, folder);
    dialog.setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.at(pickFilter(filters, filterIndex)));
    }
    // The folder argument may name a directory, a file or a pattern. For a file, its directory
    // opens with the name preselected. For a pattern such as *.png, only the directory is set. For
    // a directory, the one passed to the constructor stands.
    const QFileInfo start(folder);
    if (!start.isDir() && !start.fileName().contains(QLatin1Char('*'))) {
        dialog.setDirectory(start.absolutePath());
        dialog.selectFile(start.fileName());
    } else if (!start.isDir()) {
        dialog.setDirectory(start.absolutePath());
    }
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // The chosen filter's position is written back. With an empty filter list this is -1.
    if (filterIndex)
        *filterIndex = int(filters.indexOf(dialog.selectedNameFilter()));
    return dialog.selectedFiles();
}

QString QtUiSeam::saveFileName(QWidget *owner, const QString &caption, const QString &initialPath,
                               const QStringList &filters, int *filterIndex)
{
    QFileDialog dialog(owner, caption);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    if (!filters.isEmpty()) {
        dialog.setNameFilters(filters);
        dialog.selectNameFilter(filters.at(pickFilter(filters, filterIndex)));
    }
    const QFileInfo start(initialPath);
    // A directory path is the directory itself, so absoluteFilePath is used. A file path sets its
    // parent and preselects the name unless it is a pattern.
    if (start.isDir()) {
        dialog.setDirectory(start.absoluteFilePath());
    } else {
        dialog.setDirectory(start.absolutePath());
        if (!start.fileName().contains(QLatin1Char('*')))
            dialog.selectFile(start.fileName());
    }
    // An accepted dialog with no selected file is treated like a cancel and gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    if (filterIndex)
        *filterIndex = int(filters.indexOf(dialog.selectedNameFilter()));
    return dialog.selectedFiles().constFirst();
}

QString QtUiSeam::folderName(QWidget *owner, const QString &caption, const QString &startFolder)
{
    return QFileDialog::getExistingDirectory(owner, caption, startFolder);
}

std::optional<uint32_t> QtUiSeam::colorChoice(QWidget *owner, uint32_t initial)
{
    // Red is the low byte, green the next and blue the third. For example, 0x336699 gives red
    // 0x99, green 0x66 and blue 0x33.
    const QColor start(int(initial & 0xff), int((initial >> 8) & 0xff), int((initial >> 16) & 0xff));
    const QColor chosen = QColorDialog::getColor(start, owner);
    // The dialog returns an invalid colour when cancelled, which is reported as nullopt.
    if (!chosen.isValid())
        return std::nullopt;
    return uint32_t(chosen.red()) | (uint32_t(chosen.green()) << 8) | (uint32_t(chosen.blue()) << 16);
}

void QtUiSeam::openUrl(QWidget *owner, const QString &address, std::function<void(QWidget *)> failed)
{
    // The launch may fail long after the owner closed.
    launchBrowser(address, [owner = QPointer<QWidget>(owner), failed = std::move(failed)] {
        // The callback is optional. If the owner was destroyed meanwhile, it receives a null
        // widget.
        if (failed)
            failed(owner);
    });
}

bool QtUiSeam::hasBrowser()
{
    return browserFound();
}

void QtUiSeam::pleaseWaitShow(QWidget *owner, const QString &text)
{
    // The newest window goes last. Close always acts on the last entry, so each show must be
    // matched by a close from the same caller.
    mPleaseWait.emplace_back(new PleaseWaitWin(owner, text));
}

void QtUiSeam::pleaseWaitWithAbort(QWidget *owner, const QString &text)
{
    mPleaseWait.emplace_back(new PleaseWaitWin(owner, text, true));
}

void QtUiSeam::pleaseWaitText(const QString &text)
{
    // Only the innermost window gets the new text. If that window is already gone, the update is
    // dropped.
    if (!mPleaseWait.empty() && mPleaseWait.back())
        mPleaseWait.back()->setNewMessage(text);
}

void QtUiSeam::pleaseWaitClose()
{
    if (mPleaseWait.empty())
        return;
    // Null once its Abort ended it.
    if (PleaseWaitWin *win = mPleaseWait.back())
        win->done(1);
    // The entry is popped even when it is null, which keeps the stack in step with its callers.
    mPleaseWait.pop_back();
}

void QtUiSeam::reportErrors(QWidget *owner, const QStringList &errors)
{
    // The qualified name is needed because an unqualified call inside this member would find the
    // member itself and recurse.
    gb::reportErrors(owner, errors);
}

std::unique_ptr<BatchProgress> QtUiSeam::batchProgress(QWidget *owner)
{
    return createBatchProgressWin(owner);
}

} // namespace gb
