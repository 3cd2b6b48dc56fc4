#pragma once

#include "explorer/imagefinder.h"
#include "platform/imagelib/rgbimage.h"

#include <QDialog>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableView;
class QMenu;
class QPushButton;
class QTimer;

namespace gb {

class FoundPathsModel;
class PreviewFt;

// "Find Image File ...": searches a folder, and on request the folders below it, for image
// files by type, text in the name, size in kb and day of last change; lists the full paths
// of the matches in alphabetical order, previews the selected one, and copies, moves,
// removes or shows the properties of it from the list's context menu.
//
// A search runs on a worker thread while the counters and the list follow (all at once with
// "Worker Threads" 1); Find waits, and Close stops the search before closing. The dialog hands nothing back.
class FindImageWin : public QDialog
{
    Q_OBJECT
public:
    explicit FindImageWin(QWidget *owner = nullptr);
    ~FindImageWin() override;

    // The criteria taken by the last Find (those before a refused step keep their values).
    const FindCriteria &criteria() const { return mCriteria; }
    QStringList results() const { return mResults; }
    QString selectedPath() const;
    void selectResult(int row);
    bool searching() const { return mSearching; }

    QLineEdit *lookIn() const { return mLookIn; }
    QCheckBox *searchSubfolders() const { return mSubfolders; }
    QCheckBox *typeBox(const QString &extension) const;
    QLineEdit *includeEdit() const { return mIncInFile; }
    QLineEdit *excludeEdit() const { return mExcFromFile; }
    QLineEdit *sizeGreaterEdit() const { return mSizeGr; }
    QLineEdit *sizeLessEdit() const { return mSizeLess; }
    QLineEdit *modAfterEdit() const { return mModAfter; }
    QLineEdit *modBeforeEdit() const { return mModBefore; }
    QLabel *searchIn() const { return mSearchIn; }
    QLabel *searchedLabel() const { return mSearched; }
    QLabel *foundLabel() const { return mFound; }
    PreviewFt *preview() const { return mPreview; }
    QTableView *resultList() const { return mList; }
    QPushButton *findButton() const { return mFind; }
    QPushButton *closeButton() const { return mClose; }

public slots:
    void pbBrowseDir();
    void pbFind();
    void pbCancel();
    void copyFile();
    void moveFile();
    void fileProperties();
    void removeFile();

protected:
    void closeEvent(QCloseEvent *event) override;
    void reject() override;

private:
    void actualFind();
    // Shows what the search has handed over since the last call.
    void takeFound();
    void endSearch();
    void stopSearch();
    void flushFound();
    void removeSelectedEntry();
    void removeEntry(int row);
    void listBoxSelect();

    FindCriteria mCriteria;
    QStringList mResults;
    QStringList mPending;
    bool mSearching = false;
    struct Shared;
    std::shared_ptr<Shared> mShared; // the search under way
    QTimer *mTakeTimer;
    bool mCloseAfterSearch = false;
    RgbImage mPreviewImage;

    QLineEdit *mLookIn, *mIncInFile, *mExcFromFile, *mSizeGr, *mSizeLess, *mModAfter, *mModBefore;
    QCheckBox *mSubfolders;
    QList<QCheckBox *> mTypeBoxes;
    QLabel *mSearchIn, *mSearched, *mFound;
    PreviewFt *mPreview;
    QTableView *mList;
    FoundPathsModel *mModel;
    QMenu *mMenu = nullptr;
    QPushButton *mBrowse, *mFind, *mClose;
};

} // namespace gb
