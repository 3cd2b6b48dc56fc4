/*
 * Hosts a wizard built from a WizardSpec: a section list, arrow buttons and a caption bar above a
 * stack of pages, one per section, with only the active one shown. The pages are made in the
 * constructor, but the job only in postInit, which must run before any handler that uses mJob.
 * Data goes from the job to the pages through connect2Source (updateChildWin) and back through
 * updateObject (updateData) before a save or a run. Stored settings are addressed by mCurrentKey
 * in the settings server, where an empty key means unsaved. mRunning, set during runJob, makes the
 * other handlers and closing refuse.
 */
#include "batch/wizardwin.h"

#include "batch/wizardpagewin.h"
#include "common/dialogunits.h"
#include "common/helpdisplay.h"
#include "common/imagsysserver.h"
#include "common/messages.h"
#include "common/newkeywordwin.h"
#include "common/runtoken.h"
#include "common/settingswin.h"

#include <QCloseEvent>
#include <QLabel>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>

namespace gb {

namespace {

// Shown whenever no stored settings key belongs to the window.
const QString kUnsaved = QStringLiteral("Unsaved");

QFont boldDialogFont()
{
    QFont font = DialogUnits::dialogFont();
    font.setBold(true);
    return font;
}

// A label on a background of its own.
void paintLabel(QLabel *label, const QColor &background, const QColor &text)
{
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, text);
    label->setPalette(palette);
}

} // namespace

WizardWin::WizardWin(QWidget *owner, WizardSpec spec)
    : QWidget(owner)
    , mSpec(std::move(spec))
{
    setWindowTitle(mSpec.caption);
    if (!mSpec.icon.isNull())
        setWindowIcon(mSpec.icon);
    mUnits = std::make_unique<DialogUnits>(DialogUnits::setUp(this, mSpec.dialogSize.width(), mSpec.dialogSize.height()));
    const DialogUnits &du = *mUnits;
    // The dialog keeps its layout at the top left when its window is made larger.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);

    const ControlPlacer place(this, du);
    mSectionsLb = new QListWidget(this);
    place.put(mSectionsLb, {5, 3, 186, 42}, QStringLiteral("SECTIONSLB"));
    mSectionsLb->setSelectionMode(QAbstractItemView::SingleSelection);
    mSectionsLb->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mSectionsLb->setFont(boldDialogFont());

    place.framedGroup(QStringLiteral("Settings"), {201, 6, 140, 40})->setObjectName(QStringLiteral("GROUPSETTINGS"));

    mLoad = place.button(QStringLiteral("PBLOAD"), mSpec.loadText, {207, 30, 39, 11});
    mSave = place.button(QStringLiteral("PBSAVE"), mSpec.saveText, {252, 30, 39, 11});
    mSaveNew = place.button(QStringLiteral("PBSAVENEW"), mSpec.saveNewText, {297, 30, 39, 11});
    mDoIt = place.button(QStringLiteral("PBDOIT"), mSpec.doItText, {352, 4, 38, 12});
    mHelp = place.button(QStringLiteral("PBHELP"), mSpec.helpText, {352, 33, 38, 12});
    mClose = place.button(QStringLiteral("PBCLOSE"), mSpec.closeText, {352, 19, 38, 12});

    mCurSettings = place.label(QString(), {207, 14, 129, 9}, QStringLiteral("CURSETTINGS"));
    // The current settings description is shown in black on pale yellow.
    paintLabel(mCurSettings, QColor(255, 255, 225), QColor(0, 0, 0));

    mPrev = place.button(QStringLiteral("PREVWIN"), QStringLiteral("<<"), {4, 48, 19, 12});
    mWinCaption = place.label(QString(), {24, 48, 354, 12}, QStringLiteral("WINCAPTION"));
    mWinCaption->setAlignment(Qt::AlignCenter);
    mWinCaption->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    mWinCaption->setFont(boldDialogFont());
    paintLabel(mWinCaption, QColor(0, 0, 128), QColor(255, 255, 255));
    mNext = place.button(QStringLiteral("NEXTWIN"), QStringLiteral(">>"), {380, 48, 19, 12});

    connect(mLoad, &QPushButton::clicked, this, &WizardWin::pbLoad);
    connect(mSave, &QPushButton::clicked, this, &WizardWin::pbSave);
    connect(mSaveNew, &QPushButton::clicked, this, &WizardWin::pbSaveNew);
    connect(mDoIt, &QPushButton::clicked, this, &WizardWin::pbDoIt);
    connect(mHelp, &QPushButton::clicked, this, &WizardWin::pbHelp);
    connect(mClose, &QPushButton::clicked, this, &WizardWin::pbClose);
    connect(mPrev, &QPushButton::clicked, this, &WizardWin::prevWin);
    connect(mNext, &QPushButton::clicked, this, &WizardWin::nextWin);
    // changeActiveWin sets the row with this list's signals blocked, so selecting a page does not
    // call back here.
    connect(mSectionsLb, &QListWidget::itemSelectionChanged, this, &WizardWin::listBoxSelect);

    // The pages are made in section order, each on its placeholder; none is shown yet.
    const QRect pagePlace = du.rect(mSpec.pageRect);
    for (const WizardSection &section : mSpec.sections) {
        WizardPageWin *p = section.makePage(this, section.placeholderId);
        p->move(pagePlace.topLeft());
        p->hide();
        mPages.push_back(p);
    }
}

