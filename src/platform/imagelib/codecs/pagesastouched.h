#pragma once

#include "platform/imagelib/codecs/codec.h"

namespace gb {

// While it lives, the system reads the pages of bytes, where they are a mapped file's, only as
// they are touched. A walk over a file's chunk or segment headers touches a page here and
// there; around each page first touched the system would read ahead (the disk's read-ahead,
// 8 MB here), and where a header lies before a hole, fill in the hole's zeros to read them:
// 2000 chunks of 8 MB of holes had it fill gigabytes. The reading ahead comes back when it
// ends (end(), or as it goes), for the picture's data, which is read in order. Bytes of the
// size of a file read whole rather than mapped (imageFileMapped()) are left alone. A hint: it
// changes no byte read, and costs two system calls.
class PagesAsTouched
{
public:
    explicit PagesAsTouched(ByteSpan bytes);
    ~PagesAsTouched() { end(); }
    PagesAsTouched(const PagesAsTouched &) = delete;
    PagesAsTouched &operator=(const PagesAsTouched &) = delete;

    // The walk is over: the pages are read ahead again.
    void end();

private:
    void *mBegin = nullptr;
    size_t mLength = 0;
};

} // namespace gb
