/*
 * Builds a script of batch commands on a wizard page and tries it on a sample image. The left list
 * offers every available action, and the right list mirrors mScript, the command vector, one item
 * per command with its action id in the item data. connect2Source reads the script from the job
 * through the binding, and updateObject writes it back, so edits live only in mScript until the
 * wizard collects them. Add, Edit, Remove and Move change mScript first and then rebuild or patch
 * the right list, keeping row n equal to mScript[n]. The details pane follows the selected row,
 * and Test Script runs the script on a sample decoded within a memory budget and shows it shrunk
 * to the preview pane.
 */
#include "batch/commandscriptwin.h"

#include "batch/batchaction.h"
#include "batch/be.h"
#include "batch/commandinfo.h"
#include "batch/getcommanddetails.h"
#include "common/appdirs.h"
#include "common/dialogunits.h"
#include "common/filedialogs.h"
#include "common/messages.h"
#include "image/boxshrink.h"
#include "image/imageload.h"
#include "image/rgbutils.h"
#include "image/thumbnail.h"
#include "image/previewft.h"

#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>

namespace gb {

namespace {

// An entry of a command list: the name shown, the action id carried.
QListWidgetItem *commandItem(const QString &name, int id)
{
    auto *item = new QListWidgetItem(name);
    // pbAddCommand reads this id back from the item and treats zero or below as no choice.
    item->setData(Qt::UserRole, id);
    return item;
}

} // namespace

// The page grows from 187 to 199 dialog units when a heading is given, which matches the 12-unit
// offset mTop that every control below is placed with.
CommandScriptWin::CommandScriptWin(QWidget *owner, int controlId, ScriptBinding binding, const QString &heading)
    : WizardPageWin(owner, controlId, 378, heading.isEmpty() ? 187 : 199)
    , mBinding(std::move(binding))
    , mTop(heading.isEmpty() ? 0 : 12)
{
    // A heading shifts the whole layout down by its own height.
    const ControlPlacer place(this, units(), QPoint(0, mTop));
    // The heading sits at y -10 against the 12-unit offset, so it lands at 2, above the list
    // labels.
    if (!heading.isEmpty())
        place.label(heading, {6, -10, 366, 9}, QStringLiteral("FIXEDTEXT1"));

    mAvailCommandsLb = new QListWidget(this);
    // Sorting only reorders names, since each item carries its own action id.
    mAvailCommandsLb->setSortingEnabled(true);
    place.put(mAvailCommandsLb, {5, 17, 150, 70}, QStringLiteral("AVAILCOMMANDSLB"));
    place.framedGroup(QStringLiteral("Preview Script"), {5, 109, 150, 75});
    QPushButton *add = place.button(QStringLiteral("PBADDCOMMAND"), QStringLiteral(">>   Add Command to Script   >>"),
                                    {6, 91, 149, 12});
    // This list is never sorted: every button handler indexes mScript by its current row.
    mCommandsLb = new QListWidget(this);
    place.put(mCommandsLb, {168, 17, 150, 88}, QStringLiteral("COMMANDSLB"));
    place.label(QStringLiteral("Available Commands:"), {6, 3, 94, 12});
    place.label(QStringLiteral("Script Commands:"), {168, 3, 94, 12});
    place.label(QStringLiteral("Selected Command Details:"), {168, 110, 94, 12});
    QPushButton *edit = place.button(QStringLiteral("PBEDIT"), QStringLiteral("Edit"), {327, 17, 44, 12});
    QPushButton *remove = place.button(QStringLiteral("PBREMOVE"), QStringLiteral("Remove"), {327, 36, 44, 12});
    QPushButton *up = place.button(QStringLiteral("PBMOVEUP"), QStringLiteral("Move Up"), {327, 56, 44, 12});
    QPushButton *down = place.button(QStringLiteral("PBMOVEDOWN"), QStringLiteral("Move Down"), {327, 75, 44, 12});
    QPushButton *test = place.button(QStringLiteral("PBTEST"), QStringLiteral("Test Script"), {327, 93, 44, 12});
    mDetails = new QTextEdit(this);
    mDetails->setReadOnly(true);
    mDetails->setAcceptRichText(false);
    mDetails->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    place.put(mDetails, {168, 123, 204, 48}, QStringLiteral("DETAILS"));
    mPreviewFt = new PreviewFt(this);
    place.put(mPreviewFt, {9, 115, 68, 62}, QStringLiteral("PREVIEWFT"));
    framePane(mPreviewFt);
    QPushButton *sample = place.button(QStringLiteral("PBSAMPLE"), QStringLiteral("Sample Image"), {86, 124, 60, 12});
    QPushButton *original =
        place.button(QStringLiteral("PBORIGINAL"), QStringLiteral("Back to Original"), {86, 153, 60, 12});

    connect(add, &QPushButton::clicked, this, &CommandScriptWin::pbAddCommand);
    connect(edit, &QPushButton::clicked, this, &CommandScriptWin::pbEdit);
    connect(remove, &QPushButton::clicked, this, &CommandScriptWin::pbRemove);
    connect(up, &QPushButton::clicked, this, &CommandScriptWin::pbMoveUp);
    connect(down, &QPushButton::clicked, this, &CommandScriptWin::pbMoveDown);
    connect(test, &QPushButton::clicked, this, &CommandScriptWin::pbTest);
    connect(sample, &QPushButton::clicked, this, &CommandScriptWin::pbSample);
    connect(original, &QPushButton::clicked, this, &CommandScriptWin::pbOriginal);
    // Handlers that change rows block this list's signals and call updateInfoWin themselves, so
    // the details are refreshed once.
    connect(mCommandsLb, &QListWidget::currentRowChanged, this, [this] { updateInfoWin(); });
    connect(mCommandsLb, &QListWidget::itemDoubleClicked, this, &CommandScriptWin::pbEdit);
    connect(mAvailCommandsLb, &QListWidget::itemDoubleClicked, this, &CommandScriptWin::pbAddCommand);

    for (const BatchAction &action : getActions())
        mAvailCommandsLb->addItem(commandItem(action.name, action.id));
    // No action is preselected, so Add warns until the user picks one.
    mAvailCommandsLb->setCurrentRow(-1);

    // Without a sample.jpg in the support folder, the preview stays empty until Sample Image is
    // used.
    const QString defaultSample = supportDir() + QStringLiteral("sample.jpg");
    if (QFileInfo(defaultSample).isFile())
        setSampleFile(defaultSample);
}

CommandScriptWin::~CommandScriptWin()
{
    // Clears the preview control's picture (null data, zero size) before the page's own images are
    // destroyed.
    mPreviewFt->update(nullptr, 0, 0, QString());
}

// Finds a button by the object name given to the placer; it is null for an unknown name.
QPushButton *CommandScriptWin::button(const char *name) const
{
    return findChild<QPushButton *>(QLatin1String(name));
}

void CommandScriptWin::connect2Source(WizardJob *job)
{
    mJob = job;
    // Without a job or a read binding, the page starts from an empty script.
    mScript = mJob && mBinding.read ? commandsFromValue(Value(mBinding.read(mJob))) : std::vector<BatchCommand>();
    updateLb();
    // updateLb leaves no row selected with signals blocked, so the details pane is cleared here.
    updateInfoWin();
}

void CommandScriptWin::updateObject()
{
    // Without a job or a write binding, the edited script is not stored.
    if (mJob && mBinding.write)
        mBinding.write(mJob, commandsToValue(mScript).array());
}

void CommandScriptWin::updateLb()
{
    // Clearing and adding would otherwise fire currentRowChanged for each step.
    const QSignalBlocker block(mCommandsLb);
    mCommandsLb->clear();
    for (const BatchCommand &command : mScript)
        mCommandsLb->addItem(commandItem(command.description(), command.id()));
    mCommandsLb->setCurrentRow(-1);
}

void CommandScriptWin::updateInfoWin()
{
    // With no command selected (the last one removed, another script shown) the pane shows
    // none, rather than the details of a command that is gone.
    const int n = mCommandsLb->currentRow();
    // The row is -1 when nothing is selected, and the bound check also covers a list out of step
    // with mScript.
    if (n >= 0 && n < int(mScript.size()))
        mDetails->setPlainText(getCommandInfo(mScript[size_t(n)]));
    else
        mDetails->clear();
}

// Sets the row without a signal, then refreshes the details exactly once.
void CommandScriptWin::selectCommand(int row)
{
    {
        const QSignalBlocker block(mCommandsLb);
        mCommandsLb->setCurrentRow(row);
    }
    updateInfoWin();
}

void CommandScriptWin::pbAddCommand()
{
    const QListWidgetItem *item = mAvailCommandsLb->currentItem();
    // A current item that is not selected counts as no choice; its id of 0 leads to the warning.
    const int id = item && item->isSelected() ? item->data(Qt::UserRole).toInt() : 0;
    if (id <= 0) {
        warningMsg(this, QStringLiteral("Select a command to add to script"));
        return;
    }
    // The details dialog starts blank (no old values); when it gives no command, the script is
    // left unchanged.
    const std::optional<BatchCommand> command = BatchCommand::fromValue(getCommandDetails(this, id, nullptr));
    if (!command)
        return;
    mScript.push_back(*command);
    {
        const QSignalBlocker block(mCommandsLb);
        // The new command goes at the end, so the previous row still indexes the same command and
        // stays selected.
        const int selected = mCommandsLb->currentRow();
        mCommandsLb->addItem(commandItem(command->description(), command->id()));
        mCommandsLb->setCurrentRow(selected);
    }
    updateInfoWin();
}

void CommandScriptWin::pbEdit()
{
    const int n = mCommandsLb->currentRow();
    if (n < 0 || n >= int(mScript.size())) {
        infoMessage(this, QStringLiteral("Select a command to edit"));
        return;
    }
    const ValueArray &record = mScript[size_t(n)].record();
    // The old values handed to the dialog are the record from its third entry on; a record of 5
    // entries gives entries 2 to 4, and one shorter than 2 gives an empty array.
    const Value old(ValueArray(record.begin() + std::min<size_t>(2, record.size()), record.end()));
    const std::optional<BatchCommand> command = BatchCommand::fromValue(getCommandDetails(this, mScript[size_t(n)].id(), &old));
    if (!command)
        return;
    mScript[size_t(n)] = *command;
    // The item is patched in place, so the other rows are untouched.
    mCommandsLb->item(n)->setText(command->description());
    mCommandsLb->item(n)->setData(Qt::UserRole, command->id());
    selectCommand(n);
}

void CommandScriptWin::pbRemove()
{
    const int n = mCommandsLb->currentRow();
    if (n < 0 || n >= int(mScript.size())) {
        infoMessage(this, QStringLiteral("Select a command to remove"));
        return;
    }
    if (!confirmDelete(this, QStringLiteral("Selected command will be removed from the script")))
        return;
    mScript.erase(mScript.begin() + n);
    updateLb();
    // The same row now holds the next command, or the last when the last was removed. For 3
    // commands with row 2 removed, min(2, 1) selects row 1; an empty script gives -1 and clears
    // the pane.
    selectCommand(std::min(n, int(mScript.size()) - 1));
}

void CommandScriptWin::pbMoveUp() { moveCommand(-1, QStringLiteral("Select a command to move up")); }
void CommandScriptWin::pbMoveDown() { moveCommand(1, QStringLiteral("Select a command to move down")); }

void CommandScriptWin::moveCommand(int step, const QString &noneSelected)
{
    const int n = mCommandsLb->currentRow();
    if (n < 0 || n >= int(mScript.size())) {
        infoMessage(this, noneSelected);
        return;
    }
    const int to = n + step;
    // A move past either end does nothing: Move Up on row 0 gives -1.
    if (to < 0 || to >= int(mScript.size()))
        return;
    std::swap(mScript[size_t(n)], mScript[size_t(to)]);
    updateLb();
    // The selection follows the moved command to its new row.
    selectCommand(to);
}

bool CommandScriptWin::setSampleFile(const QString &path)
{
    // The path is kept even if the decode fails, so Back to Original tries this file again.
    mSampleFile = path;
    // The sample before goes first: it would be held beside the new one's decode, which its
    // room does not count, and a sample that does not load leaves none anyway.
    mSample = RgbImage();
    int width = 0, height = 0;
    QString error;
    mSample = decodeWithinMemory(fittedPictureCost(path, 0, 0), [&] { return createRgbFromFile(path, width, height, error); },
                                 error);
    // On failure the preview is not redrawn.
    if (mSample.isNull())
        return false;
    previewSample();
    return true;
}

void CommandScriptWin::pbSample()
{
    const QString path = openImageDialog(this, QStringLiteral("Selece an image to be used as sample"));
    // An empty path means the dialog was cancelled.
    if (path.isEmpty())
        return;
    setSampleFile(path);
}

void CommandScriptWin::pbOriginal()
{
    if (mSampleFile.isEmpty()) {
        mSample = RgbImage();
        return;
    }
    // Decodes the sample again from its file, which drops any Test Script results held in mSample.
    setSampleFile(mSampleFile);
}

void CommandScriptWin::pbTest()
{
    // Reported even when there is no sample to run.
    scriptTested();
    if (mSample.isNull())
        return;
    Be trial(this);
    trial.setCommands(mScript);
    // The result replaces mSample, so each Test Script applies the script on top of the last
    // result until Back to Original reloads the file.
    mSample = trial.testProcess(std::move(mSample));
    previewSample();
}

void CommandScriptWin::previewSample()
{
    // A sample far larger than the pane is first shrunk by whole blocks to at least twice
    // the pane's size, so that Test Script shows its result in about the time of a reduced
    // decode, then averaged exactly into the pane.
    if (!mSample.isNull()) {
        int newW = 0, newH = 0;
        // Fits into the pane less two pixels, with at least 1 on each side for a pane not yet laid
        // out.
        calcNewDims(mSample.width(), mSample.height(), std::max(1, mPreviewFt->width() - 2),
                    std::max(1, mPreviewFt->height() - 2), newW, newH);
        // Example: a 4000x3000 sample fitted to 68x51 gives min(4000/68, 3000/51) / 2 = min(58,
        // 58) / 2 = 29, so boxShrink makes about 137x103, still at least twice the fit.
        const int factor = std::min(mSample.width() / std::max(1, newW), mSample.height() / std::max(1, newH)) / 2;
        // Below 2, the sample is less than four times the fit and goes to the pane whole.
        if (factor >= 2) {
            previewImage(mPreviewFt, &mPreview, boxShrink(mSample, factor));
            return;
        }
    }
    previewImage(mPreviewFt, &mPreview, mSample);
}

} // namespace gb
