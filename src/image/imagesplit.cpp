/*
 * Cuts an RGB image into a grid of tiles and writes each tile to its own file. splitTileRect gives
 * one tile's 1-based rectangle; cutTile copies that rectangle out, and split builds a whole grid
 * of tiles in memory. splitImage loads the source under the progress dialog, from memory or by
 * decoding the file. It then has an OrderedWork pool cut and save each tile on worker threads,
 * while the calling thread takes the tiles in order, counts the outcomes and fills the table used
 * for HTML. glAbortBatch is read throughout splitImage and set back to its outer value on every
 * return, through finish.
 */
#include "image/imagesplit.h"

#include "common/batchprogress.h"
#include "common/orderedwork.h"
#include "common/safefile.h"
#include "image/imageload.h"
#include "image/imagesave.h"
#include "image/imagetypes.h"
#include "image/thumbnail.h"
#include "platform/imagelib/memory/workcancel.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace gb {

bool splitTileRect(int64_t width, int64_t height, int columns, int rows, int c, int r, SplitTile &tile)
{
    // Rejects a grid of one tile or fewer, and any grid with more columns than pixels across or
    // more rows than pixels down, where a tile would have zero width or height; the product is
    // taken in 64 bits.
    if (columns < 1 || rows < 1 || int64_t(columns) * rows <= 1 || columns > width || rows > height)
        return false;
    // Width 10 in 3 columns gives tileW 3: columns 1 and 2 start at x 1 and 4 and are 3 wide,
    // while column 3 starts at 7 and is 3 + 10 % 3 = 4 wide, so the last tile takes the whole
    // remainder.
    const int64_t tileW = width / columns;
    const int64_t tileH = height / rows;
    tile.left = int(1 + (c - 1) * tileW);
    tile.top = int(1 + (r - 1) * tileH);
    tile.width = int(c == columns ? tileW + width % columns : tileW);
    tile.height = int(r == rows ? tileH + height % rows : tileH);
    return true;
}

namespace {

bool cutTile(const RgbImage &img, int columns, int rows, int c, int r, SplitTile &tile)
{
    if (!splitTileRect(img.width(), img.height(), columns, rows, c, r, tile))
        return false;
    tile.image = RgbImage::create(tile.width, tile.height);
    if (tile.image.isNull())
        return false;
    const size_t rowBytes = size_t(tile.width) * 3;
    for (int k = 0; k < tile.height; ++k)
        std::memcpy(tile.image.row(k), img.pixel(tile.left - 1, tile.top - 1 + k), rowBytes);
    return true;
}

QString twoDigits(int n)
{
    // Pads to two digits only: 7 gives "07", while 123 stays "123".
    return n < 10 ? QStringLiteral("0") + QString::number(n) : QString::number(n);
}

} // namespace

SplitTiles split(const RgbImage &img, int columns, int rows)
{
    SplitTiles tiles;
    SplitTile probe;
    // The probe checks the grid once before anything is allocated.
    if (img.isNull() || !splitTileRect(img.width(), img.height(), columns, rows, 1, 1, probe))
        return tiles;
    // The grid is indexed [column][row], and any tile that cannot be cut empties the whole result.
    tiles.resize(size_t(columns));
    for (int c = 1; c <= columns; ++c) {
        tiles[size_t(c - 1)].resize(size_t(rows));
        for (int r = 1; r <= rows; ++r)
            if (!cutTile(img, columns, rows, c, r, tiles[size_t(c - 1)][size_t(r - 1)]))
                return {};
    }
    return tiles;
}

QString getPartialName(const QString &base, int row, int column)
{
    // base "pic.jpg" with row 2 and column 11 gives "pic_0211.jpg"; a base without a dot gets
    // "0211" appended with no underscore.
    const QString number = twoDigits(row) + twoDigits(column);
    const int dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return base + number;
    return base.left(dot) + QLatin1Char('_') + number + base.mid(dot);
}

QString splitTileBase(const QString &sourcePath, const QString &folder, int format)
{
    const int slash = sourcePath.lastIndexOf(QLatin1Char('/'));
    const int dot = sourcePath.lastIndexOf(QLatin1Char('.'));
    // A path with no slash, or whose last dot comes before its last slash so the file name has no
    // extension, is returned unchanged.
    if (slash < 0 || dot < slash)
        return sourcePath;
    // Keeps the source's file name without its extension, places it in folder (which must end in
    // '/') and gives it the extension for format.
    return folder + sourcePath.mid(slash + 1, dot - slash - 1) + QLatin1Char('.') + returnProperExt(format);
}

