/*
 * Finds image files by the criteria in the dialog and lists their paths. pbFind() checks the
 * fields and fills mCriteria. actualFind() runs an ImageFinder on a worker, which writes the
 * current folder, the counts and its matches into a Shared under its mutex. Every 100 ms,
 * takeFound() moves these into the window, and flushFound() keeps mResults and the model in
 * case-insensitive order. endSearch() runs when the walk is over; a Close or Escape during a
 * search only asks the walk to stop, and endSearch() closes the dialog afterwards. The menu
 * commands act on the selected path and drop its row when the file has left it.
 */
#include "explorer/findimagewin.h"

#include "common/contextmenus.h"
#include "common/dialogunits.h"
#include "common/filedir.h"
#include "common/filepaths.h"
#include "common/runonworker.h"
#include "common/messages.h"
#include "common/selectfolder.h"
#include "explorer/dialogfields.h"
#include "explorer/filecommands.h"
#include "explorer/fileops.h"
#include "explorer/filepropertieswin.h"
#include "image/previewft.h"

#include <QAbstractListModel>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QHeaderView>
#include <QTableView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

namespace gb {

namespace {

// kTypes, kTypeX and kTypeW run in parallel, one entry per check box: the name, and its left edge
// and width in dialog units.
const char *const kTypes[] = {"bmp", "emf", "gif", "jpg", "pcx", "png", "tga", "tif", "wmf", "psd"};
const int kTypeX[] = {10, 42, 72, 100, 128, 160, 191, 220, 246, 276};
const int kTypeW[] = {28, 26, 23, 24, 27, 27, 26, 22, 27, 27};

// Without auto-fill a label paints no background, so the Window colour would not show.
void colourLabel(QLabel *label, const QColor &back, const QColor &text)
{
    label->setAutoFillBackground(true);
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, back);
    pal.setColor(QPalette::WindowText, text);
    label->setPalette(pal);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
}

} // namespace

// What a search on a worker hands its window: the window takes it on its timer and once
// the search ends; the window's Close asks the search to stop through it.
struct FindImageWin::Shared
{
    // Guards folder, searched, found and matches. The stop flag is atomic and is read without the
    // lock.
    std::mutex mutex;
    QString folder;
    qint64 searched = -1; // -1: no count yet
    qint64 found = 0;
    // Matches since the window last took them; takeFound() swaps them out and leaves this empty.
    QStringList matches;
    std::atomic<bool> stop{false};
};

// The result list's rows. Matches arrive in batches that mostly sort after every row there
// is (the walk goes through each folder in name order), so a batch is appended in one step
// and only a batch that falls among the rows makes the list anew.
class FoundPathsModel : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    // A flat list: only the invisible root has rows.
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(mPaths.size()); }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // The tooltip gives the whole path of a row whose text is cut off by the column.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
            return {};
        return mPaths.at(index.row());
    }
    void setPaths(const QStringList &paths)
    {
        beginResetModel();
        mPaths = paths;
        endResetModel();
    }
    // An empty list would give a last row below the first; flushFound() calls this only with
    // matches pending.
    void appendPaths(const QStringList &paths)
    {
        beginInsertRows({}, int(mPaths.size()), int(mPaths.size() + paths.size() - 1));
        mPaths += paths;
        endInsertRows();
    }
    // The row must exist; removeEntry() checks it first.
    void removePath(int row)
    {
        beginRemoveRows({}, row, row);
        mPaths.removeAt(row);
        endRemoveRows();
    }

private:
    QStringList mPaths;
};

