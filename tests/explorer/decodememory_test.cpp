// File Properties and Save As decode the whole picture: each is counted at what it holds (the
// colour count's marks, the encoder and its output beside the picture), and under a limit too
// small for that, refused before anything of the picture is read. File Properties still shows
// what the header says.
#include "explorerfixture.h"

#include "explorer/fileproperties.h"
#include "image/clipboard.h"
#include "image/imageload.h"
#include "platform/imagelib/imglibtypes.h"
#include "support/decodememory.h"
#include "support/scriptedui.h"
#include "support/testutil.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

using namespace gb;

TEST(ExplorerDecodeMemory, EachPathHoldsWithinItsCountAndIsRefusedWhenItCannotHaveIt)
{
    const QString dir = gbtest::makeTempDir("decodememory");
    const QString out = dir + "/out";
    ASSERT_TRUE(QDir().mkpath(out));
    gbtest::ScriptedUi ui;
    auto explorer = gbtest::explorerOn(out);
    const QString copy = out + "/copy.bmp";
    ImageProperties shown;
    QString source;
    const std::vector<gbtest::DecodePath> paths = {
        {"File Properties",
         [&](const QString &file) {
             shown = imageProperties(file);
             return !shown.colors.isEmpty();
         },
         true,
         // The header's values, without the colours that only the decode gives.
         [&](const std::string &what) {
             const QStringList values = {shown.width, shown.height, shown.colors, shown.pixDepth, shown.ramUsed};
             EXPECT_EQ(values, QStringList({QString::number(gbtest::kDecodedWidth),
                                            QString::number(gbtest::kDecodedHeight), "", "24",
                                            QString::number(gbtest::kDecodedWidth * gbtest::kDecodedHeight * 3 / 1024)
                                                + " kb"}))
                 << what;
         }},
        {"Copy Image to Clipboard",
         [&](const QString &file) {
             ui.boxes.clear();
             copyImageToClipboard(explorer.get(), file);
             EXPECT_TRUE(gbtest::serveUntil([] { return !clipboardCopyUnderWay(); }));
             const bool copied = QGuiApplication::clipboard()->mimeData()->hasFormat("image/png");
             // The copy goes again before the next run measures what the program holds.
             if (copied)
                 QGuiApplication::clipboard()->setText("before");
             return copied;
         },
         true,
         // The clipboard as it was, and said why.
         [&](const std::string &what) {
             EXPECT_EQ(QGuiApplication::clipboard()->text(), "before") << what;
             EXPECT_EQ(ui.boxTexts().size(), 1) << what;
             EXPECT_TRUE(ui.boxTexts().value(0).endsWith("] " + getErrorMsg(ImgOutOfMemory))) << what;
         }},
        {"Save As",
         [&](const QString &file) {
             ui.boxes.clear();
             QFile::remove(copy);
             source = file;
             explorer->save2NewFile(file, copy);
             gbtest::awaitSaveAs(*explorer);
             return QFile::exists(copy);
         },
         true,
         // Nothing written, and said of which file.
         [&](const std::string &what) {
             EXPECT_EQ(ui.boxTexts(), QStringList{"[" + source + "] Out of memory"}) << what;
         }},
    };
    gbtest::expectCountedAsItHolds(paths, dir);
}