WizardWin::~WizardWin() = default;

WizardPageWin *WizardWin::page(int n) const
{
    // Pages are numbered from 1; any other number gives null, which callers test.
    return n >= 1 && n <= pageCount() ? mPages[size_t(n - 1)] : nullptr;
}

void WizardWin::postInit(const QStringList &files)
{
    for (int i = 0; i < int(mSpec.sections.size()); ++i) {
        auto *item = new QListWidgetItem(mSpec.sections[size_t(i)].title, mSectionsLb);
        // Each item carries its 1-based page number, which listBoxSelect reads rather than the
        // row.
        item->setData(Qt::UserRole, i + 1);
    }
    mJob = mSpec.makeJob(this);
    mCurSettings->setText(kUnsaved);
    // The pages get the new job before any files are loaded into the first page.
    updateChildWin();
    if (!files.isEmpty())
        loadMoreFiles(files);
    // The first page is shown only after the files are loaded.
    changeActiveWin(1);
}

void WizardWin::loadMoreFiles(const QStringList &files)
{
    if (WizardPageWin *first = page(1))
        first->loadFiles(files);
}

void WizardWin::changeActiveWin(int n)
{
    // Choosing the page already shown, or one that does not exist, does nothing.
    if (n == mActivePage || !page(n))
        return;
    if (WizardPageWin *old = page(mActivePage))
        old->hide();
    mActivePage = n;
    page(n)->show();
    mWinCaption->setText(mSpec.sections[size_t(n - 1)].title);
    mWinCaption->repaint();
    {
        const QSignalBlocker block(mSectionsLb);
        mSectionsLb->setCurrentRow(n - 1);
    }
    // Called after the caption and the list selection already show page n.
    pageShown(n);
}

void WizardWin::nextWin()
{
    if (mActivePage < pageCount())
        changeActiveWin(mActivePage + 1);
}

void WizardWin::prevWin()
{
    if (mActivePage > 1)
        changeActiveWin(mActivePage - 1);
}

void WizardWin::listBoxSelect()
{
    const QListWidgetItem *item = mSectionsLb->currentItem();
    // No current item, as happens while the list is empty, is ignored.
    if (!item)
        return;
    const int n = item->data(Qt::UserRole).toInt();
    if (n > 0 && n <= pageCount())
        changeActiveWin(n);
}

void WizardWin::updateChildWin()
{
    for (WizardPageWin *p : mPages)
        p->connect2Source(mJob.get());
}

void WizardWin::updateData()
{
    for (WizardPageWin *p : mPages)
        p->updateObject();
}

bool WizardWin::refuseWhileRunning()
{
    if (!mRunning)
        return false;
    warningMsg(this, RunToken::busyText());
    return true;
}

void WizardWin::showDescription(const QString &key)
{
    mCurSettings->setText(goSysServer().getDesc(key));
}

