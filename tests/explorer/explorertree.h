#pragma once

#include "explorer/explorerfiles.h"
#include "explorer/fileexplorer.h"
#include "image/imagethumbswin.h"
#include "support/testutil.h"

#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace gbtest {

// Holds every scan of one folder on its worker until released, as a slow disk would, and
// tells how many have reached it.
class HeldScan
{
public:
    explicit HeldScan(const QString &folder)
    {
        gb::setExplorerScanHook([state = mState, folder](const QString &path) {
            if (path != folder)
                return;
            std::unique_lock<std::mutex> lock(state->mutex);
            ++state->reached;
            state->changed.notify_all();
            state->changed.wait(lock, [&] { return state->released; });
        });
    }
    ~HeldScan()
    {
        release();
        gb::setExplorerScanHook({});
    }
    // Returns once count scans of the folder wait here.
    void waitForScans(int count)
    {
        std::unique_lock<std::mutex> lock(mState->mutex);
        mState->changed.wait(lock, [&] { return mState->reached >= count; });
    }
    void release()
    {
        const std::lock_guard<std::mutex> lock(mState->mutex);
        mState->released = true;
        mState->changed.notify_all();
    }

private:
    struct State
    {
        std::mutex mutex;
        std::condition_variable changed;
        int reached = 0;
        bool released = false;
    };
    std::shared_ptr<State> mState = std::make_shared<State>();
};

// Clicks a folder of the tree, as a user would.
inline void clickItem(QTreeWidget *tree, QTreeWidgetItem *item)
{
    tree->scrollToItem(item);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
}

// Returns once the explorer shows its newest listing with its page of thumbnails filled.
inline void settle(gb::FileExplorer &e)
{
    EXPECT_TRUE(serveUntil([&e] { return !e.listingPending() && !e.oThumbs()->filling(); }));
}

// Opens an explorer's tree down to the folder (under the first drive) and selects it, as a
// user would, and waits for the folder to show.
inline void selectFolder(gb::FileExplorer &e, const QString &folder)
{
    gb::DirTree *tree = e.oDirTree();
    QTreeWidgetItem *item = tree->topLevelItem(0)->child(0);
    tree->mouseDClick(item);
    for (const QString &part : folder.split('/', Qt::SkipEmptyParts)) {
        QTreeWidgetItem *next = nullptr;
        for (int i = 0; i < item->childCount(); ++i)
            if (item->child(i)->text(0) == part)
                next = item->child(i);
        ASSERT_NE(next, nullptr) << part.toStdString();
        item = next;
        tree->mouseDClick(item);
    }
    tree->setCurrentItem(item);
    settle(e);
}

} // namespace gbtest
