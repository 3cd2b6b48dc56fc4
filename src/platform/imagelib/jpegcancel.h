#pragma once

#include "platform/imagelib/workcancel.h"

#include <cstdio>

#include <jpeglib.h>

namespace gb {

// Lets a libjpeg decompressor stop when the work it is part of is called off
// (workCancelled()): libjpeg calls the monitor before each batch of rows it gives out and
// before each row of blocks it reads from a scan of a progressive file, and the monitor
// leaves by the error exit, as a damaged file does, so the decode fails there and its owners
// let go of all it holds. It is installed only where the thread has a flag to read; other
// decodes run as they always did. Make it in the frame that owns the decompressor, before
// the decode starts.
class JpegCancelWatch
{
public:
    explicit JpegCancelWatch(jpeg_decompress_struct &cinfo)
    {
        mMgr.progress_monitor = check;
        mMgr.pass_counter = mMgr.pass_limit = 0;
        mMgr.completed_passes = mMgr.total_passes = 0;
        if (workCancelFlag())
            cinfo.progress = &mMgr;
    }
    JpegCancelWatch(const JpegCancelWatch &) = delete;
    JpegCancelWatch &operator=(const JpegCancelWatch &) = delete;

private:
    // Runs on the thread that decodes, the one whose flag made the watch.
    static void check(j_common_ptr cinfo)
    {
        if (workCancelled())
            (*cinfo->err->error_exit)(cinfo);
    }

    jpeg_progress_mgr mMgr;
};

} // namespace gb
