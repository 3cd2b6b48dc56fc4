#pragma once

#include "platform/imagelib/memory/workcancel.h"

#include <cstdio>

#include <jpeglib.h>

namespace gb {

// Lets a libjpeg decompressor or compressor stop when the work it is part of is called off
// (workCancelled()). libjpeg calls the monitor before each batch of rows it gives out or
// takes in, before each row of blocks it reads from a scan of a progressive file, and, as
// it compresses, before each row of blocks of every pass jpeg_finish_compress() makes (a
// progressive file's scans are all made there, after the last row went in). The monitor
// leaves by the error exit, as a damaged file does, so the step fails there and its owners
// let go of all it holds; calledOff() then tells the call-off from a fault. It is installed
// only where the thread has a flag to read; other work runs as it always did. Make it in the
// frame that owns the codec, before the work starts.
class JpegCancelWatch
{
public:
    JpegCancelWatch()
    {
        mMgr.progress_monitor = check;
        mMgr.pass_counter = mMgr.pass_limit = 0;
        mMgr.completed_passes = mMgr.total_passes = 0;
    }
    explicit JpegCancelWatch(jpeg_decompress_struct &cinfo)
        : JpegCancelWatch()
    {
        attach(reinterpret_cast<jpeg_common_struct &>(cinfo));
    }
    JpegCancelWatch(const JpegCancelWatch &) = delete;
    JpegCancelWatch &operator=(const JpegCancelWatch &) = delete;

    // Watches a compressor; call it once jpeg_create_compress() has run, which clears it.
    void attach(jpeg_compress_struct &cinfo) { attach(reinterpret_cast<jpeg_common_struct &>(cinfo)); }

    // Whether the codec left because its work was called off.
    bool calledOff() const { return mCalledOff; }

    // Asks the watch of cinfo, where one is installed, as libjpeg asks it: for the byte
    // sources, between the pieces of a file they hand out, which libjpeg may walk for long
    // outside any row (the stretch before a marker it looks for).
    static void ask(j_common_ptr cinfo)
    {
        if (cinfo->progress)
            (*cinfo->progress->progress_monitor)(cinfo);
    }

private:
    void attach(jpeg_common_struct &cinfo)
    {
        if (workCancelFlag())
            cinfo.progress = &mMgr;
    }

    // Runs on the thread that does the work, the one whose flag made the watch.
    static void check(j_common_ptr cinfo)
    {
        if (!workCancelled())
            return;
        reinterpret_cast<JpegCancelWatch *>(cinfo->progress)->mCalledOff = true;
        (*cinfo->err->error_exit)(cinfo);
    }

    jpeg_progress_mgr mMgr; // first, so that libjpeg's pointer to it is one to the watch
    bool mCalledOff = false;
};

} // namespace gb
