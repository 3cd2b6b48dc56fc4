#include "explorer/fileexplorer.h"

#include "common/waitsign.h"

#include "image/savecost.h"
#include "resources/resourceclasses.h"

#include "common/runonworker.h"
#include "common/registry.h"
#include "common/windowplacement.h"
#include "explorer/customimagedimwin.h"
#include "explorer/optionswin.h"
#include "explorer/spacingwin.h"
#include "explorer/thumbsfilterwin.h"
#include "image/imagethumbswin.h"

#include <QCloseEvent>
#include <QLabel>
#include <QSplitter>
#include <QStatusBar>

#include <optional>

namespace gb {

FileExplorer::FileExplorer(QWidget *owner)
    : QMainWindow(nullptr)
    , mOwner(owner)
{
    // Commands the explorer does not handle go on to the main window.
    setProperty("gbOwner", QVariant::fromValue<QObject *>(owner));
    setWindowTitle(QStringLiteral("Image Browser"));
    setWindowIcon(ImageBrowserIcon());
    setAttribute(Qt::WA_DeleteOnClose);
    resize(800, 560);

    mSplitter = new QSplitter(Qt::Horizontal, this);
    setCentralWidget(mSplitter);

    mNoOfFiles = new QLabel(this);
    mSelFiles = new QLabel(this);
    mFilterItem = new QLabel(this);
    const QFontMetrics fm(font());
    mNoOfFiles->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("Files: 000000")));
    mSelFiles->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("Selected: 000000")));
    mFilterItem->setMinimumWidth(fm.horizontalAdvance(QStringLiteral("Filter: Yes")));
    // The items sit on the right, leaving the left of the bar to the grid's progress bar.
    statusBar()->addPermanentWidget(mNoOfFiles);
    statusBar()->addPermanentWidget(mSelFiles);
    statusBar()->addPermanentWidget(mFilterItem);
    statusBar()->setSizeGripEnabled(false);

    mDirTree = new DirTree(mSplitter, this);
    mThumbs = new ImageThumbsWin(mSplitter, 5, 5);
    mThumbs->setDecodeInParallel(true);
    mThumbs->setStatusBar(statusBar());
    connect(mThumbs, &ImageThumbsWin::selectedCountReported, this, &FileExplorer::reportSelected);
    mSplitter->addWidget(mDirTree);
    mSplitter->addWidget(mThumbs);
    mSplitter->setStretchFactor(0, 3);
    mSplitter->setStretchFactor(1, 7);
    mSplitter->setSizes({int(0.3 * width()), int(0.7 * width())});

    checkOne(NormalThumbnailsItem, SmallThumbnailsItem, UserDefinedThumbnailsItem);
    updateToolbar();
    checkOne(ByNameItem, ByNameItem, ByDateItem);
    checkOne(AscendingItem, AscendingItem, DescendingItem);
}

FileExplorer::~FileExplorer()
{
    // A Save As still waiting for its room gives up; one writing goes on to its end.
    if (mSaveAs)
        mSaveAs->callOff();
}

void FileExplorer::setCaption(const QString &caption)
{
    setWindowTitle(caption);
}

void FileExplorer::setCurrentDir(const QString &path)
{
    mCurrentDir = path;
}

QStringList FileExplorer::statusTexts() const
{
    return {mNoOfFiles->text(), mSelFiles->text(), mFilterItem->text()};
}

void FileExplorer::checkOne(int itemId, int first, int last)
{
    for (int id = first; id <= last; ++id) {
        const bool on = id == itemId;
        if (mChecks.value(id, !on) != on || !mChecks.contains(id)) {
            mChecks[id] = on;
            emit menuCheckChanged(id, on);
        }
    }
}

void FileExplorer::connectMenuChecks(const std::function<void(int, bool)> &setCheck)
{
    for (auto it = mChecks.cbegin(); it != mChecks.cend(); ++it)
        setCheck(it.key(), it.value());
    connect(this, &FileExplorer::menuCheckChanged, this, setCheck);
}

void FileExplorer::newPathSelected()
{
    newPathSelected(mCurrentDir);
}

