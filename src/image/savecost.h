#pragma once

#include "platform/imagelib/memory/itemcost.h"
#include "platform/imagelib/memory/core/memoryadmission.h"
#include "platform/imagelib/rgbimage.h"

#include <QString>

#include <atomic>

namespace gb {

// The encoder that saveRgb2File() and encodeRgb() run for an image type, as ItemCost counts
// it: JPEG at its quality (clamped to 1..100) and scan mode; an 8-bit TIFF when eightBit (a
// GIF always is); BMP, metafiles and the types written as raw rows alike.
ItemCost::Output costedOutput(int type, int jpegQuality, bool progressive, bool eightBit = true);

// What reading fileName whole and saving the picture again as `output` holds at its most, as
// each limit counts it: the decode, then the picture beside the encoder and the bytes it
// writes. 0 when the file's header cannot be read (nor can the file).
MemoryCost savedCopyCost(const QString &fileName, const ItemCost::Output &output);

// Save As's copy of a picture file in the format of a new name, in the two halves that run
// apart from the window, between which the JPEG options are asked:
//   load(): the whole picture, read when the copy could be made alone under the process's
//     memory limits (for a JPEG, with the least of its encoders: its options are not known
//     yet), then kept counted as held (MemoryAdmission::ItemRoom::keep()) until it is saved;
//   save(): the encoder its options choose, counted beside the picture held, then the file
//     written (a PNG as it is encoded, holding none of it).
// Each runs on a worker (where it waits for its room in the budget, until callOff()) or on
// the window's thread. On a worker, a picture that does not fit beside the program's other
// processes' work waits its turn before it is read (MemoryAdmission::fitsAloneInTurn()). A
// failure leaves its text in error(): the loader's own, "[" + file + "] Out of memory" where
// the picture is refused before or as it is read, "[" + new file + "] Out of memory" where its
// encoder is (each followed by the refusal's figures where it was decided beside those
// processes, as failedWithMemoryFigures() writes them), "An error occured - file not saved"
// for any other failed write; empty when called off.
class SavedCopy
{
public:
    SavedCopy(const QString &file, const QString &newFile, int type);

    bool load();
    bool save(int jpegQuality, bool progressive);
    // Ends a wait for room and a load under way (at its next row), from any thread, and any
    // wait to come; a write under way goes on to its end.
    void callOff();

    const QString &file() const { return mFile; }
    const QString &newFile() const { return mNewFile; }
    int type() const { return mType; }
    bool loaded() const { return !mPicture.isNull(); }
    bool saved() const { return mSaved; }
    const QString &error() const { return mError; }

private:
    // What the picture and the encoder of output hold together once it is decoded.
    MemoryCost encodeCost(const ItemCost::Output &output) const;
    // The flag a wait for room hears: on a worker only, since the window's thread never waits.
    const std::atomic<bool> *calledOff() const;
    // Leaves "[" + file + "] Out of memory" in error(), with the figures of the refusal this
    // thread decided where it was beside the program's other processes; nothing once called off.
    void refused(const QString &file);

    QString mFile, mNewFile;
    int mType;
    ItemCost mCost;
    RgbImage mPicture;
    MemoryAdmission::Grant mHeld;
    std::atomic<bool> mCalledOff{false};
    bool mSaved = false;
    QString mError;
};

} // namespace gb