SplitResult splitImage(const SplitRequest &request, BatchProgress &progress)
{
    SplitResult result;
    // A thread count of 0 or less takes the default worker count.
    const int threads = request.threads > 0 ? request.threads : workerThreads();
    // The run has its own abort; an outer run's flag is given back at the end.
    const bool outerAbort = std::exchange(glAbortBatch, runAbortedAlready());
    progress.setCaption(QStringLiteral("Split Image"));
    progress.setIdle(false);
    // Clamped to 1..INT_MAX so that the int progress range can neither overflow nor be empty; the
    // same count sizes the tile loop below.
    const int tiles = int(std::clamp<int64_t>(int64_t(request.columns) * request.rows, 1, INT_MAX));
    progress.setRange(1, tiles);
    progress.setPosition(0);
    progress.show();
    progress.showControls();
    progress.noOfFiles(0, tiles);
    progress.setFile(request.sourcePath);
    progress.setCurrentAction(QStringLiteral("Retrieve file ..."));
    // Every return goes through finish, which closes the dialog and puts back the outer abort flag
    // before returning result.
    const auto finish = [&] {
        progress.setCurrentAction(QStringLiteral("Idle"));
        progress.setFile(QString());
        progress.endDialog(1);
        glAbortBatch = outerAbort;
        return result;
    };

    // A large photo takes a good part of a second to decode; an Abort meanwhile cuts it short.
    // The load is an item with its room, waited for as the Abort allows: a decode the Abort
    // lets go (a strip libtiff reads only whole) keeps that room until it returns.
    RgbImage loaded;
    int width = 0, height = 0;
    {
        OrderedWork load(1, threads, [&](int) {
            if (request.source) {
                // A source image given in memory is used in place of the file, and the width and
                // height come from it.
                loaded = request.source->clone();
                width = loaded.width();
                height = loaded.height();
            } else {
                QString error;
                loaded = decodeWithinMemory(fittedPictureCost(request.sourcePath, 0, 0), [&] {
                    return createRgbFromFile(request.sourcePath, width, height, error);
                }, error, workCancelFlag());
            }
        });
        load.abortWhen([] { return glAbortBatch; });
        load.take(0);
    }
    // The abort is checked before loaded, so an aborted load is reported as an abort and not as a
    // failure.
    result.aborted = glAbortBatch;
    if (result.aborted || loaded.isNull())
        return finish();
    // The dialog reports a run that ends with obtained still false, and without an abort, as a
    // memory shortage.
    result.obtained = true;

    SplitTile probe;
    // Checked again against the size actually loaded, since the request's grid has not yet been
    // compared with it.
    if (!splitTileRect(width, height, request.columns, request.rows, 1, 1, probe)) {
        result.errors << QStringLiteral("The image (%1 x %2 pixels) is too small to split into %3 rows and %4 columns.")
                             .arg(width).arg(height).arg(request.rows).arg(request.columns);
        return finish();
    }
    // The table is indexed [row][column], the transpose of split()'s grid.
    result.table.assign(size_t(request.rows), std::vector<SplitCell>(size_t(request.columns)));
    // Tiles of a killed run were never moved into place; their temporary files go.
    removeDeadLeftovers(QFileInfo(request.base).absolutePath(), Leftover::Write);

    // Tiles by column, then row. Each is cut, encoded and written by the worker that makes
    // it, which holds that one tile meanwhile; this thread takes them in order and counts.
    const int count = tiles;
    // Tile i is column i / rows + 1 and row i % rows + 1: with 2 rows, i = 0, 1, 2, 3 gives (c1,
    // r1), (c1, r2), (c2, r1), (c2, r2). The names are built first, so the workers only read them.
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << getPartialName(request.base, i % request.rows + 1, i / request.rows + 1);
    struct Outcome
    {
        bool saved = false;
        QString error;
    };
    std::vector<Outcome> made(static_cast<size_t>(count));
    OrderedWork pool(count, threads, [&](int i) {
        SplitTile tile;
        Outcome &out = made[size_t(i)];
        // If cutTile fails, saveRgb2File never runs and this text stays; a failed save replaces it
        // with its own reason.
        out.error = QStringLiteral("not enough memory for the tile");
        out.saved = cutTile(loaded, request.columns, request.rows, i / request.rows + 1, i % request.rows + 1, tile)
                    && saveRgb2File(tile.image, names.at(i), request.format, request.jpegQuality,
                                    request.jpegProgressive != 0, 0.0, 256, &out.error);
    });
    for (int i = 0; i < count; ++i) {
        // An abort stops taking tiles, and the table cells after that point keep their default
        // values.
        if (glAbortBatch) {
            result.aborted = true;
            break;
        }
        const int c = i / request.rows + 1;
        const int r = i % request.rows + 1;
        progress.noOfFiles(i + 1, count);
        progress.setPosition(i + 1);
        progress.setFile(names.at(i));
        progress.setCurrentAction(QStringLiteral("Saving ..."));
        // take(i) waits for tile i's worker, so made[i] is read only after it has been filled.
        pool.take(i);
        const Outcome &out = made[size_t(i)];
        if (out.saved)
            ++result.tilesWritten;
        else
            result.errors << QStringLiteral("Tile %1 not saved: %2").arg(names.at(i), out.error);
        SplitTile tile;
        // Recomputed here rather than taken from the worker, so the table gets the tile's size
        // even when the tile failed.
        splitTileRect(width, height, request.columns, request.rows, c, r, tile);
        result.table[size_t(r - 1)][size_t(c - 1)] = {names.at(i), tile.width, tile.height, request.alt};
    }
    return finish();
}

} // namespace gb
