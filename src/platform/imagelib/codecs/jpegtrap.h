#pragma once

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

namespace gb {

// libjpeg leaves an error by longjmp; every codec call runs under one of these so that
// nothing unwinds through C frames and the caller gets an error code instead of an exit.
// A function that sets the jump keeps no object with a destructor in its own frame: the
// objects that must go on every path are held one frame up (JpegDecompressor, trapped()).
struct JpegErrorTrap {
    jpeg_error_mgr mgr;
    jmp_buf jump;
};

[[noreturn]] inline void trapJpegErrorExit(j_common_ptr cinfo)
{
    auto *trap = reinterpret_cast<JpegErrorTrap *>(cinfo->err);
    longjmp(trap->jump, 1);
}

// A file cut short is a failure: libjpeg would otherwise pad it with grey and call it
// good. Two warnings tell a cut: the bytes ran out (the decoder reads ahead, so a file cut
// just before its end marker counts as cut), or a scan's coded data ended at a marker before
// its blocks were all read (a file cut and closed with an end marker, whatever its header
// claims). The others stay harmless: bytes before a marker, which many cameras write, an
// unknown JFIF revision, a restart marker out of place that the decoder resyncs on.
inline void trapJpegWarning(j_common_ptr cinfo, int level)
{
    if (level < 0 && (cinfo->err->msg_code == JWRN_JPEG_EOF || cinfo->err->msg_code == JWRN_HIT_MARKER))
        trapJpegErrorExit(cinfo);
}

// A file cut between two scans and closed with an end marker draws no warning, and mostly
// cannot be told from a whole file: a progressive script may stop refining any band before
// its last bit, or never send a band at all (a file of DC scans alone is a whole picture, if
// a coarse one), and libjpeg reads such files without a warning. What no whole file does is
// leave a colour component without data. Called after jpeg_start_decompress(), which reads a
// file of several scans to its end, this fails the decode (by the error exit) when the scans
// read leave a component that no scan carried, or one whose DC never came (AC bands before
// the DC are a progression libjpeg warns of, and a picture without that component's base).
// A single-scan file holds every component in that scan, and its cuts are the warnings'.
inline void refuseCutScans(j_decompress_ptr cinfo)
{
    if (!jpeg_input_complete(cinfo))
        return;
    for (int c = 0; c < cinfo->num_components; ++c) {
        // The decoder latches a component's quantisation table at its first scan.
        const bool carried = cinfo->comp_info[c].quant_table != nullptr;
        const bool dcCame = !cinfo->progressive_mode || !cinfo->coef_bits || cinfo->coef_bits[c][0] >= 0;
        if (!carried || !dcCame)
            ERREXIT(cinfo, JERR_INPUT_EOF);
    }
}

// Whether libjpeg left by its error exit because memory could not be had: a block its pools
// could not get (JERR_OUT_OF_MEMORY), or more than it may hold with nowhere to put the rest
// (JERR_NO_BACKING_STORE). Every other exit is the file's fault, or the output's.
inline bool jpegOutOfMemory(const JpegErrorTrap &trap)
{
    return trap.mgr.msg_code == JERR_OUT_OF_MEMORY || trap.mgr.msg_code == JERR_NO_BACKING_STORE;
}

inline void installJpegTrap(jpeg_common_struct *cinfo, JpegErrorTrap &trap)
{
    cinfo->err = jpeg_std_error(&trap.mgr);
    trap.mgr.error_exit = trapJpegErrorExit;
    trap.mgr.emit_message = trapJpegWarning;
    trap.mgr.output_message = [](j_common_ptr) {};
}

// Runs steps, which call libjpeg, with the trap's jump set: true when they ran to their end,
// false when libjpeg left them by its error exit. The exit jumps straight back here, so the
// steps keep no object with a destructor alive across a libjpeg call, and whatever they
// change that is read afterwards lives outside them (in the caller's frame or its objects).
template <typename Steps>
[[gnu::noinline]] bool trapped(JpegErrorTrap &trap, Steps &&steps)
{
    if (setjmp(trap.jump))
        return false;
    steps();
    return true;
}

// Owns one libjpeg decompressor with its trap: created with the owner, destroyed when the
// owner goes, on every path, an exception's included. ok() is false when libjpeg could not
// set it up (no memory for its own tables). The owner lives in a frame that never sets the
// jump; the steps that drive the decompressor run through trapped().
class JpegDecompressor
{
public:
    JpegDecompressor()
    {
        installJpegTrap(reinterpret_cast<jpeg_common_struct *>(&cinfo), trap);
        mCreated = trapped(trap, [this] { jpeg_create_decompress(&cinfo); });
    }
    // Frees everything the decompressor holds; a decompressor that was never created holds
    // nothing, which libjpeg tells by its empty memory manager.
    ~JpegDecompressor() { jpeg_destroy_decompress(&cinfo); }
    JpegDecompressor(const JpegDecompressor &) = delete;
    JpegDecompressor &operator=(const JpegDecompressor &) = delete;

    bool ok() const { return mCreated; }

    jpeg_decompress_struct cinfo{};
    JpegErrorTrap trap;

private:
    bool mCreated = false;
};

} // namespace gb