namespace {

// Sorts the files in place and gives the items to show: those that pass the filter (all
// without one), none selected.
ThumbItems sortedItems(ExplorerFiles &files, int sortBy, int sortOrder, const ExplorerFilter *filter)
{
    sortExplorerFiles(files, sortBy, sortOrder);
    ThumbItems items;
    for (const ExplorerFile &f : files)
        if (!filter || passesExplorerFilter(f, *filter))
            items.emplace_back(f.fullPath, f.name, false);
    return items;
}

} // namespace

void FileExplorer::newPathSelected(const QString &path)
{
    if (path.isEmpty()) {
        // "My Computer" lists nothing and leaves the grid as it is; a folder still being
        // read is no longer the one highlighted, and is dropped.
        if (mReading)
            dropListing();
        return;
    }
    // The title names the new folder at once: the grid and the counts show nothing of the
    // folder before meanwhile, so no command acts on files the window no longer names.
    mAFiles.clear();
    showListing({});
    startListing(path, true);
}

ThumbItems FileExplorer::getSortedFilesArray()
{
    return sortedItems(mAFiles, mNSortBy, mNSortOrder, mLFilter ? &mFilter : nullptr);
}

void FileExplorer::relist()
{
    // A folder still being read is sorted in the order chosen by now once it is read.
    if (mReading)
        return;
    startListing({}, false);
}

void FileExplorer::startListing(const QString &folder, bool read)
{
    // A folder of thousands of files takes a while to read, each file's entry, and to sort:
    // that is done on a worker over copies, and the window goes on at once. Only the newest
    // listing is shown: a folder, an order or a filter chosen meanwhile starts its own, and
    // a closed explorer shows nothing.
    const unsigned listing = ++mListing;
    mReading = read;
    auto files = std::make_shared<ExplorerFiles>(read ? ExplorerFiles() : mAFiles);
    auto list = std::make_shared<ThumbItems>();
    const int sortBy = mNSortBy;
    const int sortOrder = mNSortOrder;
    const std::optional<ExplorerFilter> filter = mLFilter ? std::optional<ExplorerFilter>(mFilter) : std::nullopt;
    const unsigned order = mOrderSerial;
    runOnWorkerOrHere(
        this,
        [files, list, folder, read, sortBy, sortOrder, filter] {
            if (read)
                *files = scanExplorerFolder(folder);
            *list = sortedItems(*files, sortBy, sortOrder, filter ? &*filter : nullptr);
        },
        [this, files, list, listing, order] {
            ++mListingsReturned;
            if (listing != mListing)
                return;
            mListingDone = listing;
            mReading = false;
            if (mClosed)
                return;
            mAFiles = std::move(*files);
            // An order or filter chosen while the folder was read sorts it again.
            if (order != mOrderSerial)
                relist();
            else
                showListing(std::move(*list));
        });
}

void FileExplorer::dropListing()
{
    mListingDone = ++mListing;
    mReading = false;
}

void FileExplorer::showListing(ThumbItems list)
{
    mNFiles = int(list.size());
    mNSelected = 0;
    updateToolbar();
    mThumbs->changeData(std::move(list));
}

void FileExplorer::reportSelected(int count)
{
    mNSelected = count;
    updateToolbar();
}

void FileExplorer::updateToolbar()
{
    mFilterItem->setText(QStringLiteral("Filter: ") + (mLFilter ? QStringLiteral("Yes") : QStringLiteral("No")));
    mNoOfFiles->setText(QStringLiteral("Files: ") + QString::number(mNFiles));
    mSelFiles->setText(QStringLiteral("Selected: ") + QString::number(mNSelected));
}

void FileExplorer::closeExplorer()
{
    closeWindowFrame(this);
}

void FileExplorer::smallThumbnails()
{
    mThumbs->smallThumbnailSize();
    checkOne(SmallThumbnailsItem, SmallThumbnailsItem, UserDefinedThumbnailsItem);
}

void FileExplorer::normalThumbnails()
{
    mThumbs->normalThumbnailSize();
    checkOne(NormalThumbnailsItem, SmallThumbnailsItem, UserDefinedThumbnailsItem);
}

void FileExplorer::largeThumbnails()
{
    mThumbs->largeThumbnailSize();
    checkOne(LargeThumbnailsItem, SmallThumbnailsItem, UserDefinedThumbnailsItem);
}

