#include "platform/imagelib/codecs/jpegsource.h"

#include "platform/imagelib/codecs/jpegcancel.h"

#include <algorithm>

#include <jerror.h>
// The marker reader's state, which libjpeg keeps for applications that look at its markers:
// the bytes it discarded in its search for the next one.
#include <jpegint.h>

namespace gb {

namespace {
constexpr size_t kPiece = size_t(1) << 20;
// Never written: its pages are the system's zero page, read only once touched.
JOCTET gZeros[kPiece];
const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
} // namespace

JpegHoleWalk::JpegHoleWalk(FileHoles holes, bool endsThere)
    : mHoles(holes)
    , mDataEnd(endsThere ? holes.dataEnd() : holes.size())
    , mEnd(mDataEnd)
{
}

const JOCTET *JpegHoleWalk::zeros()
{
    return gZeros;
}

JpegHoleWalk::Piece JpegHoleWalk::next(j_decompress_ptr cinfo, uint64_t &at, size_t most)
{
    // libjpeg counts a byte as discarded only while it searches for a marker, and nothing
    // ends that search among zeros: when it discarded some of the last zeros handed over, it
    // is searching still, and would discard the rest of the hole.
    if (mHandedZeros && cinfo->marker->discarded_bytes != mDiscardedThen)
        at = mHoles.dataFrom(at);
    mHandedZeros = false;
    Piece piece;
    piece.at = at;
    if (at >= mEnd)
        return piece;
    const uint64_t hole = mHoles.holeFrom(at);
    if (hole > at) {
        piece.size = size_t(std::min<uint64_t>({most, hole - at, mEnd - at}));
        return piece;
    }
    piece.zeros = true;
    piece.size = size_t(std::min<uint64_t>({std::min(most, sizeof gZeros), mHoles.dataFrom(at) - at, mEnd - at}));
    mHandedZeros = true;
    mDiscardedThen = cinfo->marker->discarded_bytes;
    return piece;
}

void handJpegEnd(j_decompress_ptr cinfo)
{
    WARNMS(cinfo, JWRN_JPEG_EOF);
    cinfo->src->next_input_byte = kEnd;
    cinfo->src->bytes_in_buffer = sizeof kEnd;
}

JpegMemorySource::JpegMemorySource(ByteSpan file)
    : mData(file.data)
    , mSize(file.data ? file.size : 0)
    , mWalk(holesOf(mData, mSize), true)
    , mHeader(mData, mSize)
{
    mMgr.next_input_byte = nullptr;
    mMgr.bytes_in_buffer = 0;
    mMgr.init_source = [](j_decompress_ptr) {};
    mMgr.fill_input_buffer = fill;
    mMgr.skip_input_data = skip;
    mMgr.resync_to_restart = jpeg_resync_to_restart;
    mMgr.term_source = [](j_decompress_ptr) {};
}

JpegMemorySource *JpegMemorySource::self(j_decompress_ptr cinfo)
{
    return reinterpret_cast<JpegMemorySource *>(cinfo->src);
}

boolean JpegMemorySource::fill(j_decompress_ptr cinfo)
{
    JpegMemorySource *s = self(cinfo);
    // Not before the first piece: the read of a whole photo of a megabyte or less asks no more
    // than before.
    if (s->mAt > 0)
        JpegCancelWatch::ask(reinterpret_cast<j_common_ptr>(cinfo));
    if (s->mHeader.through()) {
        s->mHeaderBlocks.fill(cinfo, s->mWalk, s->mAt,
                              [s](uint64_t at, void *into, size_t most) { return s->mHeader.read(at, into, most); });
        return TRUE;
    }
    const JpegHoleWalk::Piece piece = s->mWalk.next(cinfo, s->mAt, kPiece);
    if (piece.size == 0) {
        handJpegEnd(cinfo);
        return TRUE;
    }
    s->mMgr.next_input_byte = piece.zeros ? JpegHoleWalk::zeros() : s->mData + piece.at;
    s->mMgr.bytes_in_buffer = piece.size;
    s->mAt = piece.at + piece.size;
    return TRUE;
}

size_t skipHandedBytes(jpeg_source_mgr &mgr, long count)
{
    if (count <= 0)
        return 0;
    if (size_t(count) <= mgr.bytes_in_buffer) {
        mgr.next_input_byte += count;
        mgr.bytes_in_buffer -= size_t(count);
        return 0;
    }
    const size_t beyond = size_t(count) - mgr.bytes_in_buffer;
    mgr.bytes_in_buffer = 0;
    return beyond;
}

void JpegMemorySource::skip(j_decompress_ptr cinfo, long count)
{
    // A skip past the end meets it at the next piece.
    JpegMemorySource *s = self(cinfo);
    const size_t beyond = skipHandedBytes(s->mMgr, count);
    s->mAt = beyond > s->mSize - std::min<uint64_t>(s->mAt, s->mSize) ? s->mSize : s->mAt + beyond;
    s->mHeaderBlocks.skipped(beyond);
}

} // namespace gb
