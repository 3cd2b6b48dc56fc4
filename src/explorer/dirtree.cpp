#include "explorer/dirtree.h"

#include "common/globals.h"

namespace gb {

DirTree::DirTree(QWidget *parent, DirTreeOwner *owner)
    : DirTv(parent)
    , mOwner(owner)
{
    setAllColumnsShowFocus(true);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) { selectionChanged(item); });
    connect(this, &DirTv::refreshRequested, this, &DirTree::buildInitialTree);
    initTree();
}

void DirTree::buildInitialTree()
{
    buildTree();
}

void DirTree::buildTree()
{
    // Clearing moves the current item; the owner must not list anything meanwhile.
    const QSignalBlocker block(this);
    DirTv::buildTree();
    if (glFoldersOption)
        return;
    QTreeWidgetItem *root = topLevelItem(0);
    for (int i = 0; root && i < root->childCount(); ++i) {
        QTreeWidgetItem *drive = root->child(i);
        fillSubTree(drive, itemPath(drive));
        drive->setData(0, FilledRole, true);
    }
}

void DirTree::fillSubTree(QTreeWidgetItem *item, const QString &path)
{
    const int before = item->childCount();
    DirTv::fillSubTree(item, path);
    if (glFoldersOption)
        return;
    // The whole tree at once, depth first; links to folders and pseudo file systems are
    // never entered (getSubDirectories leaves them out).
    for (int i = before; i < item->childCount(); ++i) {
        QTreeWidgetItem *child = item->child(i);
        fillSubTree(child, itemPath(child));
        child->setData(0, FilledRole, true);
    }
}

void DirTree::selectionChanged(QTreeWidgetItem *item)
{
    if (!item)
        return;
    const QString path = itemPath(item);
    mOwner->setCaption(QStringLiteral("Image Browser  [") + path + QStringLiteral("]"));
    // The owner only starts the listing: it serves no events here, so the tree's own
    // handling of the click or key goes on over a tree that is still there.
    mOwner->newPathSelected(path);
    mOwner->setCurrentDir(path);
}

} // namespace gb