void FileExplorer::userDefinedThumbnails()
{
    CustomImageDimWin dialog(this);
    if (dialog.exec() != 1)
        return;
    const int width = dialog.thumbWidth();
    const int height = dialog.thumbHeight();
    if (width > 10 && height > 10) {
        mThumbs->customThumbnailSize(height, width);
        checkOne(UserDefinedThumbnailsItem, SmallThumbnailsItem, UserDefinedThumbnailsItem);
    }
}

void FileExplorer::thumbnailsSpacing()
{
    SpacingWin dialog(this);
    dialog.setRoom(mThumbs->largestSpacing());
    if (dialog.exec() != 1)
        return;
    if (dialog.horSpacing() > 0 && dialog.verSpacing() > 0)
        mThumbs->changeThumbsSpacing(dialog.verSpacing(), dialog.horSpacing());
}

void FileExplorer::setSort(int sortBy, int sortOrder)
{
    if (sortBy == mNSortBy && sortOrder == mNSortOrder)
        return;
    mNSortBy = sortBy;
    mNSortOrder = sortOrder;
    checkOne(ByNameItem + sortBy - 1, ByNameItem, ByDateItem);
    checkOne(sortOrder == SortAscending ? AscendingItem : DescendingItem, AscendingItem, DescendingItem);
    ++mOrderSerial;
    relist();
}

void FileExplorer::arrangeByName()
{
    setSort(SortByName, mNSortOrder);
}

void FileExplorer::arrangeByExtension()
{
    setSort(SortByExtension, mNSortOrder);
}

void FileExplorer::arrangeBySize()
{
    setSort(SortBySize, mNSortOrder);
}

void FileExplorer::arrangeByDate()
{
    setSort(SortByDate, mNSortOrder);
}

void FileExplorer::ascendingOrder()
{
    setSort(mNSortBy, SortAscending);
}

void FileExplorer::descendingOrder()
{
    setSort(mNSortBy, SortDescending);
}

void FileExplorer::thumbnailsFilter()
{
    ThumbsFilterWin dialog(this);
    dialog.setExtensions(mFilter.aFilterExt);
    dialog.setIncludeFiles(mFilter.cFilterInclude);
    dialog.setExcludeFiles(mFilter.cFilterExclude);
    dialog.setModifiedAfter(mFilter.dFilterAfter);
    dialog.setModifiedBefore(mFilter.dFilterBefore);
    const int result = dialog.exec();
    if (result == 2) {
        mLFilter = false;
        ++mOrderSerial;
        relist();
    } else if (result == 1) {
        mLFilter = true;
        mFilter = {dialog.extensions(), dialog.includeFiles(), dialog.excludeFiles(), dialog.modifiedAfter(),
                   dialog.modifiedBefore()};
        ++mOrderSerial;
        relist();
    }
}

void FileExplorer::refreshThumbnails()
{
    newPathSelected();
}

void FileExplorer::selectAll()
{
    mThumbs->selectAll();
}

void FileExplorer::unselectAll()
{
    mThumbs->unselectAll();
}

void FileExplorer::invertSelection()
{
    mThumbs->invertSelection();
}

void FileExplorer::previousPage()
{
    mThumbs->thumbsUp();
}

void FileExplorer::nextPage()
{
    mThumbs->thumbsDown();
}

void FileExplorer::newFolder()
{
    mDirTree->newFolder();
}

void FileExplorer::renameFolder()
{
    mDirTree->renameFolder();
}

void FileExplorer::refreshFolders()
{
    mDirTree->buildInitialTree();
}

void FileExplorer::helpIndex()
{
    if (mOwner && mOwner->metaObject()->indexOfMethod("showHelpTopic(QString)") >= 0)
        QMetaObject::invokeMethod(mOwner, "showHelpTopic", Q_ARG(QString, QStringLiteral("Viewer Explorer")));
}

void FileExplorer::pageSetup()
{
    OptionsWin dialog(this);
    dialog.exec();
}

void FileExplorer::showEvent(QShowEvent *event)
{
    // Shown again after closing (when it was not deleted), it lists again.
    mClosed = false;
    QMainWindow::showEvent(event);
}

void FileExplorer::closeEvent(QCloseEvent *event)
{
    mClosed = true;
    saveWindowPlacement(this, QStringLiteral("Explorer"));
    // The grid lets its thumbnails go now, and a page still filling stops.
    mThumbs->close();
    QMainWindow::closeEvent(event);
}

} // namespace gb