FindImageWin::FindImageWin(QWidget *owner)
    : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Find Image File ..."));
    const DialogUnits du = DialogUnits::setUp(this, 364, 259);

    fixedText(this, QStringLiteral("Look In:"), du.rect(9, 4, 31, 12));
    mLookIn = new QLineEdit(this);
    mLookIn->setGeometry(du.rect(42, 2, 222, 12));
    mBrowse = new QPushButton(QStringLiteral("..."), this);
    mBrowse->setGeometry(du.rect(269, 2, 13, 12));
    mSubfolders = new QCheckBox(QStringLiteral("Search Subfolders"), this);
    mSubfolders->setGeometry(du.rect(286, 3, 76, 11));
    auto *types = new QGroupBox(QStringLiteral("Search for Image Types"), this);
    types->setGeometry(du.rect(2, 18, 304, 29));
    // The loop is bounded by kTypes alone, so the two geometry arrays must have at least as many
    // entries.
    for (int i = 0; i < int(std::size(kTypes)); ++i) {
        auto *box = new QCheckBox(QString::fromLatin1(kTypes[i]), this);
        box->setGeometry(du.rect(kTypeX[i], 30, kTypeW[i], 11));
        // Each type starts checked, so a first Find searches all ten.
        box->setChecked(true);
        mTypeBoxes << box;
    }
    fixedText(this, QStringLiteral("Included in file name:"), du.rect(9, 56, 68, 12));
    mIncInFile = new QLineEdit(this);
    mIncInFile->setGeometry(du.rect(78, 55, 53, 12));
    fixedText(this, QStringLiteral("Excluded from file name:"), du.rect(166, 56, 80, 12));
    mExcFromFile = new QLineEdit(this);
    mExcFromFile->setGeometry(du.rect(250, 55, 53, 12));
    fixedText(this, QStringLiteral("File size greater than (kb):"), du.rect(8, 73, 84, 12));
    mSizeGr = numberEdit(this, du.rect(92, 71, 53, 12), 6);
    fixedText(this, QStringLiteral("and less than (kb):"), du.rect(156, 72, 62, 12));
    mSizeLess = numberEdit(this, du.rect(230, 72, 53, 12), 6);
    fixedText(this, QStringLiteral("Modified after:"), du.rect(8, 89, 48, 12));
    mModAfter = new QLineEdit(this);
    mModAfter->setGeometry(du.rect(58, 88, 53, 12));
    fixedText(this, QStringLiteral("and before:"), du.rect(120, 89, 38, 12));
    mModBefore = new QLineEdit(this);
    mModBefore->setGeometry(du.rect(161, 89, 53, 12));
    for (QLineEdit *date : {mModAfter, mModBefore})
        date->setPlaceholderText(dateFieldFormat().toLower());
    auto *buttons = new QGroupBox(this);
    // The frame ends two units inside the dialog: drawn up to the very edge, its right
    // line fell on the window border and was cut.
    buttons->setGeometry(du.rect(310, 22, 52, 71));
    mFind = new QPushButton(QStringLiteral("Find"), this);
    mFind->setGeometry(du.rect(316, 36, 44, 17));
    mClose = new QPushButton(QStringLiteral("Close"), this);
    mClose->setGeometry(du.rect(316, 63, 44, 17));
    fixedText(this, QStringLiteral("Searching In:"), du.rect(4, 110, 42, 12));
    mSearchIn = fixedText(this, QString(), du.rect(48, 108, 313, 12));
    colourLabel(mSearchIn, Qt::black, Qt::white);
    mPreview = new PreviewFt(this);
    mPreview->setGeometry(du.rect(293, 163, 66, 91));
    // A one-column table rather than a list view: rows of one height cost it nothing to lay
    // out, so tens of thousands of matches arrive without stalling the window.
    mList = new QTableView(this);
    mList->setGeometry(du.rect(2, 128, 284, 130));
    mList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mList->setSelectionMode(QAbstractItemView::SingleSelection);
    mList->setSelectionBehavior(QAbstractItemView::SelectRows);
    mList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mList->setShowGrid(false);
    mList->setWordWrap(false);
    mList->horizontalHeader()->hide();
    mList->verticalHeader()->hide();
    mList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fixed rows of one font height plus two pixels spare the view from measuring each row.
    mList->verticalHeader()->setDefaultSectionSize(mList->fontMetrics().height() + 2);
    mModel = new FoundPathsModel(this);
    mList->setModel(mModel);
    // The list scrolls sideways over 700 pixels, so long paths can be read.
    mList->horizontalHeader()->setMinimumSectionSize(10);
    mList->setColumnWidth(0, 700);
    fixedText(this, QStringLiteral("Searched:"), du.rect(290, 131, 34, 12));
    mSearched = fixedText(this, QString(), du.rect(325, 129, 36, 12));
    fixedText(this, QStringLiteral("Found:"), du.rect(290, 144, 26, 12));
    mFound = fixedText(this, QString(), du.rect(325, 144, 36, 12));
    for (QLabel *counter : {mSearched, mFound}) {
        colourLabel(counter, Qt::white, Qt::blue);
        counter->setAlignment(Qt::AlignCenter);
    }

    // The popup is skipped when makeContextMenu gave no menu.
    mMenu = makeContextMenu(QStringLiteral("FindImageCM"), this);
    mList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mList, &QTableView::customContextMenuRequested, this, [this](const QPoint &at) {
        if (mMenu)
            mMenu->popup(mList->viewport()->mapToGlobal(at));
    });
    connect(mBrowse, &QPushButton::clicked, this, &FindImageWin::pbBrowseDir);
    connect(mFind, &QPushButton::clicked, this, &FindImageWin::pbFind);
    connect(mClose, &QPushButton::clicked, this, &FindImageWin::pbCancel);
    makeEnterButton(mFind);
    // Moving the current row previews that file.
    connect(mList->selectionModel(), &QItemSelectionModel::currentChanged, this, &FindImageWin::listBoxSelect);
    // The list takes the matches in few large batches: each batch costs the list a new
    // layout, while the counters may move at every turn.
    mTakeTimer = new QTimer(this);
    mTakeTimer->setInterval(100);
    connect(mTakeTimer, &QTimer::timeout, this, &FindImageWin::takeFound);
}

