#include "platform/imagelib/codecs/jpegsource.h"

#include "platform/imagelib/codecs/jpegcancel.h"
#include "platform/imagelib/memory/sourcefile.h"

#include <algorithm>

#include <jerror.h>

namespace gb {

namespace {
constexpr size_t kPiece = size_t(1) << 20;
const JOCTET kZeros[size_t(64) << 10] = {};
const JOCTET kEnd[2] = {0xFF, JPEG_EOI};
} // namespace

JpegMemorySource::JpegMemorySource(ByteSpan file)
    : mData(file.data)
    , mSize(file.data ? file.size : 0)
    , mDataEnd(file.data ? mappedDataEnd(file.data, file.size) : 0)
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
    size_t n = 0;
    if (s->mAt < s->mDataEnd) {
        n = std::min(kPiece, s->mDataEnd - s->mAt);
        s->mMgr.next_input_byte = s->mData + s->mAt;
    } else if (s->mZeros && s->mAt < s->mSize) {
        n = std::min(sizeof kZeros, s->mSize - s->mAt);
        s->mMgr.next_input_byte = kZeros;
    } else {
        WARNMS(cinfo, JWRN_JPEG_EOF);
        s->mMgr.next_input_byte = kEnd;
        s->mMgr.bytes_in_buffer = sizeof kEnd;
        return TRUE;
    }
    s->mAt += n;
    s->mMgr.bytes_in_buffer = n;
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
    s->mAt = beyond > s->mSize - std::min(s->mAt, s->mSize) ? s->mSize : s->mAt + beyond;
}

} // namespace gb