void WizardWin::pbLoad()
{
    if (refuseWhileRunning())
        return;
    QString key;
    ValueArray data = loadSettings(this, mSpec.settingsKind, key);
    // An empty array means nothing was loaded; the key and the job stay as they were.
    if (data.empty())
        return;
    mCurrentKey = key;
    showDescription(key);
    // The loaded data replaces the job's data and is pushed to every page, overwriting unsaved
    // edits.
    mJob->setAData(Value(std::move(data)));
    updateChildWin();
}

void WizardWin::pbSave()
{
    if (refuseWhileRunning())
        return;
    // With no stored key yet, Save acts as Save New.
    if (mCurrentKey.isEmpty()) {
        pbSaveNew();
        return;
    }
    // The pages write into the job before its data is read for storing.
    updateData();
    ImagSysServer &server = goSysServer();
    if (!server.updateData(mCurrentKey, mJob->aData().array())) {
        // The record was removed in the settings picker (or the database is gone): the
        // settings are not stored anywhere, so the window is unsaved again.
        const QString reason = server.isValid()
            ? QStringLiteral("The saved settings of this window no longer exist. Use \"%1\" to store them again.")
                  .arg(mSpec.saveNewText)
            : QStringLiteral("The settings could not be saved: ") + server.lastErrorMessage();
        // The key is cleared so that the next Save asks for a new description.
        mCurrentKey.clear();
        mCurSettings->setText(kUnsaved);
        errorMsg(this, reason);
        return;
    }
    showDescription(mCurrentKey);
}

void WizardWin::pbSaveNew()
{
    if (refuseWhileRunning())
        return;
    NewKeywordWin prompt(this);
    prompt.setWindowTitle(QStringLiteral("Settings Description ..."));
    // Only an accepted prompt (result 1) goes on to store.
    if (prompt.exec() != 1)
        return;
    QString description = prompt.keyword();
    if (description.isEmpty())
        description = QStringLiteral("No description entered");
    updateData();
    ImagSysServer &server = goSysServer();
    QString key;
    // appendNew is a member function of ImagSysServer chosen by the spec; a null one stores
    // nothing and is reported as a failure.
    const bool stored = mSpec.appendNew && (server.*mSpec.appendNew)(description, mJob->aData().array(), key);
    if (!stored) {
        const QString why = server.lastErrorMessage();
        errorMsg(this, QStringLiteral("The settings could not be saved") + (why.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + why));
        return;
    }
    mCurrentKey = key;
    showDescription(key);
}

void WizardWin::pbDoIt()
{
    if (refuseWhileRunning())
        return;
    const QStringList files = page(1) ? page(1)->selectedFiles() : QStringList();
    if (files.isEmpty()) {
        warningMsg(this, mSpec.noSourceText);
        return;
    }
    updateData();
    // When the job's own check fails, nothing runs.
    if (!mJob->validate())
        return;
    runJob(files);
}

void WizardWin::runJob(const QStringList &files)
{
    // One run at a time in the whole program, whichever window starts it.
    const RunToken run(this);
    // When the program-wide token is not held, nothing runs.
    if (!run.held())
        return;
    mRunning = true;
    // Help and the page arrows stay enabled during the run; mRunning covers the handlers still
    // reachable while run() is in progress, such as closing the window.
    for (QPushButton *b : {mDoIt, mLoad, mSave, mSaveNew, mClose})
        b->setEnabled(false);
    mJob->run(files);
    mRunning = false;
    for (QPushButton *b : {mDoIt, mLoad, mSave, mSaveNew, mClose})
        b->setEnabled(true);
}

void WizardWin::pbHelp()
{
    if (HelpDisplay *help = goHelpDisplay())
        help->show(mSpec.helpTopic);
}

void WizardWin::pbClose()
{
    if (refuseWhileRunning())
        return;
    // Inside an MDI area the subwindow is closed so its frame goes too; otherwise the widget
    // closes itself.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->close();
    else
        close();
}

void WizardWin::closeEvent(QCloseEvent *event)
{
    if (refuseWhileRunning()) {
        // Ignoring the event keeps the window open while a run is in progress.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace gb