// The worker holds its own reference to Shared, so setting stop here is enough; the search keeps
// its data after the window is gone.
FindImageWin::~FindImageWin()
{
    // A search under way ends soon, and tells no one.
    if (mShared)
        mShared->stop = true;
    mPreview->update(nullptr, 0, 0, QString());
}

QCheckBox *FindImageWin::typeBox(const QString &extension) const
{
    // Matched case-insensitively, so "JPG" finds the "jpg" box.
    for (QCheckBox *box : mTypeBoxes)
        if (box->text().compare(extension, Qt::CaseInsensitive) == 0)
            return box;
    return nullptr;
}

void FindImageWin::pbBrowseDir()
{
    QString folder;
    if (selectFolder(this, QStringLiteral("Select folder to start search"), QString(), 0, &folder))
        mLookIn->setText(folder);
}

void FindImageWin::pbFind()
{
    // A second Find while a search runs does nothing.
    if (mSearching)
        return;
    QString folder = mLookIn->text().trimmed();
    if (folder.isEmpty()) {
        errorMsg(this, QStringLiteral("Please define search starting folder"));
        return;
    }
    // Example: "/home/a/pics" becomes "/home/a/pics/".
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    // Stored before the check, so a folder that does not exist is still kept in mCriteria.
    mCriteria.lookInFolder = folder;
    if (!dirExist(folder)) {
        errorMsg(this, QStringLiteral("Search starting folder does not exist"));
        return;
    }
    mCriteria.lookInSubfolders = mSubfolders->isChecked();
    mCriteria.imageTypes.clear();
    for (QCheckBox *box : mTypeBoxes)
        if (box->isChecked())
            mCriteria.imageTypes << box->text().toUpper();
    if (mCriteria.imageTypes.isEmpty()) {
        errorMsg(this, QStringLiteral("Please define at least one image type"));
        return;
    }
    mCriteria.includeInFile = mIncInFile->text().trimmed();
    mCriteria.excludeFromFile = mExcFromFile->text().trimmed();
    mCriteria.minFileSize = numberOf(mSizeGr->text());
    mCriteria.maxFileSize = numberOf(mSizeLess->text());
    // Equal sizes pass; only a minimum above the maximum, or a negative value, is refused.
    if (mCriteria.minFileSize > mCriteria.maxFileSize || mCriteria.minFileSize < 0 || mCriteria.maxFileSize < 0) {
        errorMsg(this, QStringLiteral("Min file size must be less than Max file size"));
        return;
    }
    mCriteria.modAfter = dateFromField(mModAfter->text());
    mCriteria.modBefore = dateFromField(mModBefore->text());
    // A date that does not parse is invalid, and then the order is not checked.
    if (mCriteria.modAfter.isValid() && mCriteria.modBefore.isValid() && mCriteria.modAfter > mCriteria.modBefore) {
        errorMsg(this, QStringLiteral("'Modifier after' date must be less than 'Modified before' date"));
        return;
    }
    for (QLabel *label : {mSearchIn, mSearched, mFound})
        label->clear();
    mResults.clear();
    mPending.clear();
    // The old matches go before the search starts, and repaint() shows the empty list at once.
    mModel->setPaths({});
    mList->repaint();
    actualFind();
}

