#pragma once

#include "platform/imagelib/imglibtypes.h"
#include "platform/imagelib/memory/largememory.h"

#include <QByteArray>

#include <new>
#include <utility>

namespace gb {

// Runs a reader's or a writer's work and tells memory that could not be had on the way
// (std::bad_alloc from a container, a QByteArray that could not grow) as ImgOutOfMemory,
// never as a damaged file: work() returns the codec's result, and the failure is that
// result's empty value (a null image, false) with error set. Whatever work() held is
// let go as the exception leaves it.
template <typename Work>
auto outOfMemoryAsError(int &error, Work &&work) -> decltype(work())
{
    try {
        return work();
    } catch (const std::bad_alloc &) {
        noteMemoryRefused();
        error = ImgOutOfMemory;
        return decltype(work())();
    }
}

// outOfMemoryAsError() for a writer whose work() fills out: out is left empty whenever it
// fails, so that no part of a file is ever taken for the whole.
template <typename Work>
bool writtenWholeOrNothing(QByteArray &out, int &error, Work &&work)
{
    const bool written = outOfMemoryAsError(error, std::forward<Work>(work));
    if (!written)
        out.clear();
    return written;
}

} // namespace gb
