#include "common/batchprogress.h"

#include <cstdio>

namespace gb {

bool glAbortBatch = false;

namespace {

// Touched only through runAbortedAlready() and its setter.
bool gRunAborted = false;

class HeadlessBatchProgress final : public SilentBatchProgress
{
public:
    void updateLog(const QString &text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
};

} // namespace

bool runAbortedAlready()
{
    return gRunAborted;
}

void setRunAbortedAlready(bool aborted)
{
    gRunAborted = aborted;
}

std::unique_ptr<BatchProgress> createHeadlessBatchProgress()
{
    return std::make_unique<HeadlessBatchProgress>();
}

} // namespace gb