void FindImageWin::actualFind()
{
    // mSearching and the disabled Find button stay in effect until endSearch().
    mSearching = true;
    mFind->setEnabled(false);
    // The search walks the folders on a worker and the window goes on at once: its counters
    // and the list follow a few times a second, and Close stops the search, then closes.
    auto shared = std::make_shared<Shared>();
    mShared = shared;
    // A copy, so the worker never reads mCriteria while the window may change it.
    const FindCriteria criteria = mCriteria;
    mTakeTimer->start();
    runOnWorkerOrHere(
        this,
        [shared, criteria] {
            ImageFinder finder;
            finder.folderEntered = [&shared](const QString &folder) {
                const std::lock_guard<std::mutex> lock(shared->mutex);
                shared->folder = folder;
            };
            finder.found = [&shared](const QString &path) {
                const std::lock_guard<std::mutex> lock(shared->mutex);
                shared->matches << path;
            };
            // Once stop is set, returning false is how the walk is asked to end.
            finder.progress = [&shared](qint64 searched, qint64 found) {
                const std::lock_guard<std::mutex> lock(shared->mutex);
                shared->searched = searched;
                shared->found = found;
                return !shared->stop.load();
            };
            finder.run(criteria);
        },
        [this] { endSearch(); });
}

void FindImageWin::takeFound()
{
    // A timer tick with no search under way finds nothing to take.
    if (!mShared)
        return;
    {
        const std::lock_guard<std::mutex> lock(mShared->mutex);
        // exchange() empties the folder field, so the label changes only when the walk has entered
        // a new folder.
        if (!mShared->folder.isEmpty())
            mSearchIn->setText(std::exchange(mShared->folder, QString()));
        // -1 leaves the searched counter blank until the first count arrives, and the found
        // counter stays blank while it is 0.
        if (mShared->searched >= 0)
            mSearched->setText(QString::number(mShared->searched));
        if (mShared->found > 0)
            mFound->setText(QString::number(mShared->found));
        // The matches are moved out under the lock; the sort and the model work below happen after
        // the lock is released, so the worker is held only for the swap.
        mPending += std::exchange(mShared->matches, QStringList());
    }
    flushFound();
}

void FindImageWin::endSearch()
{
    // The timer stops first, then one last take collects whatever arrived after the last tick,
    // before Shared is dropped.
    mTakeTimer->stop();
    takeFound();
    mShared.reset();
    mSearching = false;
    mFind->setEnabled(true);
    mSearchIn->clear();
    // A Close asked for during the search is carried out here.
    if (mCloseAfterSearch)
        done(-1);
}

void FindImageWin::stopSearch()
{
    if (mShared)
        mShared->stop = true;
    mCloseAfterSearch = true;
}

void FindImageWin::flushFound()
{
    if (mPending.isEmpty())
        return;
    // The walk finds most matches in order already; sorting is then a single look.
    if (!std::is_sorted(mPending.cbegin(), mPending.cend(), lessIgnoringCase))
        std::sort(mPending.begin(), mPending.end(), lessIgnoringCase);
    // Example: if the results end with "b/z.png" and the batch starts with "c/a.png", the batch is
    // appended; if it starts with "a/x.png", the two lists are merged.
    if (mResults.isEmpty() || !lessIgnoringCase(mPending.first(), mResults.last())) {
        mResults += mPending;
        mModel->appendPaths(mPending);
        mPending.clear();
        return;
    }
    QStringList merged;
    merged.reserve(mResults.size() + mPending.size());
    // std::merge keeps the order, and on equal keys it puts the rows already listed first.
    std::merge(mResults.cbegin(), mResults.cend(), mPending.cbegin(), mPending.cend(), std::back_inserter(merged),
               lessIgnoringCase);
    mResults = merged;
    mPending.clear();
    // A model reset drops the view's current row and selection.
    mModel->setPaths(mResults);
}

void FindImageWin::pbCancel()
{
    // During a search, Close only asks the walk to stop, and endSearch() closes the dialog
    // afterwards.
    if (mSearching) {
        stopSearch();
        return;
    }
    done(-1);
}

// Escape goes the same way, so it cannot close the dialog while the worker runs.
void FindImageWin::reject()
{
    pbCancel();
}

void FindImageWin::closeEvent(QCloseEvent *event)
{
    if (mSearching) {
        stopSearch();
        // The close is ignored while searching, so the window stays until endSearch().
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

QString FindImageWin::selectedPath() const
{
    const QModelIndexList rows = mList->selectionModel()->selectedRows(0);
    return rows.isEmpty() ? QString() : rows.first().data().toString();
}

void FindImageWin::selectResult(int row)
{
    mList->setCurrentIndex(mModel->index(row));
}

void FindImageWin::listBoxSelect()
{
    // An invalid index gives an empty path, and then no preview is made.
    const QString path = mList->currentIndex().data().toString();
    if (!path.isEmpty())
        previewFile(mPreview, &mPreviewImage, path);
}

void FindImageWin::removeSelectedEntry()
{
    removeEntry(mList->currentIndex().row());
}

void FindImageWin::removeEntry(int row)
{
    // An out-of-range row, such as -1 when indexOf no longer finds the path, is ignored.
    if (row < 0 || row >= mResults.size())
        return;
    mResults.removeAt(row);
    mModel->removePath(row);
}

void FindImageWin::copyFile()
{
    const QString path = selectedPath();
    if (path.isEmpty())
        return;
    // Only one transfer may run at a time; this one is refused while another runs.
    if (refuseWhileTransferring(this))
        return;
    QString folder;
    if (selectFolder(this, QStringLiteral("Select folder to copy selected file"), QString(), 0, &folder))
        copyFilesInto(this, {path}, folder);
}

void FindImageWin::moveFile()
{
    const QString path = selectedPath();
    if (path.isEmpty())
        return;
    if (refuseWhileTransferring(this))
        return;
    QString folder;
    if (!selectFolder(this, QStringLiteral("Select folder to move selected file"), QString(), 0, &folder))
        return;
    // The list may have changed by the time the move has ended: its entry goes by its path.
    moveFilesInto(this, {path}, folder, [this, path](int moved) {
        // The row goes only when the one file was moved off its source.
        if (moved == 1)
            removeEntry(int(mResults.indexOf(path)));
    });
}

void FindImageWin::fileProperties()
{
    const QString path = selectedPath();
    if (!path.isEmpty())
        gb::fileProperties(this, path);
}

void FindImageWin::removeFile()
{
    const QString path = selectedPath();
    if (path.isEmpty())
        return;
    if (!confirmDelete(this, QStringLiteral("Selected file(s) will be removed and they cannot be restored later.")))
        return;
    // The row goes only when the file was actually removed.
    if (removeFilesNow(this, {path}) == 1)
        removeSelectedEntry();
}

} // namespace gb
